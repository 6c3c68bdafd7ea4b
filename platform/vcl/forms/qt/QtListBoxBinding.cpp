/*
 * Shows a list box's items in a QListWidget, one row per item, as plain text. Rows are rebuilt
 * from the control's Items on construction and on every Invalidate.
 */
#include "platform/vcl/forms/qt/QtListBoxBinding.h"
#include "platform/vcl/forms/TListBox.h"
#include "platform/vcl/forms/qt/QtWidgetBinding.h"
#include <QListWidget>

namespace {

using qtbind::ToQString;

class ListBoxBinding : public QtWidgetBinding {
public:
    ListBoxBinding(TListBox& control, QWidget* parent)
        : QtWidgetBinding(control, new QListWidget(parent))
        , m_list(control)
    {
        Invalidate();
    }
    void Invalidate() override
    {
        auto* list = static_cast<QListWidget*>(m_widget.data());
        // Every call clears all rows and re-adds them, so any current selection is lost.
        list->clear();
        for (int i = 0; i < m_list.Items()->Count(); ++i)
            list->addItem(ToQString(m_list.Items()->Get(i)));
    }

private:
    TListBox& m_list;
};

}

namespace qtbind {

std::unique_ptr<TWidgetBinding> MakeListBoxBinding(TListBox& control, TWidgetBinding* parent)
{
    return std::make_unique<ListBoxBinding>(control, QtWidgetBinding::ParentWidget(parent));
}

}
