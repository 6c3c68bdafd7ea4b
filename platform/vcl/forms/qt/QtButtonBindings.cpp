/*
 * Qt widgets for push buttons, check boxes and radio buttons, each forwarding its user action to
 * the control's Widget* notification. The factories at the end hand each binding the parent's
 * QWidget, which CreateBinding has already checked exists.
 */
#include "platform/vcl/forms/qt/QtButtonBindings.h"
#include "platform/vcl/forms/TButton.h"
#include "platform/vcl/forms/TCheckBox.h"
#include "platform/vcl/forms/TControl.h"
#include "platform/vcl/forms/TRadioButton.h"
#include "platform/vcl/forms/qt/QtWidgetBinding.h"
#include <QCheckBox>
#include <QPaintEvent>
#include <QPushButton>
#include <QRadioButton>

namespace {

using qtbind::ToQString;
using qtbind::paintFocusFrame;

// A push button whose focus shows as a frame also where a picture fills it.
class ButtonWidget : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The frame is drawn after the button's own paint, so it lies over an icon that fills the
        // button.
        QPushButton::paintEvent(event);
        paintFocusFrame(this, QPalette::Highlight, 2, 4);
    }
};

class ButtonBinding : public QtWidgetBinding {
public:
    ButtonBinding(TControl& control, QWidget* parent)
        : QtWidgetBinding(control, new ButtonWidget(parent))
    {
        // With auto-default off, a focused button does not take Enter itself, which leaves Enter
        // to the form's default-button handling.
        button()->setAutoDefault(false);
        // A click goes through the control's WidgetClicked, the same path the form uses when Enter
        // presses the default button.
        QObject::connect(button(), &QPushButton::clicked, [&control] { control.WidgetClicked(); });
    }
    QPushButton* button() const { return static_cast<QPushButton*>(m_widget.data()); }
    void SetText(const AnsiString& text) override { button()->setText(ToQString(text)); }
    void SetDefault(bool isDefault) override { button()->setDefault(isDefault); }
    void SetAutoRepeat(bool repeat) override { button()->setAutoRepeat(repeat); }
    void SetPicture(const TPicture* picture, bool) override
    {
        QImage image = qtbind::ToQImage(picture);
        // A picture that gives no image clears the icon. Otherwise the icon size is set to the
        // image's own size, so Qt does not scale it to the style's default. The stretch flag is
        // not used.
        if (image.isNull()) {
            button()->setIcon(QIcon());
            return;
        }
        button()->setIcon(qtbind::SharpIcon(image));
        button()->setIconSize(image.size());
    }
};

class CheckBoxBinding : public QtWidgetBinding {
public:
    CheckBoxBinding(TCheckBox& control, QWidget* parent)
        : QtWidgetBinding(control, new QCheckBox(parent))
    {
        // Qt also emits toggled when SetChecked changes the state, so the control hears its own
        // changes back as well as the user's.
        QObject::connect(box(), &QCheckBox::toggled, [&control](bool on) { control.WidgetToggled(on); });
    }
    QCheckBox* box() const { return static_cast<QCheckBox*>(m_widget.data()); }
    void SetText(const AnsiString& text) override { box()->setText(ToQString(text)); }
    void SetChecked(bool checked) override { box()->setChecked(checked); }
};

class RadioButtonBinding : public QtWidgetBinding {
public:
    RadioButtonBinding(TRadioButton& control, QWidget* parent)
        : QtWidgetBinding(control, new QRadioButton(parent))
    {
        // Exclusive among its siblings, as the control is: so screen readers
        // see a radio button and the arrow keys move within the group. The
        // control unticks the others itself; the widget only reports ticks.
        radio()->setAutoExclusive(true);
        QObject::connect(radio(), &QRadioButton::toggled, [&control](bool on) {
            // Unticks are dropped, since they come from a sibling being ticked, which the control
            // handles itself.
            if (on)
                control.WidgetToggled(true);
        });
    }
    QRadioButton* radio() const { return static_cast<QRadioButton*>(m_widget.data()); }
    void SetText(const AnsiString& text) override { radio()->setText(ToQString(text)); }
    void SetChecked(bool checked) override
    {
        // An exclusive button refuses to be unticked by itself.
        if (!checked && radio()->isChecked()) {
            // Turning exclusivity off for this one call lets the button untick; turning it back on
            // at once restores the group behaviour.
            radio()->setAutoExclusive(false);
            radio()->setChecked(false);
            radio()->setAutoExclusive(true);
            return;
        }
        // This is reached for a tick, or for an untick of a button already unticked, which changes
        // nothing.
        radio()->setChecked(checked);
    }
};

}

namespace qtbind {

std::unique_ptr<TWidgetBinding> MakeButtonBinding(TButton& control, TWidgetBinding* parent)
{
    return std::make_unique<ButtonBinding>(control, QtWidgetBinding::ParentWidget(parent));
}

std::unique_ptr<TWidgetBinding> MakeCheckBoxBinding(TCheckBox& control, TWidgetBinding* parent)
{
    return std::make_unique<CheckBoxBinding>(control, QtWidgetBinding::ParentWidget(parent));
}

std::unique_ptr<TWidgetBinding> MakeRadioButtonBinding(TRadioButton& control, TWidgetBinding* parent)
{
    return std::make_unique<RadioButtonBinding>(control, QtWidgetBinding::ParentWidget(parent));
}

}
