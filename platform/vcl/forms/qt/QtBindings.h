#pragma once
// Creates the Qt binding for a control of the forms library: the one of its
// family (one file pair each, qt/Qt*Binding*.h), looked up in a table by the
// control's class (QtBindingTable.h).
#include "platform/vcl/forms/TWidgetBinding.h"
#include <memory>

class TControl;

namespace qtbind {
std::unique_ptr<TWidgetBinding> CreateBinding(TControl* control, TWidgetBinding* parent);
}
