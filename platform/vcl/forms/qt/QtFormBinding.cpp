/*
 * Maps a form onto a Qt top-level window and sends that window's events back to the form.
 * FormWidget is the window itself: it forwards close requests, paints, key presses and resizes to
 * the TForm. FormBinding builds that window, turns the form's border icons and style into window
 * flags, and places and sizes the window. MakeFormBinding ignores the parent binding, because a
 * form is always top-level.
 */
#include "platform/vcl/forms/qt/QtFormBinding.h"
#include "platform/vcl/forms/TForm.h"
#include "platform/vcl/forms/qt/QtWidgetBinding.h"
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QScreen>

namespace {

using qtbind::ToQString;

// Translates a Qt key code into the Windows-style virtual key the form expects, or 0 when no
// mapping exists. The keypad modifier picks VK_ADD or VK_SUBTRACT over the main-row codes. Qt
// codes for 0–9 and A–Z equal their ASCII values, which are also their virtual keys, so they pass
// through unchanged. For example, Qt::Key_A gives 0x41.
unsigned short virtualKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    const bool keypad = modifiers & Qt::KeypadModifier;
    switch (qtKey) {
    case Qt::Key_Plus: return keypad ? VK_ADD : VK_OEM_PLUS;
    case Qt::Key_Equal: return VK_OEM_PLUS; // the "=+" key without Shift
    case Qt::Key_Minus: return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Delete: return VK_DELETE;
    default: break;
    }
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return static_cast<unsigned short>(qtKey);
    return 0;
}

class FormWidget : public QWidget {
public:
    explicit FormWidget(TForm& form) : m_form(form) { }

protected:
    // The form can veto closing by clearing accept. An ignored event leaves the window open.
    void closeEvent(QCloseEvent* event) override
    {
        bool accept = true;
        m_form.WidgetCloseRequested(accept);
        if (accept)
            event->accept();
        else
            event->ignore();
    }
    void paintEvent(QPaintEvent* event) override
    {
        QWidget::paintEvent(event);
        // The form is told only after the base class has painted, so its own drawing lands on top.
        m_form.WidgetPainted();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // A key with no mapping, or one the form does not handle, goes to QWidget so normal
        // processing still happens.
        unsigned short key = virtualKey(event->key(), event->modifiers());
        if (key && m_form.WidgetKeyPressed(key, 0)) {
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // The form receives the new client size only after Qt has applied it.
        m_form.WidgetResized(width(), height());
    }

private:
    TForm& m_form;
};

class FormBinding : public QtWidgetBinding {
public:
    explicit FormBinding(TForm& form)
        : QtWidgetBinding(form, new FormWidget(form))
        , m_form(form)
    {
        // Without the customise hint the window manager adds every button.
        Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        // The system menu and minimise button each need their own border icon. Maximise also needs
        // a sizeable border, so fixed-size forms never show it.
        if (form.BorderIcons() & biSystemMenu)
            flags |= Qt::WindowSystemMenuHint;
        if (form.BorderIcons() & biMinimize)
            flags |= Qt::WindowMinimizeButtonHint;
        if ((form.BorderIcons() & biMaximize) && form.BorderStyle() == bsSizeable)
            flags |= Qt::WindowMaximizeButtonHint;
        m_widget->setWindowFlags(flags);
    }
    void SetBounds(int left, int top, int width, int height) override
    {
        // Single and dialog borders fix the size so the user cannot drag it. Other borders only
        // resize.
        if (m_form.BorderStyle() == bsSingle || m_form.BorderStyle() == bsDialog)
            m_widget->setFixedSize(width, height);
        else
            m_widget->resize(width, height);
        // Centring ignores left and top. For example, an 800×600 form on a 1920×1040 available
        // area starting at 0,0 goes to about 560,220. With no primary screen, the window is not
        // moved.
        if (m_form.Position() == poScreenCenter) {
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                QRect area = screen->availableGeometry();
                m_widget->move(area.center() - QPoint(width / 2, height / 2));
            }
        } else {
            m_widget->move(left, top);
        }
    }
    void SetText(const AnsiString& text) override { m_widget->setWindowTitle(ToQString(text)); }

private:
    TForm& m_form;
};

}

namespace qtbind {

std::unique_ptr<TWidgetBinding> MakeFormBinding(TForm& control, TWidgetBinding*)
{
    return std::make_unique<FormBinding>(control);
}

}
