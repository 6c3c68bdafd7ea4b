/*
 * Converts between UTF-8 and UTF-16 wide strings, splitting code points above U+FFFF into
 * surrogate pairs and joining them back.
 */
#include "platform/vcl/web/WideString.h"

WideString Utf8ToWide(std::string_view text)
{
    WideString out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        // ASCII bytes map one-to-one and skip the decoder.
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            out += static_cast<char16_t>(text[pos++]);
            continue;
        }
        char32_t c = DecodeUtf8(text, pos);
        // U+1F600 becomes 0xF600 after subtracting 0x10000, giving the high unit 0xD800 + 0x3D =
        // 0xD83D and the low unit 0xDC00 + 0x200 = 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string WideToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        // Only a high surrogate followed by a low one is joined: D83D DE00 gives 0x10000 + (0x3D
        // << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, c);  // a lone surrogate becomes U+FFFD
    }
    return out;
}
