/*
 * Holds a control's Qt widget and applies the control's state to it: geometry, visibility, colour,
 * font, hint, cursor, focus, accessibility and tab order. Every setter does nothing once the
 * widget has been deleted, because m_widget is a QPointer. The qtbind helpers convert the class
 * library's colours, fonts, strings and bitmaps into Qt types. Bitmaps are read in place as image
 * views and are copied only on conversion or scaling.
 */
#include "platform/vcl/forms/qt/QtWidgetBinding.h"
#include "platform/vcl/graphics/TPicture.h"
#include "platform/win/gdi/GdiPixels.h"
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QToolTip>

QtWidgetBinding::QtWidgetBinding(TControl& control, QWidget* widget)
    : m_control(control)
    , m_widget(widget)
{
}

// QPointer turns null when Qt deletes the widget with its parent, so this delete is then a
// harmless delete of null.
QtWidgetBinding::~QtWidgetBinding()
{
    // The parent's widget may already have taken ours with it.
    delete m_widget.data();
}

QWidget* QtWidgetBinding::ParentWidget(TWidgetBinding* parent)
{
    // NativeWidget of a Qt binding is always its QWidget, so the cast restores the type.
    return parent ? static_cast<QWidget*>(parent->NativeWidget()) : nullptr;
}

void QtWidgetBinding::SetBounds(int left, int top, int width, int height)
{
    if (m_widget)
        m_widget->setGeometry(left, top, width, height);
}

void QtWidgetBinding::SetVisible(bool visible)
{
    if (m_widget)
        m_widget->setVisible(visible);
}

void QtWidgetBinding::SetEnabled(bool enabled)
{
    if (m_widget)
        m_widget->setEnabled(enabled);
}

void QtWidgetBinding::SetColor(TColor color, bool parentColor)
{
    if (!m_widget)
        return;
    // Without an auto-filled background the parent shows through, which is what a parent colour
    // means here.
    if (parentColor) {
        m_widget->setAutoFillBackground(false);
        return;
    }
    QPalette palette = m_widget->palette();
    palette.setColor(QPalette::Window, qtbind::ToQColor(color));
    m_widget->setPalette(palette);
    m_widget->setAutoFillBackground(true);
}

void QtWidgetBinding::SetFont(const TFont& font)
{
    if (!m_widget)
        return;
    // Both text roles are set: labels draw with WindowText and buttons with ButtonText.
    m_widget->setFont(qtbind::ToQFont(font));
    QPalette palette = m_widget->palette();
    palette.setColor(QPalette::WindowText, qtbind::ToQColor(font.Color));
    palette.setColor(QPalette::ButtonText, qtbind::ToQColor(font.Color));
    m_widget->setPalette(palette);
}

void QtWidgetBinding::SetHint(const AnsiString& hint, bool show)
{
    if (m_widget)
        m_widget->setToolTip(show ? qtbind::ToQString(hint) : QString());
}

void QtWidgetBinding::SetCursor(int cursor)
{
    if (!m_widget)
        return;
    switch (cursor) {
    case crHandPoint: m_widget->setCursor(Qt::PointingHandCursor); break;
    case crHourGlass: m_widget->setCursor(Qt::WaitCursor); break;
    case crAppStart: m_widget->setCursor(Qt::BusyCursor); break;
    // Cursor codes not listed fall back to the inherited cursor.
    default: m_widget->unsetCursor(); break;
    }
}

bool QtWidgetBinding::Focused() const
{
    return m_widget && m_widget->hasFocus();
}

void QtWidgetBinding::SetFocus()
{
    if (m_widget)
        m_widget->setFocus(Qt::OtherFocusReason);
}

void QtWidgetBinding::Invalidate()
{
    if (m_widget)
        m_widget->update();
}

void QtWidgetBinding::SetAccessible(const AnsiString& name, const AnsiString& description)
{
    if (!m_widget)
        return;
    // A new name is announced to assistive technology, so a display that
    // shows a new value is read out.
    if (m_widget->accessibleName() != qtbind::ToQString(name))
        m_widget->setAccessibleName(qtbind::ToQString(name));
    // The description gets the same comparison as the name, so it is set only when it really
    // differs.
    if (m_widget->accessibleDescription() != qtbind::ToQString(description))
        m_widget->setAccessibleDescription(qtbind::ToQString(description));
}

bool QtWidgetBinding::TabStop() const
{
    // TabFocus is part of StrongFocus as well, so any widget reachable by the Tab key counts.
    return m_widget && (m_widget->focusPolicy() & Qt::TabFocus);
}

