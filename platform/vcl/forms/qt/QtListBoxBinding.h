#pragma once
// The Qt binding of the list box: one line per item.
#include "platform/vcl/forms/TWidgetBinding.h"
#include <memory>

class TListBox;

namespace qtbind {
std::unique_ptr<TWidgetBinding> MakeListBoxBinding(TListBox& control, TWidgetBinding* parent);
}
