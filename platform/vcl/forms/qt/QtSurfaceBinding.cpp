/*
 * Shows a graphic control's bitmap surface in a plain widget. On each paint the widget asks the
 * control to draw, then copies the bitmap's pixels onto the screen. A left-button press is
 * reported to the control as a click. The binding ignores colour, so only the drawn pixels cover
 * the parent.
 */
#include "platform/vcl/forms/qt/QtSurfaceBinding.h"
#include "platform/vcl/forms/TGraphicControl.h"
#include "platform/vcl/forms/qt/QtWidgetBinding.h"
#include "platform/win/gdi/GdiPixels.h"
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace {

class SurfaceWidget : public QWidget {
public:
    SurfaceWidget(TGraphicControl& control, QWidget* parent) : QWidget(parent), m_control(control)
    {
        // Mouse events must reach this widget for mousePressEvent to report clicks.
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The control draws into its bitmap first, so the image below shows the current state. A
        // missing bitmap or missing pixels paint nothing.
        m_control.WidgetPaint();
        HBITMAP surface = m_control.Surface();
        uint32_t* bits = surface ? GdiBitmapBits(surface) : nullptr;
        if (!bits)
            return;
        // The QImage only wraps the bitmap's memory without copying it, so it must not outlive
        // this paint.
        QImage view(reinterpret_cast<const uchar*>(bits), GdiBitmapWidth(surface), GdiBitmapHeight(surface),
            GdiBitmapStride(surface), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(this);
        // Drawn unscaled at the top-left; widget area beyond the bitmap is left unpainted.
        painter.drawImage(0, 0, view);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // The click is reported on the press itself, with no wait for the release.
        if (event->button() == Qt::LeftButton)
            m_control.WidgetClicked();
    }

private:
    TGraphicControl& m_control;
};

class SurfaceBinding : public QtWidgetBinding {
public:
    SurfaceBinding(TGraphicControl& control, QWidget* parent)
        : QtWidgetBinding(control, new SurfaceWidget(control, parent))
    {
    }
    // The surface shows the parent through wherever nothing was drawn.
    void SetColor(TColor, bool) override { }
};

}

namespace qtbind {

std::unique_ptr<TWidgetBinding> MakeSurfaceBinding(TGraphicControl& control, TWidgetBinding* parent)
{
    return std::make_unique<SurfaceBinding>(control, QtWidgetBinding::ParentWidget(parent));
}

}
