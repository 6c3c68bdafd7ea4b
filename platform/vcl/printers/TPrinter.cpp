#include "platform/vcl/printers/TPrinter.h"
#include "platform/vcl/forms/TApplication.h"
#include "platform/vcl/printers/CupsSpooler.h"
#include "platform/vcl/printers/DocumentsFolder.h"
#include "platform/vcl/printers/PdfDocument.h"
#include "platform/vcl/printers/PrinterTrouble.h"
#include "platform/vcl/printers/TPrintSpooler.h"
#include "platform/win/gdi/GdiRecording.h"
#include "platform/win/registry/WinReg.h"
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cups/cups.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kFilePrinterName = TPrinter::FilePrinterName;
constexpr int kFileDpi = 600;
// How long EndDoc follows a spooled job before it leaves it to the print
// system: long enough for the print system to take it or turn it down.
constexpr int kWatchMilliseconds = 30000;
// How long trouble at the printer (no paper, a jam) must last before the user
// is told and the copy is left to the print system.
constexpr int kTroubleMilliseconds = 3000;

void Pump()
{
    Application->ProcessMessages();
}

// Pumps, then sleeps until something arrives or the time is up.
void PumpAndWait(int milliseconds)
{
    Application->ProcessMessages();
    Application->WaitMessage(milliseconds);
    Application->ProcessMessages();
}

// Hundredths of a millimetre to device pixels, to the nearest.
int ToPixels(int hundredthsOfMm, int dpi)
{
    return static_cast<int>((static_cast<int64_t>(hundredthsOfMm) * dpi + 1270) / 2540);
}

// Where the printer setup dialog's choice is kept (per user).
constexpr const char* kSettingsKey = "Printers\\Settings";

AnsiString ReadSetting(HKEY key, const char* name)
{
    char buffer[1024];
    DWORD size = sizeof buffer - 1;
    DWORD type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size) != ERROR_SUCCESS
        || type != REG_SZ)
        return {};
    buffer[std::min<DWORD>(size, sizeof buffer - 1)] = 0;
    return buffer;
}

void WriteSetting(HKEY key, const char* name, const AnsiString& value)
{
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<LPCBYTE>(value.c_str()), static_cast<DWORD>(value.size() + 1));
}

AnsiString ErrorText(int error)
{
    return std::strerror(error);
}

// mkdir -p, raising EPrinter with the reason.
void MakeFolders(const AnsiString& path)
{
    AnsiString partial;
    size_t at = 0;
    while (at != AnsiString::npos) {
        at = path.find('/', at + 1);
        partial = path.substr(0, at);
        if (partial.empty())
            continue;
        if (::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) {
            int error = errno;
            throw EPrinter("No printer is available: the folder \"" + path + "\" cannot be created (" + ErrorText(error) + ")");
        }
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw EPrinter("No printer is available: \"" + path + "\" is not a folder");
}

AnsiString FileBaseName(const AnsiString& title)
{
    AnsiString name;
    for (char c : title)
        name += (c == '/' || c == '\0' || static_cast<unsigned char>(c) < 0x20) ? '_' : c;
    while (!name.empty() && (name.back() == ' ' || name.back() == '.'))
        name.pop_back();
    if (name.empty() || name[0] == '.')
        name = "Print job" + name;
    if (name.size() > 200)
        name.resize(200);
    return name;
}

// A temporary file in folder; its name is returned, the descriptor closed.
AnsiString MakeTempFile(const AnsiString& folder, const AnsiString& stem)
{
    AnsiString pattern = folder + "/." + stem + "-XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        int error = errno;
        throw EPrinter("Cannot create a print file in \"" + folder + "\" (" + ErrorText(error) + ")");
    }
    ::close(fd);
    return pattern;
}

// Moves temp to name unless name exists (false then, errno EEXIST). The move
// is one step: no moment shows an empty or partial file under the name, even
// when the program is killed half-way.
bool MoveToNewName(const AnsiString& temp, const AnsiString& name)
{
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system that cannot rename without replacing: a second link, then
    // the temporary name goes.
    if (::link(temp.c_str(), name.c_str()) != 0)
        return false;
    ::unlink(temp.c_str());
    return true;
}

