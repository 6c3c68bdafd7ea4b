/*
 * Drives a TWAIN scan from a VCL component: it loads the manager library, steps the source through
 * its open, enabled and closed states, and turns a native transfer into a GDI bitmap. Acquire
 * opens the manager and the source, asks for native transfer and enables the source. The image
 * then arrives through the application's message hook, where ProcessSourceMessage hands each
 * window message to the source and, on a transfer-ready event, runs TransferSequence and then
 * CloseSequence. Every call goes out through CallDataSourceManager with FAppIdentity as origin,
 * and the TwainCheck family turns failures into ETwainError. The FDSMOpen, FDSOpen and FDSEnabled
 * flags record the state reached, so opening, closing, enabling or disabling twice is harmless.
 */
#include "twain/TTwainScanner.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/forms/TApplication.h"
#include "platform/vcl/graphics/TBitmap.h"
#include "platform/vcl/registry/TIniFile.h"
#include "platform/win/gdi/WinGdi.h"
#include "platform/win/memory/GlobalMemory.h"
#include "platform/win/module/Module.h"
#include "platform/win/prefix/FindFile.h"
#include "platform/win/prefix/Prefix.h"
#include "twain/TDibLayout.h"
#include "twain/TwainMessages.h"
#include <algorithm>
#include <cstring>

namespace {

// The manager's entry point is one per process: loading the library in any
// instance sets it, unloading in any instance clears it.
DSMENTRYPROC g_dsmEntry = nullptr;

// The manager library and its exported entry, which fLoadTwain loads and looks up.
constexpr const char* kLibraryName = "TWAIN_32.DLL";
constexpr const char* kEntryName = "DSM_Entry";
constexpr const char* kProfileName = "WIN.INI";
constexpr const char* kProfileSection = "TWAIN";
constexpr const char* kDefaultSourceKey = "DEFAULT SOURCE";
// The longest default source text kept; SaveDefaultSourceEntry cuts a longer profile value to this
// many characters.
constexpr size_t kMaxDefaultSource = 2047;

// Fills a fixed identity string. The field is zeroed first, then at most 32 bytes are copied, so
// shorter text is followed by zeros and a 40-character name keeps only its first 32 characters.
void setText(TW_STR32& field, const AnsiString& text)
{
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), std::min<size_t>(text.size(), 32));
}

// strnlen limits the length to the field size, so a field with no zero byte still gives at most
// size characters.
AnsiString getText(const char* field, size_t size)
{
    return AnsiString(field, strnlen(field, size));
}

// Walks the folder tree depth first. It sets found when any file whose upper-cased extension is
// .DS turns up, other than WIATWAIN.DS. found is never cleared, so one hit anywhere decides the
// result, and a folder FindFirst cannot open adds nothing.
void searchDrivers(const AnsiString& folder, bool& found)
{
    TSearchRec rec;
    if (FindFirst(folder + "/*.*", faAnyFile, rec) != 0)
        return;
    do {
        // The self and parent entries are skipped, or the recursion would never end.
        if (rec.Name == "." || rec.Name == "..")
            continue;
        if (rec.Attr & faDirectory) {
            searchDrivers(folder + "/" + rec.Name, found);
            continue;
        }
        // A name without a dot has no extension and cannot be a driver.
        auto dot = rec.Name.rfind('.');
        if (dot == AnsiString::npos)
            continue;
        if (UpperCase(rec.Name.substr(dot)) == ".DS" && UpperCase(rec.Name) != "WIATWAIN.DS")
            found = true;
    } while (FindNext(rec) == 0);
    FindClose(rec);
}

// A packed DIB's header and colour table in the form the bitmap calls take:
// always the 40-byte header, the colour masks or the (at most 256) colours
// right behind it.
struct NormalisedInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colors[259];
};

