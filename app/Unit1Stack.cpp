// Copying a stack from the document feeder: page after page, one acquisition
// each, until the feeder is empty. The scanner hands over one page per
// acquisition and drops the rest; a source that says more pages follow (a
// feeder) makes the copy go on. The next page scans while the last one is
// printed: it goes into a bitmap of its own and takes the preview's place
// once the print routine is done with the preview. A failure of that page
// that comes while printing is held until the copy turns to the page.
#include "app/Unit1.h"
#include "app/Pictures.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/dialogs/TSaveDialog.h"
#include "platform/vcl/forms/TApplication.h"
#include "twain/TTwainScanner.h"
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <utility>

namespace {

constexpr int kBmpEntry = 2;

// A name ending in a number after a dash ("scan-007.jpg"): the parts around it.
struct TNumberedName {
    std::string head; // "scan-"
    int number { 0 };
    size_t width { 0 };
    std::string extension; // ".jpg"
};

bool SplitNumbered(const std::filesystem::path& file, TNumberedName& out)
{
    std::string stem = file.stem().string();
    size_t digits = stem.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(stem[digits - 1])))
        --digits;
    if (digits == stem.size() || digits == 0 || stem[digits - 1] != '-' || stem.size() - digits > 6)
        return false;
    out.head = (file.parent_path() / stem.substr(0, digits)).string();
    out.number = std::stoi(stem.substr(digits));
    out.width = stem.size() - digits;
    out.extension = file.extension().string();
    return true;
}

std::string WithNumber(const TNumberedName& name, int number)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%0*d", int(name.width), number);
    return name.head + digits + name.extension;
}

// The first name of the series from number on that names no file yet: a
// stack never overwrites what it did not write.
std::string FirstFree(const TNumberedName& series, int number)
{
    std::error_code ec;
    for (;; ++number) {
        std::string name = WithNumber(series, number);
        if (!std::filesystem::exists(name, ec))
            return name;
    }
}

// A name as a numbered series: "scan-007.jpg" is one already, "scan.jpg"
// becomes "scan-001.jpg" and on.
TNumberedName SeriesOf(const std::filesystem::path& file)
{
    TNumberedName series;
    if (SplitNumbered(file, series))
        return series;
    series.head = (file.parent_path() / file.stem()).string() + "-";
    series.number = 1;
    series.width = 3;
    series.extension = file.extension().string();
    return series;
}

// The name the save dialog offers for a stack: the last name's series, at
// its first free number ("scan.jpg" -> "scan-001.jpg").
AnsiString FirstOfStack(const AnsiString& last)
{
    TNumberedName series = SeriesOf(last.empty() ? std::string("Copy.jpg") : last);
    return FirstFree(series, series.number);
}

// The file for the page after `previous` (the name chosen, or the last page's).
AnsiString NextOfStack(const AnsiString& previous)
{
    TNumberedName series = SeriesOf(previous);
    return FirstFree(series, series.number + 1);
}

AnsiString Pages(int count) { return IntToStr(count) + (count == 1 ? " page" : " pages"); }

} // namespace

// While a stack runs: the stack's state, and the scanner's failures held for
// the page they belong to instead of breaking into the print routine.
class TStackScope {
public:
    explicit TStackScope(TForm1& form, bool& running, bool& stopping, std::exception_ptr& held)
        : m_form(form)
        , m_running(running)
        , m_stopping(stopping)
        , m_held(held)
        , m_hook(Application->OnMessage)
    {
        m_running = true;
        m_stopping = false;
        m_held = nullptr;
        Application->OnMessage = [this](MSG& msg, bool& handled) {
            try {
                if (m_hook)
                    m_hook(msg, handled);
            } catch (...) {
                if (!m_held)
                    m_held = std::current_exception();
            }
        };
    }
    ~TStackScope()
    {
        Application->OnMessage = std::move(m_hook);
        m_running = false;
        m_stopping = false;
        m_held = nullptr;
        m_form.LeaveBusy();
    }
    TStackScope(const TStackScope&) = delete;
    TStackScope& operator=(const TStackScope&) = delete;

private:
    TForm1& m_form;
    bool& m_running;
    bool& m_stopping;
    std::exception_ptr& m_held;
    TMessageEvent m_hook;
};

bool TForm1::FromFeeder() const
{
    return TWAIN1->PendingTransfers() != 0;
}

void TForm1::StopStack()
{
    if (!FStackRunning || FStackStopping)
        return;
    FStackStopping = true;
    ShowStatus("Stopping after this page ...");
}

void TForm1::ShowStaged(TImage* shown)
{
    TBitmap* picture = shown->Picture()->Bitmap();
    HBITMAP fresh = FStaging->ReleaseHandle();
    HBITMAP old = picture->ReleaseHandle();
    picture->SetPixelsPerMeter(FStaging->PixelsPerMeterX(), FStaging->PixelsPerMeterY());
    picture->SetHandle(fresh);
    FStaging->SetHandle(old);
}

