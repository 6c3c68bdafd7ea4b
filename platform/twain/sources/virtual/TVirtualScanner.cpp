/*
 * Implements a test scanner source whose behaviour is scripted by a profile file and whose
 * resolution and mode are stored per device. ReadSettings fills m_settings at construction and
 * again at each OnEnable, which also reloads the stored user values and arms the pending counter.
 * Dialog edits go through Set into m_dpi, m_grey and m_changes, and OnDialogAnswered writes
 * m_changes out only when the scan goes ahead. StartScan reports at once or from a worker thread
 * that StopWorker cancels and joins.
 */
#include "platform/twain/sources/virtual/TVirtualScanner.h"
#include "platform/twain/dsm/DsmHooks.h"
#include "platform/twain/sources/virtual/TVirtualPage.h"
#include "platform/win/memory/GlobalMemory.h"
#include "platform/win/prefix/ProfileFile.h"
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// A missing key gives the empty default; the file name has no folder, so the Windows profile
// functions look for it in the Windows directory.
AnsiString setting(const char* key)
{
    char buffer[256] {};
    GetPrivateProfileStringA(TVirtualScanner::kSettingsSection, key, "", buffer, sizeof buffer,
                             TVirtualScanner::kSettingsFile);
    return buffer;
}

// Parses with base 0, so "0x1F" is read as hex and "17" as decimal; an empty value, or one with
// trailing text such as "5ms", gives the fallback.
unsigned long number(const char* key, unsigned long fallback)
{
    AnsiString text = setting(key);
    if (text.empty())
        return fallback;
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str(), &end, 0);
    return end && *end == 0 ? value : fallback;
}

}

TVirtualScanner::TVirtualScanner(const TW_IDENTITY& identity)
    : TDataSource(identity)
    , m_settings(ReadSettings())
{
}

TVirtualScanner::~TVirtualScanner()
{
    StopWorker();
}

TVirtualScanner::Settings TVirtualScanner::ReadSettings()
{
    Settings s;
    s.failGroup = static_cast<TW_UINT32>(number("FailGroup", 0));
    s.failDat = static_cast<TW_UINT16>(number("FailDat", 0));
    s.failMsg = static_cast<TW_UINT16>(number("FailMsg", 0));
    s.failCondition = static_cast<TW_UINT16>(number("FailCondition", TWCC_BUMMER));
    s.cancelTransfer = SameText(setting("NativeResult"), "cancel");
    s.pending = static_cast<int>(number("Pending", 0));
    s.closeRequest = number("CloseRequest", 0) != 0;
    s.delayMs = static_cast<int>(number("DelayMs", 0));
    s.malformed = number("Malformed", 0) != 0;
    s.dialogScans = !SameText(setting("Dialog"), "cancel");
    return s;
}

bool TVirtualScanner::ScriptedFailure(TW_UINT32 group, TW_UINT16 dat, TW_UINT16 msg, TW_UINT16& condition)
{
    // A FailDat of zero turns scripting off; otherwise group, dat and msg must all match before
    // the call fails with the configured condition.
    if (!m_settings.failDat || group != m_settings.failGroup || dat != m_settings.failDat || msg != m_settings.failMsg)
        return false;
    condition = m_settings.failCondition;
    return true;
}

void TVirtualScanner::LoadUserSettings()
{
    AnsiString device = ProductNameOf(Identity());
    // The defaults are set first so that a stored value that is dropped, or one never stored,
    // leaves 150 dpi colour.
    m_dpi = kDefaultDpi;
    m_grey = false;
    for (const auto& [name, value] : TDeviceSettings::Read(device)) {
        if (Set(name, value).empty())
            continue;
        TDeviceSettings::Drop(device, name); // no longer valid: the default stays
        ShowSourceMessage(device, TDeviceSettings::StaleText(name, value));
    }
    // Set recorded every stored value in m_changes; they are not edits made in the dialog, so they
    // are cleared and only later edits get written back.
    m_changes.clear();
}

TSourceOptions TVirtualScanner::Options()
{
    TSourceOption resolution;
    resolution.name = "resolution";
    resolution.title = "Scan resolution";
    resolution.group = "Scan Mode";
    resolution.unit = "dpi";
    resolution.kind = TSourceOption::Kind::Int;
    resolution.constraint = TSourceOption::Constraint::Range;
    resolution.min = TVirtualPage::kMinDpi;
    resolution.max = TVirtualPage::kMaxDpi;
    resolution.step = 1;
    resolution.value = IntToStr(m_dpi);
    TSourceOption mode;
    mode.name = "mode";
    mode.title = "Scan mode";
    mode.group = "Scan Mode";
    mode.kind = TSourceOption::Kind::String;
    mode.constraint = TSourceOption::Constraint::List;
    mode.values = { "Color", "Gray" };
    mode.value = m_grey ? "Gray" : "Color";
    return { resolution, mode };
}

