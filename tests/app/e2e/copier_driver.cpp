// Runs the copier as its main() does and plays a script on its window once it
// shows, then closes the window the way the user does. On the way out it
// prints what the window showed, for the end-to-end test to check.
//   copier_driver plus        press the plus button, then quit
//   copier_driver copy        press COPY ("1 -> 1"), wait for the print job, quit
//   copier_driver copy2       switch to "2 -> 1", press COPY, answer the prompt, quit
//   copier_driver show        just show the window and quit
//   copier_driver copies N    N one-page copies, one line each with its times
//                             and the process's memory, descriptors and threads
//   copier_driver churn       plus and COPY in turns until killed
//   copier_driver closeprint  press COPY and close the window while the job prints
//   copier_driver stack N     press COPY N times on a stack in the feeder: a line
//                             for each page scanned (its time and the memory
//                             the page took), for each job printed or file
//                             written, and the status line after each press.
//                             VEL_DRIVER_MODE=2 copies in "2 -> 1";
//                             VEL_DRIVER_SAVE=<file> saves instead of printing,
//                             naming the first file so in the save dialog;
//                             VEL_DRIVER_STOP_AT=k presses Esc once page k scans
//                             (VEL_DRIVER_CLOSE=1: closes the window instead);
//                             VEL_DRIVER_DURING runs while the first job prints;
//                             VEL_DRIVER_JAM_AT=k makes page k of the first
//                             press jam (the device's stored read status).
// With VELMORA_TWAIN_SELECT set, that source is chosen first; VEL_DRIVER_SETTINGS
// ("name=value;...") are then its stored SANE settings, or, as "a|b|c", the
// settings of the first, second and every later copy. VEL_DRIVER_WARMUP
// (settings of the same form) runs one small copy before the figures start,
// so libraries loaded on first use do not count as the copy's memory.
// VEL_DRIVER_BETWEEN holds shell commands, one a line, each run and timed after
// every copy (a benchmark's reference, measured alternating with the copies).
// VEL_DRIVER_DURING is a shell command run while the first copy's job is being
// printed (the print system changed under a running job).
// VEL_DRIVER_ROOM_MB limits the address space to that much beyond what the
// process has mapped once the window is up (a machine short of memory).
#include "app/CopierMain.h"
#include "app/Unit1.h"
#include "components/display/TVelDigianz.h"
#include "platform/vcl/forms/TApplication.h"
#include "platform/vcl/printers/TPrinter.h"
#include "platform/win/module/Module.h"
#include "platform/win/registry/WinReg.h"
#include "twain/TTwainScanner.h"
#include "platform/twain/sources/sane/TSaneSource.h"
#include "platform/vcl/forms/TCheckBox.h"
#include "tests/platform/vcl/dialogs/DialogScript.h"
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sys/resource.h>
#include <fstream>
#include <string>

namespace {

QWidget* widget(TControl* control) { return static_cast<QWidget*>(control->Binding()->NativeWidget()); }

void report()
{
    std::printf("scale=%d\ndisplay=%s\ntrackbar=%d\nmode=%d\n", Form1->FScale, Form1->VelDigianz1->Text().c_str(),
        Form1->TrackBar1->Position(), Form1->PageControl1->ActivePageIndex());
    std::fflush(stdout);
}

void quit()
{
    report();
    widget(Form1)->close();
}

// Answers every modal box with OK while a script runs.
void answerBoxes()
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            std::printf("box=%s\n", box->text().toLocal8Bit().constData());
            std::fflush(stdout);
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            QMetaObject::invokeMethod(ok ? ok : box->buttons().value(0), "click", Qt::QueuedConnection);
        }
    });
    timer->start();
}

// A field of /proc/self/status in kB (or a count).
long status(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    return -1;
}

int openDescriptors()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(dir))
            count += e->d_name[0] != '.';
        closedir(dir);
        --count; // the listing's own
    }
    return count;
}

