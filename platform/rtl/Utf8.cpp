/*
 * The one UTF-8 decoder and encoder. Utf8SequenceAt validates and decodes a single sequence, and
 * DecodeUtf8 builds on it, skipping one byte of any broken input. AppendUtf8 does the reverse for
 * one code point, replacing what UTF-8 cannot carry with U+FFFD.
 */
#include "platform/rtl/Utf8.h"

size_t Utf8SequenceAt(std::string_view text, size_t pos, char32_t& codePoint)
{
    // Reads text[pos] unchecked; pos must be below text.size().
    auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    size_t length;
    char32_t c;
    char32_t minimum;
    // The lead byte fixes the length and the payload bits. Continuation bytes (10xxxxxx) and F8 to
    // FF reach the final branch and are rejected.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    // Since pos is inside the text, this subtraction cannot underflow. A sequence cut off by the
    // end of the text is refused.
    if (length > text.size() - pos)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        // For example, C3 A9: the lead gives 0x03, then (0x03 << 6) | 0x29 gives 0xE9, which is
        // U+00E9 at length 2.
        c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms would let one character hide behind several spellings.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    codePoint = c;
    return length;
}

char32_t DecodeUtf8(std::string_view text, size_t& pos)
{
    char32_t c;
    size_t length = Utf8SequenceAt(text, pos, c);
    if (length == 0) {
        // Only the first byte is skipped, so decoding resynchronises on the very next byte and a
        // well-formed sequence after it is still read.
        ++pos;
        return kUtf8Replacement;
    }
    pos += length;
    return c;
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = kUtf8Replacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // For example, U+20AC gives E2, then 0x80 | (0x82 & 0x3F) = 82, then 0x80 | 0x2C = AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}
