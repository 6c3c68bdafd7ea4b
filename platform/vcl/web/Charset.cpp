/*
 * Works out which character set a web document's bytes use and converts them to UTF-8. Detect
 * checks byte order marks first, then the transport's declared label, then a <meta> declaration in
 * the first 1024 bytes, and otherwise falls back to windows-1252. Normalize maps labels to the
 * canonical names that ToUtf8 tests for. ToUtf8 converts UTF-8 and windows-1252 itself and passes
 * every other charset to iconv, and undecodable input becomes U+FFFD rather than an error.
 */
#include "platform/vcl/web/Charset.h"
#include "platform/rtl/AnsiString.h"
#include "platform/vcl/web/WideString.h"
#include <cerrno>
#include <iconv.h>
#include <vector>

namespace {

// Only these five characters count as whitespace; a vertical tab does not.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Strips quote characters as well as whitespace from both ends, so "\"UTF-8\"" gives "utf-8";
// inner characters are only lowered.
std::string lowerTrim(std::string_view text)
{
    size_t b = 0, e = text.size();
    while (b < e && (isSpace(text[b]) || text[b] == '"' || text[b] == '\''))
        ++b;
    while (e > b && (isSpace(text[e - 1]) || text[e - 1] == '"' || text[e - 1] == '\''))
        --e;
    std::string out;
    for (size_t i = b; i < e; ++i)
        out += AsciiLower(text[i]);
    return out;
}

// The code points of windows-1252's bytes 0x80 to 0x9F; the rest equal Latin-1.
constexpr char16_t Windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::string windows1252ToUtf8(std::string_view bytes)
{
    std::string out;
    // Reserves extra room because bytes from 0x80 upward take two or three bytes in UTF-8.
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char byte : bytes) {
        auto b = static_cast<unsigned char>(byte);
        // Bytes 0xA0 to 0xFF are their own code points, so 0xE9 becomes U+00E9, written as two
        // bytes.
        if (b < 0x80)
            out += byte;
        else if (b < 0xA0)
            AppendUtf8(out, Windows1252High[b - 0x80]);
        else
            AppendUtf8(out, b);
    }
    return out;
}

std::string cleanUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t start = pos;
        char32_t c = DecodeUtf8(bytes, pos);
        // An invalid sequence gets a fresh replacement character. Valid sequences, including a
        // genuine encoded U+FFFD in the input, are copied byte for byte. The loop relies on
        // DecodeUtf8 moving pos past what it read.
        if (c == 0xFFFD && !(pos - start == 3 && bytes.compare(start, 3, "\xEF\xBF\xBD") == 0))
            AppendUtf8(out, c);
        else
            out.append(bytes.substr(start, pos - start));
    }
    return out;
}

std::string iconvToUtf8(std::string_view bytes, const std::string& charset)
{
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    // A charset iconv cannot open falls back to windows-1252, which decodes any byte.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return windows1252ToUtf8(bytes);
    std::string out;
    std::vector<char> buffer(64 * 1024);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        // Whatever was converted is appended after every call, so the fixed buffer serves input of
        // any size.
        out.append(buffer.data(), buffer.size() - outLeft);
        if (r != static_cast<size_t>(-1))
            continue;
        // E2BIG only means the buffer filled; its contents are already saved, so the loop
        // continues with an empty buffer.
        if (errno == E2BIG)
            continue;
        // An undecodable or truncated sequence: one replacement character.
        AppendUtf8(out, 0xFFFD);
        // EINVAL means the input ends inside a sequence, so one replacement closes the output. Any
        // other error skips a single byte and conversion resumes after it.
        if (errno == EINVAL)
            break;
        ++in;
        --inLeft;
    }
    iconv_close(cd);
    // iconv's output goes through the same cleaning as direct UTF-8 input.
    return cleanUtf8(out);
}

// The value of a charset declaration in a <meta> tag's attributes, or "".
std::string metaCharset(std::string_view tag)
{
    // tag: the text between "<meta" and ">", attribute names compared in lower case.
    std::string charset;
    std::string content;
    bool contentType = false;
    size_t i = 0;
    // Each pass reads one attribute: it skips whitespace and slashes, reads a name, then an
    // optional quoted or bare value after "=".
    while (i < tag.size()) {
        while (i < tag.size() && (isSpace(tag[i]) || tag[i] == '/'))
            ++i;
        size_t nameStart = i;
        while (i < tag.size() && !isSpace(tag[i]) && tag[i] != '=' && tag[i] != '/')
            ++i;
        std::string name = lowerTrim(tag.substr(nameStart, i - nameStart));
        while (i < tag.size() && isSpace(tag[i]))
            ++i;
        std::string value;
        if (i < tag.size() && tag[i] == '=') {
            ++i;
            while (i < tag.size() && isSpace(tag[i]))
                ++i;
            if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
                char quote = tag[i++];
                // An unclosed quote runs to the end of the tag; i then lies past the end, which
                // ends the loop.
                size_t end = tag.find(quote, i);
                if (end == std::string_view::npos)
                    end = tag.size();
                value = tag.substr(i, end - i);
                i = end + 1;
            } else {
                size_t start = i;
                while (i < tag.size() && !isSpace(tag[i]))
                    ++i;
                value = tag.substr(start, i - start);
            }
        }
        // When neither a name nor a value was read, no progress is possible, so the scan stops.
        if (name.empty() && value.empty())
            break;
        // The first charset and the first content win, and later duplicates are ignored.
        if (name == "charset" && charset.empty())
            charset = value;
        else if (name == "http-equiv" && lowerTrim(value) == "content-type")
            contentType = true;
        else if (name == "content" && content.empty())
            content = value;
    }
    // A charset attribute takes precedence. Content is used only when http-equiv="content-type"
    // was also seen, so content="text/html; charset=iso-8859-1" gives "iso-8859-1".
    if (!charset.empty())
        return charset;
    if (contentType)
        return Charset::FromContentType(content);
    return {};
}

}

