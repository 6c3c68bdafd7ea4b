#pragma once
// The tests' private print server (cupsd with a queue "sim" on an IPP printer
// simulator, tests/print/fixtures/print-stack.sh), one for a test suite:
// started before its first test and stopped after its last.
#include "tests/print/fixtures/Shell.h"
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

class PrintServer {
public:
    void Start(const std::string& name)
    {
        m_folder = std::filesystem::temp_directory_path() / ("velmora-" + name + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec
                | std::filesystem::perms::others_exec);
        Shell(Script() + " start '" + m_folder.string() + "' >/dev/null 2>&1");
        std::ifstream in(m_folder / "env");
        std::string line;
        while (std::getline(in, line))
            if (auto eq = line.find('='); eq != std::string::npos)
                m_env[line.substr(0, eq)] = line.substr(eq + 1);
    }
    void Stop()
    {
        Shell(Script() + " stop '" + m_folder.string() + "' >/dev/null 2>&1");
        std::filesystem::remove_all(m_folder);
        m_env.clear();
    }

    bool Running() const { return !Value("CUPS_SERVER").empty(); }
    // A value of the server's environment (CUPS_SERVER, RECEIVED, EVE_PORT, ...).
    std::string Value(const std::string& key) const
    {
        auto it = m_env.find(key);
        return it == m_env.end() ? std::string() : it->second;
    }
    // A command run against the server.
    std::string On(const std::string& command) const { return "CUPS_SERVER=" + Value("CUPS_SERVER") + " " + command; }
    // The jobs the printer simulator has received so far.
    size_t Received() const
    {
        size_t count = 0;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(Value("RECEIVED"), ec)) {
            std::string name = entry.path().filename().string();
            count += name.size() > 4 && name.compare(name.size() - 4, 4, ".env") == 0;
        }
        return count;
    }

private:
    static std::string Script()
    {
        const char* source = std::getenv("VEL_SOURCE_DIR");
        return "sh '" + (std::filesystem::path(source ? source : ".") / "tests/print/fixtures/print-stack.sh").string()
            + "'";
    }

    std::filesystem::path m_folder;
    std::map<std::string, std::string> m_env;
};
