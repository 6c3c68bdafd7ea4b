#include "platform/vcl/forms/TLabel.h"
#include "platform/vcl/forms/TForm.h"

TLabel::TLabel(TComponent* owner)
    : TControl(owner)
{
}

void TLabel::SetFocusControl(TWinControl* control)
{
    if (m_focusControl == control)
        return;
    m_focusControl = control;
    if (m_binding)
        m_binding->SetBuddy(control ? control->Binding() : nullptr);
}

void TLabel::SetTabStop(bool tabStop)
{
    if (m_tabStop == tabStop)
        return;
    m_tabStop = tabStop;
    if (!m_binding)
        return;
    m_binding->SetTabStop(m_tabStop);
    // A new stop takes its place in the window's order.
    TControl* top = this;
    while (top->Parent())
        top = top->Parent();
    if (auto* form = dynamic_cast<TForm*>(top); form && m_tabStop)
        form->ConnectKeyboard();
}

void TLabel::ReplayState()
{
    TControl::ReplayState();
    m_binding->SetTabStop(m_tabStop);
    // The named control may not have its widget yet; the window connects
    // them again once every widget exists.
    if (m_focusControl && m_focusControl->Binding())
        m_binding->SetBuddy(m_focusControl->Binding());
}
