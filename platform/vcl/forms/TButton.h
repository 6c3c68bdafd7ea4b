#pragma once
// A push button. `Default`: the window's Enter key presses it.
#include "platform/vcl/forms/TWinControl.h"

class TButton : public TWinControl {
public:
    explicit TButton(TComponent* owner);
    bool Default() const { return m_default; }
    void SetDefault(bool isDefault);
    // Held down, the button clicks again and again (a step button).
    bool AutoRepeat() const { return m_autoRepeat; }
    void SetAutoRepeat(bool repeat);

protected:
    void ReplayState() override;

private:
    bool m_default { false };
    bool m_autoRepeat { false };
};