// Builds a plain 40-byte header from the layout, whatever header kind the block carries, so the
// GDI calls always see one format. The resolution is read from the block only when its header is
// at least that long; a shorter header leaves both resolutions at zero.
void normalise(const unsigned char* block, const TDibLayout& layout, NormalisedInfo& info)
{
    std::memset(&info, 0, sizeof info);
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = layout.width;
    info.header.biHeight = layout.height;
    info.header.biPlanes = 1;
    info.header.biBitCount = layout.bitCount;
    info.header.biCompression = layout.compression;
    if (layout.headerSize >= sizeof(BITMAPINFOHEADER)) {
        BITMAPINFOHEADER original;
        std::memcpy(&original, block, sizeof original);
        info.header.biXPelsPerMeter = original.biXPelsPerMeter;
        info.header.biYPelsPerMeter = original.biYPelsPerMeter;
    }
    if (layout.compression == BI_BITFIELDS) {
        // The masks follow the 40-byte part of the header in every header kind.
        std::memcpy(info.colors, block + sizeof(BITMAPINFOHEADER), 3 * sizeof(DWORD));
        return;
    }
    // Above 8 bits per pixel there is no colour table to copy.
    if (layout.bitCount > 8)
        return;
    // The table is capped by what the bit count can index: 8 bits with a count of 300 gives
    // min(300, 256) = 256 entries, and 1 bit gives at most 2.
    uint32_t count = std::min<uint32_t>(layout.colorCount, 1u << layout.bitCount);
    info.header.biClrUsed = count;
    const unsigned char* table = block + layout.headerSize;
    for (uint32_t i = 0; i < count; ++i) {
        // Entries are stepped by the layout's entry size and only their first three bytes are
        // read, so one loop serves any entry size of three or more; the fourth RGBQUAD byte is set
        // to zero.
        const unsigned char* entry = table + size_t(i) * layout.colorEntrySize;
        info.colors[i] = RGBQUAD { entry[0], entry[1], entry[2], 0 };
    }
}

} // namespace

// Gives the identity its defaults: version 1.0 in American English for the USA, protocol 1.7, the
// control and image groups, and a default output file. The Id is left for InitTWAIN to set.
TTwainScanner::TTwainScanner(TComponent* owner)
    : TComponent(owner)
{
    FAppIdentity.Version.MajorNum = 1;
    FAppIdentity.Version.MinorNum = 0;
    FAppIdentity.Version.Language = kLanguageCodes[lgAmerican];
    FAppIdentity.Version.Country = kCountryCodes[ctUSA];
    setText(FAppIdentity.Version.Info, "Velmora TWAIN component 1.2");
    FAppIdentity.ProtocolMajor = 1;
    FAppIdentity.ProtocolMinor = 7;
    FAppIdentity.SupportedGroups = DG_CONTROL | DG_IMAGE;
    setText(FAppIdentity.Manufacturer, "Velmora");
    setText(FAppIdentity.ProductFamily, "Velmora Copier");
    setText(FAppIdentity.ProductName, "Velmora Copier");
    fSetFilename("C:\\TWAIN.BMP");
}

TTwainScanner::~TTwainScanner()
{
    // Destruction never raises: each step is tried, whatever the one before did.
    try {
        if (FDSEnabled)
            DisableDataSource();
    } catch (...) {
    }
    try {
        if (FDSOpen)
            CloseDataSource();
    } catch (...) {
    }
    try {
        if (FDSMOpen)
            CloseDataSourceManager();
    } catch (...) {
    }
    // The library is released even when closing the manager failed, since fUnloadTwain makes no
    // TWAIN call that could throw.
    fUnloadTwain();
    // The profile entry is written back last, once the manager is gone.
    try {
        if (!FSavedDefaultSource.empty())
            RestoreDefaultSourceEntry();
    } catch (...) {
    }
    // Only a hook this component installed is taken out again; a component
    // that never ran InitTWAIN leaves the application's filter alone.
    if (FHookInstalled && Application)
        Application->OnMessage = FOldOnMessage;
}

// Returns the process-wide entry point, which is null before any load and after any instance
// unloads.
DSMENTRYPROC TTwainScanner::EntryPoint()
{
    return g_dsmEntry;
}

// --- Loading and the calls -------------------------------------------------

bool TTwainScanner::fLoadTwain()
{
    // Each instance loads the library only once, and the entry point is looked up only right after
    // that load. The result reports the library handle alone.
    if (!FLibHandle) {
        FLibHandle = LoadLibraryA(kLibraryName);
        if (FLibHandle)
            g_dsmEntry = reinterpret_cast<DSMENTRYPROC>(GetProcAddress(FLibHandle, kEntryName));
    }
    return FLibHandle != nullptr;
}

