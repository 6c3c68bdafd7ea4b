/*
 * Turns the reason keywords a print system reports for a queue and a job into one sentence for the
 * user, and tells whether the queue waits for someone at the printer. PrinterTroubleText gathers
 * phrases in a fixed order: the stopped and accepting flags first, then queue reasons in the
 * table's order, then job reasons. It drops duplicates and joins the phrases with commas and a
 * final "and". Both functions compare reasons by ReasonKeyword and ignore report reasons.
 */
#include "platform/vcl/printers/PrinterTrouble.h"
#include "platform/vcl/printers/TPrintSpooler.h"
#include <algorithm>
#include <cctype>

namespace {

struct Words {
    const char* keyword;
    const char* text; // follows 'The printer "X" '
};

// Printer states first, in the order a user would deal with them.
const Words kPrinterWords[] = {
    { "offline", "is offline" },
    { "shutdown", "is switched off" },
    { "connecting-to-device", "cannot be reached" },
    { "timed-out", "cannot be reached" },
    { "media-empty", "is out of paper" },
    { "media-needed", "is out of paper" },
    { "media-jam", "has a paper jam" },
    { "toner-empty", "is out of toner" },
    { "marker-supply-empty", "is out of toner" },
    { "cover-open", "has a cover open" },
    { "door-open", "has a door open" },
    { "input-tray-missing", "is missing a paper tray" },
    { "output-tray-missing", "is missing its output tray" },
    { "output-area-full", "has a full output tray" },
    { "spool-area-full", "has no room for more jobs" },
    { "other", "reports a fault" },
};

// A report is news, not trouble. (A warning counts: CUPS passes on a
// network printer's errors as warnings of its queue.)
bool IsReport(const AnsiString& reason)
{
    AnsiString suffix = "-report";
    // The strict > keeps a reason that is only "-report" from counting as a report.
    return reason.size() > suffix.size() && reason.compare(reason.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool SaysPaused(const AnsiString& message)
{
    AnsiString lower;
    for (char c : message)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The comparison ignores case, so "Paused." and "STOPPED" both match.
    return lower == "paused" || lower == "paused." || lower == "stopped";
}

void AddOnce(std::vector<AnsiString>& list, const AnsiString& text)
{
    // Several keywords share a phrase, such as media-empty and media-needed, and that phrase is
    // then said only once.
    if (std::find(list.begin(), list.end(), text) == list.end())
        list.push_back(text);
}

} // namespace

AnsiString ReasonKeyword(const AnsiString& reason)
{
    // The first suffix that matches is cut, so "media-jam-error" gives "media-jam"; a reason
    // without a suffix, such as "none", comes back unchanged.
    for (const char* suffix : { "-error", "-warning", "-report" }) {
        AnsiString s = suffix;
        if (reason.size() > s.size() && reason.compare(reason.size() - s.size(), s.size(), s) == 0)
            return reason.substr(0, reason.size() - s.size());
    }
    return reason;
}

AnsiString PrinterTroubleText(const TPrintQueue& queue, const std::vector<AnsiString>& jobReasons)
{
    std::vector<AnsiString> parts;
    // A missing queue gets its own sentence, and nothing else is checked.
    if (!queue.exists)
        return "The printer \"" + queue.name + "\" is no longer available.";
    if (queue.stopped)
        parts.push_back("is stopped");
    if (!queue.accepting)
        parts.push_back("is not accepting jobs");
    // The outer loop runs over the table, so the sentence follows the table's order rather than
    // the print system's; keywords not in the table, such as a low-toner warning, add nothing.
    for (const Words& w : kPrinterWords) {
        for (const AnsiString& reason : queue.reasons) {
            if (!IsReport(reason) && ReasonKeyword(reason) == w.keyword)
                AddOnce(parts, w.text);
        }
    }
    for (const AnsiString& reason : jobReasons) {
        if (reason == "job-hold-until-specified" || reason == "job-held-by-user" || reason == "job-incoming-held")
            AddOnce(parts, "holds the copy back");
        else if (reason == "document-format-error" || reason == "document-unprintable-error"
            || reason == "unsupported-document-format")
            AddOnce(parts, "cannot print the copy");
    }
    // A stopped queue without a known reason: the print system's own words
    // (unless they only say it was paused, which "stopped" has said).
    if (queue.stopped && parts.size() == 1 && !queue.message.empty() && !SaysPaused(queue.message))
        parts[0] += " (" + queue.message + ")";
    if (parts.empty())
        return {};
    AnsiString text = "The printer \"" + queue.name + "\" ";
    // For example, a stopped queue with media-jam-error and media-empty-warning gives: The printer
    // "Office" is stopped, is out of paper and has a paper jam.
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text += i + 1 == parts.size() ? " and " : ", ";
        text += parts[i];
    }
    return text + ".";
}

AnsiString WaitsForUser(const TPrintQueue& queue)
{
    // A missing or stopped queue waits for no one at the printer; PrinterTroubleText describes it
    // instead.
    if (!queue.exists || queue.stopped)
        return {};
    // Not "connecting-to-device": the print system says so for a moment at
    // the start of every job on a network printer.
    static const char* const atThePrinter[] = { "offline", "shutdown", "media-jam", "toner-empty",
        "marker-supply-empty", "cover-open", "door-open", "input-tray-missing", "output-tray-missing",
        "output-area-full" };
    AnsiString waits;
    for (const AnsiString& reason : queue.reasons) {
        if (IsReport(reason))
            continue;
        AnsiString k = ReasonKeyword(reason);
        // Paper wins at once, even over a reason seen earlier; any other listed keyword only sets
        // "printer", and the loop keeps looking for paper.
        if (k == "media-empty" || k == "media-needed")
            return "paper";
        for (const char* keyword : atThePrinter)
            if (k == keyword)
                waits = "printer";
    }
    return waits;
}
