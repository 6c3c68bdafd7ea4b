/*
 * Runs a top-level window: Show creates the native widgets and wires Tab order and label buddies
 * before OnShow, Close asks OnCloseQuery before hiding, and the Widget* entry points turn
 * window-system requests into these calls. Enter goes to the default button found by a depth-first
 * walk, and the Tab sequence comes from an order-keeping sort of each parent's controls, repeated
 * inside each container.
 */
#include "platform/vcl/forms/TForm.h"
#include "platform/vcl/forms/TApplication.h"
#include "platform/vcl/forms/TButton.h"
#include "platform/vcl/forms/TLabel.h"
#include <algorithm>
#include <climits>

TForm::TForm(TComponent* owner)
    : TWinControl(owner)
{
    SetVisible(false);
    SetParentColor(false);
}

TForm::~TForm()
{
    // Owned components go while the window still exists, as they may refer to it.
    DestroyComponents();
    if (Application)
        Application->FormDestroyed(this);
}

void TForm::Show()
{
    CreateHandle();
    // This runs on every Show, even when the form is already showing, so the Tab order and buddies
    // also cover widgets created since the last Show.
    ConnectKeyboard();
    if (Visible() && m_showing)
        return;
    m_showing = true;
    if (OnShow)
        Guarded([this] { OnShow(this); });
    SetVisible(true);
}

bool TForm::CloseQuery()
{
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

void TForm::Close()
{
    if (!CloseQuery())
        return;
    SetVisible(false);
    m_showing = false;
    if (OnClose)
        OnClose(this);
    if (Application && Application->MainForm() == this)
        Application->Terminate();
}

void TForm::WidgetCloseRequested(bool& accept)
{
    // The request stays refused unless Close runs to the end. If Close throws or OnCloseQuery says
    // no, the window stays, and accept then follows whether Close hid the form.
    accept = false;
    Guarded([this] { Close(); });
    accept = !Visible();
}

void TForm::WidgetPainted()
{
    if (OnPaint)
        Guarded([this] { OnPaint(this); });
}

bool TForm::WidgetKeyPressed(unsigned short key, unsigned shift)
{
    unsigned short k = key;
    if (OnKeyDown)
        Guarded([&] { OnKeyDown(this, k, shift); });
    // A handler that sets the key to 0 has taken it, and the window system is told it was handled.
    if (k == 0)
        return true;
    TButton* button = k == VK_RETURN ? DefaultButton() : nullptr;
    if (button && button->CanFocus()) {
        button->WidgetClicked();
        return true;
    }
    return false;
}

static TButton* findDefault(const TWinControl* parent)
{
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        // The control itself is checked before its children, so the answer is the first Default
        // button in a depth-first walk in Controls order, not in Tab order.
        if (auto* button = dynamic_cast<TButton*>(c); button && button->Default())
            return button;
        if (auto* container = dynamic_cast<TWinControl*>(c))
            if (TButton* inner = findDefault(container))
                return inner;
    }
    return nullptr;
}

TButton* TForm::DefaultButton() const
{
    return findDefault(this);
}

static void collectTabSequence(const TWinControl* parent, std::vector<TControl*>& out)
{
    std::vector<TControl*> children;
    for (int i = 0; i < parent->ControlCount(); ++i)
        children.push_back(parent->Controls(i));
    std::stable_sort(children.begin(), children.end(), [](const TControl* a, const TControl* b) {
        // Controls with no place (a negative TabOrder) sort as INT_MAX, and stable_sort keeps ties
        // in their Controls order, so orders 2, -1, 0 come out as 0, 2, -1.
        auto key = [](const TControl* c) { return c->TabOrder() >= 0 ? c->TabOrder() : INT_MAX; };
        return key(a) < key(b);
    });
    for (TControl* child : children) {
        out.push_back(child);
        if (auto* container = dynamic_cast<TWinControl*>(child))
            collectTabSequence(container, out);
    }
}

std::vector<TControl*> TForm::TabSequence() const
{
    std::vector<TControl*> sequence;
    collectTabSequence(this, sequence);
    return sequence;
}

void TForm::ConnectKeyboard()
{
    TWidgetBinding* previous = nullptr;
    for (TControl* control : TabSequence()) {
        TWidgetBinding* binding = control->Binding();
        if (!binding)
            continue;
        // The buddy is set before the Tab stop check, so a label that is not a stop still names
        // its control. A focus control that has no widget yet gives a null buddy.
        if (auto* label = dynamic_cast<TLabel*>(control); label && label->FocusControl())
            binding->SetBuddy(label->FocusControl()->Binding());
        if (!binding->TabStop())
            continue;
        // Only Tab stops form the chain: each is placed right after the previous stop, and the
        // first one is not moved.
        if (previous)
            binding->PlaceInTabOrderAfter(previous);
        previous = binding;
    }
}
