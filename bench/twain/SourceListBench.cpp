// "TWAIN Source ...": how soon the source list is on screen while a slow
// device search runs, against that search (what the list used to wait for
// before it opened), in the same selection: the copier's own dialog and
// manager, a stand-in SANE backend whose search takes 3 s.
#include "app/Startup.h"
#include "platform/vcl/forms/TApplication.h"
#include "platform/win/module/Module.h"
#include "twain/TTwainScanner.h"
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QListWidget>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSearchMs = 3000;

// Notes the first paint of the selection dialog.
class PaintWatch : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !painted && qobject_cast<QDialog*>(watched)) {
            painted = true;
            paintedAt = Clock::now();
        }
        return false;
    }
    bool painted { false };
    Clock::time_point paintedAt;
};

double g_paintMs = 0, g_searchMs = 0;

void BM_SourceListFirstPaint(benchmark::State& state)
{
    Application->Initialize();
    SetDllDirectoryA(VEL_TWAIN_LIBDIR); // the manager of this build
    PrepareStartup(nullptr);
    auto scanner = std::make_unique<TTwainScanner>();
    scanner->InitTWAIN();
    PaintWatch watch;
    qApp->installEventFilter(&watch);
    double paintTotal = 0, searchTotal = 0;
    int rounds = 0;
    for (auto _ : state) {
        watch.painted = false;
        Clock::time_point start = Clock::now(), searched {};
        // The list is complete when the dialog stops showing the busy cursor.
        QTimer poll;
        poll.setInterval(2);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->cursor().shape() == Qt::BusyCursor)
                return;
            searched = Clock::now();
            dialog->reject();
        });
        poll.start();
        scanner->SelectDataSource();
        poll.stop();
        if (!watch.painted || searched == Clock::time_point {}) {
            state.SkipWithError("the dialog was not painted, or the search never ended");
            break;
        }
        double paintMs = std::chrono::duration<double, std::milli>(watch.paintedAt - start).count();
        double searchMs = std::chrono::duration<double, std::milli>(searched - start).count();
        state.SetIterationTime(paintMs / 1000);
        paintTotal += paintMs;
        searchTotal += searchMs;
        ++rounds;
    }
    qApp->removeEventFilter(&watch);
    if (rounds) {
        g_paintMs = paintTotal / rounds;
        g_searchMs = searchTotal / rounds;
        state.counters["first_paint_ms"] = g_paintMs;
        state.counters["search_ms"] = g_searchMs;
    }
    scanner.reset();
}
BENCHMARK(BM_SourceListFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// The stand-in backend is found by SANE's dll backend through
// LD_LIBRARY_PATH, which the loader reads only at start: start again with it.
void EnsureStandIn(char** argv)
{
    std::string dir = VEL_STANDIN_DIR;
    const char* path = std::getenv("LD_LIBRARY_PATH");
    if (path && std::string(path).find(dir) != std::string::npos)
        return;
    setenv("LD_LIBRARY_PATH", (dir + (path ? ":" + std::string(path) : "")).c_str(), 1);
    execv("/proc/self/exe", argv);
}

}

int main(int argc, char** argv)
{
    EnsureStandIn(argv);
    namespace fs = std::filesystem;
    fs::path prefix = fs::temp_directory_path() / ("velmora-bench-list-" + std::to_string(getpid()));
    fs::create_directories(prefix / "sane");
    std::ofstream(prefix / "sane" / "dll.conf") << "velstub\n";
    setenv("SANE_CONFIG_DIR", (prefix / "sane").c_str(), 1);
    setenv("VELMORA_PREFIX", (prefix / "prefix").c_str(), 1);
    setenv("VELSTUB_SEARCH_MS", std::to_string(kSearchMs).c_str(), 1);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_searchMs > 0)
        std::printf("Source list first paint: %.1f ms, %.3fx the %.0f ms device search it used to wait for "
                    "(goal <= 150 ms) %s\n",
                    g_paintMs, g_paintMs / g_searchMs, g_searchMs, g_paintMs <= 150 ? "met" : "NOT MET");
    fs::remove_all(prefix);
}
