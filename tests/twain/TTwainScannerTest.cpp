// TTwainScanner against the recording manager: the exact calls and records,
// failures at every step, the message hook, the transfer and close sequences,
// identity properties, conditions, default source and driver discovery.
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/forms/TApplication.h"
#include "platform/vcl/graphics/TBitmap.h"
#include "platform/win/core/Messages.h"
#include "platform/win/gdi/WinGdi.h"
#include "platform/win/prefix/Prefix.h"
#include "platform/win/prefix/ProfileFile.h"
#include "tests/twain/BitmapProbe.h"
#include "tests/twain/DibFixture.h"
#include "tests/twain/TwainFakeManager.h"
#include "twain/TTwainScanner.h"
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// Checks TTwainScanner against a fake manager library loaded from FAKE_DSM_DIR, which records
// every call it gets: the triplet, the origin and destination Ids, the product name and the data
// it was passed. Each test drives the scanner, then compares the recorded triplet sequence, the
// three state flags and the count of global memory blocks with what it expects. Source events are
// posted to the application window and pumped through its loop, so they reach the scanner only
// through its message hook. The fourth Triplet field is all that tells SourceStatus apart from
// ManagerStatus, and the source-status call is checked to carry the source's Id as its
// destination.
constexpr Triplet OpenDSM { DG_CONTROL, DAT_PARENT, MSG_OPENDSM, false };
constexpr Triplet CloseDSM { DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, false };
constexpr Triplet GetDefault { DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, false };
constexpr Triplet UserSelect { DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, false };
constexpr Triplet OpenDS { DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, false };
constexpr Triplet CloseDS { DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, false };
constexpr Triplet SetCap { DG_CONTROL, DAT_CAPABILITY, MSG_SET, true };
constexpr Triplet Enable { DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, true };
constexpr Triplet Disable { DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, true };
constexpr Triplet Event { DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, true };
constexpr Triplet Native { DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, true };
constexpr Triplet EndXfer { DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, true };
constexpr Triplet ResetXfers { DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, true };
constexpr Triplet SourceStatus { DG_CONTROL, DAT_STATUS, MSG_GET, true };
constexpr Triplet ManagerStatus { DG_CONTROL, DAT_STATUS, MSG_GET, false };

// One folder serves both as the DLL search directory and as the fake's own folder, so the
// scanner's library load picks up the recording fake.
std::string FakeFolder() { return FAKE_DSM_DIR; }

// The recorded data pointer is read with memcpy, so it need not be aligned for TW_USERINTERFACE.
// Only pass a call whose data holds that struct, such as Enable or Disable.
TW_USERINTERFACE UiOf(const FakeCall& c)
{
    TW_USERINTERFACE ui;
    std::memcpy(&ui, c.data, sizeof ui);
    return ui;
}

// The fields are in the order State() fills them: manager open, source open, source enabled. The
// defaulted == lets EXPECT_EQ compare whole states.
struct Flags {
    bool manager, source, enabled;
    bool operator==(const Flags&) const = default;
};

// A failing comparison then prints, for example, {110} for a manager and source that are open but
// not enabled, because a bool streams as 1 or 0 by default.
std::ostream& operator<<(std::ostream& os, const Flags& f)
{
    return os << "{" << f.manager << f.source << f.enabled << "}";
}

class TwainScanner : public testing::Test {
protected:
    // The DLL directory is set before the scanner exists, so any load it does finds the fake.
    // OnMessage is cleared so no hook left by an earlier test gets chained. blocksBefore is taken
    // after construction, so the scanner's own blocks are part of the baseline. The queue is
    // drained so that ProcessMessages in a test sees only the messages that test posts.
    void SetUp() override
    {
        SetDllDirectoryA(FakeFolder().c_str());
        Application->OnMessage = nullptr;
        fake = std::make_unique<FakeManager>(FakeFolder());
        scanner = std::make_unique<TTwainScanner>();
        // OnScanReady counts completed acquisitions and checks that the sender is this scanner and
        // not one replaced in a loop.
        scanner->OnScanReady = [this](TObject* sender) {
            EXPECT_EQ(sender, scanner.get());
            ++scanReady;
        };
        blocksBefore = GlobalBlockCount();
        DrainQueue();
    }

    // The scanner is destroyed while the fake is still loaded, because destruction can still send
    // Disable, CloseDS and CloseDSM through it. OnMessage is cleared afterwards, since destruction
    // puts back the handler the scanner had chained.
    void TearDown() override
    {
        scanner.reset();
        Application->OnMessage = nullptr;
        fake.reset();
        SetDllDirectoryA(nullptr);
    }

    // Removes every message waiting in this thread's queue without dispatching it.
    static void DrainQueue()
    {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) { }
    }

    Flags State() const
    {
        return { scanner->IsDataSourceManagerOpen(), scanner->IsDataSourceOpen(), scanner->IsDataSourceEnabled() };
    }

    // Posts the source's event and pumps the application's loop once.
    void SourceReports(TW_UINT16 message)
    {
        // The TWAIN message code travels in wParam. The calls recorded after this always start
        // with Event, which shows that the hook forwards the window message to the source as
        // MSG_PROCESSEVENT during this single pump.
        PostMessage(Application->Handle(), kFakeEventMessage, message, 0);
        Application->ProcessMessages();
    }

    // A 2 by 2, 24-bit image whose bottom-left pixel is (r 0x30, g 0x20, b 0x10).
    void OfferImage()
    {
        // The shape is header size 40, width 2, height 2, bit count 24, so pixel bytes start at
        // offset 40. With a positive height the rows are stored bottom-up, so the first stored
        // pixel is the bottom-left one, at x 0, y 1. Its bytes are in blue, green, red order, so {
        // 0x10, 0x20, 0x30 } reads back as RGB(0x30, 0x20, 0x10).
        std::vector<unsigned char> bytes = MakeDibBytes({ 40, 2, 2, 24 });
        const unsigned char bottomLeft[] = { 0x10, 0x20, 0x30 };
        std::memcpy(&bytes[40], bottomLeft, 3);
        fake->SetImage(MakeDibBlock(bytes));
    }

    // A bitmap with a recognisable content that a failed transfer must leave alone.
    void PrepareTarget()
    {
        // At 3 by 3 this target differs in size from the 2 by 2 image, so a delivered image has to
        // replace the handle. Comparing with original then shows whether the target was touched.
        target.SetHandle(ScreenBitmap(3, 3));
        original = target.Handle();
    }

    std::unique_ptr<FakeManager> fake;
    std::unique_ptr<TTwainScanner> scanner;
    TBitmap target;
    // The handle held before the transfer, compared later to tell a replaced target from one left
    // alone.
    HBITMAP original { nullptr };
    // Reset by loops that run several acquisitions, so each case counts only its own OnScanReady.
    int scanReady { 0 };
    // Every test that allocates a container or image block compares the count against this, to
    // show the block was freed on both success and failure paths.
    size_t blocksBefore { 0 };
};

