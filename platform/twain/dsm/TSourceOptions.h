#pragma once
// A source's options described as data, for the program to draw the source's
// own dialog with (the sources themselves hold no widgets), and the dialog's
// way back into the source.
//
// An option has a kind (bool, integer, fixed-point number, text, or a button
// that acts at once), an optional constraint (a range from min to max in steps
// of step, 0 meaning any; or a list of the values allowed, words written as
// numbers), a unit for what the user reads ("dpi", "mm", "%", ...), the group
// it is shown under and whether it is active now (an inactive option is shown
// but cannot be changed: it depends on another one). Values travel as text:
// numbers in the C locale ("300", "215.9"), bools as "1" or "0".
//
// The options the copier's dialog shows on its first page are named as SANE
// names them ("resolution", "mode", "source", "tl-x", "tl-y", "br-x", "br-y",
// "brightness", "contrast"); every other option is advanced and is shown by
// its group.
#include "platform/rtl/AnsiString.h"
#include <cstdint>
#include <vector>

struct TSourceOption {
    enum class Kind { Bool, Int, Fixed, String, Button };
    enum class Constraint { None, Range, List };

    AnsiString name;
    AnsiString title;
    AnsiString description;
    AnsiString group;
    AnsiString unit;
    Kind kind { Kind::String };
    Constraint constraint { Constraint::None };
    double min { 0 };
    double max { 0 };
    double step { 0 };
    std::vector<AnsiString> values; // the allowed values, for a list
    bool active { true };
    bool advanced { false };
    AnsiString value;
};

using TSourceOptions = std::vector<TSourceOption>;

// What a source hands to the program's dialog while it is shown.
class TSourceDialogModel {
public:
    virtual ~TSourceDialogModel() = default;
    // The options as they are now (setting one may change others).
    virtual TSourceOptions Options() = 0;
    // Sets one option: empty when the source took it, else a message for the
    // user that names the option.
    virtual AnsiString Set(const AnsiString& name, const AnsiString& value) = 0;
    // A quick low-resolution scan of the whole bed: a packed device-independent
    // bitmap (header, colour table, rows), empty when the source has none or
    // the scan failed (error then says why). The bed's extent in millimetres
    // is what the area options range over.
    virtual std::vector<uint8_t> Preview(AnsiString& error) = 0;
};

// The option of that name, or nullptr.
inline const TSourceOption* FindSourceOption(const TSourceOptions& options, const AnsiString& name)
{
    for (const TSourceOption& o : options)
        if (SameText(o.name, name))
            return &o;
    return nullptr;
}
