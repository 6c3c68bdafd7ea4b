#include "platform/vcl/forms/qt/QtButtonBindings.h"
#include "platform/vcl/forms/TButton.h"
#include "platform/vcl/forms/TCheckBox.h"
#include "platform/vcl/forms/TControl.h"
#include "platform/vcl/forms/TRadioButton.h"
#include "platform/vcl/forms/qt/QtWidgetBinding.h"
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

namespace {

using qtbind::ToQString;

class ButtonBinding : public QtWidgetBinding {
public:
    ButtonBinding(TControl& control, QWidget* parent)
        : QtWidgetBinding(control, new QPushButton(parent))
    {
        button()->setAutoDefault(false);
        QObject::connect(button(), &QPushButton::clicked, [&control] { control.WidgetClicked(); });
    }
    QPushButton* button() const { return static_cast<QPushButton*>(m_widget.data()); }
    void SetText(const AnsiString& text) override { button()->setText(ToQString(text)); }
    void SetDefault(bool isDefault) override { button()->setDefault(isDefault); }
    void SetPicture(const TPicture* picture, bool) override
    {
        QImage image = qtbind::ToQImage(picture);
        if (image.isNull()) {
            button()->setIcon(QIcon());
            return;
        }
        button()->setIcon(QIcon(QPixmap::fromImage(image)));
        button()->setIconSize(image.size());
    }
};

class CheckBoxBinding : public QtWidgetBinding {
public:
    CheckBoxBinding(TCheckBox& control, QWidget* parent)
        : QtWidgetBinding(control, new QCheckBox(parent))
    {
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
        // The control keeps its group exclusive itself, across any parent.
        radio()->setAutoExclusive(false);
        QObject::connect(radio(), &QRadioButton::toggled, [&control](bool on) { control.WidgetToggled(on); });
    }
    QRadioButton* radio() const { return static_cast<QRadioButton*>(m_widget.data()); }
    void SetText(const AnsiString& text) override { radio()->setText(ToQString(text)); }
    void SetChecked(bool checked) override { radio()->setChecked(checked); }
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
