/*
 * Builds a modal scan-options dialog from an option model and keeps every widget in sync with it.
 * The constructor places the main fields, a paper-size chooser and the area fields, the tone
 * fields, and then all remaining fields on tabs by group. Each widget sends its edits through
 * Change to the model, and Refresh then rewrites every widget from the model's fresh field list.
 * The m_refreshing flag stops those writes from being sent back. A preview image is fetched on
 * demand, and Refresh redraws it with the chosen area outlined.
 */
#include "platform/vcl/forms/OptionsDialog.h"
#include "platform/vcl/forms/qt/QtRuntime.h"
#include "platform/vcl/forms/qt/QtWidgetBinding.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

// The order of these fields sets the order of their rows on the first page.
constexpr const char* kMainFields[] = { "resolution", "mode", "source" };
constexpr const char* kAreaFields[] = { "tl-x", "tl-y", "br-x", "br-y" };
constexpr const char* kToneFields[] = { "brightness", "contrast" };
constexpr const char* kWholeBed = "Whole bed";
constexpr const char* kCustom = "Custom";

AnsiString numberText(double v)
{
    char buffer[64];
    // Uses up to ten significant digits without trailing zeros. For example, 215.9 becomes "215.9"
    // and 300 becomes "300".
    std::snprintf(buffer, sizeof buffer, "%.10g", v);
    return buffer;
}

// Text that does not parse becomes 0.
double numberOf(const AnsiString& text) { return std::strtod(text.c_str(), nullptr); }

// Two values within half a unit count as equal. This is used to match area corners against the bed
// and the paper presets.
bool near(double a, double b) { return std::fabs(a - b) < 0.5; }

// A packed DIB (header, colours, rows) as an image, through the BMP reader.
QImage imageOfDib(const std::vector<uint8_t>& dib)
{
    // 40 bytes is the size of a BITMAPINFOHEADER. Anything shorter gives a null image.
    if (dib.size() < 40)
        return {};
    uint32_t headerSize = 0, colours = 0;
    uint16_t bits = 0;
    std::memcpy(&headerSize, dib.data(), 4);
    // The bit count and colours-used fields are read at their standard header offsets.
    std::memcpy(&bits, dib.data() + 14, 2);
    std::memcpy(&colours, dib.data() + 32, 4);
    // A palette count of 0 at 8 bits or fewer means a full palette. For example, 8 bits gives 256
    // entries.
    if (!colours && bits <= 8)
        colours = 1u << bits;
    // The pixel offset counts the 14-byte file header, then the info header, then 4 bytes per
    // palette entry. For example, 14 + 40 + 256×4 = 1078.
    uint64_t offset = 14 + uint64_t(headerSize) + uint64_t(colours) * 4;
    uint64_t total = 14 + dib.size();
    // The offset must lie inside the data, and the total size must fit the header's 32-bit fields.
    if (offset > total || total > 0xFFFFFFFFu)
        return {};
    // Builds the BMP file header ('BM', file size at byte 2, pixel offset at byte 10) in front of
    // the DIB, so Qt's BMP reader can decode it.
    QByteArray file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    uint32_t size32 = uint32_t(total), offset32 = uint32_t(offset);
    std::memcpy(file.data() + 2, &size32, 4);
    std::memcpy(file.data() + 10, &offset32, 4);
    file.append(reinterpret_cast<const char*>(dib.data()), qsizetype(dib.size()));
    return QImage::fromData(file, "BMP");
}