void TTwainScanner::fUnloadTwain()
{
    // With no library loaded there is nothing to release, so repeated unloads are harmless.
    if (!FLibHandle)
        return;
    g_dsmEntry = nullptr;
    FreeLibrary(FLibHandle);
    FLibHandle = nullptr;
}

// Every call names FAppIdentity as origin. A null dest addresses the manager itself, while a
// source identity routes the triplet to that source. The return code comes back unchecked for the
// caller to pass to TwainCheck.
TW_UINT16 TTwainScanner::CallDataSourceManager(TW_IDENTITY* dest, unsigned int group, unsigned short dat,
                                               unsigned short msg, void* data)
{
    VCL_ASSERT(g_dsmEntry != nullptr, "Assertion failure");
    return g_dsmEntry(&FAppIdentity, dest, group, dat, msg, data);
}

TW_UINT16 TTwainScanner::CallDataSource(unsigned int group, unsigned short dat, unsigned short msg, void* data)
{
    return CallDataSourceManager(&FSourceIdentity, group, dat, msg, data);
}

// --- States ------------------------------------------------------------------

void TTwainScanner::InitTWAIN()
{
    // The application's main window serves as the identity Id until the manager assigns one, and
    // as the parent window. Without an application both are zero, which the assertion in
    // OpenDataSourceManager refuses.
    HWND window = Application ? Application->Handle() : nullptr;
    TW_HANDLE handle = static_cast<TW_HANDLE>(reinterpret_cast<uintptr_t>(window));
    // While the manager is open the Id is the one it assigned; keep it.
    if (!FDSMOpen)
        FAppIdentity.Id = handle;
    FParent = handle;
    // The load result is not checked here; OpenDataSourceManager tries the load again and throws
    // ERR_TWAIN_NOT_LOADED if the library is still missing.
    fLoadTwain();
    // One hook per component: a second call must not save our own hook as the
    // previous one (it would then call itself).
    if (!FHookInstalled && Application) {
        FOldOnMessage = Application->OnMessage;
        // The hook sends each application message to fNewOnMessageHandler, which passes it on to
        // the saved filter afterwards.
        Application->OnMessage = [this](MSG& msg, bool& handled) { fNewOnMessageHandler(msg, handled); };
        FHookInstalled = true;
    }
    OpenDataSourceManager();
}

void TTwainScanner::OpenDataSourceManager()
{
    // An open manager is left alone, so both InitTWAIN and Acquire can call this.
    if (FDSMOpen)
        return;
    VCL_ASSERT(FAppIdentity.Id != 0, "Assertion failure");
    if (!fLoadTwain())
        throw ETwainError(ERR_TWAIN_NOT_LOADED);
    // The protocol and groups are written again just before the open. FDSMOpen is set only after
    // the manager reports success.
    FAppIdentity.ProtocolMajor = 1;
    FAppIdentity.ProtocolMinor = 7;
    FAppIdentity.SupportedGroups = DG_CONTROL | DG_IMAGE;
    TW_UINT16 rc = CallDataSourceManager(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &FParent);
    TwainCheckDataSourceManager(rc, "OpenDataSourceManager");
    FDSMOpen = true;
}

void TTwainScanner::CloseDataSourceManager()
{
    // The source must be closed first: with an open source the request is refused with
    // ERR_DSM_OPEN before anything changes.
    if (FDSOpen)
        throw ETwainError(ERR_DSM_OPEN);
    if (FDSMOpen) {
        TW_UINT16 rc = CallDataSourceManager(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &FParent);
        TwainCheckDataSourceManager(rc, "CloseDataSourceManager");
        FDSMOpen = false;
    }
    // The library is unloaded and the saved profile entry restored even when the manager was not
    // open.
    fUnloadTwain();
    if (!FSavedDefaultSource.empty())
        RestoreDefaultSourceEntry();
}

void TTwainScanner::SelectDataSource()
{
    // The profile entry is saved before the manager is asked anything, so it can be written back
    // when the manager closes or the component is destroyed.
    SaveDefaultSourceEntry();
    VCL_ASSERT(!FDSOpen, "Data Source must be closed");
    TW_IDENTITY scratch {};
    // The current default source fills scratch first; if that request fails, an error is thrown
    // before the selection dialog appears.
    TW_UINT16 rc = CallDataSourceManager(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &scratch);
    TwainCheckDataSourceManager(rc, "SelectDataSource1");
    rc = CallDataSourceManager(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &scratch);
    // A cancelled selection keeps the previous FSourceIdentity and raises nothing.
    if (rc == TWRC_CANCEL)
        return;
    TwainCheckDataSourceManager(rc, "SelectDataSource2");
    FSourceIdentity = scratch;
}

