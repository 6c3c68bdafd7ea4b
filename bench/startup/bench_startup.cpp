// Start-up to the window mapped: the copier against GNOME's simple-scan
// (installed by the benchmark set-up), each started as a user starts it on a
// private X server with no window manager, in turns, several times. A program
// counts as up when its first top-level window larger than 100 by 100 pixels
// is mapped. Both run with a private home, settings and SANE configuration (no
// scanner backends), so neither waits for devices.
#include <X11/Xlib.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kGoal = 0.5;

// An X server of our own on the first free display from :90; its number, or
// -1. The caller waits until it answers.
int StartServer(pid_t& server)
{
    for (int number = 90; number < 200; ++number) {
        if (fs::exists("/tmp/.X" + std::to_string(number) + "-lock"))
            continue;
        server = fork();
        if (server == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            std::string display = ":" + std::to_string(number);
            execlp("Xvfb", "Xvfb", display.c_str(), "-noreset", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                nullptr);
            _exit(127);
        }
        return server > 0 ? number : -1;
    }
    return -1;
}

// Milliseconds from starting argv until its first large top-level window is
// mapped; -1 when none comes within 20 s. The program is ended afterwards.
double TimeToWindow(Display* display, const std::vector<std::string>& argv)
{
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, True); // earlier events dropped
    Clock::time_point start = Clock::now();
    pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    double ms = -1;
    int fd = ConnectionNumber(display);
    while (ms < 0 && std::chrono::duration<double>(Clock::now() - start).count() < 20) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != MapNotify || event.xmap.event != root)
                continue;
            XWindowAttributes a;
            if (XGetWindowAttributes(display, event.xmap.window, &a) && a.width > 100 && a.height > 100 && ms < 0)
                ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
        if (ms >= 0)
            break;
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        timeval wait { 0, 2000 };
        select(fd + 1, &set, nullptr, nullptr, &wait);
        int status;
        if (waitpid(child, &status, WNOHANG) == child) {
            child = -1;
            break;
        }
    }
    if (child > 0) {
        kill(-child, SIGTERM);
        for (int i = 0; i < 100 && waitpid(child, nullptr, WNOHANG) == 0; ++i)
            usleep(20000);
        kill(-child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    XSelectInput(display, root, 0);
    XSync(display, True);
    return ms;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

}

int main()
{
    bool quick = std::getenv("VEL_BENCH_QUICK") != nullptr;
    fs::path root = fs::temp_directory_path() / ("velmora-bench-startup-" + std::to_string(getpid()));
    fs::create_directories(root / "home");
    fs::create_directories(root / "sane");
    std::ofstream(root / "sane" / "dll.conf") << "\n"; // no backends: nothing to probe
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "home" / ".config").c_str(), 1);
    setenv("VELMORA_PREFIX", (root / "prefix").c_str(), 1);
    setenv("SANE_CONFIG_DIR", (root / "sane").c_str(), 1);
    setenv("CUPS_SERVER", "127.0.0.1:9", 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);

    pid_t server = -1;
    int number = StartServer(server);
    if (number < 0) {
        std::fprintf(stderr, "no X server (Xvfb)\n");
        return 1;
    }
    std::string name = ":" + std::to_string(number);
    setenv("DISPLAY", name.c_str(), 1);
    // The server answers once it has started.
    Display* display = nullptr;
    for (int i = 0; i < 250 && !display && waitpid(server, nullptr, WNOHANG) == 0; ++i) {
        display = XOpenDisplay(name.c_str());
        if (!display)
            usleep(20000);
    }
    if (!display) {
        kill(server, SIGTERM);
        std::fprintf(stderr, "cannot open %s\n", name.c_str());
        return 1;
    }
    // One session bus for both, as a desktop session has.
    std::string bus;
    long busPid = 0;
    if (FILE* daemon = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r")) {
        char line[512];
        if (fgets(line, sizeof line, daemon))
            bus = std::string(line, strcspn(line, "\n"));
        if (fgets(line, sizeof line, daemon))
            busPid = std::atol(line);
        pclose(daemon);
    }
    if (!bus.empty())
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    bool reference = system("command -v simple-scan >/dev/null 2>&1") == 0;
    // Each program once beforehand, so both start from a warm file cache.
    TimeToWindow(display, { COPIER });
    if (reference)
        TimeToWindow(display, { "simple-scan" });
    int rounds = quick ? 1 : 10;
    std::vector<double> ours, theirs;
    int status = 0;
    for (int i = 0; i < rounds; ++i) {
        double a = TimeToWindow(display, { COPIER });
        if (a < 0) {
            std::fprintf(stderr, "the copier showed no window\n");
            status = 1;
            break;
        }
        ours.push_back(a);
        if (reference) {
            double b = TimeToWindow(display, { "simple-scan" });
            if (b > 0)
                theirs.push_back(b);
        }
    }
    XCloseDisplay(display);
    if (busPid > 0)
        kill(static_cast<pid_t>(busPid), SIGTERM);
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    fs::remove_all(root);
    if (status)
        return status;
    if (!theirs.empty() && !quick)
        std::printf("start-up to window mapped against simple-scan: %.0f ms vs %.0f ms = %.2f times (goal <= %.1f)\n",
            Median(ours), Median(theirs), Median(ours) / Median(theirs), kGoal);
    else if (!theirs.empty()) // one round proves it runs, it measures nothing
        std::printf("report: start-up to window mapped %.0f ms, simple-scan %.0f ms\n", Median(ours), Median(theirs));
    else
        std::printf("report: start-up to window mapped %.0f ms; simple-scan is not installed to compare\n", Median(ours));
    return 0;
}
