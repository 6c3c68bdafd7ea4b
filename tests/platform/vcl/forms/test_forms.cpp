/*
 * Tests the VCL-style form layer on Qt and a Windows-like message queue. They cover Application's
 * loop (filter, exceptions, wake-ups, Terminate), control state replayed onto Qt widgets once a
 * form is shown, and the binding table that picks each control's widget. Message boxes, error
 * display and graphic controls' own drawing surfaces are tested as well. Application is
 * initialized once per suite. Before each test the terminated flag, message filter and message box
 * hook are cleared and the queue is drained, so leftovers from one test don't reach the next. Most
 * tests use widgetOf only after Show.
 */
#include "platform/vcl/forms/TApplication.h"
#include "platform/vcl/forms/TBitBtn.h"
#include "platform/vcl/forms/TButton.h"
#include "platform/vcl/forms/TCSpinEdit.h"
#include "platform/vcl/forms/TCheckBox.h"
#include "platform/vcl/forms/TForm.h"
#include "platform/vcl/forms/TGraphicControl.h"
#include "platform/vcl/forms/TGroupBox.h"
#include "platform/vcl/forms/TLabel.h"
#include "platform/vcl/forms/TListBox.h"
#include "platform/vcl/forms/TPageControl.h"
#include "platform/vcl/forms/TPanel.h"
#include "platform/vcl/forms/TRadioButton.h"
#include "platform/vcl/forms/TStatusBar.h"
#include "platform/vcl/forms/TTimer.h"
#include "platform/vcl/forms/TTrackBar.h"
#include "platform/vcl/forms/TdxfLabel.h"
#include "platform/vcl/forms/qt/QtBindingTable.h"
#include "platform/vcl/graphics/TCanvas.h"
#include "platform/win/core/Messages.h"
#include "platform/win/gdi/GdiPixels.h"
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

namespace {

class Forms : public ::testing::Test {
protected:
    // Initialize runs once for the whole suite, so the per-test resets below are what keep tests
    // apart.
    static void SetUpTestSuite() { Application->Initialize(); }
    void SetUp() override
    {
        Application->ResetTerminated();
        Application->OnMessage = nullptr;
        Application->SetMessageBoxHook(nullptr);
        MSG m;
        // Drains anything an earlier test posted but never took, such as a message left behind
        // when a filter threw, so it isn't delivered here.
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) { }
    }
};

template<typename T>
T* child(TWinControl* parent, int left, int top, int width, int height)
{
    // The parent serves as the constructor argument and as the parent set below; bounds are set
    // before SetParent.
    auto* c = new T(parent);
    c->SetBounds(left, top, width, height);
    c->SetParent(parent);
    return c;
}

// Binding() is dereferenced without a check, so this suits only controls that have a binding; the
// family test asserts that first.
QWidget* widgetOf(TControl* c) { return static_cast<QWidget*>(c->Binding()->NativeWidget()); }

}

TEST_F(Forms, MessagesReachTheFilterInOrderAndHandledOnesAreNotDispatched)
{
    std::vector<UINT> dispatched;
    // This window's procedure records every message dispatched to it.
    HWND window = CreateMessageWindow([&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        dispatched.push_back(m);
        return 0;
    });
    std::vector<UINT> filtered;
    // The filter sees all three messages, and only WM_USER+2 is marked handled. So filtered gets
    // +1, +2 and +3, while dispatched gets only +1 and +3.
    Application->OnMessage = [&](MSG& msg, bool& handled) {
        filtered.push_back(msg.message);
        handled = msg.message == WM_USER + 2;
    };
    for (UINT m : { WM_USER + 1, WM_USER + 2, WM_USER + 3 })
        PostMessage(window, m, 0, 0);
    Application->ProcessMessages();
    EXPECT_EQ(filtered, (std::vector<UINT> { WM_USER + 1, WM_USER + 2, WM_USER + 3 }));
    EXPECT_EQ(dispatched, (std::vector<UINT> { WM_USER + 1, WM_USER + 3 }));
    DestroyWindow(window);
}

