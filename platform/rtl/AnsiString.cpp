/*
 * ASCII case mapping, ASCII case-insensitive comparison and trimming over byte strings. Bytes
 * above 0x7F pass through unchanged, so UTF-8 text keeps its multi-byte sequences intact.
 */
#include "platform/rtl/AnsiString.h"

AnsiString IntToStr(long long value) { return std::to_string(value); }

AnsiString LowerCase(std::string_view text)
{
    AnsiString out(text);
    for (char& c : out)
        c = AsciiLower(c);
    return out;
}

AnsiString UpperCase(std::string_view text)
{
    AnsiString out(text);
    for (char& c : out)
        c = AsciiUpper(c);
    return out;
}

bool SameText(std::string_view a, std::string_view b)
{
    // ASCII folding never changes a length, so strings of different sizes cannot match and are
    // rejected before any byte is compared.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

AnsiString Trim(std::string_view text)
{
    size_t b = 0, e = text.size();
    // Every byte at or below 0x20 counts as blank, control characters included. Bytes above 0x7F
    // are never trimmed, so a UTF-8 sequence at either end stays whole.
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    return AnsiString(text.substr(b, e - b));
}