class OptionsDialog : public QDialog {
public:
    OptionsDialog(const AnsiString& title, TOptionsDialogModel& model)
        : m_model(model)
    {
        setWindowTitle(qtbind::ToQString(title));
        m_fields = m_model.Fields();
        auto* outer = new QVBoxLayout(this);
        auto* columns = new QHBoxLayout;
        outer->addLayout(columns);
        auto* left = new QVBoxLayout;
        columns->addLayout(left, 1);

        auto* form = new QFormLayout;
        left->addLayout(form);
        // The first page: the usual fields, unless the device marks one as
        // advanced.
        auto addMain = [this, form](const char* name) {
            // Fields that are missing or marked advanced are left for the Advanced tabs.
            if (const TOptionField* f = Field(name); f && !f->advanced)
                AddRow(form, name);
        };
        for (const char* name : kMainFields)
            addMain(name);
        // The paper chooser and the area fields appear only when all four corners exist and tl-x
        // is not advanced.
        if (Field("tl-x") && Field("br-x") && Field("tl-y") && Field("br-y") && !Field("tl-x")->advanced) {
            m_paper = new QComboBox(this);
            m_paper->setObjectName("paper");
            form->addRow("Paper size:", m_paper);
            // activated fires only on user choices, not when RefreshPaper sets the text.
            QObject::connect(m_paper, &QComboBox::activated, this, [this](int) { ChoosePaper(); });
            for (const char* name : kAreaFields)
                AddRow(form, name);
        }
        for (const char* name : kToneFields)
            addMain(name);

        // Everything else, by the device's groups.
        auto* advanced = new QGroupBox("Advanced", this);
        advanced->setObjectName("advanced");
        advanced->setCheckable(true);
        advanced->setChecked(false);
        auto* advancedLayout = new QVBoxLayout(advanced);
        auto* groups = new QTabWidget(advanced);
        advancedLayout->addWidget(groups);
        std::map<std::string, QFormLayout*> pages;
        for (const TOptionField& f : m_fields) {
            // Fields already placed, and fields with empty names, are skipped. Each field appears
            // only once.
            if (m_widgets.count(f.name) || f.name.empty())
                continue;
            // Fields without a group go on an "Other" tab. Tabs are created the first time their
            // group is seen.
            AnsiString group = f.group.empty() ? AnsiString("Other") : f.group;
            auto& page = pages[group];
            if (!page) {
                auto* widget = new QWidget(groups);
                page = new QFormLayout(widget);
                groups->addTab(widget, qtbind::ToQString(group));
            }
            AddRow(page, f.name.c_str());
        }
        // The tabs stay hidden until the Advanced box is checked, and they follow it after that.
        groups->setVisible(false);
        QObject::connect(advanced, &QGroupBox::toggled, groups, &QWidget::setVisible);
        // With no leftover fields, the Advanced box is hidden.
        if (!pages.empty())
            left->addWidget(advanced);
        else
            advanced->hide();

        m_message = new QLabel(this);
        m_message->setObjectName("message");
        m_message->setWordWrap(true);
        m_message->setStyleSheet("color: #b00000");
        left->addWidget(m_message);
        left->addStretch(1);

        auto* right = new QVBoxLayout;
        columns->addLayout(right);
        m_preview = new QLabel(this);
        m_preview->setObjectName("preview-image");
        // Fixed size. DrawPreview scales the image to fit inside it.
        m_preview->setFixedSize(220, 300);
        m_preview->setFrameShape(QFrame::Box);
        m_preview->setAlignment(Qt::AlignCenter);
        right->addWidget(m_preview);
        auto* previewButton = new QPushButton("Preview", this);
        previewButton->setObjectName("preview");
        right->addWidget(previewButton);
        QObject::connect(previewButton, &QPushButton::clicked, this, [this] { TakePreview(); });

        auto* buttons = new QDialogButtonBox(this);
        QPushButton* scan = buttons->addButton("Scan", QDialogButtonBox::AcceptRole);
        scan->setObjectName("scan");
        scan->setDefault(true);
        QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
        cancel->setObjectName("cancel");
        QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        outer->addWidget(buttons);
        // Fills every widget with the model's current values and draws the paper choice and
        // preview.
        Refresh();
    }

private:
    const TOptionField* Field(const char* name) const
    {
        // Returns a pointer into m_fields, matched with SameText. Refresh replaces m_fields, so
        // these pointers must not be kept across it.
        for (const TOptionField& f : m_fields)
            if (SameText(f.name, name))
                return &f;
        return nullptr;
    }

    void AddRow(QFormLayout* form, const char* name)
    {
        const TOptionField* f = Field(name);
        // Unknown names and fields already placed are ignored. The widget is stored under the
        // field's own name, not the name passed in.
        if (!f || m_widgets.count(f->name))
            return;
        QWidget* widget = MakeWidget(*f);
        QString label = qtbind::ToQString(f->title);
        // The unit is added to the label, as in "Title (unit):". Check boxes are left out, because
        // their title sits on the box itself.
        if (!f->unit.empty() && f->kind != TOptionField::Kind::Bool)
            label += " (" + qtbind::ToQString(f->unit) + ")";
        // Check boxes and buttons carry their own title, so they take the whole row without a
        // label.
        if (f->kind == TOptionField::Kind::Bool || f->kind == TOptionField::Kind::Button)
            form->addRow(widget);
        else
            form->addRow(label + ":", widget);
        widget->setToolTip(qtbind::ToQString(f->hint));
        m_widgets[f->name] = widget;
    }