std::string Charset::FromContentType(std::string_view contentType)
{
    std::string lowered = LowerCase(contentType);
    size_t at = lowered.find("charset");
    while (at != std::string::npos) {
        // 7 is the length of "charset". An occurrence not followed by "=" is skipped, and the
        // search goes on after it.
        size_t i = at + 7;
        while (i < lowered.size() && isSpace(lowered[i]))
            ++i;
        if (i < lowered.size() && lowered[i] == '=') {
            ++i;
            size_t end = lowered.find(';', i);
            // The value runs to the next ";" or to the end, trimmed of space and quotes:
            // "text/html; charset=\"UTF-8\"; x" gives "utf-8".
            return lowerTrim(std::string_view(lowered).substr(i, end == std::string::npos ? std::string::npos : end - i));
        }
        at = lowered.find("charset", at + 7);
    }
    return {};
}

std::string Charset::Normalize(std::string_view label)
{
    std::string name = lowerTrim(label);
    if (name.empty())
        return {};
    if (name == "utf-8" || name == "utf8" || name == "unicode-1-1-utf-8")
        return "utf-8";
    // The web treats these labels as windows-1252, a superset of each.
    for (const char* alias : { "windows-1252", "cp1252", "x-cp1252", "iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "l1",
             "us-ascii", "ascii", "ansi_x3.4-1968", "cp819", "ibm819", "iso-ir-100" })
        if (name == alias)
            return "windows-1252";
    if (name == "utf-16" || name == "utf-16le")
        return "utf-16le";
    if (name == "utf-16be")
        return "utf-16be";
    // Any other label is kept only when iconv can open a converter from it. An unknown label gives
    // an empty result, so Detect moves on to the next source.
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    iconv_close(cd);
    return name;
}

std::string Charset::Detect(std::string_view bytes, std::string_view declared)
{
    // A byte order mark overrides every declaration.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return "utf-8";
    if (bytes.substr(0, 2) == "\xFF\xFE")
        return "utf-16le";
    if (bytes.substr(0, 2) == "\xFE\xFF")
        return "utf-16be";
    // A usable transport label beats the document's own declaration; an unusable one is ignored.
    std::string fromTransport = Normalize(declared);
    if (!fromTransport.empty())
        return fromTransport;
    // A <meta> declaration within the first 1024 bytes.
    std::string_view head = bytes.substr(0, 1024);
    std::string lowered = LowerCase(head);
    size_t at = lowered.find("<meta");
    while (at != std::string::npos) {
        size_t end = lowered.find('>', at);
        // The tag text starts after "<meta" and stops before ">", or runs to the end of the head
        // when the tag is not closed.
        std::string_view tag = std::string_view(head).substr(at + 5, end == std::string::npos ? std::string_view::npos : end - at - 5);
        std::string found = Normalize(metaCharset(tag));
        if (!found.empty()) {
            // A document cannot declare itself UTF-16 from inside: its bytes
            // were readable as ASCII to get here.
            if (found == "utf-16le" || found == "utf-16be")
                return "utf-8";
            return found;
        }
        // A <meta> tag without a usable charset moves the search on to the next one.
        at = lowered.find("<meta", at + 5);
    }
    return "windows-1252";
}

std::string Charset::ToUtf8(std::string_view bytes, const std::string& charset)
{
    // For UTF-8, only a leading byte order mark is removed before the bytes are cleaned.
    if (charset == "utf-8") {
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
            bytes.remove_prefix(3);
        return cleanUtf8(bytes);
    }
    if (charset == "windows-1252")
        return windows1252ToUtf8(bytes);
    // A mark matching the byte order is dropped so that iconv does not turn it into a U+FEFF
    // character.
    if ((charset == "utf-16le" && bytes.substr(0, 2) == "\xFF\xFE") || (charset == "utf-16be" && bytes.substr(0, 2) == "\xFE\xFF"))
        bytes.remove_prefix(2);
    // The utf-16 names are handed to iconv in its upper-case spellings; other names pass on as
    // Normalize kept them.
    return iconvToUtf8(bytes, charset == "utf-16le" ? "UTF-16LE" : charset == "utf-16be" ? "UTF-16BE" : charset);
}
