/*
 * Creates the Qt widgets for a track bar and a spin edit and keeps them in step with their
 * controls. The factories hand each binding the parent binding's widget. The binding pushes range
 * and position from the control into the widget. Each value change in the widget goes back through
 * the control's WidgetValueChanged.
 */
#include "platform/vcl/forms/qt/QtRangeBindings.h"
#include "platform/vcl/forms/TCSpinEdit.h"
#include "platform/vcl/forms/TTrackBar.h"
#include "platform/vcl/forms/qt/QtWidgetBinding.h"
#include <QSlider>
#include <QSpinBox>

namespace {

class TrackBarBinding : public QtWidgetBinding {
public:
    TrackBarBinding(TTrackBar& control, QWidget* parent)
        : QtWidgetBinding(control, new QSlider(Qt::Horizontal, parent))
    {
        // Any tick style other than tsNone shows ticks below the groove.
        slider()->setTickPosition(control.TickStyle() == tsNone ? QSlider::NoTicks : QSlider::TicksBelow);
        slider()->setSingleStep(1);
        // A page step of 1 makes a click in the groove move just one position, the same as an
        // arrow key.
        slider()->setPageStep(1);
        // StrongFocus lets the slider take the focus both by tab and by click.
        slider()->setFocusPolicy(Qt::StrongFocus);
        // Qt emits valueChanged for setValue and for range clamping as well as for user input. So
        // SetPosition and SetRange also reach WidgetValueChanged whenever the value actually
        // changes.
        QObject::connect(slider(), &QSlider::valueChanged, [&control](int v) { control.WidgetValueChanged(v); });
    }
    // The cast holds because the constructor made a QSlider. The result is null once the widget is
    // gone.
    QSlider* slider() const { return static_cast<QSlider*>(m_widget.data()); }
    void SetRange(int min, int max) override { slider()->setRange(min, max); }
    void SetPosition(int position) override { slider()->setValue(position); }
};

class SpinEditBinding : public QtWidgetBinding {
public:
    SpinEditBinding(TCSpinEdit& control, QWidget* parent)
        : QtWidgetBinding(control, new QSpinBox(parent))
    {
        QObject::connect(spin(), &QSpinBox::valueChanged, [&control](int v) { control.WidgetValueChanged(v); });
    }
    QSpinBox* spin() const { return static_cast<QSpinBox*>(m_widget.data()); }
    void SetRange(int min, int max) override { spin()->setRange(min, max); }
    void SetPosition(int value) override { spin()->setValue(value); }
};

}

namespace qtbind {

std::unique_ptr<TWidgetBinding> MakeTrackBarBinding(TTrackBar& control, TWidgetBinding* parent)
{
    // A null parent gives a null parent widget, so the slider becomes a top-level window.
    return std::make_unique<TrackBarBinding>(control, QtWidgetBinding::ParentWidget(parent));
}

std::unique_ptr<TWidgetBinding> MakeSpinEditBinding(TCSpinEdit& control, TWidgetBinding* parent)
{
    return std::make_unique<SpinEditBinding>(control, QtWidgetBinding::ParentWidget(parent));
}

}
