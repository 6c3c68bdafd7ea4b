#pragma once
// The Qt bindings of controls that hold others: panels, group boxes, page
// controls with their sheets, the status bar.
#include "platform/vcl/forms/TWidgetBinding.h"
#include <memory>

class TControl;
class TGroupBox;
class TPageControl;
class TStatusBar;
class TTabSheet;

namespace qtbind {
std::unique_ptr<TWidgetBinding> MakePanelBinding(TControl& control, TWidgetBinding* parent);
std::unique_ptr<TWidgetBinding> MakeGroupBoxBinding(TGroupBox& control, TWidgetBinding* parent);
std::unique_ptr<TWidgetBinding> MakePageControlBinding(TPageControl& control, TWidgetBinding* parent);
std::unique_ptr<TWidgetBinding> MakeTabSheetBinding(TTabSheet& control, TWidgetBinding* parent);
std::unique_ptr<TWidgetBinding> MakeStatusBarBinding(TStatusBar& control, TWidgetBinding* parent);
}
