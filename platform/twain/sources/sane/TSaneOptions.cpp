/*
 * Reads, describes and sets the options of an open SANE device through sane_control_option and the
 * option descriptors. Find and Describe both walk options 1 to count-1, where option 0's value
 * gives the count. Describe turns each settable option into a TSourceOption with its group, unit,
 * constraint and current value as text. Set looks up an option and requires it to be active and
 * settable. It may clamp a number to the option's range, then tests it with Check, and only then
 * writes it with SetText, so each failure becomes a message that names the option by its title.
 */
#include "platform/twain/sources/sane/TSaneOptions.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Up to ten significant digits with trailing zeros dropped, so 300.0 prints as "300" and 0.5 as
// "0.5"; list entries, range ends and current values all go through here, so the dialog sees them
// written alike.
AnsiString number(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.10g", v);
    return buffer;
}

// A number in the C locale whatever the program's locale; nullopt when the
// text is not one.
bool parseNumber(const AnsiString& text, double& value)
{
    // strtod would read an empty string as 0 with its end already at the terminator, so empty text
    // is refused here.
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // The whole text must be used: "300dpi" stops at 'd' and fails. isfinite turns away "inf" and
    // "nan", which strtod accepts.
    return end && *end == 0 && std::isfinite(value);
}

bool parseBool(const AnsiString& text, bool& value)
{
    // Only these six words are taken; anything else, such as "2" or an empty string, fails and
    // leaves value unchanged.
    if (SameText(text, "1") || SameText(text, "yes") || SameText(text, "true")) {
        value = true;
        return true;
    }
    if (SameText(text, "0") || SameText(text, "no") || SameText(text, "false")) {
        value = false;
        return true;
    }
    return false;
}

const char* unitOf(SANE_Unit unit)
{
    switch (unit) {
    case SANE_UNIT_PIXEL:
        return "px";
    case SANE_UNIT_BIT:
        return "bit";
    case SANE_UNIT_MM:
        return "mm";
    case SANE_UNIT_DPI:
        return "dpi";
    case SANE_UNIT_PERCENT:
        return "%";
    case SANE_UNIT_MICROSECOND:
        return "us";
    // SANE_UNIT_NONE and any unknown unit get no label.
    default:
        return "";
    }
}

// Describe marks every option not named here as advanced.
bool isMain(const char* name)
{
    for (const char* main : { "resolution", "mode", "source", "tl-x", "tl-y", "br-x", "br-y", "brightness", "contrast" })
        if (SameText(name, main))
            return true;
    return false;
}

double toDouble(const SANE_Option_Descriptor& d, SANE_Word w)
{
    // A fixed word is 16.16 fixed point, so SANE_UNFIX(65536) is 1.0; an int word passes through,
    // so 300 stays 300.0.
    return d.type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w);
}

}

TSaneOptions::Option TSaneOptions::Find(SANE_Handle handle, const char* name)
{
    // By the SANE standard, option 0 holds the number of options, itself included, so the search
    // starts at 1.
    SANE_Int count = 0;
    if (sane_control_option(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return {};
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle, i);
        // The first option with a matching name wins. Without a match the default Option (null
        // descriptor) is returned, and it tests false.
        if (d && d->name && SameText(d->name, name))
            return { i, d };
    }
    return {};
}

bool TSaneOptions::Settable(const Option& o)
{
    // Both checks are needed: a soft-selectable option may still be inactive under the current
    // mode or source.
    return o.descriptor && SANE_OPTION_IS_ACTIVE(o.descriptor->cap) && SANE_OPTION_IS_SETTABLE(o.descriptor->cap);
}

AnsiString TSaneOptions::ValueText(SANE_Handle handle, const Option& o)
{
    const SANE_Option_Descriptor& d = *o.descriptor;
    // Buttons and groups hold no value, and an inactive option's value is not read; each of these
    // gives empty text.
    if (d.type == SANE_TYPE_BUTTON || d.type == SANE_TYPE_GROUP || d.size <= 0 || !SANE_OPTION_IS_ACTIVE(d.cap))
        return "";
    // One spare zero byte, so a string that fills all d.size bytes still ends in a terminator when
    // read as char*.
    std::vector<uint8_t> bytes(size_t(d.size) + 1, 0);
    if (sane_control_option(handle, o.index, SANE_ACTION_GET_VALUE, bytes.data(), nullptr) != SANE_STATUS_GOOD)
        return "";
    if (d.type == SANE_TYPE_STRING)
        return AnsiString(reinterpret_cast<const char*>(bytes.data()));
    SANE_Word w = 0;
    std::memcpy(&w, bytes.data(), sizeof w); // the first element of an array
    if (d.type == SANE_TYPE_BOOL)
        return w ? "1" : "0";
    return number(toDouble(d, w));
}

