#pragma once
// The Qt binding of the image control: its picture, stretched or not, and
// clicks.
#include "platform/vcl/forms/TWidgetBinding.h"
#include <memory>

class TImage;

namespace qtbind {
std::unique_ptr<TWidgetBinding> MakeImageBinding(TImage& control, TWidgetBinding* parent);
}
