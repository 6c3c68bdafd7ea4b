#pragma once
// The Qt binding of windowless controls: the bitmap surface a graphic control
// draws on, and clicks.
#include "platform/vcl/forms/TWidgetBinding.h"
#include <memory>

class TGraphicControl;

namespace qtbind {
std::unique_ptr<TWidgetBinding> MakeSurfaceBinding(TGraphicControl& control, TWidgetBinding* parent);
}