TSourceOptions TSaneOptions::Describe(SANE_Handle handle)
{
    TSourceOptions options;
    SANE_Int count = 0;
    if (sane_control_option(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return options;
    // Each option takes the title of the latest group descriptor before it, until the next group
    // starts.
    AnsiString group;
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle, i);
        if (!d)
            continue;
        if (d->type == SANE_TYPE_GROUP) {
            group = d->title ? d->title : "";
            continue;
        }
        // Options the program cannot set are left out, but inactive ones stay with active false.
        if (!d->name || !*d->name || !SANE_OPTION_IS_SETTABLE(d->cap))
            continue;
        TSourceOption o;
        o.name = d->name;
        o.title = d->title && *d->title ? d->title : d->name;
        o.description = d->desc ? d->desc : "";
        o.group = group;
        o.unit = unitOf(d->unit);
        o.active = SANE_OPTION_IS_ACTIVE(d->cap);
        // Either test is enough: "resolution" is still advanced when the device sets
        // SANE_CAP_ADVANCED on it.
        o.advanced = !isMain(d->name) || (d->cap & SANE_CAP_ADVANCED);
        switch (d->type) {
        case SANE_TYPE_BOOL:
            o.kind = TSourceOption::Kind::Bool;
            break;
        case SANE_TYPE_INT:
            o.kind = TSourceOption::Kind::Int;
            break;
        case SANE_TYPE_FIXED:
            o.kind = TSourceOption::Kind::Fixed;
            break;
        case SANE_TYPE_STRING:
            o.kind = TSourceOption::Kind::String;
            break;
        default:
            o.kind = TSourceOption::Kind::Button;
            break;
        }
        if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
            o.constraint = TSourceOption::Constraint::Range;
            o.min = toDouble(*d, d->constraint.range->min);
            o.max = toDouble(*d, d->constraint.range->max);
            o.step = toDouble(*d, d->constraint.range->quant);
        } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
            o.constraint = TSourceOption::Constraint::List;
            // word_list[0] is the count and the entries follow, so {3, 75, 150, 300} gives "75",
            // "150", "300".
            for (SANE_Int k = 1; k <= d->constraint.word_list[0]; ++k)
                o.values.push_back(number(toDouble(*d, d->constraint.word_list[k])));
        } else if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST && d->constraint.string_list) {
            o.constraint = TSourceOption::Constraint::List;
            // The string list ends at a null pointer.
            for (const SANE_String_Const* s = d->constraint.string_list; *s; ++s)
                o.values.push_back(*s);
        }
        o.value = ValueText(handle, { i, d });
        options.push_back(std::move(o));
    }
    return options;
}

AnsiString TSaneOptions::RejectedText(const AnsiString& title, const AnsiString& value)
{
    return "The scanner does not accept \"" + value + "\" for \"" + title + "\".";
}

AnsiString TSaneOptions::Check(const SANE_Option_Descriptor& d, const AnsiString& text)
{
    AnsiString title = d.title && *d.title ? d.title : d.name;
    double v = 0;
    bool b = false;
    switch (d.type) {
    case SANE_TYPE_BOOL:
        return parseBool(text, b) ? "" : RejectedText(title, text);
    case SANE_TYPE_INT:
    case SANE_TYPE_FIXED:
        if (!parseNumber(text, v))
            return RejectedText(title, text);
        if (d.constraint_type == SANE_CONSTRAINT_RANGE && d.constraint.range) {
            double lo = toDouble(d, d.constraint.range->min), hi = toDouble(d, d.constraint.range->max);
            // The 1e-6 margin lets a value equal to an end, apart from rounding, pass. The message
            // then adds the range, such as "It takes 0 to 100."
            if (v < lo - 1e-6 || v > hi + 1e-6)
                return RejectedText(title, text) + " It takes " + number(lo) + " to " + number(hi) + ".";
        } else if (d.constraint_type == SANE_CONSTRAINT_WORD_LIST && d.constraint.word_list) {
            // A match within 1e-6 is enough, so "300" and "300.0" both match the list word 300.
            for (SANE_Int k = 1; k <= d.constraint.word_list[0]; ++k)
                if (std::fabs(toDouble(d, d.constraint.word_list[k]) - v) < 1e-6)
                    return "";
            return RejectedText(title, text);
        }
        return "";
    case SANE_TYPE_STRING:
        if (d.constraint_type == SANE_CONSTRAINT_STRING_LIST && d.constraint.string_list) {
            for (const SANE_String_Const* s = d.constraint.string_list; *s; ++s)
                if (text == *s)
                    return "";
            return RejectedText(title, text);
        }
        // d.size counts the terminator, so a 32-byte option takes at most 31 characters; a size of
        // 0 or less leaves room only for empty text.
        return text.size() < size_t(std::max<SANE_Int>(d.size, 1)) ? "" : RejectedText(title, text);
    // Buttons and groups carry no value, so any text passes.
    default:
        return "";
    }
}

