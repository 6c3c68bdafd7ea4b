/*
 * Decides from the arguments whether the program ends at once: no arguments give nothing and the
 * copier starts, a lone --version or --help prints to out with status 0, and anything else writes
 * one line to err with status 2.
 */
#include "app/CommandLine.h"
#include <cstring>
#include <ostream>

namespace {

const char* const kVersion = "Velmora Copier 1.2";

const char* const kHelp = "Usage: velmora-copier [--help | --version]\n"
                          "\n"
                          "Scan a page and print the copy. Lay the page on the scanner and press COPY;\n"
                          "see velmora-copier(1) for the window, the keyboard and the settings.\n"
                          "\n"
                          "  --help     show this text and end\n"
                          "  --version  show the version and end\n";

}

std::optional<int> HandleCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    if (argc <= 1)
        return std::nullopt;
    // A null or empty argv[0] falls back to a fixed name, and a path is cut after its last slash,
    // so /usr/bin/copier prints as copier.
    const char* program = argv[0] && *argv[0] ? argv[0] : "velmora-copier";
    if (const char* slash = std::strrchr(program, '/'))
        program = slash + 1;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        out << kVersion << '\n';
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        out << kHelp;
        return 0;
    }
    const char* bad = argc == 2 ? argv[1] : argv[2];
    if (argc == 2)
        err << program << ": unknown option '" << bad << "' (try --help)\n";
    else
        err << program << ": too many arguments (try --help)\n";
    return 2;
}
