/*
 * Turns a control into its Qt binding. A table built once, on first use, maps each control family
 * to its factory. CreateBinding decides from the row and the parent's widget whether to build the
 * binding now, wait, or fall back to a plain panel.
 */
#include "platform/vcl/forms/qt/QtBindings.h"
#include "platform/vcl/forms/TButton.h"
#include "platform/vcl/forms/TCSpinEdit.h"
#include "platform/vcl/forms/TCheckBox.h"
#include "platform/vcl/forms/TForm.h"
#include "platform/vcl/forms/TGraphicControl.h"
#include "platform/vcl/forms/TGroupBox.h"
#include "platform/vcl/forms/TImage.h"
#include "platform/vcl/forms/TLabel.h"
#include "platform/vcl/forms/TListBox.h"
#include "platform/vcl/forms/TPageControl.h"
#include "platform/vcl/forms/TPanel.h"
#include "platform/vcl/forms/TRadioButton.h"
#include "platform/vcl/forms/TStatusBar.h"
#include "platform/vcl/forms/TTrackBar.h"
#include "platform/vcl/forms/TdxfLabel.h"
#include "platform/vcl/forms/qt/QtBindingTable.h"
#include "platform/vcl/forms/qt/QtButtonBindings.h"
#include "platform/vcl/forms/qt/QtContainerBindings.h"
#include "platform/vcl/forms/qt/QtFormBinding.h"
#include "platform/vcl/forms/qt/QtImageBinding.h"
#include "platform/vcl/forms/qt/QtLabelBindings.h"
#include "platform/vcl/forms/qt/QtListBoxBinding.h"
#include "platform/vcl/forms/qt/QtRangeBindings.h"
#include "platform/vcl/forms/qt/QtSurfaceBinding.h"
#include "platform/vcl/forms/qt/QtWidgetBinding.h"

namespace qtbind {

namespace {

// Every control family and its binding, one row per class; the order does not
// matter (the most derived class a control is an instance of wins).
const BindingTable& Bindings()
{
    // Rows sort by how many of the table's classes they derive from, so TdxfLabel, derived from
    // TLabel, is tried before TLabel whatever their order here.
    static const BindingTable table {
        BindingRow<TForm> { MakeFormBinding, true },
        BindingRow<TTabSheet> { MakeTabSheetBinding },
        BindingRow<TPageControl> { MakePageControlBinding },
        BindingRow<TGroupBox> { MakeGroupBoxBinding },
        BindingRow<TStatusBar> { MakeStatusBarBinding },
        BindingRow<TPanel> { MakePanelBinding },
        BindingRow<TButton> { MakeButtonBinding },
        BindingRow<TCheckBox> { MakeCheckBoxBinding },
        BindingRow<TRadioButton> { MakeRadioButtonBinding },
        BindingRow<TTrackBar> { MakeTrackBarBinding },
        BindingRow<TCSpinEdit> { MakeSpinEditBinding },
        BindingRow<TListBox> { MakeListBoxBinding },
        BindingRow<TImage> { MakeImageBinding },
        BindingRow<TLabel> { MakeLabelBinding },
        BindingRow<TdxfLabel> { MakeRotatedLabelBinding },
        BindingRow<TGraphicControl> { MakeSurfaceBinding },
    };
    return table;
}

}

std::unique_ptr<TWidgetBinding> CreateBinding(TControl* control, TWidgetBinding* parent)
{
    // Find caches its answer for each dynamic class, so later controls of the same class skip the
    // dynamic_cast scan.
    const BindingTable::Entry* row = Bindings().Find(*control);
    // Windows are built even with no parent binding or widget; parent is passed on as it is and
    // may be null.
    if (row && row->topLevel)
        return row->make(*control, parent);
    if (!QtWidgetBinding::ParentWidget(parent))
        return nullptr;  // a child is created once its parent has a widget
    // A null row means the control is an instance of none of the table's classes; such a control,
    // container or not, gets a panel.
    if (row)
        return row->make(*control, parent);
    // Any other container: a plain widget to hold its children.
    return MakePanelBinding(*control, parent);
}

}