// Gives the finished file a name no earlier job has: "Title.pdf", then
// "Title (2).pdf" and so on; two jobs (or programs) never end up with one file.
AnsiString PublishUnique(const AnsiString& temp, const AnsiString& folder, const AnsiString& base)
{
    for (int n = 1; n < 100000; ++n) {
        AnsiString name = folder + "/" + base + (n == 1 ? AnsiString() : " (" + std::to_string(n) + ")") + ".pdf";
        if (MoveToNewName(temp, name))
            return name;
        if (errno == EEXIST)
            continue;
        int error = errno;
        throw EPrinter("Cannot write the print file \"" + name + "\" (" + ErrorText(error) + ")");
    }
    throw EPrinter("Cannot find a free file name for the print file in \"" + folder + "\"");
}

TPrinter* g_printer = nullptr;

// Thrown out of the message pump when Abort ran from a handler; EndDoc catches it.
struct JobAborted { };

} // namespace

TPrinter::TPrinter()
    : m_backend(std::make_unique<TCupsSpooler>())
{
}

TPrinter::~TPrinter()
{
    if (m_printing)
        Abort();
    m_canvas.SetHandle(nullptr);
    if (m_recordingDC)
        DeleteDC(m_recordingDC);
}

void TPrinter::SetBackend(std::unique_ptr<TPrintSpooler> backend)
{
    CheckNotPrinting("change the print system");
    m_backend = std::move(backend);
    m_resolved = false;
}

void TPrinter::CheckNotPrinting(const char* what) const
{
    if (m_printing)
        throw EPrinter(AnsiString("Printing in progress: cannot ") + what);
}

void TPrinter::SetNumCopies(int copies)
{
    m_copies = copies < 1 ? 1 : copies;
}

void TPrinter::SetOrientation(TPrinterOrientation orientation)
{
    if (orientation == m_orientation)
        return;
    CheckNotPrinting("change the orientation");
    m_orientation = orientation;
}

TPrinterPage TPrinterPage::FromMedia(const TPrinterMedia& media, bool landscape)
{
    // The edges as seen on the page: turned a quarter, the page's left edge is
    // the sheet's bottom edge and its top edge the sheet's left edge.
    int width = media.width, height = media.length;
    int left = media.left, top = media.top, right = media.right, bottom = media.bottom;
    if (landscape) {
        std::swap(width, height);
        int sheetLeft = left, sheetTop = top, sheetRight = right, sheetBottom = bottom;
        left = sheetBottom;
        top = sheetLeft;
        right = sheetTop;
        bottom = sheetRight;
    }
    TPrinterPage page;
    page.dpiX = page.dpiY = media.dpi;
    page.sheetWidth = width;
    page.sheetHeight = height;
    page.paperWidth = ToPixels(width, media.dpi);
    page.paperHeight = ToPixels(height, media.dpi);
    page.printableLeft = ToPixels(left, media.dpi);
    page.printableTop = ToPixels(top, media.dpi);
    page.printableWidth = ToPixels(width - right, media.dpi) - page.printableLeft;
    page.printableHeight = ToPixels(height - bottom, media.dpi) - page.printableTop;
    page.mediaName = media.name;
    page.source = media.source;
    return page;
}

AnsiString TPrinter::LocalePaper()
{
    // The user's paper as the C library knows it from LC_PAPER (or LC_ALL,
    // LANG), without touching the process's own locale.
    const AnsiString fallback = "iso_a4_210x297mm";
    locale_t locale = newlocale(LC_PAPER_MASK, "", nullptr);
    if (!locale)
        return fallback;
    // glibc hands these two numbers (millimetres) over in the pointer itself.
    auto width = static_cast<int>(reinterpret_cast<intptr_t>(nl_langinfo_l(_NL_PAPER_WIDTH, locale)));
    auto height = static_cast<int>(reinterpret_cast<intptr_t>(nl_langinfo_l(_NL_PAPER_HEIGHT, locale)));
    freelocale(locale);
    if (width <= 0 || height <= 0 || width > 10000 || height > 10000)
        return fallback;
    pwg_media_t* media = pwgMediaForSize(width * 100, height * 100);
    return media && media->pwg ? AnsiString(media->pwg) : fallback;
}

