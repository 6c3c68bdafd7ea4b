/*
 * Shows a picture in an image control and reports left clicks to the control. ImageWidget holds
 * the converted QImage and paints it, either at its natural size from the top-left corner or
 * stretched over the whole widget. ImageBinding converts the control's picture, keeps a pointer to
 * it, and scales it again when a stretched image's size no longer matches the widget.
 */
#include "platform/vcl/forms/qt/QtImageBinding.h"
#include "platform/vcl/forms/TControl.h"
#include "platform/vcl/forms/TImage.h"
#include "platform/vcl/forms/qt/QtWidgetBinding.h"
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace {

// Only a left button press reaches the control as a click. Other buttons are dropped.
class ClickableWidget : public QWidget {
public:
    ClickableWidget(TControl& control, QWidget* parent) : QWidget(parent), m_control(control) { }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_control.WidgetClicked();
    }
    TControl& m_control;
};

class ImageWidget : public ClickableWidget {
public:
    using ClickableWidget::ClickableWidget;
    QImage image;
    bool stretch { false };

protected:
    void paintEvent(QPaintEvent*) override
    {
        // A missing or empty picture paints nothing.
        if (image.isNull())
            return;
        QPainter painter(this);
        if (stretch) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(rect(), image);
        } else {
            painter.drawImage(0, 0, image);
        }
    }
};

class ImageBinding : public QtWidgetBinding {
public:
    ImageBinding(TControl& control, QWidget* parent)
        : QtWidgetBinding(control, new ImageWidget(control, parent))
    {
    }
    // A stretched picture is kept at the size it is shown, scaled once; the
    // picture (the control's own) is scaled again when the control's size changes.
    void SetPicture(const TPicture* picture, bool stretch) override
    {
        auto* w = static_cast<ImageWidget*>(m_widget.data());
        m_picture = picture;
        w->stretch = stretch;
        // Shown() is measured in device pixels, so a stretched picture is scaled to the screen's
        // real resolution.
        w->image = stretch ? qtbind::ScaledQImage(picture, Shown()) : qtbind::ToQImage(picture);
        w->update();
    }
    void SetBounds(int left, int top, int width, int height) override
    {
        QtWidgetBinding::SetBounds(left, top, width, height);
        auto* w = static_cast<ImageWidget*>(m_widget.data());
        // Rescaling happens only if the shown size actually changed. A plain move, or a size that
        // already matches, keeps the existing image.
        if (w->stretch && m_picture && !w->image.isNull() && w->image.size() != Shown())
            SetPicture(m_picture, true);
    }

private:
    // Widget size times the device pixel ratio. For example, 100×50 at a ratio of 2 gives 200×100.
    QSize Shown() const { return m_widget->size() * m_widget->devicePixelRatioF(); }

    const TPicture* m_picture { nullptr };
};

}

namespace qtbind {

std::unique_ptr<TWidgetBinding> MakeImageBinding(TImage& control, TWidgetBinding* parent)
{
    return std::make_unique<ImageBinding>(control, QtWidgetBinding::ParentWidget(parent));
}

}