// --- Calls and records -------------------------------------------------------------

TEST_F(TwainScanner, AcquireSendsTheSequenceWithItsRecords)
{
    // InitTWAIN alone sends exactly one call, OpenDSM.
    scanner->InitTWAIN();
    auto afterInit = fake->Calls();
    ASSERT_THAT(Triplets(afterInit), ElementsAre(OpenDSM));
    // The parent is the application window's handle, widened through uintptr_t to the TWAIN handle
    // type.
    TW_HANDLE parent = static_cast<TW_HANDLE>(reinterpret_cast<uintptr_t>(Application->Handle()));
    EXPECT_NE(parent, 0u);
    EXPECT_EQ(afterInit[0].originId, parent); // the Id is the window until the manager assigns its own
    TW_HANDLE passedParent;
    // The first four bytes of the OpenDSM data are the parent window handle. They are copied out
    // because the recorded data carries no alignment.
    std::memcpy(&passedParent, afterInit[0].data, 4);
    EXPECT_EQ(passedParent, parent);
    // After OpenDSM the application identity holds the Id that the manager assigned, not the
    // window handle it was sent with.
    EXPECT_EQ(scanner->AppIdentity().Id, kFakeManagerId);
    EXPECT_EQ(scanner->AppIdentity().ProtocolMajor, 1);
    EXPECT_EQ(scanner->AppIdentity().ProtocolMinor, 7);
    EXPECT_EQ(TW_UINT32 { scanner->AppIdentity().SupportedGroups }, 3u); // a copy: the field is not aligned

    // The destination is set to xfFile before Acquire, yet the capability sent and Destination()
    // afterwards are both native. Acquire therefore forces the native mechanism whatever was
    // chosen.
    scanner->fSetProductname("Velmora Copier - Page 2");
    scanner->SetShowUI(false);
    scanner->fSetDestination(xfFile);
    scanner->Acquire(&target);
    // Calls(1) skips the OpenDSM call that was already checked.
    auto calls = fake->Calls(1);
    ASSERT_THAT(Triplets(calls), ElementsAre(OpenDS, SetCap, Enable));
    // Every call carries the application identity, so the product name set after InitTWAIN already
    // reaches the OpenDS call.
    for (const FakeCall& c : calls) {
        EXPECT_EQ(c.originId, kFakeManagerId);
        EXPECT_STREQ(c.productName, "Velmora Copier - Page 2");
    }
    // The capability call is addressed to the source whose Id came back from OpenDS.
    EXPECT_EQ(calls[1].destId, kFakeSourceId);

    // The capability: ICAP_XFERMECH as a one-value container, native.
    const unsigned char capBytes[] = { 0x03, 0x01, 0x05, 0x00 };
    // Compares the first four bytes of the capability record and the whole 6-byte container
    // against fixed bytes. Any change in how the container is built breaks these.
    EXPECT_EQ(std::memcmp(calls[1].data, capBytes, 4), 0);
    ASSERT_EQ(calls[1].containerSize, 6u);
    const unsigned char oneValue[] = { 0x04, 0x00, 0x00, 0x00, 0x00, 0x00 };
    EXPECT_EQ(std::memcmp(calls[1].container, oneValue, 6), 0);
    // The container block allocated for the capability call is freed before Acquire returns.
    EXPECT_EQ(GlobalBlockCount(), blocksBefore) << "the container block is freed";

    // Enable carries ShowUI 0 because SetShowUI(false) was called, ModalUI 0xFFFF, and the
    // application window as parent.
    TW_USERINTERFACE ui = UiOf(calls[2]);
    EXPECT_EQ(ui.ShowUI, 0);
    EXPECT_EQ(ui.ModalUI, 0xFFFF);
    EXPECT_EQ(ui.hParent, parent);
    EXPECT_EQ(scanner->Destination(), xfNative);
    // Acquire ends in the enabled state, with the manager and the source also open.
    EXPECT_EQ(State(), (Flags { true, true, true }));
}

TEST_F(TwainScanner, ShowUiIsPassedToTheSource)
{
    for (bool show : { true, false }) {
        SCOPED_TRACE(show);
        // The old scanner is destroyed only after the new one exists, and its destructor restores
        // the handler it had chained. OnMessage is cleared after that, so the new InitTWAIN
        // installs its hook over nothing.
        scanner = std::make_unique<TTwainScanner>();
        Application->OnMessage = nullptr;
        scanner->InitTWAIN();
        scanner->SetShowUI(show);
        // Counting from here limits the check to this round's Acquire.
        size_t from = fake->CallCount();
        scanner->Acquire(&target);
        auto calls = fake->Calls(from);
        ASSERT_EQ(Triplets(calls).back(), Enable);
        // true is sent as 0xFFFF and false as 0.
        EXPECT_EQ(UiOf(calls.back()).ShowUI, show ? 0xFFFF : 0);
        EXPECT_EQ(UiOf(calls.back()).ModalUI, 0xFFFF);
    }
}