// A page of the stack failed: the scanner's words, then which page it was
// and what of the stack was done.
[[noreturn]] static void FailInStack(std::exception_ptr error, int page, const AnsiString& done)
{
    throw Exception(ErrorText(error) + " This was page " + IntToStr(page) + " of the stack" + (done.empty() ? "" : ": " + done)
        + "; COPY goes on with the pages left in the feeder.");
}

bool TForm1::StackEnding() const
{
    return FStackStopping || ClosingFlag || Application->Terminated();
}

std::exception_ptr TForm1::BeginStaged(int page)
{
    if (!FStaging)
        FStaging = std::make_unique<TBitmap>();
    try {
        BeginScan(page, FStaging.get(), true);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

TForm1::TScanEnd TForm1::AwaitStaged(int page, TImage* shown, const AnsiString& done)
{
    TScanEnd end = TScanEnd::Stopped;
    try {
        end = AwaitScan(page);
    } catch (...) {
        FailInStack(std::current_exception(), page, done);
    }
    if (end == TScanEnd::Delivered)
        ShowStaged(shown);
    return end;
}

void TForm1::CopyStack()
{
    TStackScope scope(*this, FStackRunning, FStackStopping, FHeldScanError);
    const bool save = CheckBox1->Checked();
    const AnsiString verb = save ? "saved" : "printed";
    auto doneText = [&](int done) {
        return done == 1 ? "page 1 was " + verb : "pages 1 to " + IntToStr(done) + " were " + verb;
    };
    int done = 0; // pages printed or saved
    if (save) {
        // One dialog for the stack: the name chosen is the first file's, and
        // the pages after it are numbered on from it.
        SaveDialog1->SetFileName(FirstOfStack(SaveDialog1->FileName()));
        SaveCopy();
        if (FSavedFile.empty())
            return;
        done = 1;
    }
    AnsiString lastFile = FSavedFile;
    AnsiString lastStatus;
    AnsiString lastFolder;
    for (int page = 1;; ++page) {
        const bool next = !StackEnding();
        std::exception_ptr notStarted = next ? BeginStaged(page + 1) : nullptr;
        try {
            if (done < page) {
                if (save) {
                    lastFile = NextOfStack(lastFile);
                    WriteCopy(lastFile, SaveDialog1->FilterIndex() == kBmpEntry);
                } else {
                    PrintOnePage();
                    // A print routine that found the window closing (or the
                    // last job aborted) printed nothing: the stack ends here.
                    if (!FPrinted) {
                        AbandonScan();
                        break;
                    }
                }
                done = page;
                lastStatus = StatusText();
                lastFolder = StatusFolder();
            }
        } catch (...) {
            // The page in the scanner is stopped; what was done stays done.
            AbandonScan();
            throw;
        }
        if (notStarted)
            FailInStack(notStarted, page + 1, doneText(done));
        if (!next || AwaitStaged(page + 1, Image2, doneText(done)) != TScanEnd::Delivered)
            break;
    }
    // What the stack came to, with the last page's own line after it.
    AnsiString summary = Pages(done) + " " + verb;
    if (StackEnding() || FAbandoned)
        summary = "Stopped after " + summary;
    ShowStatus(summary + "." + (lastStatus.empty() ? AnsiString() : " " + lastStatus), lastFolder);
}

void TForm1::CopyStackInPairs()
{
    TStackScope scope(*this, FStackRunning, FStackStopping, FHeldScanError);
    int sheets = 0;
    auto doneText = [&] {
        return sheets == 0 ? AnsiString() : IntToStr(sheets) + (sheets == 1 ? " sheet was" : " sheets were") + " printed";
    };
    // Page 1 is in the left half. Each pair: the right half, then the sheet;
    // the next pair's left page scans while the sheet prints.
    AnsiString lastStatus;
    for (int page = 1;; page += 2) {
        TScanEnd right = TScanEnd::Stopped;
        if (!StackEnding()) {
            try {
                BeginScan(page + 1, Image6->Picture()->Bitmap(), true);
                right = AwaitScan(page + 1);
            } catch (...) {
                FailInStack(std::current_exception(), page + 1, doneText());
            }
            // Stopped in the middle of the right page: the pair is not printed.
            if (right == TScanEnd::Stopped)
                break;
        }
        // An odd last page prints alone in the left half.
        if (right != TScanEnd::Delivered)
            DrawBlankPage(*Image6->Picture());
        const bool next = right == TScanEnd::Delivered && !StackEnding();
        std::exception_ptr notStarted = next ? BeginStaged(page + 2) : nullptr;
        try {
            PrintTwoPages();
        } catch (...) {
            AbandonScan();
            throw;
        }
        if (!FPrinted) {
            AbandonScan();
            break;
        }
        ++sheets;
        lastStatus = StatusText();
        if (notStarted)
            FailInStack(notStarted, page + 2, doneText());
        if (!next || AwaitStaged(page + 2, Image5, doneText()) != TScanEnd::Delivered)
            break;
    }
    AnsiString summary = IntToStr(sheets) + (sheets == 1 ? " sheet" : " sheets") + " printed";
    if (StackEnding() || FAbandoned)
        summary = "Stopped after " + summary;
    ShowStatus(summary + "." + (lastStatus.empty() ? AnsiString() : " " + lastStatus));
}
