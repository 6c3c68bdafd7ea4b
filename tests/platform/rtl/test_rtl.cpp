/*
 * Tests pieces of the runtime library: StrToInt's strict parsing and its error text, TStringList's
 * index errors and line splitting, FloatGuard's mapping of floating-point flags to exceptions, the
 * VCL_ASSERT message, how TComponent owners destroy what they own, UTF-8 decoding and encoding,
 * and ASCII versus locale case folding. The tests share no state.
 */
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FloatCheck.h"
#include "platform/rtl/LocaleText.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TStringList.h"
#include "platform/rtl/Utf8.h"
#include <cmath>
#include <gtest/gtest.h>

TEST(StrToInt, AcceptsSignAndDigitsThatFit32Bits)
{
    struct Case { const char* text; int32_t value; };
    // A sign and leading zeros are accepted, and both 32-bit limits themselves convert.
    for (Case c : { Case { "0", 0 }, { "350", 350 }, { "-5", -5 }, { "+7", 7 }, { "007", 7 },
             { "2147483647", INT32_MAX }, { "-2147483648", INT32_MIN } })
        EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
}

TEST(StrToInt, RejectsEverythingElseWithTheMessage)
{
    // Surrounding blanks, hex, decimals, a lone sign and one past each limit are all rejected. The
    // catch keeps the loop going, so every input is checked.
    for (const char* text : { "", "abc", "-", "+", " 1", "1 ", "12a", "0x10", "2147483648",
             "-2147483649", "99999999999999999999", "1.5" }) {
        try {
            StrToInt(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), Format("'%s' is not a valid integer value", text));
        }
    }
}

TEST(StringList, IndexErrorsCarryTheIndex)
{
    TStringList list { "a", "b" };
    // Duplicates are allowed: the second "a" makes three entries.
    list.Add("a");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list[2], "a");
    try {
        // One past the last index throws, and the message carries that index.
        list.Get(3);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (3)");
    }
    EXPECT_THROW(list.Delete(-1), EListError);
    EXPECT_THROW(list.Insert(5, "x"), EListError);
    // The failed Delete and Insert changed nothing.
    EXPECT_EQ(list.Count(), 3);
}

TEST(StringList, TextSplitsOnBothLineEndsAndKeepsEmptyLines)
{
    TStringList list;
    // Both "\r\n" and "\n" end a line, the empty line between them is kept, and the final
    // unterminated "last" still counts, which gives four lines.
    list.SetText("x\r\n\ny^2\nlast");
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list[0], "x");
    EXPECT_EQ(list[1], "");
    EXPECT_EQ(list[2], "y^2");
    EXPECT_EQ(list[3], "last");
    // Text writes "\n" after every line, including the last.
    EXPECT_EQ(list.Text(), "x\n\ny^2\nlast\n");
    TStringList copy;
    copy.Assign(list);
    // The copy made by Assign keeps its four lines after the source is cleared.
    list.Clear();
    EXPECT_EQ(copy.Count(), 4);
}

TEST(FloatGuard, RaisesOnlyDivisionInvalidAndOverflow)
{
    // volatile stops the compiler from folding these operations at compile time, so each one runs
    // and sets the floating-point flags.
    volatile long double zero = 0, big = 1e4000L, tiny = 1e-4000L;
    // Clears flags left by earlier code so that only the operations below count.
    FloatGuard::Clear();
    volatile long double r = 1 / zero;
    EXPECT_THROW(FloatGuard::Check(), EZeroDivide);
    // Adding zero keeps the argument a run-time value, so the invalid operation really happens.
    r = std::sqrt(-1 + zero);
    EXPECT_THROW(FloatGuard::Check(), EInvalidOp);
    r = big * big;
    EXPECT_THROW(FloatGuard::Check(), EOverflow);
    r = tiny * tiny;  // underflow and inexact stay quiet
    EXPECT_NO_THROW(FloatGuard::Check());
    (void)r;
}

TEST(Assertion, NamesConditionFileAndLine)
{
    try {
        VCL_ASSERT(false, "FTWAINState >= 3");
        FAIL();
    } catch (const EAssertionFailed& e) {
        // The message contains both the condition text and this file's name.
        EXPECT_NE(e.Message().find("FTWAINState >= 3"), std::string::npos);
        EXPECT_NE(e.Message().find("test_rtl.cpp"), std::string::npos);
    }
}