TEST_F(TwainScanner, TransferDeliversTheImageAndClosesTheSource)
{
    PrepareTarget();
    scanner->InitTWAIN();
    scanner->Acquire(&target);
    OfferImage();
    // Two transfers are said to remain after EndXfer, so the scanner has to drop them with
    // ResetXfers before it disables the source.
    fake->SetPending(2);
    size_t from = fake->CallCount();
    SourceReports(MSG_XFERREADY);

    auto calls = fake->Calls(from);
    EXPECT_THAT(Triplets(calls), ElementsAre(Event, Native, EndXfer, ResetXfers, Disable, CloseDS));
    // The Disable call's interface struct is checked on its own, since it carries different ShowUI
    // and ModalUI values from the ones Enable sent.
    TW_USERINTERFACE ui = UiOf(calls[4]);
    EXPECT_EQ(ui.ShowUI, 0xFFFF);
    EXPECT_EQ(ui.ModalUI, 0);
    EXPECT_EQ(scanReady, 1);
    EXPECT_TRUE(scanner->ImageDelivered());
    // The source's pending count stays readable after the scan, even though those pages were
    // dropped.
    EXPECT_EQ(scanner->PendingTransfers(), 2) << "what the source had left is told, though dropped";
    // The 2 by 2 image does not match the 3 by 3 target, so the target gets a new bitmap handle.
    EXPECT_NE(target.Handle(), original);
    EXPECT_EQ(PixelOf(target.Handle(), 0, 1), RGB(0x30, 0x20, 0x10));
    EXPECT_EQ(GlobalBlockCount(), blocksBefore) << "the image block is freed";
    // A finished transfer closes the source but keeps the manager open and the library loaded,
    // ready for the next Acquire.
    EXPECT_EQ(State(), (Flags { true, false, false }));
    EXPECT_TRUE(scanner->LibraryLoaded());
}

TEST_F(TwainScanner, TargetOfThePagesSizeTakesThePixelsInPlace)
{
    // This target has the image's 2 by 2 size, so the pixels are written into the existing handle
    // and OnChange fires once.
    target.SetHandle(ScreenBitmap(2, 2));
    HBITMAP before = target.Handle();
    int changes = 0;
    target.OnChange = [&](TObject*) { ++changes; };
    scanner->InitTWAIN();
    scanner->Acquire(&target);
    OfferImage();
    SourceReports(MSG_XFERREADY);
    EXPECT_TRUE(scanner->ImageDelivered());
    EXPECT_EQ(target.Handle(), before);
    EXPECT_EQ(changes, 1) << "a control showing the bitmap is told to repaint";
    EXPECT_EQ(PixelOf(target.Handle(), 0, 1), RGB(0x30, 0x20, 0x10));
    EXPECT_EQ(GlobalBlockCount(), blocksBefore);
}

TEST_F(TwainScanner, EveryPixelOfA24BitPageArrives)
{
    // Widths around the four-pixel steps, both row orders, a fresh and a reused target.
    scanner->InitTWAIN();
    // Height 3 is stored bottom-up and height -3 top-down. The second round reuses the target of
    // the same width, which takes the in-place path.
    for (int32_t height : { 3, -3 }) {
        for (int32_t width : { 1, 5, 6, 7, 13 }) {
            for (int round = 0; round < 2; ++round) {
                SCOPED_TRACE(testing::Message() << width << " by " << height << ", round " << round);
                std::vector<unsigned char> bytes = MakeDibBytes({ 40, width, height, 24 });
                scanner->Acquire(&target);
                // The image is set after Acquire, because it only has to be there when the source
                // reports that a transfer is ready.
                fake->SetImage(MakeDibBlock(bytes));
                SourceReports(MSG_XFERREADY);
                ASSERT_TRUE(scanner->ImageDelivered());
                ASSERT_EQ(target.Width(), width);
                // DIB rows are padded to a multiple of four bytes. A 5-pixel row of 15 bytes takes
                // 16, a 7-pixel row of 21 bytes takes 24, and a 1-pixel row takes 4.
                size_t row = DibRowBytes(width, 24);
                for (int y = 0; y < 3; ++y) {
                    size_t line = height > 0 ? size_t(2 - y) : size_t(y);
                    for (int x = 0; x < width; ++x) {
                        // A pixel's bytes start at header 40 + line * padded row + x * 3, and are
                        // in blue, green, red order, so they are reversed for RGB.
                        const unsigned char* p = &bytes[40 + line * row + size_t(x) * 3];
                        EXPECT_EQ(PixelOf(target.Handle(), x, y), RGB(p[2], p[1], p[0])) << x << "," << y;
                    }
                }
            }
        }
    }
}

// With no pending transfers left after EndXfer, no ResetXfers is sent before Disable and CloseDS.
TEST_F(TwainScanner, NoPendingTransfersMeansNoReset)
{
    scanner->InitTWAIN();
    scanner->Acquire(&target);
    OfferImage();
    size_t from = fake->CallCount();
    SourceReports(MSG_XFERREADY);
    EXPECT_THAT(Triplets(fake->Calls(from)), ElementsAre(Event, Native, EndXfer, Disable, CloseDS));
    EXPECT_EQ(scanner->PendingTransfers(), 0);
}

TEST_F(TwainScanner, AcquisitionsWithoutImageStillEndWithScanReady)
{
    struct Case {
        const char* what;
        TW_UINT16 report;
        std::vector<Triplet> calls;
    } cases[] = {
        { "source dialog closed", MSG_CLOSEDSREQ, { Event, Disable, CloseDS } },
        { "close ok", MSG_CLOSEDSOK, { Event, Disable, CloseDS } },
        { "native transfer cancelled", MSG_XFERREADY, { Event, Native, EndXfer, Disable, CloseDS } },
    };
    // The target is prepared once, because no case may change it: none of them delivers an image.
    PrepareTarget();
    scanner->InitTWAIN();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scanReady = 0;
        scanner->Acquire(&target);
        size_t from = fake->CallCount();
        SourceReports(c.report); // no image offered: the native transfer answers TWRC_CANCEL
        // A close request and a close-ok report both go straight to Disable and CloseDS. A
        // cancelled native transfer still sends EndXfer first.
        EXPECT_EQ(Triplets(fake->Calls(from)), c.calls);
        EXPECT_EQ(scanReady, 1);
        EXPECT_FALSE(scanner->ImageDelivered());
        EXPECT_EQ(target.Handle(), original);
        // Every case ends with the source closed and OnScanReady raised once, so the application
        // knows the acquisition is over even without an image.
        EXPECT_EQ(State(), (Flags { true, false, false }));
    }
}

TEST_F(TwainScanner, MemoryBranchReportsNoImageWithoutAskingTheSource)
{
    scanner->InitTWAIN();
    scanner->Acquire(&target);
    // Switching to memory after Acquire, which forces native, is the only way the transfer reaches
    // this branch. No transfer call is sent, only EndXfer, Disable and CloseDS.
    scanner->fSetDestination(xfMemory);
    size_t from = fake->CallCount();
    SourceReports(MSG_XFERREADY);
    EXPECT_THAT(Triplets(fake->Calls(from)), ElementsAre(Event, EndXfer, Disable, CloseDS));
    EXPECT_FALSE(scanner->ImageDelivered());
    EXPECT_EQ(scanReady, 1);
}