SANE_Status TSaneOptions::SetText(SANE_Handle handle, const Option& o, const AnsiString& text)
{
    const SANE_Option_Descriptor* d = o.descriptor;
    // The info flags the backend returns (inexact, reload) are received but not looked at.
    SANE_Int info = 0;
    switch (d->type) {
    case SANE_TYPE_BOOL: {
        bool b = false;
        // Text that is not a bool leaves b false and sets SANE_FALSE; Set has already run Check on
        // it.
        parseBool(text, b);
        SANE_Word v = b ? SANE_TRUE : SANE_FALSE;
        return sane_control_option(handle, o.index, SANE_ACTION_SET_VALUE, &v, &info);
    }
    case SANE_TYPE_INT: {
        // Rounds to the nearest integer, so "299.6" sets 300; text that is not a number becomes 0.
        SANE_Word v = static_cast<SANE_Word>(std::lround(std::strtod(text.c_str(), nullptr)));
        return sane_control_option(handle, o.index, SANE_ACTION_SET_VALUE, &v, &info);
    }
    case SANE_TYPE_FIXED: {
        // "1.5" becomes the fixed word 98304 (1.5 × 65536).
        SANE_Word v = SANE_FIX(std::strtod(text.c_str(), nullptr));
        return sane_control_option(handle, o.index, SANE_ACTION_SET_VALUE, &v, &info);
    }
    case SANE_TYPE_STRING: {
        // Zero-filled and at least d->size bytes, because the backend may read the option's full
        // size; longer text gets its own length plus a terminator.
        std::vector<char> v(std::max<size_t>(text.size() + 1, static_cast<size_t>(d->size)), '\0');
        std::memcpy(v.data(), text.data(), text.size());
        return sane_control_option(handle, o.index, SANE_ACTION_SET_VALUE, v.data(), &info);
    }
    case SANE_TYPE_BUTTON:
        // A button carries no value, so the value pointer is null.
        return sane_control_option(handle, o.index, SANE_ACTION_SET_VALUE, nullptr, &info);
    default:
        return SANE_STATUS_UNSUPPORTED;
    }
}

AnsiString TSaneOptions::Set(SANE_Handle handle, const AnsiString& name, const AnsiString& given, bool clamp)
{
    Option o = Find(handle, name.c_str());
    if (!o)
        return "The scanner has no setting \"" + name + "\".";
    AnsiString title = o.descriptor->title && *o.descriptor->title ? o.descriptor->title : o.descriptor->name;
    if (!Settable(o))
        return "\"" + title + "\" cannot be changed now.";
    const SANE_Option_Descriptor& d = *o.descriptor;
    AnsiString text = given;
    double v = 0;
    // The number is clamped and printed again through number(), so 1200 on a 50..600 range becomes
    // "600". List constraints and non-numbers are left to Check.
    if (clamp && (d.type == SANE_TYPE_INT || d.type == SANE_TYPE_FIXED) && d.constraint_type == SANE_CONSTRAINT_RANGE
        && d.constraint.range && parseNumber(text, v))
        text = number(std::clamp(v, toDouble(d, d.constraint.range->min), toDouble(d, d.constraint.range->max)));
    AnsiString problem = Check(d, text);
    if (!problem.empty())
        return problem;
    SANE_Status status = SetText(handle, o, text);
    if (status != SANE_STATUS_GOOD)
        return RejectedText(title, text) + " (" + sane_strstatus(status) + ")";
    return "";
}

bool TSaneOptions::IsFeederSource(const AnsiString& value)
{
    // Backends name their feeders in their own words: "Automatic Document
    // Feeder", "ADF", "ADF Duplex", "Duplex", "ADF Front", ...
    AnsiString lower = value;
    // The text is lower-cased and searched for each word, so "ADF Front", "Automatic Document
    // Feeder" and "Duplex" all count, while "Flatbed" does not.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return AsciiLower(c); });
    for (const char* word : { "feeder", "adf", "duplex" })
        if (lower.find(word) != AnsiString::npos)
            return true;
    return false;
}

bool TSaneOptions::FeederChosen(SANE_Handle handle)
{
    Option source = Find(handle, "source");
    // A source that is missing, inactive or not a string means there is no feeder.
    if (!source || !SANE_OPTION_IS_ACTIVE(source.descriptor->cap) || source.descriptor->type != SANE_TYPE_STRING)
        return false;
    return IsFeederSource(ValueText(handle, source));
}