// The SANE device's stored settings, "name=value;..." (replaced as a whole).
void storeSettings(const char* device, const std::string& text)
{
    AnsiString path = AnsiString(TSaneSource::kSettingsKey) + device;
    RegDeleteKeyA(HKEY_CURRENT_USER, path.c_str());
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr)
        != ERROR_SUCCESS)
        return;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(';', at);
        std::string item = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        size_t eq = item.find('=');
        if (eq == std::string::npos)
            continue;
        std::string name = item.substr(0, eq), value = item.substr(eq + 1);
        RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
    }
    RegCloseKey(key);
}

double cpuMilliseconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// One copy as the user makes it; the times to the scanner's report and to the
// printed job.
void copyOnce(double& scanMs, double& totalMs)
{
    AnsiString before = Printer()->LastFileName();
    int beforeJob = Printer()->LastJobId();
    // The window's timer lets the next job start once the last one is done;
    // its tick comes now rather than up to a second later, so a copy starts
    // from a press that finds the copier idle.
    Form1->Timer1Timer(Form1->Timer1);
    while (PrintingFlag)
        Application->HandleMessage();
    Clock::time_point start = Clock::now();
    Clock::time_point scanned = start;
    auto ready = Form1->TWAIN1->OnScanReady;
    Form1->TWAIN1->OnScanReady = [&](TObject* sender) {
        scanned = Clock::now();
        ready(sender);
    };
    QTest::mouseClick(widget(Form1->BitBtn3), Qt::LeftButton);
    while (Printer()->Printing())
        Application->HandleMessage();
    Form1->TWAIN1->OnScanReady = ready;
    totalMs = msSince(start);
    scanMs = std::chrono::duration<double, std::milli>(scanned - start).count();
    AnsiString file = Printer()->LastFileName();
    std::printf("printed=%s\n", file != before ? file.c_str() : "-");
    int job = Printer()->LastJobId();
    std::printf("job=%s\n", job != beforeJob ? std::to_string(job).c_str() : "-");
}

// Runs command once, as soon as a job is being printed.
void runWhilePrinting(const char* command)
{
    auto* watch = new QTimer(qApp);
    watch->setInterval(0);
    QObject::connect(watch, &QTimer::timeout, [watch, command] {
        if (!Printer()->Printing())
            return;
        watch->stop();
        watch->deleteLater();
        int rc = std::system(command);
        std::printf("during=%d\n", rc);
        std::fflush(stdout);
    });
    watch->start();
}

// The settings of copy i (from 1) out of "a|b|c".
std::string settingsOf(int i)
{
    const char* all = std::getenv("VEL_DRIVER_SETTINGS");
    std::string text = all ? all : "";
    size_t at = 0;
    for (int k = 1; k < i; ++k) {
        size_t bar = text.find('|', at);
        if (bar == std::string::npos)
            break;
        at = bar + 1;
    }
    return text.substr(at, text.find('|', at) - at);
}

void copies(int count)
{
    const char* device = std::getenv("VELMORA_TWAIN_SELECT");
    if (device) {
        if (const char* warmup = std::getenv("VEL_DRIVER_WARMUP"))
            storeSettings(device, warmup);
        Form1->Button2->Click();
    }
    if (device && std::getenv("VEL_DRIVER_WARMUP")) {
        double scanMs = 0, totalMs = 0;
        copyOnce(scanMs, totalMs);
    }
    QApplication::processEvents();
    if (const char* room = std::getenv("VEL_DRIVER_ROOM_MB")) {
        rlimit limit {};
        limit.rlim_cur = limit.rlim_max = rlim_t(status("VmSize") + std::atol(room) * 1024) * 1024;
        setrlimit(RLIMIT_AS, &limit);
    }
    long idle = status("VmRSS");
    std::printf("idle_kb=%ld\nidle_fds=%d\nidle_threads=%ld\n", idle, openDescriptors(), status("Threads"));
    std::fflush(stdout);
    for (int i = 1; i <= count; ++i) {
        if (device)
            storeSettings(device, settingsOf(i));
        std::printf("copying=%d\n", i);
        std::fflush(stdout);
        if (const char* during = std::getenv("VEL_DRIVER_DURING"); during && i == 1)
            runWhilePrinting(during);
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
        double scanMs = 0, totalMs = 0;
        double cpuBefore = cpuMilliseconds();
        copyOnce(scanMs, totalMs);
        double cpuMs = cpuMilliseconds() - cpuBefore;
        long peak = status("VmHWM");
        QApplication::processEvents();
        long held = status("VmRSS");
        TBitmap* page = Form1->Image2->Picture()->Bitmap();
        std::printf("copy=%d ms=%.1f scan_ms=%.1f cpu_ms=%.1f peak_kb=%ld held_kb=%ld fds=%d threads=%ld page=%dx%d\n", i,
            totalMs, scanMs, cpuMs, peak - idle, held - idle, openDescriptors(), status("Threads"), page->Width(),
            page->Height());
        std::fflush(stdout);
        if (const char* between = std::getenv("VEL_DRIVER_BETWEEN")) {
            std::string commands = between;
            int k = 0;
            for (size_t at = 0; at < commands.size();) {
                size_t end = commands.find('\n', at);
                std::string command = commands.substr(at, end == std::string::npos ? std::string::npos : end - at);
                at = end == std::string::npos ? commands.size() : end + 1;
                Clock::time_point t = Clock::now();
                int rc = std::system(command.c_str());
                std::printf("between=%d ms=%.1f rc=%d\n", k++, msSince(t), rc);
                std::fflush(stdout);
            }
        }
    }
}