TEST_F(TwainScanner, FileBranchAsksForAFileTransfer)
{
    scanner->InitTWAIN();
    scanner->Acquire(&target);
    scanner->fSetDestination(xfFile);
    size_t from = fake->CallCount();
    SourceReports(MSG_XFERREADY);
    // The file branch asks for a DAT_IMAGEFILEXFER but delivers no bitmap.
    Triplet fileXfer { DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, true };
    EXPECT_THAT(Triplets(fake->Calls(from)), ElementsAre(Event, fileXfer, EndXfer, Disable, CloseDS));
    EXPECT_FALSE(scanner->ImageDelivered());
}

// --- Failures ------------------------------------------------------------------------------

struct StepFailure {
    const char* what;
    Triplet call;
    TW_UINT16 rc;
    TW_UINT16 condition;
    const char* message;
    // The flags expected after the failure show how far the open sequence got before it stopped.
    Flags after;
};

class AcquireStepFails : public TwainScanner, public testing::WithParamInterface<StepFailure> { };

TEST_P(AcquireStepFails, RaisesForItsStepAndLeavesTheFlags)
{
    const StepFailure& c = GetParam();
    // The call is scripted before InitTWAIN, so even the OpenDSM step can be made to fail.
    fake->Script(c.call.group, c.call.dat, c.call.msg, c.rc, c.condition, 0);
    try {
        scanner->InitTWAIN();
        scanner->Acquire(&target);
        FAIL() << "no error";
    } catch (const ETwainError& e) {
        // A TWRC_FAILURE gives "Data Source Manager error in module <step>:\r\n" followed by the
        // condition text. Any other non-success result gives "A call ... failed in module <step>:
        // Code", the result as four hex digits, as in XferMechDone's 0006.
        EXPECT_EQ(e.Message(), c.message);
    }
    // A failed step leaves no flag changed, for example manager open only when OpenDS fails.
    // Acquire does not roll back the steps that already succeeded.
    EXPECT_EQ(State(), c.after);
    // The capability container is freed even when the capability call fails.
    EXPECT_EQ(GlobalBlockCount(), blocksBefore);
}

INSTANTIATE_TEST_SUITE_P(Steps, AcquireStepFails,
    testing::Values(
        StepFailure { "OpenManager", OpenDSM, TWRC_FAILURE, TWCC_NODS,
            "Data Source Manager error in module OpenDataSourceManager:\r\n"
            "Data Source Manager was unable to find the specified Data Source.",
            { false, false, false } },
        StepFailure { "OpenSource", OpenDS, TWRC_FAILURE, TWCC_MAXCONNECTIONS,
            "Data Source Manager error in module OpenDataSource:\r\n"
            "Data Source is connected to maximum supported number of \r\napplications.",
            { true, false, false } },
        StepFailure { "XferMechFailure", SetCap, TWRC_FAILURE, TWCC_BADCAP,
            "Data Source Manager error in module XferMech:\r\nCapability not supported by source or operation (get,\r\n"
            "set) is not supported on capability, or capability had\r\ndependencies on other capabilities and cannot "
            "be\r\noperated upon at this time",
            { true, true, false } },
        StepFailure { "XferMechDone", SetCap, TWRC_XFERDONE, 0,
            "A call to the Data Source Manager failed in module XferMech: Code 0006", { true, true, false } },
        StepFailure { "EnableCheckStatus", Enable, TWRC_CHECKSTATUS, 0,
            "A call to the Data Source Manager failed in module EnableDataSource: Code 0002", { true, true, false } },
        StepFailure { "EnableFailure", Enable, TWRC_FAILURE, TWCC_LOWMEMORY,
            "Data Source Manager error in module EnableDataSource:\r\nNot enough memory to complete the operation.",
            { true, true, false } }),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(TwainScanner, CloseStepsFailWithTheFlagsLeftAsTheyWere)
{
    struct Case {
        const char* what;
        Triplet call;
        const char* step;
        Flags after;
    } cases[] = {
        { "disable", Disable, "DisableDataSource", { true, true, true } },
        { "close source", CloseDS, "CloseDataSource", { true, true, false } },
    };
    scanner->InitTWAIN();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scanReady = 0;
        scanner->Acquire(&target);
        // Only the close path's Disable or CloseDS is scripted to fail. MSG_CLOSEDSREQ then runs
        // Disable and CloseDS, and the error comes out of ProcessMessages.
        fake->Script(c.call.group, c.call.dat, c.call.msg, TWRC_FAILURE, TWCC_SEQERROR, 1);
        try {
            SourceReports(MSG_CLOSEDSREQ);
            FAIL() << "no error";
        } catch (const ETwainError& e) {
            EXPECT_THAT(e.Message(), StartsWith(std::string("Data Source Manager error in module ") + c.step));
        }
        EXPECT_EQ(State(), c.after);
        // A failed close never raises OnScanReady.
        EXPECT_EQ(scanReady, 0);
        // Closes by hand whatever the failed step left open, so the next case starts with the
        // manager open only.
        if (scanner->IsDataSourceEnabled())
            scanner->DisableDataSource();
        scanner->CloseDataSource();
    }
    // A failed CloseDSM raises, keeps the manager flagged open and keeps the library loaded.
    fake->Script(DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, TWRC_FAILURE, TWCC_SEQERROR, 1);
    EXPECT_THROW(scanner->CloseDataSourceManager(), ETwainError);
    EXPECT_EQ(State(), (Flags { true, false, false }));
    EXPECT_TRUE(scanner->LibraryLoaded());
}

TEST_F(TwainScanner, SourceFailureAsksTheSourceForItsStatus)
{
    // The failure on Enable comes after OpenDS, so the status query that builds the error text is
    // sent to the source, with the source's Id as destination.
    fake->Script(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, TWRC_FAILURE, TWCC_SEQERROR, 0);
    scanner->InitTWAIN();
    EXPECT_THROW(scanner->Acquire(&target), ETwainError);
    EXPECT_EQ(Triplets(fake->Calls()).back(), SourceStatus);
    EXPECT_EQ(fake->Calls().back().destId, kFakeSourceId);

    // With the source closed, a failing OpenDS makes the scanner ask the manager for the status,
    // not the source.
    fake->Script(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, TWRC_FAILURE, TWCC_NODS, 0);
    scanner->CloseDataSource();
    EXPECT_THROW(scanner->OpenDataSource(), ETwainError);
    EXPECT_EQ(Triplets(fake->Calls()).back(), ManagerStatus);
}