    QWidget* MakeWidget(const TOptionField& f)
    {
        // The name is copied so the lambdas do not depend on the field, which Refresh replaces.
        const AnsiString name = f.name;
        QWidget* widget = nullptr;
        if (f.kind == TOptionField::Kind::Bool) {
            auto* box = new QCheckBox(qtbind::ToQString(f.title), this);
            // A check box sends "1" or "0". A button sends an empty value.
            QObject::connect(box, &QCheckBox::toggled, this, [this, name](bool on) { Change(name, on ? "1" : "0"); });
            widget = box;
        } else if (f.kind == TOptionField::Kind::Button) {
            auto* button = new QPushButton(qtbind::ToQString(f.title), this);
            QObject::connect(button, &QPushButton::clicked, this, [this, name] { Change(name, ""); });
            widget = button;
        } else if (!f.list.empty()) {
            auto* combo = new QComboBox(this);
            QObject::connect(combo, &QComboBox::activated, this, [this, name, combo](int) {
                Change(name, qtbind::FromQString(combo->currentText()));
            });
            widget = combo;
        } else if (f.kind == TOptionField::Kind::Int || f.kind == TOptionField::Kind::Fixed) {
            auto* spin = new QDoubleSpinBox(this);
            // With keyboard tracking off, a value is sent only when editing is committed, not on
            // each keystroke. Int fields show no decimals and Fixed fields show one.
            spin->setKeyboardTracking(false);
            spin->setDecimals(f.kind == TOptionField::Kind::Int ? 0 : 1);
            QObject::connect(spin, &QDoubleSpinBox::valueChanged, this,
                             [this, name](double v) { Change(name, numberText(v)); });
            widget = spin;
        } else {
            auto* edit = new QLineEdit(this);
            QObject::connect(edit, &QLineEdit::editingFinished, this,
                             [this, name, edit] { Change(name, qtbind::FromQString(edit->text())); });
            widget = edit;
        }
        // The object name equals the field name.
        widget->setObjectName(qtbind::ToQString(f.name));
        return widget;
    }

    void Change(const AnsiString& name, const AnsiString& value)
    {
        // Changes caused by Refresh writing into widgets stop here, so nothing is sent back to the
        // model.
        if (m_refreshing)
            return;
        // Whatever text the model returns is shown as the message, replacing the previous one.
        // Refresh follows because one setting can change others' values, lists or active state.
        AnsiString problem = m_model.Set(name, value);
        m_message->setText(qtbind::ToQString(problem));
        Refresh();
    }