// Presses COPY `presses` times on a stack in the feeder, reporting as it goes.
void stack(int presses)
{
    const char* device = std::getenv("VELMORA_TWAIN_SELECT");
    const std::string settings = settingsOf(1);
    if (device) {
        storeSettings(device, settings);
        Form1->Button2->Click();
    }
    if (const char* mode = std::getenv("VEL_DRIVER_MODE"); mode && std::string(mode) == "2")
        QTest::mouseClick(widget(Form1->RadioButton2), Qt::LeftButton);
    const char* save = std::getenv("VEL_DRIVER_SAVE");
    if (save)
        Form1->CheckBox1->SetChecked(true);
    const int stopAt = std::getenv("VEL_DRIVER_STOP_AT") ? std::atoi(std::getenv("VEL_DRIVER_STOP_AT")) : 0;
    const int jamAt = std::getenv("VEL_DRIVER_JAM_AT") ? std::atoi(std::getenv("VEL_DRIVER_JAM_AT")) : 0;

    int page = 0; // pages the scanner has reported in this press
    int press = 0;
    bool escaped = false;
    // Every job printed and every file written, as they come.
    AnsiString lastFile = Printer()->LastFileName();
    int lastJob = Printer()->LastJobId();
    auto* watch = new QTimer(qApp);
    watch->setInterval(0);
    auto look = [&] {
        if (Printer()->LastFileName() != lastFile) {
            lastFile = Printer()->LastFileName();
            std::printf("printed=%s\n", lastFile.c_str());
        }
        if (Printer()->LastJobId() != lastJob) {
            lastJob = Printer()->LastJobId();
            std::printf("job=%d\n", lastJob);
        }
        // Esc once, while page k is in the scanner (k - 1 pages came and a scan
        // runs), or once page k came and the next has not begun.
        const bool open = Form1->TWAIN1->IsDataSourceOpen();
        const bool atStop = (page == stopAt - 1 && open) || (page == stopAt && !open);
        if (stopAt && !escaped && Form1->StackRunning() && atStop) {
            escaped = true;
            if (std::getenv("VEL_DRIVER_CLOSE")) {
                std::printf("closing=1\n");
                widget(Form1)->close();
            } else {
                unsigned short key = VK_ESCAPE;
                Form1->FormKeyDown(Form1, key, 0);
            }
        }
        std::fflush(stdout);
    };
    QObject::connect(watch, &QTimer::timeout, look);
    watch->start();

    // Each page as the scanner reports it: its time and the memory it took.
    Clock::time_point since = Clock::now();
    auto ready = Form1->TWAIN1->OnScanReady;
    Form1->TWAIN1->OnScanReady = [&](TObject* sender) {
        ++page;
        long peak = status("VmHWM");
        std::printf("page=%d ms=%.1f peak_kb=%ld rss_kb=%ld\n", page, msSince(since), peak, status("VmRSS"));
        std::fflush(stdout);
        std::ofstream("/proc/self/clear_refs") << "5";
        since = Clock::now();
        if (device && jamAt && page == jamAt - 1 && press == 1)
            storeSettings(device, settings + ";read-return-value=SANE_STATUS_JAMMED");
        ready(sender);
    };
    for (press = 1; press <= presses; ++press) {
        std::printf("press=%d\n", press);
        std::fflush(stdout);
        if (const char* during = std::getenv("VEL_DRIVER_DURING"); during && press == 1)
            runWhilePrinting(during);
        std::unique_ptr<DialogScript> dialog;
        if (save && press == 1) {
            dialog = std::make_unique<DialogScript>(20000);
            dialog->SaveAs(save);
        }
        std::ofstream("/proc/self/clear_refs") << "5";
        page = 0;
        since = Clock::now();
        Clock::time_point start = Clock::now();
        QTest::mouseClick(widget(Form1->BitBtn3), Qt::LeftButton);
        while (Printer()->Printing())
            Application->HandleMessage();
        look();
        // The window is usable again: its groups and settings buttons enabled.
        const bool usable = Form1->GroupBox1->Enabled() && Form1->GroupBox2->Enabled() && Form1->GroupBox3->Enabled()
            && Form1->GroupBox4->Enabled() && Form1->Button2->Enabled() && Form1->Button5->Enabled();
        std::printf("stack_ms=%.1f\nstatus=%s\nusable=%d\n", msSince(start), Form1->StatusText().c_str(), usable);
        std::fflush(stdout);
        if (device && jamAt)
            storeSettings(device, settings);
    }
    watch->stop();
    Form1->TWAIN1->OnScanReady = ready;
}

