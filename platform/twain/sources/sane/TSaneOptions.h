#pragma once
// A SANE device's options: found by name, described as data for the
// program's dialog (TSourceOption) and set from text.
//
// Setting checks the value against the option's constraint first, since
// SANE answers an unknown list entry with a bare "invalid argument" and
// clamps a number out of range without a word: a value the device does not
// accept gives a message that names the option.
#include "platform/rtl/AnsiString.h"
#include "platform/twain/dsm/TSourceOptions.h"
#include <sane/sane.h>

class TSaneOptions {
public:
    struct Option {
        SANE_Int index { -1 };
        const SANE_Option_Descriptor* descriptor { nullptr };
        explicit operator bool() const { return descriptor != nullptr; }
    };

    static Option Find(SANE_Handle handle, const char* name);
    static bool Settable(const Option& o);

    // Every option of the device with a name, grouped as the device groups
    // them; the main options of a scan (see TSourceOptions.h) are not advanced.
    static TSourceOptions Describe(SANE_Handle handle);

    // Sets an option from text. Empty when the device took it (possibly
    // rounded to what it can do), else the message for the user. With
    // clamp, a number outside the option's range is taken as its nearest
    // end (a stored area a little larger than the bed, say).
    static AnsiString Set(SANE_Handle handle, const AnsiString& name, const AnsiString& text, bool clamp = false);
    // Sets a found option without checking the constraint first.
    static SANE_Status SetText(SANE_Handle handle, const Option& o, const AnsiString& text);

    // Whether a value of a "source" option is a document feeder (simplex or
    // duplex), and whether the device's active source is one now.
    static bool IsFeederSource(const AnsiString& value);
    static bool FeederChosen(SANE_Handle handle);

    // What the user reads when a value is not accepted.
    static AnsiString RejectedText(const AnsiString& title, const AnsiString& value);

private:
    static AnsiString ValueText(SANE_Handle handle, const Option& o);
    static AnsiString Check(const SANE_Option_Descriptor& d, const AnsiString& text);
};