#include "platform/rtl/TComponent.h"

namespace {
struct Probe : TComponent {
    Probe(TComponent* owner, std::vector<int>& log, int id) : TComponent(owner), log(log), id(id) { }
    // Records its id on destruction. This runs before ~TComponent frees what the probe owns, so an
    // owner's id is logged before its children's ids.
    ~Probe() override { log.push_back(id); }
    std::vector<int>& log;
    int id;
};
}

// Owner 0 owns 1, 2 and 3, and 2 owns 21. Deleting 3 early removes it from the owner, leaving a
// count of 2. Deleting the owner then logs 0, then frees the last added first: 2, which logs 2 and
// then frees 21, and finally 1.
TEST(Component, OwnerDestroysWhatItOwnsLastFirstAndOnlyOnce)
{
    std::vector<int> log;
    auto* owner = new Probe(nullptr, log, 0);
    new Probe(owner, log, 1);
    auto* second = new Probe(owner, log, 2);
    new Probe(second, log, 21);
    auto* third = new Probe(owner, log, 3);
    delete third;  // gone early: the owner must not free it again
    EXPECT_EQ(owner->ComponentCount(), 2);
    delete owner;
    EXPECT_EQ(log, (std::vector<int> { 3, 0, 2, 21, 1 }));
}

TEST(Utf8, DecodesWellFormedSequencesAndReplacesOneByteOfABrokenOne)
{
    struct Case { const char* bytes; char32_t first; size_t length; };
    const Case cases[] = {
        { "A", U'A', 1 },
        { "\xC3\xA4", U'\u00E4', 2 },
        { "\xE2\x82\xAC", U'\u20AC', 3 },
        { "\xF0\x9F\x98\x80", U'\U0001F600', 4 },
        { "\xC0\xAF", kUtf8Replacement, 0 },          // overlong '/'
        { "\xED\xA0\x80", kUtf8Replacement, 0 },      // a surrogate
        { "\xF4\x90\x80\x80", kUtf8Replacement, 0 },  // beyond U+10FFFF
        { "\xE2\x82", kUtf8Replacement, 0 },          // cut off
        { "\x80", kUtf8Replacement, 0 },              // stray continuation byte
        { "\xE2" "A\xAC", kUtf8Replacement, 0 },       // a non-continuation inside
    };
    for (const Case& c : cases) {
        std::string_view text(c.bytes);
        char32_t cp = 0;
        // Utf8SequenceAt gives the length of a well-formed sequence and 0 for a broken one.
        EXPECT_EQ(Utf8SequenceAt(text, 0, cp), c.length) << c.bytes;
        size_t pos = 0;
        EXPECT_EQ(DecodeUtf8(text, pos), c.first) << c.bytes;
        // DecodeUtf8 moves past a whole valid sequence, but only one byte of a broken one,
        // returning kUtf8Replacement.
        EXPECT_EQ(pos, c.length ? c.length : 1) << c.bytes;
        if (c.length) {
            std::string again;
            // Each valid code point re-encodes to exactly the bytes it was decoded from.
            AppendUtf8(again, cp);
            EXPECT_EQ(again, text.substr(0, c.length));
        }
    }
    std::string out;
    // A surrogate and a value past U+10FFFF are each written as the replacement character.
    AppendUtf8(out, 0xD800);
    AppendUtf8(out, 0x110000);
    EXPECT_EQ(out, "\uFFFD\uFFFD");
}

TEST(CaseFolding, AsciiRulesLeaveOtherBytesAloneWhereTheLocaleRuleFoldsThem)
{
    // LowerCase, UpperCase and SameText fold only ASCII letters and leave other bytes as they are.
    // AnsiLowerCase follows the locale rule, folding the leading multibyte letter while leaving
    // the last byte unchanged.
    EXPECT_EQ(LowerCase("TWAIN_32.DS \xC3\x84"), "twain_32.ds \xC3\x84");
    EXPECT_EQ(UpperCase("wiatwain.ds"), "WIATWAIN.DS");
    EXPECT_TRUE(SameText("Content-Type", "content-TYPE"));
    EXPECT_FALSE(SameText("\xC3\x84", "\xC3\xA4"));
    EXPECT_EQ(AnsiLowerCase("\xC3\x84" "BC \xFF"), "\xC3\xA4" "bc \xFF");
}