std::vector<AnsiString> TPrinter::FilePrinterMedia()
{
    std::vector<AnsiString> list { LocalePaper() };
    for (const char* name : { "iso_a4_210x297mm", "na_letter_8.5x11in", "na_legal_8.5x14in", "iso_a5_148x210mm",
             "iso_a3_297x420mm" }) {
        if (std::find(list.begin(), list.end(), name) == list.end())
            list.emplace_back(name);
    }
    return list;
}

bool TPrinter::RestoreDestination()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    TPrinterDestination kept;
    kept.name = ReadSetting(key, "Device");
    kept.media = ReadSetting(key, "Paper");
    kept.source = ReadSetting(key, "Tray");
    RegCloseKey(key);
    if (kept.name.empty())
        return false;
    if (kept.name == kFilePrinterName) {
        kept.kind = TPrinterDestination::Kind::File;
    } else {
        // A printer removed since is forgotten: the print system's default serves.
        std::vector<AnsiString> queues = m_backend ? m_backend->Queues() : std::vector<AnsiString> {};
        if (std::find(queues.begin(), queues.end(), kept.name) == queues.end())
            return false;
        kept.kind = TPrinterDestination::Kind::Spooler;
    }
    m_destination = kept;
    return true;
}

void TPrinter::SaveDestination()
{
    ResolveDestination();
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
            nullptr)
        != ERROR_SUCCESS)
        throw EPrinter("The printer settings cannot be kept");
    WriteSetting(key, "Device", m_destination.name);
    WriteSetting(key, "Paper", m_destination.media);
    WriteSetting(key, "Tray", m_destination.source);
    RegCloseKey(key);
}

void TPrinter::ResolveDestination()
{
    if (m_resolved)
        return;
    m_destination = TPrinterDestination {};
    m_resolved = true;
    if (RestoreDestination())
        return;
    AnsiString queue = m_backend ? m_backend->DefaultQueue() : AnsiString();
    if (!queue.empty()) {
        m_destination.kind = TPrinterDestination::Kind::Spooler;
        m_destination.name = queue;
    } else {
        m_destination.kind = TPrinterDestination::Kind::File;
        m_destination.name = kFilePrinterName;
    }
}

void TPrinter::Refresh()
{
    CheckNotPrinting("change the printer");
    m_resolved = false;
}

TPrinterDestination TPrinter::Destination()
{
    ResolveDestination();
    return m_destination;
}

void TPrinter::SetDestination(const TPrinterDestination& destination)
{
    CheckNotPrinting("change the printer");
    m_destination = destination;
    m_resolved = true;
}

TPrinterMedia TPrinter::Media()
{
    ResolveDestination();
    TPrinterMedia media;
    if (m_destination.kind == TPrinterDestination::Kind::Spooler) {
        if (m_backend && m_backend->QueryMedia(m_destination.name, m_destination.media, m_destination.source, media))
            return media;
        TPrintQueue queue = m_backend ? m_backend->Queue(m_destination.name) : TPrintQueue {};
        if (!queue.exists)
            throw EPrinter("The printer \"" + m_destination.name
                + "\" is no longer available. Choose another one in the printer settings.");
        throw EPrinter("No printer is available: the printer \"" + m_destination.name + "\" does not answer");
    }
    if (m_destination.kind == TPrinterDestination::Kind::File) {
        // A file has no unprintable edge: the whole sheet at 600 dpi.
        AnsiString name = m_destination.media.empty() ? LocalePaper() : m_destination.media;
        pwg_media_t* size = pwgMediaForPWG(name.c_str());
        if (!size) {
            name = LocalePaper();
            size = pwgMediaForPWG(name.c_str());
        }
        media.name = name;
        media.width = size ? size->width : 21000;
        media.length = size ? size->length : 29700;
        media.dpi = kFileDpi;
        return media;
    }
    throw EPrinter("No printer is available");
}

TPrinterPage TPrinter::Page()
{
    return TPrinterPage::FromMedia(Media(), m_orientation == poLandscape);
}

int TPrinter::PageWidth()
{
    return m_printing ? m_jobPage.printableWidth : Page().printableWidth;
}

int TPrinter::PageHeight()
{
    return m_printing ? m_jobPage.printableHeight : Page().printableHeight;
}