    // Every widget from the model's values; nothing is sent back meanwhile.
    void Refresh()
    {
        m_refreshing = true;
        m_fields = m_model.Fields();
        for (auto& [name, widget] : m_widgets) {
            const TOptionField* f = Field(name.c_str());
            // A widget whose field has vanished is disabled and left as it is. Inactive fields are
            // disabled.
            widget->setEnabled(f && f->active);
            if (!f)
                continue;
            if (auto* box = qobject_cast<QCheckBox*>(widget)) {
                box->setChecked(f->value == "1");
            } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
                // Lists are rebuilt each time, because the model may change the allowed values.
                combo->clear();
                for (const AnsiString& v : f->list)
                    combo->addItem(qtbind::ToQString(v));
                combo->setCurrentText(qtbind::ToQString(f->value));
            } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(widget)) {
                // The range is set before the value so the value is not clamped to an old range.
                // Without a range, the spin box allows ±1e9.
                spin->setRange(f->range ? f->min : -1e9, f->range ? f->max : 1e9);
                if (f->step > 0)
                    spin->setSingleStep(f->step);
                spin->setValue(numberOf(f->value));
            } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
                edit->setText(qtbind::ToQString(f->value));
            }
        }
        RefreshPaper();
        DrawPreview();
        m_refreshing = false;
    }

    // The bed's extent from the area's ranges.
    bool Bed(double& left, double& top, double& right, double& bottom) const
    {
        const TOptionField *tlx = Field("tl-x"), *tly = Field("tl-y"), *brx = Field("br-x"), *bry = Field("br-y");
        if (!tlx || !tly || !brx || !bry || !brx->range || !bry->range)
            return false;
        // The bottom-right ranges are required. Missing top-left ranges default to 0.
        left = tlx->range ? tlx->min : 0;
        top = tly->range ? tly->min : 0;
        right = brx->max;
        bottom = bry->max;
        // An empty or inverted bed counts as no bed.
        return right > left && bottom > top;
    }

    void RefreshPaper()
    {
        if (!m_paper)
            return;
        // The combo box is emptied even when there is no bed.
        m_paper->clear();
        double left, top, right, bottom;
        if (!Bed(left, top, right, bottom))
            return;
        m_paper->addItem(kWholeBed);
        // Only presets that fit the bed are offered, with 0.05 of slack. For example, a 210×297
        // preset fits a 215.9×297 bed.
        for (const TPaperPreset& p : kPaperPresets)
            if (p.width <= right - left + 0.05 && p.height <= bottom - top + 0.05)
                m_paper->addItem(p.name);
        m_paper->addItem(kCustom);
        double x0 = numberOf(Field("tl-x")->value), y0 = numberOf(Field("tl-y")->value);
        double x1 = numberOf(Field("br-x")->value), y1 = numberOf(Field("br-y")->value);
        QString chosen = kCustom;
        // Corners matching the bed within 0.5 select Whole bed. A listed preset whose size matches
        // from the bed's top-left corner wins over that, and later presets win over earlier ones.
        // Everything else shows Custom.
        if (near(x0, left) && near(y0, top) && near(x1, right) && near(y1, bottom))
            chosen = kWholeBed;
        for (const TPaperPreset& p : kPaperPresets)
            if (near(x0, left) && near(y0, top) && near(x1 - x0, p.width) && near(y1 - y0, p.height)
                && m_paper->findText(p.name) >= 0)
                chosen = p.name;
        m_paper->setCurrentText(chosen);
    }

    void ChoosePaper()
    {
        double left, top, right, bottom;
        if (!Bed(left, top, right, bottom))
            return;
        QString chosen = m_paper->currentText();
        double width = right - left, height = bottom - top;
        // Custom leaves the current area unchanged.
        if (chosen == kCustom)
            return;
        for (const TPaperPreset& p : kPaperPresets)
            if (chosen == p.name) {
                width = p.width;
                height = p.height;
            }
        AnsiString problem;
        m_refreshing = true;
        // Sets the area from the bed's top-left corner: the top-left corner first, then
        // bottom-right. The first problem the model reports stops the rest.
        for (auto [name, value] : { std::pair { "tl-x", left }, std::pair { "tl-y", top },
                                    std::pair { "br-x", left + width }, std::pair { "br-y", top + height } })
            if (problem.empty())
                problem = m_model.Set(name, numberText(value));
        m_refreshing = false;
        m_message->setText(qtbind::ToQString(problem));
        Refresh();
    }

    void TakePreview()
    {
        AnsiString error;
        // Shows a busy cursor while Preview blocks.
        QApplication::setOverrideCursor(Qt::BusyCursor);
        std::vector<uint8_t> dib = m_model.Preview(error);
        QApplication::restoreOverrideCursor();
        m_image = imageOfDib(dib);
        // A null image shows the model's error, or "No preview." when the error is empty. A good
        // image clears the message.
        m_message->setText(m_image.isNull() ? qtbind::ToQString(error.empty() ? AnsiString("No preview.") : error)
                                            : QString());
        Refresh();
    }

    // The preview with the chosen area drawn on it.
    void DrawPreview()
    {
        double left, top, right, bottom;
        // With no image or no bed, the previous pixmap stays.
        if (m_image.isNull() || !Bed(left, top, right, bottom))
            return;
        QPixmap pixmap = QPixmap::fromImage(
            m_image.scaled(m_preview->size() - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        QPainter painter(&pixmap);
        painter.setPen(QPen(Qt::red, 2));
        // Pixels per bed unit on each axis. For example, a 216-unit-wide bed drawn 216 pixels wide
        // gives sx = 1.
        double sx = pixmap.width() / (right - left), sy = pixmap.height() / (bottom - top);
        double x0 = numberOf(Field("tl-x")->value), y0 = numberOf(Field("tl-y")->value);
        double x1 = numberOf(Field("br-x")->value), y1 = numberOf(Field("br-y")->value);
        // The area is drawn relative to the bed's top-left corner, in 2-pixel red.
        painter.drawRect(QRectF((x0 - left) * sx, (y0 - top) * sy, (x1 - x0) * sx, (y1 - y0) * sy));
        painter.end();
        m_preview->setPixmap(pixmap);
    }

    TOptionsDialogModel& m_model;
    std::vector<TOptionField> m_fields;
    std::map<AnsiString, QWidget*> m_widgets;
    QComboBox* m_paper { nullptr };
    QLabel* m_message { nullptr };
    QLabel* m_preview { nullptr };
    QImage m_image;
    // True while Refresh or ChoosePaper is running.
    bool m_refreshing { false };
};

}

bool ShowOptionsDialog(const AnsiString& title, TOptionsDialogModel& model)
{
    // Makes sure a QApplication exists before any widget is built.
    qtrt::EnsureApplication(0, nullptr);
    OptionsDialog dialog(title, model);
    // Runs the dialog modally. Returns true only when Scan accepted it.
    return dialog.exec() == QDialog::Accepted;
}
