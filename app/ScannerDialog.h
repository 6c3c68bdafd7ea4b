#pragma once
// The scanner's own dialog as the copier draws it: a source's options (as
// the source describes them) shown in the options dialog of the forms
// library. Installed as the manager's dialog hook at start-up.
#include "platform/rtl/AnsiString.h"
#include "platform/twain/dsm/TSourceOptions.h"

// True when the user chose "Scan".
bool ShowScannerDialog(const AnsiString& sourceName, TSourceDialogModel& model);
