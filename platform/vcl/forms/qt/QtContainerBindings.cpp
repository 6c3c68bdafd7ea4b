/*
 * Qt bindings for the container controls: framed panels, group boxes, status bars, and a page
 * control built as a stacked widget that its tab sheets join as pages. The page control places its
 * stack one tab strip's height down. That height is measured from a throwaway tab bar in the
 * current font and measured again on every SetBounds or SetFont.
 */
#include "platform/vcl/forms/qt/QtContainerBindings.h"
#include "platform/vcl/forms/TControl.h"
#include "platform/vcl/forms/TGroupBox.h"
#include "platform/vcl/forms/TPageControl.h"
#include "platform/vcl/forms/TPanel.h"
#include "platform/vcl/forms/TStatusBar.h"
#include "platform/vcl/forms/qt/QtWidgetBinding.h"
#include <QFrame>
#include <QGroupBox>
#include <QStackedWidget>
#include <QTabBar>
#include <algorithm>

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
        // Any bevel other than none on both sides gives a one-pixel panel frame, sunken when outer
        // is lowered and raised otherwise; inner counts only for the none test.
        if (outer == bvNone && inner == bvNone) {
            frame->setFrameStyle(QFrame::NoFrame);
            return;
        }
        frame->setFrameStyle(QFrame::Panel | (outer == bvLowered ? QFrame::Sunken : QFrame::Raised));
        frame->setLineWidth(1);
    }
    // A panel shows no caption.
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

// Only the program switches pages, and the window keeps the tab strip out of
// sight, so there is none: a stack of pages that neither Tab nor a screen
// reader can wander into. The pages stay where they were below the strip: the
// stack starts the strip's height lower than the control's bounds.
class PageControlBinding : public QtWidgetBinding {
public:
    PageControlBinding(TControl& control, QWidget* parent)
        : QtWidgetBinding(control, new QStackedWidget(parent))
    {
    }
    QStackedWidget* pages() const { return static_cast<QStackedWidget*>(m_widget.data()); }
    void AddPage(QWidget* page)
    {
        pages()->addWidget(page);
        // An active index stored before its page exists takes effect when that page arrives: after
        // SetActivePage(2), the third AddPage selects it.
        if (m_active >= 0 && m_active < pages()->count())
            pages()->setCurrentIndex(m_active);
    }
    void SetActivePage(int index) override
    {
        m_active = index;
        // An index outside the pages is kept but not shown until AddPage makes it valid.
        if (index >= 0 && index < pages()->count())
            pages()->setCurrentIndex(index);
    }
    void SetBounds(int left, int top, int width, int height) override
    {
        m_bounds = QRect(left, top, width, height);
        Place();
    }
    void SetFont(const TFont& font) override
    {
        QtWidgetBinding::SetFont(font);
        // The strip's height depends on the font, so the stack is placed again.
        Place();
    }

private:
    // The height of the toolkit's flat tab strip in this font.
    int StripHeight() const
    {
        QTabBar probe;
        probe.setDocumentMode(true);
        probe.setFont(pages()->font());
        // One sample tab is enough to get the size hint's height.
        probe.addTab(QStringLiteral("1 -> 1"));
        return probe.sizeHint().height();
    }
    void Place()
    {
        // The strip is clamped to the bounds' height, so the stack never gets a negative height.
        // With top 10, height 100 and a 24-pixel strip, the stack starts at 34 with height 76;
        // with height 15 it starts at 25 with height 0.
        const int strip = std::min(StripHeight(), m_bounds.height());
        m_widget->setGeometry(m_bounds.adjusted(0, strip, 0, 0));
    }

    int m_active { 0 };
    QRect m_bounds;
};

class TabSheetBinding : public QtWidgetBinding {
public:
    TabSheetBinding(TControl& control, TWidgetBinding* parent)
        : QtWidgetBinding(control, new QWidget)
    {
        // The sheet gets the parent's binding rather than its widget so it can tell whether the
        // parent is a page control. A page control's QStackedWidget::addWidget takes the page in;
        // under any other parent the sheet is an ordinary child widget.
        if (auto* pages = dynamic_cast<PageControlBinding*>(parent))
            pages->AddPage(m_widget);
        else
            m_widget->setParent(ParentWidget(parent));
    }
    // A page's place and visibility belong to its page control; its caption
    // would only show on the tab strip.
    void SetBounds(int, int, int, int) override { }
    void SetVisible(bool) override { }
    void SetText(const AnsiString&) override { }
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
    // Unlike the other factories, this one passes the parent binding itself, which TabSheetBinding
    // needs to find a page control.
    return std::make_unique<TabSheetBinding>(control, parent);
}

std::unique_ptr<TWidgetBinding> MakeStatusBarBinding(TStatusBar& control, TWidgetBinding* parent)
{
    return std::make_unique<StatusBarBinding>(control, QtWidgetBinding::ParentWidget(parent));
}

}