TEST_F(TwainScanner, FailedStatusRequestSaysSo)
{
    fake->Script(DG_CONTROL, DAT_PARENT, MSG_OPENDSM, TWRC_FAILURE, TWCC_BUMMER, 0);
    // When the status query itself fails, the error has no condition text, only this fixed
    // message.
    fake->SetStatusResult(TWRC_FAILURE);
    try {
        scanner->InitTWAIN();
        FAIL();
    } catch (const ETwainError& e) {
        EXPECT_EQ(e.Message(), "Unable to get the status");
    }
}

TEST_F(TwainScanner, AcquireWhileEnabledIsRefusedAtXferMech)
{
    scanner->InitTWAIN();
    scanner->Acquire(&target);
    // A second Acquire while enabled fails at the capability call and leaves the source enabled as
    // it was.
    fake->Script(DG_CONTROL, DAT_CAPABILITY, MSG_SET, TWRC_FAILURE, TWCC_SEQERROR, 0);
    try {
        scanner->Acquire(&target);
        FAIL();
    } catch (const ETwainError& e) {
        EXPECT_EQ(e.Message(), "Data Source Manager error in module XferMech:\r\n"
                               "Illegal operation for current Data Source Manager\r\nand Data Source state.");
    }
    EXPECT_EQ(State(), (Flags { true, true, true }));
}

struct TransferFailure {
    const char* what;
    Triplet failing;
    TW_UINT16 condition;
    // How many transfers the fake reports as pending after EndXfer. Only DropPending sets it
    // non-zero, so that ResetXfers is reached.
    TW_UINT16 pending;
    const char* message;
    std::vector<Triplet> calls;
};

class TransferFails : public TwainScanner, public testing::WithParamInterface<TransferFailure> { };

