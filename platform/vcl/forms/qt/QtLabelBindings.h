#pragma once
// The Qt bindings of labels: the plain one, sized to its text, and the turned,
// raised one.
#include "platform/vcl/forms/TWidgetBinding.h"
#include <memory>

class TLabel;
class TdxfLabel;

namespace qtbind {
std::unique_ptr<TWidgetBinding> MakeLabelBinding(TLabel& control, TWidgetBinding* parent);
std::unique_ptr<TWidgetBinding> MakeRotatedLabelBinding(TdxfLabel& control, TWidgetBinding* parent);
}
