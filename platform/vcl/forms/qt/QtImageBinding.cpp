#include "platform/vcl/forms/qt/QtImageBinding.h"
#include "platform/vcl/forms/TControl.h"
#include "platform/vcl/forms/TImage.h"
#include "platform/vcl/forms/qt/QtWidgetBinding.h"
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace {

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
    void SetPicture(const TPicture* picture, bool stretch) override
    {
        auto* w = static_cast<ImageWidget*>(m_widget.data());
        w->image = qtbind::ToQImage(picture);
        w->stretch = stretch;
        w->update();
    }
};

}

namespace qtbind {

std::unique_ptr<TWidgetBinding> MakeImageBinding(TImage& control, TWidgetBinding* parent)
{
    return std::make_unique<ImageBinding>(control, QtWidgetBinding::ParentWidget(parent));
}

}