TStrings* TPrinter::Printers()
{
    m_printers.Clear();
    if (m_backend) {
        for (const AnsiString& queue : m_backend->Queues())
            m_printers.Add(queue);
    }
    m_printers.Add(kFilePrinterName);
    return &m_printers;
}

int TPrinter::PrinterIndex()
{
    ResolveDestination();
    TStrings* list = Printers();
    if (m_destination.kind == TPrinterDestination::Kind::File)
        return list->Count() - 1;
    for (int i = 0; i + 1 < list->Count(); ++i) {
        if (list->Strings(i) == m_destination.name)
            return i;
    }
    return -1;
}

void TPrinter::SetPrinterIndex(int index)
{
    TStrings* list = Printers();
    if (index == -1) {
        Refresh();
        return;
    }
    if (index < 0 || index >= list->Count())
        throw EPrinter("Printer index out of range");
    TPrinterDestination destination;
    if (index == list->Count() - 1) {
        destination.kind = TPrinterDestination::Kind::File;
        destination.name = kFilePrinterName;
    } else {
        destination.kind = TPrinterDestination::Kind::Spooler;
        destination.name = list->Strings(index);
    }
    SetDestination(destination);
}

void TPrinter::BeginDoc()
{
    CheckNotPrinting("start another job");
    TPrinterMedia media = Media();
    TPrinterPage page = TPrinterPage::FromMedia(media, m_orientation == poLandscape);
    m_jobPages = 1;
    m_jobCopies = m_copies;
    if (m_destination.kind == TPrinterDestination::Kind::File) {
        MakeFolders(UserDocumentsFolder() + "/Velmora Copier");
        // A file makes no copies of itself: each is a page.
        m_jobPages = m_copies;
        m_jobCopies = 1;
    } else {
        // A queue that cannot take the job says so now, before anything is drawn.
        TPrintQueue queue = m_backend->Queue(m_destination.name);
        if (!queue.exists || queue.stopped || !queue.accepting)
            throw EPrinter(PrinterTroubleText(queue) + (queue.exists ? " Nothing was printed." : ""));
        if (m_copies > queue.maxCopies) {
            m_jobPages = m_copies;
            m_jobCopies = 1;
        }
    }
    m_jobPage = page;
    m_jobMedia = media;
    m_recording = std::make_unique<GdiRecording>(page.printableWidth, page.printableHeight, page.dpiX, page.dpiY);
    m_recordingDC = GdiCreateRecordingDC(m_recording.get());
    m_canvas.SetHandle(m_recordingDC);
    m_aborted = false;
    m_printing = true;
    m_pageNumber = 1;
}

void TPrinter::EndJob()
{
    m_canvas.SetHandle(nullptr);
    if (m_recordingDC)
        DeleteDC(m_recordingDC);
    m_recordingDC = nullptr;
    m_recording.reset();
    m_printing = false;
    m_pageNumber = 0;
}

void TPrinter::NewPage()
{
    if (!m_printing)
        throw EPrinter("Printer is not currently printing");
    // One page per job is what this printer object produces.
    throw EPrinter("Only one page per job can be printed");
}

void TPrinter::Abort()
{
    if (!m_printing)
        return;
    m_aborted = true;
    EndJob();
}

void TPrinter::EndDoc()
{
    if (!m_printing)
        throw EPrinter("Printer is not currently printing");
    // Drawing is over; the recording is what gets printed.
    m_canvas.SetHandle(nullptr);
    std::unique_ptr<GdiRecording> recording = std::move(m_recording);
    DeleteDC(m_recordingDC);
    m_recordingDC = nullptr;
    const TPrinterDestination destination = m_destination;
    const TPrinterPage page = m_jobPage;
    AnsiString temp;
    int job = 0;
    // Abort may run from a handler while the messages are pumped: stop then.
    auto pump = [this] {
        Pump();
        if (m_aborted)
            throw JobAborted {};
    };
    try {
        if (destination.kind == TPrinterDestination::Kind::File) {
            AnsiString folder = UserDocumentsFolder() + "/Velmora Copier";
            AnsiString base = FileBaseName(m_title);
            temp = MakeTempFile(folder, base);
            WritePdf(*recording, page, m_title, temp, m_jobPages, pump);
            recording.reset();
            m_lastFileName = PublishUnique(temp, folder, base);
            temp.clear();
        } else {
            const char* tmp = std::getenv("TMPDIR");
            temp = MakeTempFile(tmp && *tmp ? tmp : "/tmp", "velmora-print");
            WritePdf(*recording, page, m_title, temp, m_jobPages, pump);
            recording.reset();
            TPrintTicket ticket;
            ticket.title = m_title;
            ticket.copies = m_jobCopies;
            ticket.orientation = m_orientation;
            ticket.media = page.mediaName;
            ticket.width = m_jobMedia.width;
            ticket.length = m_jobMedia.length;
            ticket.source = destination.source;
            job = m_backend->Submit(destination.name, temp, ticket, pump);
            m_lastJobId = job;
            ::unlink(temp.c_str());
            temp.clear();
            FollowJob(destination.name, job);
            job = 0;
        }
    } catch (...) {
        if (!temp.empty())
            ::unlink(temp.c_str());
        if (job)
            m_backend->Cancel(destination.name, job);
        bool aborted = m_aborted;
        EndJob();
        m_aborted = aborted;
        if (aborted)
            return; // Abort ended the job on purpose
        throw;
    }
    EndJob();
}