AnsiString TVirtualScanner::Set(const AnsiString& name, const AnsiString& value)
{
    if (SameText(name, "resolution")) {
        char* end = nullptr;
        // The text is parsed as a number and rounded, so "150.6" becomes 151; empty text, trailing
        // characters or a value out of range returns the message and leaves m_dpi unchanged.
        double dpi = std::strtod(value.c_str(), &end);
        if (value.empty() || *end || dpi < TVirtualPage::kMinDpi || dpi > TVirtualPage::kMaxDpi)
            return "The scanner does not accept \"" + value + "\" for \"Scan resolution\". It takes 75 to 600.";
        m_dpi = int(std::lround(dpi));
    } else if (SameText(name, "mode")) {
        if (value != "Color" && value != "Gray")
            return "The scanner does not accept \"" + value + "\" for \"Scan mode\".";
        m_grey = value == "Gray";
    } else {
        return "The scanner has no setting \"" + name + "\".";
    }
    m_changes[name] = value;
    return "";
}

std::vector<uint8_t> TVirtualScanner::Preview(AnsiString&)
{
    // The preview is always drawn at the lowest resolution, whatever m_dpi holds, and never fills
    // in error.
    return TVirtualPage::Render(TVirtualPage::PageNumber(ProductNameOf(Application())), TVirtualPage::kMinDpi, m_grey);
}

TW_UINT16 TVirtualScanner::OnEnable(bool showUI)
{
    m_settings = ReadSettings();
    LoadUserSettings();
    m_pendingLeft = m_settings.pending;
    ScanOrAskFirst(showUI);
    return TWRC_SUCCESS;
}

TW_UINT16 TVirtualScanner::OnDialogAnswered(std::optional<bool> answer)
{
    // With no answer from the dialog, the Dialog setting decides.
    if (answer.value_or(m_settings.dialogScans)) {
        TDeviceSettings::Write(ProductNameOf(Identity()), m_changes);
        m_changes.clear();
        StartScan();
        return MSG_NULL;
    }
    LoadUserSettings(); // what the dialog changed is forgotten
    return MSG_CLOSEDSREQ;
}

void TVirtualScanner::StartScan()
{
    WPARAM outcome = m_settings.closeRequest ? MSG_CLOSEDSREQ : MSG_XFERREADY;
    if (m_settings.delayMs <= 0) {
        Report(outcome);
        return;
    }
    // A previous worker is stopped and joined before m_worker is reassigned, because assigning
    // over a joinable std::thread terminates the program; m_stop is cleared only afterwards, so
    // the new wait does not end at once.
    StopWorker();
    m_stop = false;
    int delay = m_settings.delayMs;
    m_worker = std::thread([this, delay, outcome] {
        std::unique_lock lock(m_mutex);
        // wait_for returns false only when the delay passes with m_stop still false; a stop before
        // then skips the report.
        if (!m_wake.wait_for(lock, std::chrono::milliseconds(delay), [this] { return m_stop; }))
            Report(outcome);
    });
}

void TVirtualScanner::StopWorker()
{
    {
        // m_stop is set under the mutex so that a worker between checking it and waiting cannot
        // miss the notification.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

void TVirtualScanner::OnDisable()
{
    StopWorker();
}

TW_UINT16 TVirtualScanner::OnNativeTransfer(TW_UINT32& handle)
{
    if (m_settings.cancelTransfer)
        return TWRC_CANCEL;
    std::vector<uint8_t> page
        = TVirtualPage::Render(TVirtualPage::PageNumber(ProductNameOf(Application())), m_dpi, m_grey);
    if (m_settings.malformed) {
        // A header that claims twice the rows the block holds.
        int32_t height = TVirtualPage::HeightAt(m_dpi) * 2;
        std::memcpy(&page[8], &height, 4);
    }
    // GHND gives a moveable, zero-filled block; if allocating or locking fails, the block is freed
    // and the transfer fails with TWCC_LOWMEMORY.
    HGLOBAL block = GlobalAlloc(GHND, page.size());
    void* bytes = block ? GlobalLock(block) : nullptr;
    if (!bytes) {
        GlobalFree(block);
        return Fail(TWCC_LOWMEMORY);
    }
    std::memcpy(bytes, page.data(), page.size());
    GlobalUnlock(block);
    handle = block;
    return TWRC_XFERDONE;
}

TW_UINT16 TVirtualScanner::OnEndTransfer()
{
    // Returns the count before decrementing it: with Pending=2 the transfers end with 2, then 1,
    // then 0 from then on.
    if (m_pendingLeft > 0)
        return static_cast<TW_UINT16>(m_pendingLeft--);
    return 0;
}

void TVirtualScanner::OnReset()
{
    m_pendingLeft = 0;
}
