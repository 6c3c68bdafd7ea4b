#pragma once
// The copier as a user runs it, under the test driver (copier_driver.cpp): its
// real start-up, components, data sources, hive and printer, on a private
// prefix and home folder per test. The driver plays a script on the window
// and reports what it showed as "key=value" lines.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

class CopierRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("velmora-e2e-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "home");
        setenv("VELMORA_PREFIX", (root / "prefix").c_str(), 1);
        setenv("HOME", (root / "home").c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
        // No print server: the copier falls back to its PDF file printer.
        setenv("CUPS_SERVER", "127.0.0.1:9", 1);
    }
    void TearDown() override { fs::remove_all(root); }

    // SANE's test backend alone, one device, on a private configuration; the
    // driver chooses it as the copier's source.
    void UseSaneTestScanner()
    {
        fs::path conf = root / "sane";
        fs::create_directories(conf);
        std::ofstream(conf / "dll.conf") << "test\n";
        std::ofstream(conf / "test.conf") << "number_of_devices 1\n";
        setenv("SANE_CONFIG_DIR", conf.c_str(), 1);
        environment["VELMORA_TWAIN_SELECT"] = "test:0";
    }

    fs::path Documents() const { return root / "home" / "Documents" / "Velmora Copier"; }

    // The driver started on a script ("copies 3": script and its argument),
    // with the test's environment; its output (stdout and stderr) to read.
    struct Child {
        pid_t pid { -1 };
        FILE* out { nullptr };
    };
    Child Spawn(const std::string& script) const
    {
        int fds[2];
        if (pipe(fds) != 0)
            return {};
        std::string driver = std::getenv("COPIER_DRIVER");
        std::string name = script.substr(0, script.find(' '));
        std::string argument = script.find(' ') == std::string::npos ? std::string() : script.substr(script.find(' ') + 1);
        pid_t pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            close(fds[0]);
            close(fds[1]);
            for (const auto& [key, value] : environment)
                setenv(key.c_str(), value.c_str(), 1);
            if (argument.empty())
                execl(driver.c_str(), driver.c_str(), name.c_str(), nullptr);
            else
                execl(driver.c_str(), driver.c_str(), name.c_str(), argument.c_str(), nullptr);
            _exit(127);
        }
        close(fds[1]);
        return { pid, fdopen(fds[0], "r") };
    }

    // Reads the child's output to its end and waits for it; its exit status
    // (as waitpid gives it). Lines "key=value" go to seen, repeated keys in
    // order. A child still running after `bound` (0: no bound) is taken to
    // hang: the threads' stacks (where gdb is at hand) go into all, the child
    // is killed, and the status is -1.
    static int Finish(Child child, std::string& all, std::multimap<std::string, std::string>& seen,
                      std::chrono::seconds bound = std::chrono::seconds(0))
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        std::string pending;
        bool hung = false;
        char buffer[4096];
        while (child.out) {
            if (bound.count() > 0) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                pollfd p { fileno(child.out), POLLIN, 0 };
                if (left.count() <= 0 || poll(&p, 1, int(std::max<long long>(left.count(), 1))) == 0) {
                    hung = true;
                    break;
                }
            }
            ssize_t n = read(fileno(child.out), buffer, sizeof buffer);
            if (n <= 0)
                break;
            pending.append(buffer, size_t(n));
            for (size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
                std::string s = pending.substr(0, eol);
                pending.erase(0, eol + 1);
                all += s + "\n";
                auto eq = s.find('=');
                if (eq != std::string::npos)
                    seen.emplace(s.substr(0, eq), s.substr(eq + 1));
            }
        }
        all += pending;
        if (hung && child.pid > 0) {
            all += "\n--- still running after " + std::to_string(bound.count()) + " s; its threads:\n";
            std::string command = "command -v gdb >/dev/null && gdb -batch -nx -p " + std::to_string(child.pid)
                + " -ex 'thread apply all bt' 2>&1 | grep -E '^(Thread|#)' | head -200";
            if (FILE* gdb = popen(command.c_str(), "r")) {
                while (fgets(buffer, sizeof buffer, gdb))
                    all += buffer;
                pclose(gdb);
            }
            kill(child.pid, SIGKILL);
        }
        if (child.out)
            fclose(child.out);
        int status = -1;
        if (child.pid > 0)
            waitpid(child.pid, &status, 0);
        return hung ? -1 : status;
    }

    // Runs the copier with a script to its end; what it reported. The whole
    // output is in output. A bound ends a run that hangs (see Finish).
    std::multimap<std::string, std::string> Run(const std::string& script, bool expectSuccess = true,
                                                std::chrono::seconds bound = std::chrono::seconds(0))
    {
        std::multimap<std::string, std::string> seen;
        output.clear();
        int status = Finish(Spawn(script), output, seen, bound);
        if (expectSuccess) {
            EXPECT_EQ(status, 0) << output;
        }
        return seen;
    }

    static std::vector<std::string> All(const std::multimap<std::string, std::string>& seen, const std::string& key)
    {
        std::vector<std::string> values;
        auto [from, to] = seen.equal_range(key);
        for (auto it = from; it != to; ++it)
            values.push_back(it->second);
        return values;
    }
    static std::string First(const std::multimap<std::string, std::string>& seen, const std::string& key)
    {
        auto it = seen.find(key);
        return it == seen.end() ? std::string() : it->second;
    }

    // The files in a folder, hidden ones included.
    static std::vector<std::string> Listing(const fs::path& folder)
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The PDF files the PDF file printer wrote (not the hidden ones it writes first).
    std::vector<std::string> Pdfs() const
    {
        std::vector<std::string> pdfs;
        for (const std::string& name : Listing(Documents()))
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pdf") == 0 && name[0] != '.')
                pdfs.push_back(name);
        return pdfs;
    }

    // A PDF file that was written to its end.
    static bool Complete(const fs::path& pdf)
    {
        std::ifstream in(pdf, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.rfind("%PDF-", 0) == 0 && text.find("%%EOF", text.size() > 1024 ? text.size() - 1024 : 0) != std::string::npos;
    }

    fs::path root;
    std::map<std::string, std::string> environment;
    std::string output;
};
