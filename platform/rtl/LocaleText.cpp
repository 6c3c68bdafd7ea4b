/*
 * Locale-aware lowering and character counting for UTF-8 text. AnsiLowerCase decodes each
 * sequence, lowers it with towlower_l in a UTF-8 case locale chosen once per process, and
 * re-encodes it. The counting and prefix functions step through the text the same way: each
 * well-formed sequence is one character, and each byte that starts none is one character of its
 * own.
 */
#include "platform/rtl/LocaleText.h"
#include "platform/rtl/Utf8.h"
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <wctype.h>

namespace {

locale_t LoadCaseLocale()
{
    // The first variable that is set and non-empty decides, in the usual order of precedence. A
    // later variable is never tried, even when that first one names no usable locale.
    for (const char* var : { "LC_ALL", "LC_CTYPE", "LANG" }) {
        const char* name = std::getenv(var);
        if (!name || !*name)
            continue;
        locale_t loc = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
        if (loc) {
            const char* codeset = nl_langinfo_l(CODESET, loc);
            // Only a UTF-8 codeset is taken, because the decoded code points are passed to
            // towlower_l as wide characters and must mean the same thing in the locale.
            if (codeset && std::strcmp(codeset, "UTF-8") == 0)
                return loc;
            freelocale(loc);
        }
        break;
    }
    // The texts are UTF-8 whatever the environment says; C.UTF-8 knows the
    // Unicode case pairs where the plain C locale knows only ASCII.
    return newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
}

locale_t CaseLocale()
{
    // Initialised once, on first use, and kept for the life of the process; it stays null when
    // even C.UTF-8 cannot be created.
    static locale_t loc = LoadCaseLocale();
    return loc;
}

}

AnsiString AnsiLowerCase(std::string_view text)
{
    locale_t loc = CaseLocale();
    AnsiString out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        size_t len = Utf8SequenceAt(text, i, cp);
        // A byte that starts no well-formed sequence is copied unchanged and counts as one step,
        // so broken input keeps its length and lowering never fails.
        if (len == 0) {
            out += text[i++];
            continue;
        }
        // Without a case locale, each sequence is lowered by ASCII rules alone. For example "É"
        // stays as it is, while "A" becomes "a".
        if (loc)
            AppendUtf8(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc)));
        else
            out += LowerCase(text.substr(i, len));
        i += len;
    }
    return out;
}

size_t AnsiCharCount(std::string_view text)
{
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++count) {
        char32_t cp;
        size_t len = Utf8SequenceAt(text, i, cp);
        // A broken byte still advances by one, so the loop always ends. For example, C3 A9 41
        // counts 2, and a lone A9 counts 1.
        i += len ? len : 1;
    }
    return count;
}

AnsiString AnsiLeftChars(std::string_view text, size_t count)
{
    size_t i = 0;
    // A well-formed sequence is never split: for "aéb" and count 2, the result is "aé", which is 3
    // bytes. A count larger than the text returns the whole text.
    for (size_t n = 0; n < count && i < text.size(); ++n) {
        char32_t cp;
        size_t len = Utf8SequenceAt(text, i, cp);
        i += len ? len : 1;
    }
    return AnsiString(text.substr(0, i));
}
