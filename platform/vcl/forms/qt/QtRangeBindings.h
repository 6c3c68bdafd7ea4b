#pragma once
// The Qt bindings of controls of a position in a range: the track bar and the
// spin edit.
#include "platform/vcl/forms/TWidgetBinding.h"
#include <memory>

class TCSpinEdit;
class TTrackBar;

namespace qtbind {
std::unique_ptr<TWidgetBinding> MakeTrackBarBinding(TTrackBar& control, TWidgetBinding* parent);
std::unique_ptr<TWidgetBinding> MakeSpinEditBinding(TCSpinEdit& control, TWidgetBinding* parent);
}
