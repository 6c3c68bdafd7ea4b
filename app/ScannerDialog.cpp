/*
 * Shows a source's options in the forms library's options dialog: SourceFields rebuilds the field
 * list from the model on each Fields call and passes Set and Preview straight to it, so every
 * change reaches the source at once. ShowScannerDialog wraps the model for one run and returns the
 * dialog's answer.
 */
#include "app/ScannerDialog.h"
#include "platform/vcl/forms/OptionsDialog.h"

namespace {

TOptionField::Kind kindOf(TSourceOption::Kind kind)
{
    switch (kind) {
    case TSourceOption::Kind::Bool:
        return TOptionField::Kind::Bool;
    case TSourceOption::Kind::Int:
        return TOptionField::Kind::Int;
    case TSourceOption::Kind::Fixed:
        return TOptionField::Kind::Fixed;
    case TSourceOption::Kind::Button:
        return TOptionField::Kind::Button;
    // Any kind not listed, String among them, is shown as a text field.
    default:
        return TOptionField::Kind::String;
    }
}

// The source's options as the dialog's fields; changes go straight back.
class SourceFields : public TOptionsDialogModel {
public:
    // Only a reference is kept: the model must outlive the dialog run, as it does inside
    // ShowScannerDialog.
    explicit SourceFields(TSourceDialogModel& source) : m_source(source) { }

    std::vector<TOptionField> Fields() override
    {
        std::vector<TOptionField> fields;
        for (const TSourceOption& o : m_source.Options()) {
            TOptionField f;
            f.name = o.name;
            f.title = o.title;
            f.hint = o.description;
            f.group = o.group;
            f.unit = o.unit;
            f.kind = kindOf(o.kind);
            // Bounds count only for a Range constraint, and the choice list stays empty unless the
            // constraint is List.
            f.range = o.constraint == TSourceOption::Constraint::Range;
            f.min = o.min;
            f.max = o.max;
            f.step = o.step;
            if (o.constraint == TSourceOption::Constraint::List)
                f.list = o.values;
            f.active = o.active;
            f.advanced = o.advanced;
            f.value = o.value;
            fields.push_back(std::move(f));
        }
        return fields;
    }

    AnsiString Set(const AnsiString& name, const AnsiString& value) override { return m_source.Set(name, value); }
    std::vector<uint8_t> Preview(AnsiString& error) override { return m_source.Preview(error); }

private:
    TSourceDialogModel& m_source;
};

}

bool ShowScannerDialog(const AnsiString& sourceName, TSourceDialogModel& model)
{
    SourceFields fields(model);
    return ShowOptionsDialog(sourceName, fields);
}
