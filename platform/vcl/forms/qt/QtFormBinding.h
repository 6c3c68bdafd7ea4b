#pragma once
// The Qt binding of forms: a top-level window whose closing, painting, keys
// and size reach the form.
#include "platform/vcl/forms/TWidgetBinding.h"
#include <memory>

class TForm;

namespace qtbind {
std::unique_ptr<TWidgetBinding> MakeFormBinding(TForm& control, TWidgetBinding* parent);
}