void play(const std::string& script)
{
    // A box shown while the window opened (an error, say) goes first.
    if (QApplication::activeModalWidget() || !Form1->Visible()) {
        QTimer::singleShot(50, [script] { play(script); });
        return;
    }
    if (script == "plus") {
        QTest::mouseClick(widget(Form1->BitBtn1), Qt::LeftButton);
    } else if (script == "copy" || script == "copy2") {
        if (script == "copy2")
            QTest::mouseClick(widget(Form1->RadioButton2), Qt::LeftButton);
        // The click returns when the copy is done: scanned and handed to the printer.
        QTest::mouseClick(widget(Form1->BitBtn3), Qt::LeftButton);
        while (Printer()->Printing())
            Application->HandleMessage();
        std::printf("printed=%s\n", Printer()->LastFileName().c_str());
    } else if (script.rfind("copies ", 0) == 0) {
        copies(std::atoi(script.c_str() + 7));
    } else if (script.rfind("stack ", 0) == 0) {
        stack(std::atoi(script.c_str() + 6));
    } else if (script == "closeprint") {
        auto* watch = new QTimer(qApp);
        watch->setInterval(0);
        QObject::connect(watch, &QTimer::timeout, [watch] {
            if (!Printer()->Printing())
                return;
            watch->stop();
            std::printf("closing=1\n");
            std::fflush(stdout);
            widget(Form1)->close();
        });
        watch->start();
        QTest::mouseClick(widget(Form1->BitBtn3), Qt::LeftButton);
        watch->stop();
        std::printf("printed=%s\n", Printer()->LastFileName().c_str());
    } else if (script == "churn") {
        for (int i = 1;; ++i) {
            QTest::mouseClick(widget(Form1->BitBtn1), Qt::LeftButton);
            std::printf("copying=%d\n", i);
            std::fflush(stdout);
            double scanMs = 0, totalMs = 0;
            copyOnce(scanMs, totalMs);
            std::fflush(stdout);
        }
    }
    quit();
}

}

int main(int argc, char** argv)
{
    std::string script = argc > 1 ? argv[1] : "show";
    if (argc > 2)
        script += std::string(" ") + argv[2];
    // Once the message loop runs (the window is up), play the script.
    // The manager and the data sources of the build tree.
    SetDllDirectoryA(VEL_TWAIN_LIBDIR);
    return RunCopier(1, argv, [script] {
        answerBoxes();
        QTimer::singleShot(0, [script] { play(script); });
    });
}
