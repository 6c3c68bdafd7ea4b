#pragma once
// The Qt bindings of push buttons (with or without a picture), check boxes and
// radio buttons.
#include "platform/vcl/forms/TWidgetBinding.h"
#include <memory>

class TButton;
class TCheckBox;
class TRadioButton;

namespace qtbind {
std::unique_ptr<TWidgetBinding> MakeButtonBinding(TButton& control, TWidgetBinding* parent);
std::unique_ptr<TWidgetBinding> MakeCheckBoxBinding(TCheckBox& control, TWidgetBinding* parent);
std::unique_ptr<TWidgetBinding> MakeRadioButtonBinding(TRadioButton& control, TWidgetBinding* parent);
}
