#pragma once
// The program's command line: "--version" and "--help" answer and end the
// program; no arguments start the copier; anything else is refused with one
// line on the error stream and exit status 2.
#include <iosfwd>
#include <optional>

// The exit status when the program ends here, or nothing when it starts.
std::optional<int> HandleCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
