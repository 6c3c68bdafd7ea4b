#pragma once
// A modal list to choose one entry from (the scanner manager's source
// selection, say). Returns false when the user cancels; index is the entry
// chosen, and on entry the one to preselect.
//
// The live form shows what poll gives at once and asks again while poll
// returns true (more entries may come: a device search still runs), with the
// busy cursor over the dialog meanwhile; the chosen entry keeps its place in
// the list when it grows, and index refers to the entries of the last poll.
#include "platform/rtl/AnsiString.h"
#include <functional>
#include <vector>

bool ShowSelectionDialog(const AnsiString& title, const AnsiString& label, const std::vector<AnsiString>& items,
    int& index);

using TSelectionPoll = std::function<bool(std::vector<AnsiString>& items)>;
bool ShowSelectionDialog(const AnsiString& title, const AnsiString& label, const TSelectionPoll& poll, int& index);
