#pragma once
// A line of text; clicks run OnClick (a link label, say).
#include "platform/vcl/forms/TControl.h"

class TWinControl;

class TLabel : public TControl {
public:
    explicit TLabel(TComponent* owner);

    // The control the label names: screen readers take the label as its
    // name, and the label's mnemonic (Alt and the letter after "&") moves
    // the focus there. The window connects the two once both exist.
    TWinControl* FocusControl() const { return m_focusControl; }
    void SetFocusControl(TWinControl* control);

    // A label the keyboard reaches (a link): Tab stops on it, and Enter or
    // Space clicks it.
    bool TabStop() const { return m_tabStop; }
    void SetTabStop(bool tabStop);

protected:
    void ReplayState() override;

private:
    TWinControl* m_focusControl { nullptr };
    bool m_tabStop { false };
};