// A failed transfer raises the original error, and the source is taken back to
// state 3 first, so the next Acquire works (a paper jam must not end scanning).
TEST_P(TransferFails, RaisesAfterClosingTheSource)
{
    const TransferFailure& c = GetParam();
    PrepareTarget();
    scanner->InitTWAIN();
    scanner->Acquire(&target);
    // Failures at EndXfer or ResetXfers need a successful native transfer first, so an image is
    // offered. For a Native failure none is needed.
    if (c.failing == EndXfer || c.failing == ResetXfers)
        OfferImage();
    fake->SetPending(c.pending);
    // In DropPending the scanner sends ResetXfers again after the status query, and the recorded
    // sequence goes on to Disable and CloseDS.
    fake->Script(c.failing.group, c.failing.dat, c.failing.msg, TWRC_FAILURE, c.condition, 1);
    size_t from = fake->CallCount();
    try {
        SourceReports(MSG_XFERREADY);
        FAIL() << "no error";
    } catch (const ETwainError& e) {
        EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(Triplets(fake->Calls(from)), c.calls);
    EXPECT_EQ(scanReady, 0);
    EXPECT_EQ(State(), (Flags { true, false, false }));
    EXPECT_EQ(GlobalBlockCount(), blocksBefore);
    // Only a failed native transfer must leave the target untouched. In the other cases the image
    // was already delivered before the failing step.
    if (c.failing == Native) {
        EXPECT_EQ(target.Handle(), original);
    }

    // The same scanner can be used again straight away: Acquire enables again, and a new image
    // arrives.
    scanner->Acquire(&target);
    EXPECT_EQ(State(), (Flags { true, true, true }));
    OfferImage();
    SourceReports(MSG_XFERREADY);
    EXPECT_EQ(scanReady, 1);
    EXPECT_TRUE(scanner->ImageDelivered());
}

// Each failure is followed by the same recovery: SourceStatus for the error text, then ResetXfers,
// Disable and CloseDS, whichever step failed.
INSTANTIATE_TEST_SUITE_P(Steps, TransferFails,
    testing::Values(
        TransferFailure { "PaperJam", Native, TWCC_PAPERJAM, 0,
            "Data Source Manager error in module Native Transfer:\r\nTransfer failed because of a feeder error",
            { Event, Native, SourceStatus, ResetXfers, Disable, CloseDS } },
        TransferFailure { "EndOfTransfer", EndXfer, TWCC_SEQERROR, 0,
            "Data Source Manager error in module Check for Pending Transfers:\r\n"
            "Illegal operation for current Data Source Manager\r\nand Data Source state.",
            { Event, Native, EndXfer, SourceStatus, ResetXfers, Disable, CloseDS } },
        TransferFailure { "DropPending", ResetXfers, TWCC_BUMMER, 3,
            "Data Source Manager error in module Abort Pending Transfers:\r\n"
            "General failure. Unload Source immediately.",
            { Event, Native, EndXfer, ResetXfers, SourceStatus, ResetXfers, Disable, CloseDS } }),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(TwainScanner, MalformedImageIsRefusedAndFreed)
{
    struct Case {
        const char* what;
        DibShape shape;
    } cases[] = {
        { "bit count 7", { 40, 4, 2, 7 } },
        { "rows beyond the block", { 40, 4, 2, 24, 0, 0, -8 } },
        { "unknown header", { 20, 4, 2, 24 } },
    };
    PrepareTarget();
    scanner->InitTWAIN();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scanner->Acquire(&target);
        fake->SetImage(MakeDibBlock(MakeDibBytes(c.shape)));
        try {
            SourceReports(MSG_XFERREADY);
            FAIL() << "no error";
        } catch (const ETwainError& e) {
            // The scanner refuses the block by its own check, after the source returned success,
            // so the message starts with "Data Source error" rather than the manager form.
            EXPECT_THAT(e.Message(), StartsWith("Data Source error in module Native Transfer:\r\n"));
        }
        EXPECT_EQ(target.Handle(), original);
        EXPECT_FALSE(scanner->ImageDelivered());
        // The refused block is freed even though no bitmap was made from it.
        EXPECT_EQ(GlobalBlockCount(), blocksBefore);
        EXPECT_EQ(State(), (Flags { true, false, false }));
    }
    // No malformed image ever counts as a completed scan.
    EXPECT_EQ(scanReady, 0);
}

// --- The message hook ------------------------------------------------------------------

TEST_F(TwainScanner, HookChainsToThePreviousHandler)
{
    int previousCalls = 0;
    bool sawHandled = true;
    // The earlier handler records the handled flag it receives. That flag should still be false,
    // because the scanner did not claim the message.
    Application->OnMessage = [&](MSG&, bool& handled) {
        ++previousCalls;
        sawHandled = handled;
    };
    scanner->InitTWAIN();
    // A second InitTWAIN sends no second OpenDSM and does not chain the hook onto itself.
    scanner->InitTWAIN(); // a second call installs nothing more and keeps the manager's Id
    EXPECT_EQ(scanner->AppIdentity().Id, kFakeManagerId);
    EXPECT_THAT(Triplets(fake->Calls()), ElementsAre(OpenDSM));

    CountingWindow counting;
    HWND window = counting.Handle();
    // An ordinary window message reaches the earlier handler once and is dispatched once to its
    // window.
    PostMessage(window, WM_USER + 1, 0, 0);
    Application->ProcessMessages();
    EXPECT_EQ(previousCalls, 1);
    EXPECT_FALSE(sawHandled);
    EXPECT_EQ(counting.Dispatched(), 1);
    EXPECT_TRUE(fake->Calls(1).empty()) << "no source open: the message is not passed on";

    // Destroying the scanner restores the earlier handler, which keeps getting messages.
    scanner.reset();
    ASSERT_TRUE(Application->OnMessage);
    PostMessage(window, WM_USER + 1, 0, 0);
    Application->ProcessMessages();
    EXPECT_EQ(previousCalls, 2) << "destruction puts the previous handler back";
}

TEST_F(TwainScanner, OnlyTheSourcesOwnEventCountsAsHandled)
{
    CountingWindow counting;
    HWND window = counting.Handle();
    scanner->InitTWAIN();
    scanner->OpenDataSource();
    MSG msg {};
    msg.hwnd = window;
    msg.message = WM_USER + 2;
    struct Case {
        TW_UINT16 rc;
        bool handled;
    } cases[] = { { TWRC_NOTDSEVENT, false }, { TWRC_FAILURE, false }, { TWRC_DSEVENT, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rc);
        fake->Script(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, c.rc, TWCC_SEQERROR, 1);
        EXPECT_EQ(scanner->ProcessSourceMessage(msg), c.handled);
    }
    // Through the loop: an open, not enabled source that fails every event must
    // not keep the window's messages from being dispatched.
    fake->Script(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, TWRC_FAILURE, TWCC_SEQERROR, 0);
    PostMessage(window, WM_USER + 2, 0, 0);
    Application->ProcessMessages();
    EXPECT_EQ(counting.Dispatched(), 1);
}

// --- Preconditions and loading --------------------------------------------------------------

TEST_F(TwainScanner, PreconditionsBeforeInit)
{
    // Runs the call and expects an EAssertionFailed whose message starts with the given text. It
    // reports a failure if nothing is raised.
    auto expectAssertion = [&](auto call, const char* text) {
        try {
            call();
            ADD_FAILURE() << "no error for " << text;
        } catch (const EAssertionFailed& e) {
            EXPECT_THAT(e.Message(), StartsWith(text));
        }
    };
    // Before InitTWAIN, every entry point here raises before it reaches the manager, so no call is
    // recorded.
    expectAssertion([&] { scanner->Acquire(&target); }, "Assertion failure");
    expectAssertion([&] { scanner->OpenDataSource(); }, "Data Source Manager must be open");
    expectAssertion([&] { scanner->CloseDataSource(); }, "Data Source Manager must be open");
    expectAssertion([&] { scanner->EnableDataSource(); }, "Data Source must be open");
    expectAssertion([&] { scanner->DisableDataSource(); }, "Data Source must be open");
    expectAssertion([&] { scanner->SelectDataSource(); }, "Assertion failure");
    EXPECT_EQ(fake->CallCount(), 0u);

    scanner->InitTWAIN();
    scanner->OpenDataSource();
    // Selection needs the source to be closed, even after the manager is open.
    expectAssertion([&] { scanner->SelectDataSource(); }, "Data Source must be closed");
}

TEST_F(TwainScanner, MissingLibraryOrEntry)
{
    // An empty folder with no manager library in it makes the load fail.
    fs::path empty = fs::path(getenv("VELMORA_PREFIX")) / "no-manager";
    fs::create_directories(empty);
    SetDllDirectoryA(empty.c_str());
    try {
        scanner->InitTWAIN();
        FAIL();
    } catch (const ETwainError& e) {
        EXPECT_EQ(e.Message(), "Unable to load or find: TWAIN_32.DLL");
    }
    // The hook stays installed after the failed load, while the manager is not open.
    EXPECT_TRUE(Application->OnMessage) << "the hook is installed before the manager is opened";
    EXPECT_FALSE(scanner->IsDataSourceManagerOpen());

    // This folder's library loads but has no entry point. Acquire leaves it loaded with a null
    // entry point and raises an assertion.
    SetDllDirectoryA(NOENTRY_DSM_DIR);
    EXPECT_THROW(scanner->Acquire(&target), EAssertionFailed);
    EXPECT_TRUE(scanner->LibraryLoaded());
    EXPECT_EQ(TTwainScanner::EntryPoint(), nullptr);
    // Closing the manager unloads the library even though the manager never opened.
    scanner->CloseDataSourceManager();
    EXPECT_FALSE(scanner->LibraryLoaded());

    SetDllDirectoryA(FakeFolder().c_str());
    scanner->Acquire(&target); // a later Acquire loads the library again
    EXPECT_EQ(State(), (Flags { true, true, true }));
}

// With a source still open, closing the manager raises and sends nothing, and all the flags stay
// as they were.
TEST_F(TwainScanner, CloseManagerWhileSourceOpenClosesNothing)
{
    scanner->InitTWAIN();
    scanner->OpenDataSource();
    try {
        scanner->CloseDataSourceManager();
        FAIL();
    } catch (const ETwainError& e) {
        EXPECT_EQ(e.Message(), "Unable to close the Data Source Manager. Maybe a source is still in use");
    }
    EXPECT_EQ(State(), (Flags { true, true, false }));
    EXPECT_TRUE(scanner->LibraryLoaded());
}

TEST_F(TwainScanner, DestructionInStateFiveClosesEverything)
{
    scanner->InitTWAIN();
    scanner->Acquire(&target);
    size_t from = fake->CallCount();
    scanner.reset();
    // Destruction from the enabled state unwinds in order: Disable, then CloseDS, then CloseDSM,
    // and the entry point is cleared.
    EXPECT_THAT(Triplets(fake->Calls(from)), ElementsAre(Disable, CloseDS, CloseDSM));
    EXPECT_EQ(TTwainScanner::EntryPoint(), nullptr);
}

// --- Selection and the default source --------------------------------------------------------

TEST_F(TwainScanner, SelectionChoosesTheSourceAndCancelKeepsIt)
{
    TW_IDENTITY chosen {};
    std::strcpy(chosen.ProductName, "Chosen One");
    // The fake hands back this identity when the user-select call is made.
    fake->SetSelection(&chosen);
    scanner->InitTWAIN();
    scanner->SelectDataSource();
    // SelectDataSource asks for the default source first, then shows the user selection.
    EXPECT_THAT(Triplets(fake->Calls(1)), ElementsAre(GetDefault, UserSelect));
    EXPECT_STREQ(scanner->SourceIdentity().ProductName, "Chosen One");

    // A cancelled selection keeps the source that was chosen before.
    fake->Script(DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, TWRC_CANCEL, 0, 1);
    scanner->SelectDataSource();
    EXPECT_STREQ(scanner->SourceIdentity().ProductName, "Chosen One");

    size_t from = fake->CallCount();
    scanner->Acquire(&target);
    TW_IDENTITY opened;
    // The next OpenDS is sent the chosen identity as its data.
    std::memcpy(&opened, fake->Calls(from)[0].data, sizeof opened);
    EXPECT_STREQ(opened.ProductName, "Chosen One");
}

TEST_F(TwainScanner, SelectionFailures)
{
    scanner->InitTWAIN();
    // The GetDefault step is labelled SelectDataSource1 and the user selection SelectDataSource2,
    // so the error names which one failed.
    fake->Script(DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, TWRC_FAILURE, TWCC_NODS, 1);
    try {
        scanner->SelectDataSource();
        FAIL();
    } catch (const ETwainError& e) {
        EXPECT_THAT(e.Message(), StartsWith("Data Source Manager error in module SelectDataSource1:"));
    }
    fake->Script(DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, TWRC_CHECKSTATUS, 0, 1);
    try {
        scanner->SelectDataSource();
        FAIL();
    } catch (const ETwainError& e) {
        EXPECT_EQ(e.Message(), "A call to the Data Source Manager failed in module SelectDataSource2: Code 0002");
    }
}

// The manager records each selection as the system's default source, as ours does.
void RecordSelection(const FakeCall* call, void*)
{
    // Only the user-selection call writes the setting. GetDefault leaves it alone.
    if (call->dat == DAT_IDENTITY && call->msg == MSG_USERSELECT)
        WriteProfileStringA("TWAIN", "DEFAULT SOURCE", "Chosen");
}

AnsiString RecordedDefault()
{
    char buffer[256] {};
    // An absent key reads back as the empty default.
    GetProfileStringA("TWAIN", "DEFAULT SOURCE", "", buffer, sizeof buffer);
    return buffer;
}

TEST_F(TwainScanner, DefaultSourceIsRestoredWhenTheManagerCloses)
{
    fake->SetHook(RecordSelection, nullptr);
    struct Case {
        const char* before;
        int selections;
        const char* after;
    } cases[] = { { "Earlier Scanner", 2, "Earlier Scanner" }, { "", 1, "Chosen" }, { "", 2, "Chosen" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        WriteProfileStringA("TWAIN", "DEFAULT SOURCE", c.before);
        scanner = std::make_unique<TTwainScanner>();
        // Clears the handler that the replaced scanner's destructor put back.
        Application->OnMessage = nullptr;
        scanner->InitTWAIN();
        for (int i = 0; i < c.selections; ++i)
            scanner->SelectDataSource();
        // The expected saved value is "" only for a single selection from an empty setting.
        // Otherwise it is the value closing restores.
        EXPECT_EQ(scanner->SavedDefaultSource(), c.selections == 1 && !*c.before ? "" : c.after);
        scanner.reset(); // destruction closes the manager
        EXPECT_EQ(RecordedDefault(), c.after);
    }
}

TEST_F(TwainScanner, DefaultSourceIsReadOnlyAtTheFirstSelection)
{
    WriteProfileStringA("TWAIN", "DEFAULT SOURCE", "X");
    scanner->InitTWAIN();
    scanner->SelectDataSource();
    // A value written between two selections is not read, because a setting is already saved.
    WriteProfileStringA("TWAIN", "DEFAULT SOURCE", "Y");
    scanner->SelectDataSource();
    EXPECT_EQ(scanner->SavedDefaultSource(), "X");
    scanner->CloseDataSourceManager();
    // Closing the manager writes the saved value back and clears it.
    EXPECT_EQ(RecordedDefault(), "X");
    EXPECT_EQ(scanner->SavedDefaultSource(), "");
}

TEST_F(TwainScanner, FailedRestoreRaisesAndKeepsTheSavedSetting)
{
    WriteProfileStringA("TWAIN", "DEFAULT SOURCE", "X");
    scanner->InitTWAIN();
    scanner->SelectDataSource();
    // A folder where the profile file should be: the write cannot succeed.
    fs::path profile = fs::path(VelPrefix::WindowsDirectory()) / "win.ini";
    // Replacing the profile file with a folder makes the write on close fail.
    fs::remove(profile);
    fs::create_directories(profile / "blocked");
    try {
        scanner->CloseDataSourceManager();
        FAIL() << "no error";
    } catch (const Exception& e) {
        // The error is caught as the base Exception type, with its own fixed text, rather than as
        // a TWAIN error.
        EXPECT_EQ(e.Message(), "Unable to write to WIN.INI");
    }
    // The saved setting is kept after the failed restore, so a later close can try again.
    EXPECT_EQ(scanner->SavedDefaultSource(), "X");
    // Removes the folder so later tests can use the profile file again.
    fs::remove_all(profile);
}

TEST_F(TwainScanner, DestructionWithoutInitLeavesTheApplicationsFilterAlone)
{
    int calls = 0;
    Application->OnMessage = [&](MSG&, bool&) { ++calls; };
    scanner.reset();
    // The scanner never installed its hook, so its destructor leaves the application's handler in
    // place and still callable.
    ASSERT_TRUE(Application->OnMessage);
    MSG msg {};
    bool handled = false;
    Application->OnMessage(msg, handled);
    EXPECT_EQ(calls, 1);
}

TEST_F(TwainScanner, DriverDiscovery)
{
    // The search covers the TWAIN_32 folder under the Windows directory and its subfolders.
    fs::path drivers = fs::path(VelPrefix::WindowsDirectory()) / "TWAIN_32";
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::string> folders;
        bool found;
    } cases[] = {
        { "no driver folder", {}, {}, false },
        { "only the excluded driver", { "WIATWAIN.DS", "sub/wiatwain.ds" }, {}, false },
        { "not drivers", { "twain.dsx", "readme" }, { "x.ds" }, false },
        { "two levels down", { "a/b/scanner.ds" }, {}, true },
        { "upper-case extension", { "Scanner.DS" }, {}, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a folder that has been removed, so the first case really has no
        // driver folder.
        fs::remove_all(drivers);
        if (!c.files.empty() || !c.folders.empty())
            fs::create_directories(drivers);
        for (const auto& f : c.files) {
            fs::create_directories((drivers / f).parent_path());
            // Each file gets one byte, since only its presence and name matter.
            std::ofstream(drivers / f) << "x";
        }
        for (const auto& d : c.folders)
            fs::create_directories(drivers / d);
        EXPECT_EQ(scanner->TwainDriverFound(), c.found);
    }
    fs::remove_all(drivers);
}

// --- Identity, properties, conditions ---------------------------------------------------------

TEST_F(TwainScanner, IdentityTextFieldsHoldAtMost32Characters)
{
    std::string forty(40, 'p');
    forty[31] = 'L';
    // The text is cut to 32 characters: the 'L' at index 31 is the last one kept, and byte 32 is
    // zero.
    scanner->fSetProductname(forty);
    EXPECT_EQ(scanner->Productname(), forty.substr(0, 32));
    EXPECT_EQ(scanner->AppIdentity().ProductName[32], 0);
    scanner->fSetProductname("");
    const char* field = scanner->AppIdentity().ProductName;
    // An empty name zeroes all 34 characters of the TW_STR32 field, not just the first.
    EXPECT_TRUE(std::all_of(field, field + 34, [](char c) { return c == 0; }));
    EXPECT_EQ(scanner->Productname(), "");
    scanner->fSetManufacturer("Maker");
    scanner->fSetProductFamily("Family");
    scanner->fSetVersionInfo("Info");
    EXPECT_EQ(scanner->Manufacturer(), "Maker");
    EXPECT_EQ(scanner->ProductFamily(), "Family");
    EXPECT_EQ(scanner->VersionInfo(), "Info");
}

TEST_F(TwainScanner, LanguageAndCountryCodes)
{
    // The defaults are language 13 and country 1.
    EXPECT_EQ(scanner->AppIdentity().Version.Language, 13);
    EXPECT_EQ(scanner->AppIdentity().Version.Country, 1);
    scanner->fSetCountry(ctFinland);
    EXPECT_EQ(scanner->AppIdentity().Version.Country, 358);
    // An out-of-range country value leaves the country at Finland.
    scanner->fSetCountry(static_cast<TCountryType>(16));
    EXPECT_EQ(scanner->Country(), ctFinland);
    scanner->fSetLanguage(lgDanish);
    // Danish is stored as 0 and Turkish as 85, while the enum value still reads back as set.
    EXPECT_EQ(scanner->AppIdentity().Version.Language, 0);
    EXPECT_EQ(scanner->Language(), lgDanish);
    scanner->fSetLanguage(lgTurkish);
    EXPECT_EQ(scanner->AppIdentity().Version.Language, 85);
}

TEST_F(TwainScanner, FileSettings)
{
    EXPECT_EQ(scanner->Filename(), "C:\\TWAIN.BMP");
    EXPECT_EQ(scanner->FileFormat(), ffBMP);
    scanner->fSetImageType(ffPNG);
    EXPECT_EQ(scanner->FileFormat(), ffPNG);
    // An unknown file format falls back to BMP.
    scanner->fSetImageType(ffUNKNOWN);
    EXPECT_EQ(scanner->FileFormat(), ffBMP);
    std::string long300(300, 'f');
    scanner->fSetFilename(long300);
    // The file name is cut to 255 characters.
    EXPECT_EQ(scanner->Filename(), long300.substr(0, 255));
}

TEST_F(TwainScanner, ConditionTexts)
{
    EXPECT_EQ(scanner->Condition2String(0), "Operation was succesful.");
    // Unknown conditions are shown as four uppercase hex digits: 22 gives 0016 and 26 gives 001A.
    EXPECT_EQ(scanner->Condition2String(7), "Unknown condition 0007");
    EXPECT_EQ(scanner->Condition2String(22), "Unknown condition 0016");
    EXPECT_EQ(scanner->Condition2String(26), "Unknown condition 001A");
    // Conditions 20 and 21 share one text.
    EXPECT_EQ(scanner->Condition2String(20), scanner->Condition2String(21));
    EXPECT_EQ(scanner->Condition2String(9), "Unrecognized operation triplet.");
    EXPECT_EQ(scanner->Condition2String(18), "File not found.");
}

TEST_F(TwainScanner, ChecksOfResultCodes)
{
    scanner->InitTWAIN();
    EXPECT_NO_THROW(scanner->TwainCheckDataSourceManager(TWRC_SUCCESS, "X"));
    try {
        // A non-failure result that is not success still raises. Its code is given as four hex
        // digits, so TWRC_XFERDONE gives 0006 and 0x1A2B gives 1A2B.
        scanner->TwainCheckDataSource(TWRC_XFERDONE, "XferMech");
        FAIL();
    } catch (const ETwainError& e) {
        EXPECT_EQ(e.Message(), "A call to the Data Source Manager failed in module XferMech: Code 0006");
    }
    try {
        scanner->TwainCheckDataSource(0x1A2B, "Step");
        FAIL();
    } catch (const ETwainError& e) {
        EXPECT_EQ(e.Message(), "A call to the Data Source Manager failed in module Step: Code 1A2B");
    }
}

} // namespace