void QtWidgetBinding::PlaceInTabOrderAfter(TWidgetBinding* previous)
{
    auto* before = previous ? static_cast<QWidget*>(previous->NativeWidget()) : nullptr;
    // Qt's tab order links widgets of one window only, so a previous widget in another window is
    // ignored.
    if (m_widget && before && before->window() == m_widget->window())
        QWidget::setTabOrder(before, m_widget);
}

namespace qtbind {

QColor ToQColor(TColor color)
{
    uint32_t rgb = ColorToRGB(color);
    // The colour's red is in the low byte. Example: 0x00FF8000 gives red 0x00, green 0x80, blue
    // 0xFF.
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

QFont ToQFont(const TFont& font)
{
    QFont f(ToQString(font.Name));
    // A negative height is taken as a pixel size directly. A positive height is scaled by 3/4, so
    // 16 becomes 12, with a floor of 1 (a height of 1 gives 1, not 0).
    if (font.Height < 0)
        f.setPixelSize(-font.Height);
    else if (font.Height > 0)
        f.setPixelSize(font.Height * 3 / 4 > 0 ? font.Height * 3 / 4 : 1);
    f.setBold(font.Style & fsBold);
    f.setItalic(font.Style & fsItalic);
    f.setUnderline(font.Style & fsUnderline);
    f.setStrikeOut(font.Style & fsStrikeOut);
    return f;
}

QString ToQString(const AnsiString& text)
{
    // The explicit length keeps embedded zero bytes and skips any search for a terminator; the
    // bytes are read in the locale's 8-bit encoding.
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

AnsiString FromQString(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

QIcon SharpIcon(const QImage& image)
{
    QIcon icon;
    for (int ratio : { 1, 2, 3 }) {
        // Example: a 16x16 image yields 16, 32 and 48 pixel pixmaps at ratios 1, 2 and 3. Fast
        // transformation copies pixels without blending.
        QPixmap pixmap = QPixmap::fromImage(image.scaled(image.size() * ratio, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        pixmap.setDevicePixelRatio(ratio);
        icon.addPixmap(pixmap);
    }
    return icon;
}

namespace {

// The bitmap's pixels as they are, no copy made.
QImage PixelView(const TPicture* picture)
{
    // A null picture, a picture without an image, a null handle or unreadable bits all give a null
    // QImage.
    if (!picture || !picture->HasImage())
        return {};
    HBITMAP handle = const_cast<TPicture*>(picture)->Bitmap()->Handle();
    uint32_t* bits = handle ? GdiBitmapBits(handle) : nullptr;
    if (!bits)
        return {};
    return QImage(reinterpret_cast<const uchar*>(bits), GdiBitmapWidth(handle), GdiBitmapHeight(handle),
        GdiBitmapStride(handle), QImage::Format_ARGB32_Premultiplied);
}

}

QImage ToQImage(const TPicture* picture)
{
    // A picture is opaque; bitmaps that were never drawn on read as black.
    return PixelView(picture).convertToFormat(QImage::Format_RGB32);
}

QImage ScaledQImage(const TPicture* picture, const QSize& size)
{
    QImage view = PixelView(picture);
    // A null source or an empty target size gives a null image.
    if (view.isNull() || size.isEmpty())
        return {};
    // At the same size, only the format conversion, and so the copy, remains.
    if (view.size() == size)
        return view.convertToFormat(QImage::Format_RGB32);
    // Smoothing reads every source pixel: from a page of tens of millions of
    // pixels take every so many first, enough for 4 by 4 samples per pixel shown.
    QSize sampled = size * 4;
    // Example: an 8000x10000 page shown at 100x125 is first cut to 400x500 quickly, then smoothed
    // down to 100x125. A source not larger in both directions is smoothed directly.
    if (view.width() > sampled.width() && view.height() > sampled.height())
        view = view.scaled(sampled, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return view.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
}

void paintFocusFrame(QWidget* widget, QPalette::ColorRole color, int width, int inset)
{
    if (!widget->hasFocus())
        return;
    QPainter painter(widget);
    painter.setPen(QPen(widget->palette().color(color), width, Qt::DotLine));
    // The extra -1 keeps the right and bottom lines inside the widget. Example: a 100x30 widget
    // with inset 2 gets a frame from (2,2) to (97,27).
    painter.drawRect(widget->rect().adjusted(inset, inset, -inset - 1, -inset - 1));
}

}