TEST_F(Forms, AnErrorOfTheFilterLeavesProcessMessagesAndLaterMessagesStayQueued)
{
    Application->OnMessage = [](MSG& msg, bool&) {
        if (msg.message == WM_USER + 7)
            throw Exception("jammed");
    };
    // Posted with no window, these go to the thread's queue and reach only the filter.
    PostMessage(nullptr, WM_USER + 7, 0, 0);
    PostMessage(nullptr, WM_USER + 8, 0, 0);
    // The throw on +7 leaves ProcessMessages with +8 still queued. The second call, with no
    // filter, empties the queue.
    EXPECT_THROW(Application->ProcessMessages(), Exception);
    EXPECT_TRUE(MessagesPending());
    Application->OnMessage = nullptr;
    Application->ProcessMessages();
    EXPECT_FALSE(MessagesPending());
}

TEST_F(Forms, APostFromAnotherThreadEndsTheSleep)
{
    bool arrived = false;
    Application->OnMessage = [&](MSG& msg, bool& handled) {
        arrived = msg.message == WM_USER + 9;
        handled = true;
    };
    // The post comes 50 ms later from another thread, by which time the main thread is normally
    // already waiting in WaitMessage.
    std::thread poster([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        PostMessage(nullptr, WM_USER + 9, 0, 0);
    });
    // Without the wake-up this would sleep for good (and the test time out).
    while (!arrived) {
        Application->WaitMessage();
        Application->ProcessMessages();
    }
    poster.join();
    EXPECT_TRUE(arrived);
}

TEST_F(Forms, TerminateEndsRun)
{
    TTimer timer(nullptr);
    timer.SetInterval(10);
    int ticks = 0;
    // Terminate on the third tick ends Run. ticks is then exactly 3, where a fourth tick would
    // show that Run went on.
    timer.OnTimer = [&](TObject*) {
        if (++ticks == 3)
            Application->Terminate();
    };
    Application->Run();
    EXPECT_EQ(ticks, 3);
}

TEST_F(Forms, RadioButtonsAreExclusiveWithinTheirParentAndTickingFromCodeClicks)
{
    TForm form(nullptr);
    auto* group = child<TGroupBox>(&form, 0, 0, 100, 100);
    auto* a = child<TRadioButton>(group, 0, 0, 20, 20);
    auto* b = child<TRadioButton>(group, 0, 20, 20, 20);
    auto* elsewhere = child<TRadioButton>(&form, 0, 120, 20, 20);
    int clicksA = 0, clicksB = 0;
    a->OnClick = [&](TObject*) { ++clicksA; };
    b->OnClick = [&](TObject*) { ++clicksB; };
    // elsewhere sits on the form, not in the group, so ticking a and b leaves it checked. Ticking
    // b unticks a, and each SetChecked(true) fires OnClick once, which gives both counts 1.
    elsewhere->SetChecked(true);
    a->SetChecked(true);
    b->SetChecked(true);
    EXPECT_FALSE(a->Checked());
    EXPECT_TRUE(b->Checked());
    EXPECT_TRUE(elsewhere->Checked());
    EXPECT_EQ(clicksA, 1);
    EXPECT_EQ(clicksB, 1);
    // The user's click on the native button goes the same way.
    form.Show();
    // A real click on a's widget ticks a, unticks b and raises clicksA to 2.
    QTest::mouseClick(widgetOf(a), Qt::LeftButton);
    EXPECT_TRUE(a->Checked());
    EXPECT_FALSE(b->Checked());
    EXPECT_EQ(clicksA, 2);
}

TEST_F(Forms, TrackBarKeepsItsPositionInRangeAndReportsEveryChange)
{
    TForm form(nullptr);
    auto* bar = child<TTrackBar>(&form, 0, 0, 200, 25);
    std::vector<int> seen;
    bar->OnChange = [&](TObject*) { seen.push_back(bar->Position()); };
    // Positions are clamped to the range, and OnChange fires only when the position changes. 350
    // becomes 200 and is reported; the repeat is still 200, so nothing is reported; -4 becomes 0.
    bar->SetRange(0, 200);
    bar->SetPosition(350);
    bar->SetPosition(350);
    bar->SetPosition(-4);
    EXPECT_EQ(seen, (std::vector<int> { 200, 0 }));
}

