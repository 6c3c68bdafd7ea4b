/*
 * Keeps a button's default and auto-repeat flags and pushes each change to the widget binding when
 * one exists. ReplayState resends both after the inherited state whenever a binding is created.
 */
#include "platform/vcl/forms/TButton.h"

TButton::TButton(TComponent* owner)
    : TWinControl(owner)
{
}

void TButton::SetDefault(bool isDefault)
{
    if (m_default == isDefault)
        return;
    m_default = isDefault;
    if (m_binding)
        m_binding->SetDefault(m_default);
}

void TButton::SetAutoRepeat(bool repeat)
{
    if (m_autoRepeat == repeat)
        return;
    m_autoRepeat = repeat;
    if (m_binding)
        m_binding->SetAutoRepeat(m_autoRepeat);
}

void TButton::ReplayState()
{
    TWinControl::ReplayState();
    m_binding->SetDefault(m_default);
    m_binding->SetAutoRepeat(m_autoRepeat);
}