void TTwainScanner::OpenDataSource()
{
    VCL_ASSERT(FDSMOpen, "Data Source Manager must be open");
    if (FDSOpen)
        return;
    // Open and close go to the manager, with the source identity passed as data rather than as
    // destination.
    TW_UINT16 rc = CallDataSourceManager(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &FSourceIdentity);
    TwainCheckDataSourceManager(rc, "OpenDataSource");
    FDSOpen = true;
}

void TTwainScanner::CloseDataSource()
{
    VCL_ASSERT(FDSMOpen, "Data Source Manager must be open");
    if (!FDSOpen)
        return;
    TW_UINT16 rc = CallDataSourceManager(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &FSourceIdentity);
    TwainCheckDataSourceManager(rc, "CloseDataSource");
    FDSOpen = false;
}

void TTwainScanner::EnableDataSource()
{
    VCL_ASSERT(FDSOpen, "Data Source must be open");
    if (FDSEnabled)
        return;
    TW_USERINTERFACE ui {};
    // The source's own interface is shown only when ShowUI is set, and a modal interface is always
    // requested. FDSEnabled is set only after the source accepts.
    ui.ShowUI = FShowUI ? TW_TRUE : TW_FALSE;
    ui.ModalUI = TW_TRUE;
    ui.hParent = FParent;
    TW_UINT16 rc = CallDataSource(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    TwainCheckDataSource(rc, "EnableDataSource");
    FDSEnabled = true;
}

void TTwainScanner::DisableDataSource()
{
    VCL_ASSERT(FDSOpen, "Data Source must be open");
    if (!FDSEnabled)
        return;
    // Disable sends a fixed interface record. FDSEnabled is cleared only when the source answers
    // success, so a failing disable leaves the flag set.
    TW_USERINTERFACE ui {};
    ui.ShowUI = TW_TRUE;
    ui.ModalUI = TW_FALSE;
    ui.hParent = FParent;
    TW_UINT16 rc = CallDataSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    TwainCheckDataSource(rc, "DisableDataSource");
    FDSEnabled = false;
}

void TTwainScanner::Acquire(TBitmap* bitmap)
{
    // Acquire only starts the scan: the bitmap pointer is kept for GiveBitmap, and the image comes
    // later through the message hook. Clearing FImageDelivered and FPendingTransfers keeps an
    // earlier scan's results from showing.
    FBitmap = bitmap;
    FImageDelivered = false;
    FPendingTransfers = 0;
    OpenDataSourceManager();
    OpenDataSource();
    // Native transfer is negotiated while the source is open but not yet enabled, the state in
    // which capabilities can be set.
    XferMech();
    EnableDataSource();
}

// --- The message hook ------------------------------------------------------------

void TTwainScanner::fNewOnMessageHandler(MSG& msg, bool& handled)
{
    // The source sees the message first; the previous filter still runs afterwards and may change
    // handled.
    handled = ProcessSourceMessage(msg);
    if (FOldOnMessage)
        FOldOnMessage(msg, handled);
}

bool TTwainScanner::ProcessSourceMessage(MSG& msg)
{
    // Without an open manager and an open source there is no one to ask, and the message is left
    // to the application.
    if (!FDSMOpen || !FDSOpen)
        return false;
    TW_EVENT event {};
    event.pEvent = &msg;
    event.TWMessage = MSG_NULL;
    TW_UINT16 rc = CallDataSource(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
    switch (event.TWMessage) {
    case MSG_XFERREADY:
        // Closing follows the transfer. If TransferSequence throws, it has already abandoned the
        // transfer, so CloseSequence is skipped and the error leaves through the message hook.
        TransferSequence();
        CloseSequence();
        break;
    case MSG_CLOSEDSREQ:
    case MSG_CLOSEDSOK:
        CloseSequence();
        break;
    default:
        break;
    }
    // Only the source's own event counts as taken: a source that answers every
    // message with a failure (open but not enabled, say) must not swallow the
    // application's messages.
    return rc == TWRC_DSEVENT;
}

void TTwainScanner::TransferSequence()
{
    try {
        // The transfer is chosen by FDestination; the xfMemory branch always yields no image.
        switch (FDestination) {
        case xfNative:
            fNativeXfer();
            break;
        case xfMemory:
            fMemoryXfer();
            break;
        case xfFile:
            fFileXfer();
            break;
        }
        TW_PENDINGXFERS pending {};
        // MSG_ENDXFER reports how many images remain, and that count is kept in FPendingTransfers
        // before any reset.
        TW_UINT16 rc = CallDataSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
        TwainCheckDataSource(rc, "Check for Pending Transfers");
        FPendingTransfers = pending.Count;
        // Remaining images are discarded with MSG_RESET, so each transfer-ready event delivers at
        // most one image; a count of 2, for example, is recorded and then dropped.
        if (pending.Count != 0) {
            rc = CallDataSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
            TwainCheckDataSource(rc, "Abort Pending Transfers");
        }
    } catch (...) {
        // A failed transfer must not strand the source enabled: every later
        // Acquire would be refused. Put it back to state 3, then report.
        AbandonTransfer();
        throw;
    }
}

// Each step runs in its own try, so a failure in one does not stop the next, and no error leaves
// this function; the caller rethrows the original exception.
void TTwainScanner::AbandonTransfer() noexcept
{
    try {
        TW_PENDINGXFERS pending {};
        CallDataSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
    } catch (...) {
    }
    try {
        DisableDataSource();
    } catch (...) {
    }
    try {
        CloseDataSource();
    } catch (...) {
    }
}

void TTwainScanner::CloseSequence()
{
    // The states unwind in this order. OnScanReady fires only when disabling and closing both
    // succeed, since an exception from either one skips it.
    DisableDataSource();
    CloseDataSource();
    ScanReady();
}

void TTwainScanner::ScanReady()
{
    // With no handler assigned, nothing happens.
    if (OnScanReady)
        OnScanReady(this);
}

// --- Transfer ------------------------------------------------------------------------

void TTwainScanner::XferMech()
{
    // Native is recorded as the destination before the request, so FDestination is native even if
    // the source refuses.
    FDestination = xfNative;
    // GHND gives zeroed, movable memory. The Release guard frees it on every exit, including a
    // throw from TwainCheckDataSource below.
    HGLOBAL container = GlobalAlloc(GHND, sizeof(TW_ONEVALUE));
    VCL_ASSERT(container != 0, "Assertion failure");
    struct Release {
        HGLOBAL handle;
        ~Release() { GlobalFree(handle); }
    } release { container };
    auto* value = static_cast<TW_ONEVALUE*>(GlobalLock(container));
    VCL_ASSERT(value != nullptr, "Assertion failure");
    value->ItemType = TWTY_UINT16;
    value->Item = TWSX_NATIVE;
    // The record is complete and the lock released before the handle is passed to the source.
    GlobalUnlock(container);
    TW_CAPABILITY cap {};
    cap.Cap = ICAP_XFERMECH;
    cap.ConType = TWON_ONEVALUE;
    cap.hContainer = container;
    TW_UINT16 rc = CallDataSource(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
    TwainCheckDataSource(rc, "XferMech");
}

bool TTwainScanner::fNativeXfer()
{
    TW_UINT32 handle = 0;
    TW_UINT16 rc = CallDataSource(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
    // A failure throws with the source's own condition. Cancel, or any other code except XFERDONE,
    // returns false without touching the handle.
    if (rc == TWRC_FAILURE)
        RaiseLastDataSourceCondition("Native Transfer");
    if (rc != TWRC_XFERDONE)
        return false;
    // The block is ours now; it is freed whatever happens below.
    struct Release {
        HGLOBAL handle;
        bool locked { false };
        ~Release()
        {
            if (locked)
                GlobalUnlock(handle);
            GlobalFree(handle);
        }
    } release { handle };
    auto* block = static_cast<const unsigned char*>(GlobalLock(handle));
    if (!block)
        throw ETwainError(Format(ERR_DS, "Native Transfer", "The source handed over no image."));
    // locked is set only after a successful lock, so a failed lock is never unlocked.
    release.locked = true;
    TDibLayout layout;
    AnsiString why;
    // The layout is checked against the block's real size before any pixel is read, and why
    // carries the reason into the error message.
    if (!TDibLayout::Check(block, GlobalSize(handle), layout, why))
        throw ETwainError(Format(ERR_DS, "Native Transfer",
                                 ("The image is not a valid device-independent bitmap: " + why + ".").c_str()));
    GiveBitmap(block, layout);
    return true;
}

void TTwainScanner::GiveBitmap(const unsigned char* block, const TDibLayout& layout)
{
    // The reinterpret_cast below relies on the header and the colours lying back to back, as they
    // do in BITMAPINFO.
    NormalisedInfo info;
    normalise(block, layout, info);
    // The scan's resolution goes with the picture, so a saved copy records it.
    if (FBitmap)
        FBitmap->SetPixelsPerMeter(info.header.biXPelsPerMeter, info.header.biYPelsPerMeter);
    const void* pixels = block + layout.pixelOffset;
    const auto* bitmapInfo = reinterpret_cast<const BITMAPINFO*>(&info);
    // Rows are counted without sign: a top-down DIB stores a negative height, so both -1000 and
    // 1000 give 1000 rows.
    int rows = layout.height < 0 ? -layout.height : layout.height;
    HDC dc = GetDC(nullptr);
    // A target of the page's size (the previous page, as a rule) takes the new
    // pixels in place: a full page is some 35 MB, and a fresh bitmap would be
    // allocated, cleared and faulted in on every scan. Both DIB calls take the
    // common scanner format, 24-bit rows, on a fast path of the GDI's own.
    bool sameSize = FBitmap && FBitmap->Handle() && FBitmap->Width() == layout.width && FBitmap->Height() == rows;
    // If SetDIBits fills fewer lines than rows, the fast path is left and a fresh bitmap is made
    // below. The device context is released on both paths.
    if (sameSize) {
        int lines = SetDIBits(dc, FBitmap->Handle(), 0, UINT(rows), pixels, bitmapInfo, DIB_RGB_COLORS);
        if (lines == rows) {
            ReleaseDC(nullptr, dc);
            FBitmap->Changed();
            FImageDelivered = true;
            return;
        }
    }
    HBITMAP bitmap = CreateDIBitmap(dc, &info.header, CBM_INIT, pixels, bitmapInfo, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    // A bitmap that cannot be made is an error, not an empty page: the target
    // keeps what it showed.
    if (!bitmap)
        throw ETwainError(Format(ERR_DS, "Native Transfer", "The image could not be turned into a bitmap."));
    // Without a target, the new bitmap is deleted at once and FImageDelivered stays false.
    if (!FBitmap) {
        DeleteObject(bitmap);
        return;
    }
    // The image counts as delivered only once the target holds the new handle.
    FBitmap->SetHandle(bitmap);
    FImageDelivered = true;
}

bool TTwainScanner::fFileXfer()
{
    // Passes no record. The result is true only for TWRC_XFERDONE, and no status is raised when
    // the transfer fails.
    return CallDataSource(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr) == TWRC_XFERDONE;
}

bool TTwainScanner::fMemoryXfer()
{
    // A buffered memory transfer needs its setup and transfer records, which
    // this component does not negotiate; the branch reports no image and does
    // not bother the source with an incomplete request.
    return false;
}

// --- Conditions and checks --------------------------------------------------------------

AnsiString TTwainScanner::Condition2String(unsigned short condition) const
{
    // Maps a condition code to a fixed message; paper jam and double feed share one text.
    switch (condition) {
    case TWCC_SUCCESS:
        return "Operation was succesful.";
    case TWCC_BUMMER:
        return "General failure. Unload Source immediately.";
    case TWCC_LOWMEMORY:
        return "Not enough memory to complete the operation.";
    case TWCC_NODS:
        return "Data Source Manager was unable to find the specified Data Source.";
    case TWCC_MAXCONNECTIONS:
        return "Data Source is connected to maximum supported number of \r\napplications.";
    case TWCC_OPERATIONERROR:
        return "Data Source or Data Source Manager reported an error to the\r\nuser and handled the error. No "
               "application action required.";
    case TWCC_BADCAP:
        return "Capability not supported by source or operation (get,\r\nset) is not supported on capability, or "
               "capability had\r\ndependencies on other capabilities and cannot be\r\noperated upon at this time";
    case TWCC_BADPROTOCOL:
        return "Unrecognized operation triplet.";
    case TWCC_BADVALUE:
        return "Data parameter out of supported range.";
    case TWCC_SEQERROR:
        return "Illegal operation for current Data Source Manager\r\nand Data Source state.";
    case TWCC_BADDEST:
        return "Unknown destination in DSM_Entry.";
    case TWCC_CAPUNSUPPORTED:
        return "Capability not supported by Data Source.";
    case TWCC_CAPBADOPERATION:
        return "Operation not supported on capability.";
    case TWCC_CAPSEQERROR:
        return "Capability has dependencies on other capabilities and \r\ncannot be operated upon at this time.";
    case TWCC_DENIED:
        return "File System operation is denied (file is protected).";
    case TWCC_FILEEXISTS:
        return "Operation failed because file already exists.";
    case TWCC_FILENOTFOUND:
        return "File not found.";
    case TWCC_NOTEMPTY:
        return "Operation failed because directory is not empty.";
    case TWCC_PAPERJAM:
    case TWCC_PAPERDOUBLEFEED:
        return "Transfer failed because of a feeder error";
    default:
        // An unknown code is shown in hex with at least four digits; for example, 0x1F gives
        // "Unknown condition 001F".
        return Format("Unknown condition %.04X", condition);
    }
}

// Always throws. If the status request itself fails, ERR_STATUS is raised; otherwise the
// condition's text goes into ERR_DSM together with the module name. A null dest asks the manager,
// and the source identity asks that source.
void TTwainScanner::RaiseStatus(TW_IDENTITY* dest, const AnsiString& module)
{
    VCL_ASSERT(g_dsmEntry != nullptr, "Assertion failure");
    TW_STATUS status {};
    TW_UINT16 rc = CallDataSourceManager(dest, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
    if (rc != TWRC_SUCCESS)
        throw ETwainError(ERR_STATUS);
    throw ETwainError(Format(ERR_DSM, module.c_str(), Condition2String(status.ConditionCode).c_str()));
}

void TTwainScanner::RaiseLastDataSourceManagerCondition(const AnsiString& module)
{
    RaiseStatus(nullptr, module);
}

void TTwainScanner::RaiseLastDataSourceCondition(const AnsiString& module)
{
    RaiseStatus(&FSourceIdentity, module);
}

void TTwainScanner::TwainCheck(unsigned short result, const AnsiString& module, bool source)
{
    // Only TWRC_SUCCESS passes. A failure is explained by a status request, which always throws;
    // any other code, such as TWRC_CANCEL, becomes ERR_UNKNOWN carrying its number.
    if (result == TWRC_SUCCESS)
        return;
    if (result == TWRC_FAILURE)
        RaiseStatus(source ? &FSourceIdentity : nullptr, module);
    throw ETwainError(Format(ERR_UNKNOWN, module.c_str(), static_cast<unsigned>(result)));
}

void TTwainScanner::TwainCheckDataSourceManager(unsigned short result, const AnsiString& module)
{
    TwainCheck(result, module, false);
}

void TTwainScanner::TwainCheckDataSource(unsigned short result, const AnsiString& module)
{
    TwainCheck(result, module, true);
}

// --- Default source and driver discovery ------------------------------------------------------

void TTwainScanner::SaveDefaultSourceEntry()
{
    // Saving happens only while nothing is held, so the first saved value stands until
    // RestoreDefaultSourceEntry clears it. An empty profile value saves nothing, and later
    // restores then do nothing.
    if (!FSavedDefaultSource.empty())
        return;
    TIniFile ini(kProfileName);
    FSavedDefaultSource = ini.ReadString(kProfileSection, kDefaultSourceKey, "");
    if (FSavedDefaultSource.size() > kMaxDefaultSource)
        FSavedDefaultSource.resize(kMaxDefaultSource);
}

void TTwainScanner::RestoreDefaultSourceEntry()
{
    // The saved value is written back and cleared, so a second restore does nothing.
    if (FSavedDefaultSource.empty())
        return;
    TIniFile ini(kProfileName);
    ini.WriteString(kProfileSection, kDefaultSourceKey, FSavedDefaultSource);
    FSavedDefaultSource.clear();
}

bool TTwainScanner::IsTwainDriverAvailable() const
{
    char buffer[260] {};
    // A zero length means the call failed, and a length at or above the buffer size means the path
    // did not fit; both cases answer false.
    UINT length = GetWindowsDirectoryA(buffer, sizeof buffer);
    if (length == 0 || length >= sizeof buffer)
        return false;
    AnsiString folder(buffer, length);
    // A trailing slash is dropped so the appended folder name does not double it.
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    folder += "/TWAIN_32";
    bool found = false;
    searchDrivers(folder, found);
    return found;
}

// --- Properties ----------------------------------------------------------------------------------

void TTwainScanner::fSetProductname(const AnsiString& text)
{
    setText(FAppIdentity.ProductName, text);
}

AnsiString TTwainScanner::fGetProductname() const
{
    return getText(FAppIdentity.ProductName, sizeof FAppIdentity.ProductName);
}

AnsiString TTwainScanner::fGetManufacturer() const
{
    return getText(FAppIdentity.Manufacturer, sizeof FAppIdentity.Manufacturer);
}

void TTwainScanner::fSetManufacturer(const AnsiString& text)
{
    setText(FAppIdentity.Manufacturer, text);
}

AnsiString TTwainScanner::fGetProductFamily() const
{
    return getText(FAppIdentity.ProductFamily, sizeof FAppIdentity.ProductFamily);
}

void TTwainScanner::fSetProductFamily(const AnsiString& text)
{
    setText(FAppIdentity.ProductFamily, text);
}

AnsiString TTwainScanner::fGetVersionInfo() const
{
    return getText(FAppIdentity.Version.Info, sizeof FAppIdentity.Version.Info);
}

void TTwainScanner::fSetVersionInfo(const AnsiString& text)
{
    setText(FAppIdentity.Version.Info, text);
}

TLanguageType TTwainScanner::fGetLanguage() const
{
    // Searches the code table by index; a code with no match reads as lgDutch.
    for (int i = 0; i <= lgTurkish; ++i)
        if (kLanguageCodes[i] == FAppIdentity.Version.Language)
            return static_cast<TLanguageType>(i);
    return lgDutch;
}

void TTwainScanner::fSetLanguage(TLanguageType value)
{
    // Values outside the enum range are ignored, leaving the stored code unchanged.
    if (value < lgDutch || value > lgTurkish)
        return;
    FAppIdentity.Version.Language = kLanguageCodes[value];
}

TCountryType TTwainScanner::fGetCountry() const
{
    // A code with no match in the table reads as ctNetherlands.
    for (int i = 0; i <= ctTurkey; ++i)
        if (kCountryCodes[i] == FAppIdentity.Version.Country)
            return static_cast<TCountryType>(i);
    return ctNetherlands;
}

void TTwainScanner::fSetCountry(TCountryType value)
{
    // Out-of-range countries are ignored, leaving the stored code unchanged.
    if (value < ctNetherlands || value > ctTurkey)
        return;
    FAppIdentity.Version.Country = kCountryCodes[value];
}

void TTwainScanner::SetShowUI(bool show)
{
    FShowUI = show;
}

TCursor TTwainScanner::Cursor() const
{
    // Without a screen object the default cursor is reported, and SetCursor does nothing.
    return Screen ? Screen->Cursor() : crDefault;
}

void TTwainScanner::SetCursor(TCursor cursor)
{
    if (Screen)
        Screen->SetCursor(cursor);
}

void TTwainScanner::fSetDestination(TTransferType value)
{
    FDestination = value;
}

TImageType TTwainScanner::fGetImageType() const
{
    // Stored values above 9 read as ffUNKNOWN.
    return FFileFormat <= 9 ? static_cast<TImageType>(FFileFormat) : ffUNKNOWN;
}

void TTwainScanner::fSetImageType(TImageType value)
{
    // Values outside ffTIFF to ffEXIF store 2 instead.
    FFileFormat = (value >= ffTIFF && value <= ffEXIF) ? static_cast<TW_UINT16>(value) : TW_UINT16(2);
}

AnsiString TTwainScanner::fGetFilename() const
{
    return getText(FFilename, sizeof FFilename);
}

void TTwainScanner::fSetFilename(const AnsiString& name)
{
    // At most size minus one bytes are copied into the zeroed field, so the name always ends in a
    // zero byte and a longer name is cut.
    std::memset(FFilename, 0, sizeof FFilename);
    std::memcpy(FFilename, name.data(), std::min<size_t>(name.size(), sizeof FFilename - 1));
}
