/*
 * Tests the TVelReg value store against the registry emulation and, through helper processes,
 * across process boundaries. Each test uses the fixture's store, whose programme name is "Velmora
 * Copier". The Helper class spawns VELREG_HELPER with a subcommand such as pop, push, appdir,
 * writes or loop, and reads the helper's standard output line by line. This lets a value written
 * by one process be checked in another, and lets a helper be killed while it is writing. The shell
 * folder test points HOME at a scratch folder and writes its own user-dirs.dirs, so every expected
 * path is built from that folder.
 */
#include "tests/platform/vcl/registry/RegistryError.h"
#include "components/registry/TVelReg.h"
#include "platform/vcl/registry/TRegistry.h"
#include "tests/components/registry/VelRegFixture.h"
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Declared so posix_spawn can hand this process's own environment to the helper.
extern char** environ;
namespace fs = std::filesystem;

namespace {

// A helper process with its standard output on a pipe.
class Helper {
public:
    // The pipe's write end becomes the helper's standard output, and the helper closes its copy of
    // the read end. Failures are recorded as test failures rather than thrown, so the constructor
    // always completes.
    explicit Helper(std::vector<std::string> args, const std::string& program = VELREG_HELPER)
    {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        // The program path goes first so that it becomes argv[0].
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        // The argv pointers point into args, which outlives the posix_spawn call. posix_spawn
        // needs the nullptr that is appended next to end the list.
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // The parent closed its write end just above, so once the helper exits read returns 0 and
        // Line stops instead of waiting forever.
        m_out = fds[0];
    }
    ~Helper()
    {
        // A helper that was not waited for, for example after a failed ASSERT, is killed and
        // reaped so no process is left running.
        if (m_pid > 0)
            Kill();
        ::close(m_out);
    }
    // Reads one line of output (blocks until it comes or the helper ends).
    std::string Line()
    {
        // Reads one byte at a time, so nothing past the newline is taken from the pipe and later
        // lines stay there for the next call. At end of file it returns what it has read so far,
        // which may be empty.
        std::string line;
        char c;
        while (::read(m_out, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    int Wait()
    {
        // Sets m_pid to -1 so the destructor does not kill again. A helper ended by a signal, as
        // after Kill, gives -1 instead of an exit code.
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Kill()
    {
        ::kill(m_pid, SIGKILL);
        Wait();
    }

private:
    pid_t m_pid { -1 };
    int m_out { -1 };
};

} // namespace

using ValueStore = VelRegTest;

// The first missing value gives an empty result and creates no Software key. After "Other" exists,
// "Scale" is still empty, and "other" finds "Other", so names are matched without regard to case.
TEST_F(ValueStore, PopOfNothingIsEmptyAndCreatesNothing)
{
    EXPECT_EQ(reg.Pop("Scale"), "");
    TRegistry check;
    EXPECT_FALSE(check.KeyExists("Software"));
    reg.Push("Other", "1");
    EXPECT_EQ(reg.Pop("Scale"), "");
    EXPECT_EQ(reg.Pop("other"), "1");
}

TEST_F(ValueStore, KeyFollowsCompanyAndProgramme)
{
    struct Case {
        const char* company;
        const char* programme;
        const char* key;
    } cases[] = {
        { "Acme", "Tool", "Software\\Acme\\Tool" },
        { "", "Tool", "Software\\Tool" },
        { "", "Velmora Copier", "Software\\Velmora Copier" },
        { "A\\B", "C", "Software\\A\\B\\C" },
    };
    // Each case uses a fresh store. The key is Software, then the company, then the programme; an
    // empty company is left out, and a backslash inside the company nests keys, so "A\\B" with "C"
    // gives Software\A\B\C. A separate TRegistry opens that exact path without creating it.
    for (const Case& c : cases) {
        TVelReg r;
        r.SetFirmenname(c.company);
        r.SetProgrammname(c.programme);
        EXPECT_EQ(r.ProgrammKey(), c.key);
        r.Push("Where", c.key);
        TRegistry check;
        ASSERT_TRUE(check.OpenKey(c.key, false)) << c.key;
        EXPECT_EQ(check.ReadString("Where"), c.key);
    }
}

TEST_F(ValueStore, SurvivesRestartsBothWays)
{
    // The value pushed here is read by a separate "pop" helper. The "push" helper then writes 101,
    // which this process reads back under the differently cased name "SCALE".
    reg.Push("Scale", "150");
    Helper reader({ "pop", "Scale" });
    EXPECT_EQ(reader.Line(), "150");
    EXPECT_EQ(reader.Wait(), 0);

    Helper writer({ "push", "Scale", "101" });
    EXPECT_EQ(writer.Wait(), 0);
    EXPECT_EQ(reg.Pop("SCALE"), "101");
}

TEST_F(ValueStore, FailuresRaiseTheRegistryErrors)
{
    TRegistry raw;
    ASSERT_TRUE(raw.OpenKey("Software\\Velmora Copier", true));
    raw.WriteInteger("Scale", 100);
    // A value stored as an integer makes Pop throw with a message that names the value.
    EXPECT_EQ(RegistryError([&] { reg.Pop("Scale"); }), "Invalid data type for 'Scale'");
    // The next write replaces the value of the wrong type.
    reg.Push("Scale", "100");
    EXPECT_EQ(reg.Pop("Scale"), "100");

    // A programme key that takes no values (the shell's read-only folder key).
    TVelReg shell;
    // The backslashes nest the company, so the programme key becomes
    // Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders.
    shell.SetFirmenname("Microsoft\\Windows\\CurrentVersion\\Explorer");
    shell.SetProgrammname("Shell Folders");
    EXPECT_EQ(RegistryError([&] { shell.Push("Scale", "1"); }), "Failed to set data for 'Scale'");
}

TEST_F(ValueStore, IsIntLooksAtTheFirstCharacterOnly)
{
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {
        { "", false }, { "7", true }, { " 7", false }, { "12abc", true }, { "-5", false }, { "\xB2", false }, { "0", true }, { "9x", true },
    };
    // The result depends only on whether the first character is a digit: "12abc" and "9x" count,
    // while a leading space, a minus sign or an empty string do not.
    for (const Case& c : cases)
        EXPECT_EQ(reg.IsInt(c.text), c.expected) << '"' << c.text << '"';
}

TEST_F(ValueStore, AppDirIsTheExecutablesFolderHoweverLong)
{
    AnsiString dir = reg.AppDir();
    // The result is the canonical folder of the running executable, with a trailing slash.
    EXPECT_EQ(dir, fs::canonical("/proc/self/exe").parent_path().string() + "/");

    // Deeper than any fixed 256-byte buffer would hold.
    fs::path deep = Scratch("appdir") / std::string(100, 'd') / std::string(100, 'e') / std::string(100, 'f');
    // Three components of 100 characters each put the copied helper more than 300 bytes deep.
    fs::create_directories(deep);
    fs::copy_file(VELREG_HELPER, deep / "velreg_helper");
    // Gives the copy execute permission for its owner, so posix_spawn can run it.
    fs::permissions(deep / "velreg_helper", fs::perms::owner_all);
    Helper helper({ "appdir" }, (deep / "velreg_helper").string());
    // Compared with the canonical form because AppDir returns a canonical path, as the first check
    // shows.
    EXPECT_EQ(helper.Line(), fs::canonical(deep).string() + "/");
    EXPECT_EQ(helper.Wait(), 0);
}

TEST_F(ValueStore, TwoProcessesWritingAtOnceLoseNothing)
{
    {
        // Both helpers write 500 values at the same time. The inner scope ends the Helper objects,
        // closing their pipes, before anything is read back.
        Helper a({ "writes", "A", "500" });
        Helper b({ "writes", "B", "500" });
        ASSERT_EQ(a.Wait(), 0);
        ASSERT_EQ(b.Wait(), 0);
    }
    int missing = 0;
    // All 1000 names, A-0 to A-499 and B-0 to B-499, must read back their own index.
    for (const char* tag : { "A", "B" })
        for (int i = 0; i < 500; ++i)
            if (reg.Pop(std::string(tag) + "-" + std::to_string(i)) != std::to_string(i))
                ++missing;
    EXPECT_EQ(missing, 0);
}

TEST_F(ValueStore, WriterKilledMidWriteLeavesOldOrNewValues)
{
    long last = 0;
    // Each round waits 500 + 1700 * (round % 7) microseconds before the kill, so the delays cycle
    // through 500, 2200 and so on up to 10700, for example 5600 in round 3.
    for (int round = 0; round < 20; ++round) {
        Helper writer({ "loop" });
        ASSERT_EQ(writer.Line(), "ready");
        // Vary the moment of the kill; whatever it hits must be safe.
        std::this_thread::sleep_for(std::chrono::microseconds(500 + 1700 * (round % 7)));
        writer.Kill();

        AnsiString counter, big;
        // Reading must not throw even right after a kill, and Counter must be higher than in any
        // earlier round.
        ASSERT_NO_THROW(counter = reg.Pop("Counter"));
        ASSERT_NO_THROW(big = reg.Pop("Big"));
        long n = std::stol(counter);
        EXPECT_GT(n, last) << "round " << round;
        size_t colon = big.find(':');
        // A colon at exactly 8192 means the long value holds a complete body, not a shortened one.
        ASSERT_EQ(colon, 8192u) << "round " << round;
        long bigN = std::stol(big.substr(colon + 1));
        EXPECT_TRUE(bigN == n || bigN == n - 1) << bigN << " vs " << n;
        // The body is 8192 copies of the last digit of its own number, for example all '7' for
        // 1237, so a body mixed from two writes fails.
        EXPECT_EQ(big.substr(0, colon), std::string(8192, static_cast<char>('0' + bigN % 10)));
        last = n;
    }
}

using ShellFolders = VelRegTest;

TEST_F(ShellFolders, EveryFolderEndsInASlash)
{
    // HOME is moved to a scratch folder and the XDG variables are unset, so each folder comes only
    // from HOME and the user-dirs.dirs file written next.
    fs::path home = Scratch("home");
    std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home.c_str(), 1);
    for (const char* v : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
        ::unsetenv(v);
    // The desktop entry uses $HOME, which must be expanded; the documents entry is an absolute
    // path that already ends in a slash and must not get a second one.
    WriteAll(home / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Arbeitsfläche\"\nXDG_DOCUMENTS_DIR=\"/data/docs/\"\n");
    std::string h = home.string();
    std::string share = h + "/.local/share";
    struct Case {
        // A pointer to a member getter, so one table checks all twelve getters.
        AnsiString (TVelReg::*get)();
        std::string expected;
    } cases[] = {
        { &TVelReg::GetDirCache, h + "/.cache/" },
        { &TVelReg::GetDirDesktop, h + "/Arbeitsfläche/" },
        { &TVelReg::GetDirFavorites, share + "/velmora/Favorites/" },
        { &TVelReg::GetDirFonts, share + "/fonts/" },
        { &TVelReg::GetDirNetHood, share + "/velmora/NetHood/" },
        { &TVelReg::GetDirPersonal, "/data/docs/" },
        { &TVelReg::GetDirPrograms, share + "/applications/" },
        { &TVelReg::GetDirSendTo, share + "/velmora/SendTo/" },
        { &TVelReg::GetDirStartMenu, share + "/applications/" },
        { &TVelReg::GetDirStartup, h + "/.config/autostart/" },
        { &TVelReg::GetDirAppData, share + "/" },
        { &TVelReg::GetDirQuickLaunch, share + "/velmora/Quick Launch/" },
    };
    // Folders with no user-dirs entry fall back to places under HOME: .cache, .config/autostart,
    // .local/share, fonts, applications, or a velmora subfolder. Both Programs and StartMenu
    // resolve to applications.
    for (const Case& c : cases)
        EXPECT_EQ((reg.*c.get)(), c.expected);
    // The lookup by name matches "desktop" to the desktop entry regardless of case.
    EXPECT_EQ(reg.GetShellFolder("desktop"), h + "/Arbeitsfläche/");

    // A name the shell does not record: nothing, and nothing created.
    EXPECT_EQ(reg.GetShellFolder("Recent"), "");
    EXPECT_FALSE(TRegistry().KeyExists("Software"));
    // share not existing also shows that the getters above only computed their paths and created
    // no folders.
    EXPECT_FALSE(fs::exists(share));
    ::setenv("HOME", oldHome.c_str(), 1);
}
