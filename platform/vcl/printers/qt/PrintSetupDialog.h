#pragma once
// "Printer Settings ..." as a copier needs it: which printer, which paper,
// which tray; OK or Cancel. Filled from and read back into plain data.
#include "platform/rtl/AnsiString.h"
#include <vector>

namespace qtprint {

struct SetupPrinter {
    AnsiString name;                 // what the choice keeps
    AnsiString label;                // what the list shows: name, state, location
    std::vector<AnsiString> media;   // paper sizes by PWG name
    AnsiString defaultMedia;
    std::vector<AnsiString> sources; // trays; empty when there is no choice
};

struct SetupChoice {
    int printer { 0 };  // index into the list
    AnsiString media;   // empty: the printer's default paper
    AnsiString source;  // empty: the printer chooses
};

// A paper size as people name it: "A4 (210 x 297 mm)".
AnsiString MediaLabel(const AnsiString& pwgName);

// True when the user confirmed; choice then holds what was picked.
bool RunPrintSetupDialog(const std::vector<SetupPrinter>& printers, SetupChoice& choice);

} // namespace qtprint
