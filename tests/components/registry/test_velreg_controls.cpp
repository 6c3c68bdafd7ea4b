// The control-state operations: groups of radio buttons and flags, check
// boxes. These need the forms library; the store's own tests do not.
#include "platform/vcl/forms/TCheckBox.h"
#include "platform/vcl/forms/TRadioButton.h"
#include "tests/components/registry/VelRegFixture.h"
#include <algorithm>

using ControlState = VelRegTest;

namespace {

// Each concept holds exactly when a call with those argument types compiles, so the static_asserts
// check which group sizes exist without calling anything.
template <typename... A>
concept CanPushBool = requires(TVelReg& r, A... a) { r.PushBool("n", a...); };
template <typename... A>
concept CanPopBool = requires(TVelReg& r, A... a) { r.PopBool("n", a...); };
template <typename... A>
concept CanPushRadio = requires(TVelReg& r, A... a) { r.PushRadioButtons("n", a...); };
template <typename... A>
concept CanPopRadio = requires(TVelReg& r, A... a) { r.PopRadioButtons("n", a...); };
using B = bool*;
using R = TRadioButton*;

// Groups take 2 to 10 members, and the pops a default position after them.
static_assert(!CanPushBool<B> && CanPushBool<B, B> && CanPushBool<B, B, B, B, B, B, B, B, B, B>);
// Eleven flags do not compile, which puts the upper bound at ten members.
static_assert(!CanPushBool<B, B, B, B, B, B, B, B, B, B, B>);
static_assert(!CanPopBool<B, int> && CanPopBool<B, B, int> && CanPopBool<B, B, B, B, B, B, B, B, B, B, int>);
// A pop without the trailing int default position does not compile, even with three flags.
static_assert(!CanPopBool<B, B, B, B, B, B, B, B, B, B, B, int> && !CanPopBool<B, B, B>);
// Radio groups take only TRadioButton pointers; a bool* among them does not compile.
static_assert(CanPushRadio<R, R> && !CanPushRadio<R> && !CanPushRadio<R, B>);
static_assert(CanPopRadio<R, R, R, int> && !CanPopRadio<R, R> && !CanPopRadio<R, R, R, R, R, R, R, R, R, R, R, int>);

} // namespace

TEST_F(ControlState, RadioButtonsStoreAndRestoreTheSelection)
{
    TRadioButton one(nullptr), two(nullptr), three(nullptr);
    two.SetChecked(true);
    // The stored value is the 1-based position of the checked button, so "2" for the second of
    // three.
    reg.PushRadioButtons("Mode", &one, &two, &three);
    EXPECT_EQ(reg.Pop("Mode"), "2");
    two.SetChecked(false);
    // The stored "2" wins over the default position 1, and the pop checks button two and leaves
    // the others unchecked.
    reg.PopRadioButtons("Mode", &one, &two, &three, 1);
    EXPECT_FALSE(one.Checked());
    EXPECT_TRUE(two.Checked());
    EXPECT_FALSE(three.Checked());
}

TEST_F(ControlState, GroupFallBacks)
{
    struct Case {
        const char* stored; // nullptr: nothing stored
        int defaultPosition;
        int selected; // 0: nothing
    } cases[] = {
        { nullptr, 1, 1 }, { nullptr, 0, 0 }, { nullptr, 4, 0 }, { "0", 3, 3 }, { "4", 0, 0 }, { "4", 2, 2 },
        { "02", 0, 0 }, { " 2", 0, 0 }, { "3", 1, 3 }, { "", 2, 2 }, { "-1", 0, 0 },
    };
    // Each case gets its own programme name, so a value stored in one case cannot be read in
    // another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        TVelReg r;
        r.SetProgrammname(std::string("Case ") + (c.stored ? c.stored : "none") + " " + std::to_string(c.defaultPosition));
        if (c.stored)
            r.Push("G", c.stored);
        TRadioButton b1(nullptr), b2(nullptr), b3(nullptr);
        // Buttons and flags are restored from the same stored value with the same default and must
        // agree. For example, "3" with default 1 selects 3; "4" is past three members and gives
        // default 2; "0", "" and nothing stored take the default; a default of 0 or 4 selects
        // nothing.
        r.PopRadioButtons("G", &b1, &b2, &b3, c.defaultPosition);
        bool flags[3] = { false, false, false };
        r.PopBool("G", &flags[0], &flags[1], &flags[2], c.defaultPosition);
        TRadioButton* buttons[] = { &b1, &b2, &b3 };
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(buttons[i]->Checked(), c.selected == i + 1) << "button " << i + 1;
            EXPECT_EQ(flags[i], c.selected == i + 1) << "flag " << i + 1;
        }
    }
}

TEST_F(ControlState, FlagsLastSelectedWinsAndNothingIsCleared)
{
    bool f[10] = {};
    f[0] = true;
    f[2] = true;
    // Flags one and three are set, and the last one set is stored as "3". A group with no flag set
    // stores "0".
    reg.PushBool("Flags", &f[0], &f[1], &f[2]);
    EXPECT_EQ(reg.Pop("Flags"), "3");
    reg.PushBool("None", &f[1], &f[3]);
    EXPECT_EQ(reg.Pop("None"), "0");

    bool ten[10] = {};
    ten[9] = true;
    // Only the tenth flag is set, so the stored value has two digits, "10".
    reg.PushBool("Ten", &ten[0], &ten[1], &ten[2], &ten[3], &ten[4], &ten[5], &ten[6], &ten[7], &ten[8], &ten[9]);
    EXPECT_EQ(reg.Pop("Ten"), "10");
    bool back[10] = {};
    back[0] = true; // already set elsewhere: stays set
    reg.PopBool("Ten", &back[0], &back[1], &back[2], &back[3], &back[4], &back[5], &back[6], &back[7], &back[8], &back[9], 0);
    EXPECT_TRUE(back[0]);
    EXPECT_TRUE(back[9]);
    // Popping sets flag ten and clears nothing, so exactly two flags end up true.
    EXPECT_EQ(std::count(back, back + 10, true), 2);
}

TEST_F(ControlState, CheckBox)
{
    TCheckBox box(nullptr);
    box.SetChecked(true);
    reg.PushCheckBox("Box", &box);
    EXPECT_EQ(reg.Pop("Box"), "1");
    box.SetChecked(false);
    reg.PushCheckBox("Box", &box);
    EXPECT_EQ(reg.Pop("Box"), "0");

    struct Case {
        const char* stored;
        bool flag;
        bool expected;
    } cases[] = {
        { nullptr, false, false }, { nullptr, true, false }, { "1", false, true }, { "0", true, false }, { "yes", true, false }, { "01", true, false },
    };
    for (const Case& c : cases) {
        if (c.stored)
            reg.Push("Check", c.stored);
        // When nothing is stored, the case reads "Never", because "Check" still holds values from
        // earlier cases. The result is true only for exactly "1"; a missing value is false
        // whatever flag is passed, and "yes" and "01" are false.
        EXPECT_EQ(reg.PopCheckBox(c.stored ? "Check" : "Never", c.flag), c.expected) << (c.stored ? c.stored : "(none)");
    }
    // The box itself is left alone.
    reg.Push("Check", "1");
    reg.PopCheckBox("Check", false);
    EXPECT_FALSE(box.Checked());
}

