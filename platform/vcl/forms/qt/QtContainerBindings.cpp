#include "platform/vcl/forms/qt/QtContainerBindings.h"
#include "platform/vcl/forms/TControl.h"
#include "platform/vcl/forms/TGroupBox.h"
#include "platform/vcl/forms/TPageControl.h"
#include "platform/vcl/forms/TPanel.h"
#include "platform/vcl/forms/TStatusBar.h"
#include "platform/vcl/forms/qt/QtWidgetBinding.h"
#include <QFrame>
#include <QGroupBox>
#include <QTabWidget>

namespace {

using qtbind::ToQString;

class PanelBinding : public QtWidgetBinding {
public:
    PanelBinding(TControl& control, QWidget* parent)
        : QtWidgetBinding(control, new QFrame(parent))
    {
    }
    void SetBevel(int outer, int inner) override
    {
        auto* frame = static_cast<QFrame*>(m_widget.data());
        if (outer == bvNone && inner == bvNone) {
            frame->setFrameStyle(QFrame::NoFrame);
            return;
        }
        frame->setFrameStyle(QFrame::Panel | (outer == bvLowered ? QFrame::Sunken : QFrame::Raised));
        frame->setLineWidth(1);
    }
    void SetText(const AnsiString&) override { }
};

class GroupBoxBinding : public QtWidgetBinding {
public:
    GroupBoxBinding(TControl& control, QWidget* parent)
        : QtWidgetBinding(control, new QGroupBox(parent))
    {
    }
    void SetText(const AnsiString& text) override { static_cast<QGroupBox*>(m_widget.data())->setTitle(ToQString(text)); }
};

class PageControlBinding : public QtWidgetBinding {
public:
    PageControlBinding(TControl& control, QWidget* parent)
        : QtWidgetBinding(control, new QTabWidget(parent))
    {
        tabs()->setDocumentMode(true);
    }
    QTabWidget* tabs() const { return static_cast<QTabWidget*>(m_widget.data()); }
    void AddPage(QWidget* page, const AnsiString& caption)
    {
        tabs()->addTab(page, ToQString(caption));
        if (m_active >= 0 && m_active < tabs()->count())
            tabs()->setCurrentIndex(m_active);
    }
    void SetActivePage(int index) override
    {
        m_active = index;
        if (index >= 0 && index < tabs()->count())
            tabs()->setCurrentIndex(index);
    }

private:
    int m_active { 0 };
};

class TabSheetBinding : public QtWidgetBinding {
public:
    TabSheetBinding(TControl& control, TWidgetBinding* parent)
        : QtWidgetBinding(control, new QWidget)
    {
        if (auto* pages = dynamic_cast<PageControlBinding*>(parent))
            pages->AddPage(m_widget, control.Caption());
        else
            m_widget->setParent(ParentWidget(parent));
    }
    // A page's place and visibility belong to its page control.
    void SetBounds(int, int, int, int) override { }
    void SetVisible(bool) override { }
    void SetText(const AnsiString& text) override
    {
        if (auto* tabs = pageTabs())
            tabs->setTabText(tabs->indexOf(m_widget), ToQString(text));
    }

private:
    QTabWidget* pageTabs() const
    {
        for (QWidget* w = m_widget ? m_widget->parentWidget() : nullptr; w; w = w->parentWidget())
            if (auto* tabs = qobject_cast<QTabWidget*>(w))
                return tabs;
        return nullptr;
    }
};

class StatusBarBinding : public QtWidgetBinding {
public:
    StatusBarBinding(TControl& control, QWidget* parent)
        : QtWidgetBinding(control, new QFrame(parent))
    {
        static_cast<QFrame*>(m_widget.data())->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }
};

}

namespace qtbind {

std::unique_ptr<TWidgetBinding> MakePanelBinding(TControl& control, TWidgetBinding* parent)
{
    return std::make_unique<PanelBinding>(control, QtWidgetBinding::ParentWidget(parent));
}

std::unique_ptr<TWidgetBinding> MakeGroupBoxBinding(TGroupBox& control, TWidgetBinding* parent)
{
    return std::make_unique<GroupBoxBinding>(control, QtWidgetBinding::ParentWidget(parent));
}

std::unique_ptr<TWidgetBinding> MakePageControlBinding(TPageControl& control, TWidgetBinding* parent)
{
    return std::make_unique<PageControlBinding>(control, QtWidgetBinding::ParentWidget(parent));
}

std::unique_ptr<TWidgetBinding> MakeTabSheetBinding(TTabSheet& control, TWidgetBinding* parent)
{
    return std::make_unique<TabSheetBinding>(control, parent);
}

std::unique_ptr<TWidgetBinding> MakeStatusBarBinding(TStatusBar& control, TWidgetBinding* parent)
{
    return std::make_unique<StatusBarBinding>(control, QtWidgetBinding::ParentWidget(parent));
}

}