void TPrinter::FollowJob(const AnsiString& queueName, int& job)
{
    // Until the print system has taken the job or turned it down. A job that
    // cannot go on (held, or its queue stopped) would block the queue, so it
    // is cancelled; a job waiting for paper is left to the print system, which
    // prints it once paper is loaded.
    using State = TPrintSpooler::JobState;
    auto started = std::chrono::steady_clock::now();
    bool waiting = false;
    std::chrono::steady_clock::time_point waitingSince = started;
    int unanswered = 0;
    for (;;) {
        TPrintSpooler::JobStatus status = m_backend->Status(queueName, job);
        if (status.state == State::Completed)
            return;
        // A print system that does not say how the job is doing cannot be
        // followed; the job is in its hands.
        if (status.state == State::Unknown && ++unanswered >= 20)
            return;
        if (status.state == State::Canceled || status.state == State::Aborted) {
            job = 0;
            TPrintQueue queue = m_backend->Queue(queueName);
            AnsiString trouble = PrinterTroubleText(queue, status.reasons);
            throw EPrinter(!trouble.empty() ? trouble + " The copy was cancelled."
                : "The printer \"" + queueName + "\" cancelled the copy"
                    + (status.message.empty() ? AnsiString(".") : " (" + status.message + ")."));
        }
        if (status.state != State::Unknown) {
            TPrintQueue queue = m_backend->Queue(queueName);
            bool stuck = status.state == State::Held || status.state == State::Stopped || !queue.exists
                || queue.stopped;
            if (stuck) {
                AnsiString trouble = PrinterTroubleText(queue, status.reasons);
                if (trouble.empty())
                    trouble = "The printer \"" + queueName + "\" " + (status.state == State::Held ? "holds the copy back" : "stopped the copy")
                        + (status.message.empty() ? AnsiString(".") : " (" + status.message + ").");
                m_backend->Cancel(queueName, job);
                job = 0;
                throw EPrinter(trouble + " The copy was cancelled.");
            }
            // The print system passes a printer's state on with a delay, so
            // the trouble must last a moment before it counts: a reason left
            // over from an earlier job would otherwise stop a copy that prints.
            AnsiString waits = WaitsForUser(queue);
            if (!waits.empty() && !waiting)
                waitingSince = std::chrono::steady_clock::now();
            waiting = !waits.empty();
            if (waiting && std::chrono::steady_clock::now() - waitingSince >= std::chrono::milliseconds(kTroubleMilliseconds)) {
                job = 0;
                throw EPrinter(PrinterTroubleText(queue)
                    + (waits == "paper" ? " The copy will print once paper is loaded."
                                        : " The copy will print once that is put right at the printer."));
            }
        }
        auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        if (waited.count() >= kWatchMilliseconds)
            return; // queued behind other work: the print system carries on
        PumpAndWait(50);
        if (m_aborted)
            throw JobAborted {};
    }
}

TPrinter* Printer()
{
    if (!g_printer)
        g_printer = new TPrinter;
    return g_printer;
}

TPrinter* SetPrinter(TPrinter* printer)
{
    TPrinter* previous = g_printer;
    g_printer = printer;
    return previous;
}