TEST_F(Forms, AccessibilityAndTabOrderAreReplayedAndForwarded)
{
    TForm form(nullptr);
    // Right is created before left, and its button before left's, so tab order can't come from
    // creation order; SetTabOrder below puts left first.
    auto* right = child<TGroupBox>(&form, 120, 10, 100, 80);
    auto* left = child<TGroupBox>(&form, 10, 10, 100, 80);
    auto* second = child<TButton>(right, 5, 20, 80, 25);
    auto* first = child<TButton>(left, 5, 20, 80, 25);
    auto* label = child<TLabel>(left, 5, 50, 40, 13);
    auto* spin = child<TCSpinEdit>(left, 50, 50, 40, 22);
    label->SetCaption("&Copies :");
    label->SetFocusControl(spin); // before the spin edit has a widget
    first->SetAccessibleName("Copy");
    first->SetAccessibleDescription("Scan and print");
    left->SetTabOrder(0);
    right->SetTabOrder(1);
    form.Show();
    EXPECT_EQ(widgetOf(first)->accessibleName(), "Copy");
    EXPECT_EQ(widgetOf(first)->accessibleDescription(), "Scan and print");
    // Set after Show, the name must reach the widget that already exists.
    second->SetAccessibleName("Quit");
    EXPECT_EQ(widgetOf(second)->accessibleName(), "Quit");
    EXPECT_EQ(static_cast<QLabel*>(widgetOf(label))->buddy(), widgetOf(spin));
    // Left before right, whatever the creation order said.
    std::vector<TControl*> sequence = form.TabSequence();
    // Gives a control's position in the tab sequence, or its length when the control is missing.
    auto at = [&](TControl* c) { return std::find(sequence.begin(), sequence.end(), c) - sequence.begin(); };
    EXPECT_LT(at(first), at(spin));
    EXPECT_LT(at(spin), at(second));
    // The widgets' own chain agrees: Tab goes from the first button to the spin edit.
    QWidget* next = widgetOf(first)->nextInFocusChain();
    // Walks Qt's focus chain from first, skipping widgets that take no Tab focus and stopping if
    // the chain comes back round. The widget reached must be the spin box or one inside it, such
    // as its line edit.
    while (next && next != widgetOf(first) && !(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    EXPECT_TRUE(next == widgetOf(spin) || widgetOf(spin)->isAncestorOf(next));
}

TEST_F(Forms, StateSetBeforeTheWidgetExistsIsReplayedAndADisabledGroupDisablesItsChildren)
{
    TForm form(nullptr);
    auto* group = child<TGroupBox>(&form, 10, 10, 100, 80);
    auto* box = child<TCheckBox>(group, 5, 20, 80, 17);
    box->SetCaption("Scan Page 1");
    // Caption, check and disabled state are all set before Show and checked on the native widgets
    // afterwards. The geometry is relative to the group.
    box->SetChecked(true);
    auto* button = child<TButton>(&form, 10, 100, 80, 25);
    button->SetEnabled(false);
    form.Show();
    auto* nativeBox = qobject_cast<QAbstractButton*>(widgetOf(box));
    ASSERT_NE(nativeBox, nullptr);
    EXPECT_EQ(nativeBox->text(), "Scan Page 1");
    EXPECT_TRUE(nativeBox->isChecked());
    EXPECT_EQ(nativeBox->geometry(), QRect(5, 20, 80, 17));
    EXPECT_FALSE(widgetOf(button)->isEnabled());

    // Disabling the group disables the native child while the control's own Enabled stays true, so
    // re-enabling the group restores the child.
    group->SetEnabled(false);
    EXPECT_TRUE(box->Enabled());
    EXPECT_FALSE(nativeBox->isEnabled());
    group->SetEnabled(true);
    EXPECT_TRUE(nativeBox->isEnabled());
}

TEST_F(Forms, EachControlGetsTheWidgetOfItsFamily)
{
    TForm form(nullptr);
    auto* pages = child<TPageControl>(&form, 200, 10, 150, 100);
    auto* sheet = child<TTabSheet>(pages, 0, 0, 150, 80);
    auto* turned = child<TdxfLabel>(&form, 0, 200, 20, 80);
    struct Case { TControl* control; const char* widget; } cases[] = {
        { child<TButton>(&form, 10, 10, 80, 25), "QPushButton" },
        { child<TBitBtn>(&form, 10, 40, 80, 25), "QPushButton" }, // no row of its own: TButton's
        { child<TCheckBox>(&form, 10, 70, 80, 17), "QCheckBox" },
        { child<TRadioButton>(&form, 10, 90, 80, 17), "QRadioButton" },
        { child<TTrackBar>(&form, 10, 110, 80, 25), "QSlider" },
        { child<TCSpinEdit>(&form, 10, 140, 80, 25), "QSpinBox" },
        { child<TListBox>(&form, 10, 170, 80, 40), "QListWidget" },
        { child<TGroupBox>(&form, 100, 10, 80, 40), "QGroupBox" },
        { child<TPanel>(&form, 100, 60, 80, 40), "QFrame" },
        { child<TStatusBar>(&form, 100, 110, 80, 20), "QFrame" },
        { child<TLabel>(&form, 100, 140, 80, 20), "QLabel" },
        { pages, "QStackedWidget" },
    };
    form.Show();
    for (const Case& c : cases) {
        ASSERT_NE(c.control->Binding(), nullptr) << c.widget;
        EXPECT_TRUE(widgetOf(c.control)->inherits(c.widget)) << c.widget;
    }
    // The tab sheet must be page 0 of the page control's stacked widget.
    EXPECT_EQ(qobject_cast<QStackedWidget*>(widgetOf(pages))->widget(0), widgetOf(sheet));
    // The turned label draws its text itself.
    EXPECT_FALSE(widgetOf(turned)->inherits("QLabel"));
}

TEST(BindingTable, TheMostDerivedRowWinsWhateverTheOrder)
{
    using qtbind::BindingRow;
    using qtbind::BindingTable;
    // A factory that makes no binding; only which row is found is tested here.
    auto none = [](TControl&, TWidgetBinding*) { return std::unique_ptr<TWidgetBinding>(); };
    // The same rows appear in opposite orders. Find must return the most derived matching row
    // either way: TBitBtn, TButton and TWinControl for a bit button, a button and a panel, and no
    // row for a label.
    const BindingTable baseFirst { BindingRow<TWinControl> { none }, BindingRow<TButton> { none }, BindingRow<TBitBtn> { none } };
    const BindingTable derivedFirst { BindingRow<TBitBtn> { none }, BindingRow<TButton> { none }, BindingRow<TWinControl> { none } };
    TBitBtn bitButton(nullptr);
    TButton button(nullptr);
    TPanel panel(nullptr);
    TLabel label(nullptr);
    for (const BindingTable* table : { &baseFirst, &derivedFirst }) {
        for (int round = 0; round < 2; ++round) { // the second time from what the table remembers
            ASSERT_NE(table->Find(bitButton), nullptr);
            EXPECT_EQ(table->Find(bitButton)->type, typeid(TBitBtn));
            EXPECT_EQ(table->Find(button)->type, typeid(TButton));
            EXPECT_EQ(table->Find(panel)->type, typeid(TWinControl));
            EXPECT_EQ(table->Find(label), nullptr);
        }
    }
}

TEST_F(Forms, EnterPressesTheDefaultButton)
{
    TForm form(nullptr);
    auto* other = child<TButton>(&form, 0, 0, 80, 25);
    auto* copy = child<TButton>(&form, 0, 30, 80, 25);
    copy->SetDefault(true);
    int presses = 0;
    copy->OnClick = [&](TObject*) { ++presses; };
    form.Show();
    // The form window must be active for the key events to reach it. Return with focus on other
    // still presses copy, and once copy is disabled Return presses nothing.
    widgetOf(&form)->activateWindow();
    other->SetFocus();
    QTest::keyClick(widgetOf(&form), Qt::Key_Return);
    EXPECT_EQ(presses, 1);
    copy->SetEnabled(false);
    QTest::keyClick(widgetOf(&form), Qt::Key_Return);
    EXPECT_EQ(presses, 1);
}

TEST_F(Forms, MessageBoxAnswersOkAndCancel)
{
    // A real box, answered by pressing its Cancel button.
    QTimer answer;
    // MessageBox blocks until the box is answered, so a timer polls for the modal box every 20 ms.
    // The click is queued so it runs after this slot returns.
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            EXPECT_EQ(box->text(), "Please now insert Page 2 to the scanner!");
            EXPECT_EQ(box->icon(), QMessageBox::Information);
            QMetaObject::invokeMethod(box->button(QMessageBox::Cancel), "click", Qt::QueuedConnection);
        }
    });
    answer.start();
    EXPECT_EQ(Application->MessageBox("Please now insert Page 2 to the scanner!", "Velmora Copier", 65), IDCANCEL);
    answer.stop();

    AnsiString shown;
    // The hook replaces the real box and answers IDOK only when the flags are MB_OK with
    // MB_ICONSTOP. ShowException adds the closing full stop to the text.
    Application->SetMessageBoxHook([&](const AnsiString& text, const AnsiString&, UINT flags) {
        shown = text;
        return flags == (MB_OK | MB_ICONSTOP) ? IDOK : -1;
    });
    Application->ShowException(Exception("Failed to set data for 'Scale'"));
    EXPECT_EQ(shown, "Failed to set data for 'Scale'.");
}

