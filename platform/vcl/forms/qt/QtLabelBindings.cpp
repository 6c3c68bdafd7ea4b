/*
 * Binds plain labels to a QLabel and rotated labels to a custom-painted widget. LabelWidget
 * reports left clicks. When given a tab stop, it also accepts the keyboard and treats Enter or
 * Space as a click, then draws a focus frame over its text. LabelBinding keeps the label sized to
 * its text. RotatedLabelWidget draws its text turned and raised, using the text and colour that
 * RotatedLabelBinding stores.
 */
#include "platform/vcl/forms/qt/QtLabelBindings.h"
#include "platform/vcl/forms/TControl.h"
#include "platform/vcl/forms/TLabel.h"
#include "platform/vcl/forms/TdxfLabel.h"
#include "platform/vcl/forms/qt/QtWidgetBinding.h"
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace {

using qtbind::ToQString;
using qtbind::paintFocusFrame;

class LabelWidget : public QLabel {
public:
    LabelWidget(TControl& control, QWidget* parent) : QLabel(parent), m_control(control)
    {
        // Labels start without keyboard focus. SetTabStop is what changes this.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_control.WidgetClicked();
    }
    // A label the keyboard reaches is a link: Enter or Space follows it.
    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        // The focus-policy check limits the click keys to labels made into tab stops.
        if (focusPolicy() != Qt::NoFocus && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
            event->accept();
            m_control.WidgetClicked();
            return;
        }
        QLabel::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent* event) override
    {
        QLabel::paintEvent(event);
        // Drawn after the base paint, so the frame sits over the text.
        paintFocusFrame(this, QPalette::WindowText, 1, 0);
    }

private:
    TControl& m_control;
};

class LabelBinding : public QtWidgetBinding {
public:
    LabelBinding(TControl& control, QWidget* parent)
        : QtWidgetBinding(control, new LabelWidget(control, parent))
    {
    }
    QLabel* label() const { return static_cast<QLabel*>(m_widget.data()); }
    void SetText(const AnsiString& text) override
    {
        // Plain text: a "<" in a file name shows as it is. With a buddy, "&"
        // marks the mnemonic; without one it shows as it is too.
        label()->setTextFormat(Qt::PlainText);
        label()->setText(ToQString(text));
        // Resizes the widget to the new text right away, whatever bounds it was given before.
        label()->adjustSize();
    }
    // The buddy's widget comes from ParentWidget. A null buddy removes the buddy link.
    void SetBuddy(TWidgetBinding* buddy) override { label()->setBuddy(buddy ? ParentWidget(buddy) : nullptr); }
    // Strong focus makes the label reachable by Tab and by clicking, which enables the Enter/Space
    // handling in keyPressEvent.
    void SetTabStop(bool tabStop) override { label()->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::NoFocus); }
    // A label sizes itself to its text, from its top-left corner.
    void SetBounds(int left, int top, int width, int height) override
    {
        // The width and height passed in are ignored. Only the position is used.
        m_widget->adjustSize();
        m_widget->move(left, top);
    }
    void SetFont(const TFont& font) override
    {
        QtWidgetBinding::SetFont(font);
        // A new font changes the text's extent, so the size is recomputed.
        m_widget->adjustSize();
    }
};

class RotatedLabelWidget : public QWidget {
public:
    using QWidget::QWidget;
    QString text;
    QColor color;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font());
        // Turned by 90 degrees: the text reads from the bottom up.
        painter.translate(0, height());
        // After moving the origin to the bottom-left and rotating −90°, the x axis points upward.
        // So the text area takes height as its width and width as its height.
        painter.rotate(-90);
        QRect area(0, 0, height(), width());
        // Raised: a light edge up and to the left, a dark one down and to the right.
        painter.setPen(color.lighter(170));
        // The three passes paint back to front. The lightened copy (170%) is offset up-left, the
        // darkened copy (divided by 2.5) down-right, and the true colour goes last and unshifted.
        painter.drawText(area.translated(-1, -1), Qt::AlignCenter, text);
        painter.setPen(color.darker(250));
        painter.drawText(area.translated(1, 1), Qt::AlignCenter, text);
        painter.setPen(color);
        painter.drawText(area, Qt::AlignCenter, text);
    }
};

class RotatedLabelBinding : public QtWidgetBinding {
public:
    RotatedLabelBinding(TControl& control, QWidget* parent)
        : QtWidgetBinding(control, new RotatedLabelWidget(parent))
    {
    }
    RotatedLabelWidget* label() const { return static_cast<RotatedLabelWidget*>(m_widget.data()); }
    void SetText(const AnsiString& text) override
    {
        label()->text = ToQString(text);
        label()->update();
    }
    void SetFont(const TFont& font) override
    {
        label()->setFont(qtbind::ToQFont(font));
        // The colour lives outside the QFont, so it is kept on the widget for paintEvent.
        label()->color = qtbind::ToQColor(font.Color);
        label()->update();
    }
};

}

namespace qtbind {

std::unique_ptr<TWidgetBinding> MakeLabelBinding(TLabel& control, TWidgetBinding* parent)
{
    return std::make_unique<LabelBinding>(control, QtWidgetBinding::ParentWidget(parent));
}

std::unique_ptr<TWidgetBinding> MakeRotatedLabelBinding(TdxfLabel& control, TWidgetBinding* parent)
{
    return std::make_unique<RotatedLabelBinding>(control, QtWidgetBinding::ParentWidget(parent));
}

}
