#pragma once
// Printer trouble in words a user understands, from the keywords the print
// system reports for a queue (printer-state-reasons) and a job
// (job-state-reasons): 'The printer "Office" is out of paper.'
#include "platform/rtl/AnsiString.h"
#include <vector>

struct TPrintQueue;

// The keyword without its severity ("media-empty-error" is "media-empty").
AnsiString ReasonKeyword(const AnsiString& reason);

// What stands in the way of printing on the queue, as one sentence; empty
// when nothing does. Reports ("offline-report") do not count, nor states that
// do not stop printing (low toner).
AnsiString PrinterTroubleText(const TPrintQueue& queue, const std::vector<AnsiString>& jobReasons = {});

// What the queue waits for the user to do at the printer (load paper, clear a
// jam, close a cover, ...): "paper" when it is out of paper, "printer" for
// the rest, empty when it waits for nothing. A job there prints once that is
// done, so it is left to the print system.
AnsiString WaitsForUser(const TPrintQueue& queue);