TEST_F(Forms, AnErrorInAnEventHandlerIsShownAndTheLoopGoesOn)
{
    TForm form(nullptr);
    auto* button = child<TButton>(&form, 0, 0, 80, 25);
    // The throw must be caught inside the event loop and shown through the hook with a full stop
    // added, while the click itself returns normally.
    button->OnClick = [](TObject*) { throw EConvertError("'abc' is not a valid integer value"); };
    AnsiString shown;
    Application->SetMessageBoxHook([&](const AnsiString& text, const AnsiString&, UINT) {
        shown = text;
        return IDOK;
    });
    form.Show();
    QTest::mouseClick(widgetOf(button), Qt::LeftButton);
    EXPECT_EQ(shown, "'abc' is not a valid integer value.");
}

TEST_F(Forms, AGraphicControlDrawsOnItsOwnSurfaceAndLeavesTheRestTransparent)
{
    TForm form(nullptr);
    auto* panel = child<TPanel>(&form, 0, 0, 100, 100);
    auto* graphic = child<TGraphicControl>(panel, 10, 10, 20, 10);
    TCanvas* canvas = graphic->Canvas();
    canvas->Brush()->SetColor(clRed);
    // The control covers 20 x 10 pixels, so (-5,-5)-(5,5) is clipped to pixels 0..4 on both axes.
    // Pixels (0,0) and (4,4) turn red and (5,5) stays transparent.
    canvas->FillRect(TRect(-5, -5, 5, 5));  // clipped to the control
    // This rect is clipped to x 18..19 and y 8..9, so (19,9) is red and (19,7) is not.
    canvas->FillRect(TRect(18, 8, 40, 40));
    HBITMAP surface = graphic->Surface();
    ASSERT_EQ(GdiBitmapWidth(surface), 20);
    uint32_t* bits = GdiBitmapBits(surface);
    // The stride comes in bytes and is divided by 4 to count 32-bit pixels per row.
    int stride = GdiBitmapStride(surface) / 4;
    EXPECT_EQ(bits[0], 0xFFFF0000u);
    EXPECT_EQ(bits[4 * stride + 4], 0xFFFF0000u);
    EXPECT_EQ(bits[5 * stride + 5], 0u);  // nothing drawn: the parent shows through
    EXPECT_EQ(bits[9 * stride + 19], 0xFFFF0000u);
    EXPECT_EQ(bits[7 * stride + 19], 0u);
    // A new size gives a new, empty surface of that size.
    graphic->SetWidth(30);
    EXPECT_EQ(GdiBitmapWidth(graphic->Surface()), 30);
}

#include "platform/vcl/forms/SelectionDialog.h"
#include <QDialog>
#include <QListWidget>

TEST_F(Forms, TheSelectionDialogReturnsTheChosenEntryOrCancels)
{
    // Accepting must return true with index 1; rejecting must return false and leave index at 0.
    for (bool accept : { true, false }) {
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Row 1 of the list is "SANE: test:0", the second entry passed below.
            dialog->findChild<QListWidget*>()->setCurrentRow(1);
            QMetaObject::invokeMethod(dialog, accept ? "accept" : "reject", Qt::QueuedConnection);
        });
        answer.start();
        int index = 0;
        bool chosen = ShowSelectionDialog("Select Source", "Sources:", { "Virtual Scanner", "SANE: test:0" }, index);
        EXPECT_EQ(chosen, accept);
        EXPECT_EQ(index, accept ? 1 : 0);
    }
}
