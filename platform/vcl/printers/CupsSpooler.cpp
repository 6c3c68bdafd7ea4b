/*
 * Talks to the local print system over IPP. It lists queues, reads one queue's state and media,
 * and works out the size and margins of a sheet for a media name and tray. It also sends a PDF
 * file as a job, polls the job's state and cancels it. Small holder structs free each CUPS object
 * when they go out of scope. Submit keeps a fixed order: find the destination, fetch its info,
 * open the file, create the job, start the document, stream the data, finish it. Any failure after
 * the job exists cancels that job before the exception leaves.
 */
#include "platform/vcl/printers/CupsSpooler.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cups/cups.h>
#include <memory>

namespace {

// The destinations of the print system, freed with the holder.
struct Dests {
    cups_dest_t* list { nullptr };
    int count { 0 };
    // count is the number of entries in list; the destructor hands both back to cupsFreeDests.
    Dests() { count = cupsGetDests2(CUPS_HTTP_DEFAULT, &list); }
    ~Dests() { cupsFreeDests(count, list); }
    // Passing no instance name matches the queue itself, not one of its named instances.
    cups_dest_t* Find(const AnsiString& name) { return cupsGetDest(name.c_str(), nullptr, count, list); }
};

// info stays null when the queue gives no answer; Submit checks that before using it.
struct DestInfo {
    cups_dinfo_t* info { nullptr };
    explicit DestInfo(cups_dest_t* dest) { info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest); }
    ~DestInfo() { cupsFreeDestInfo(info); }
};

struct Response {
    ipp_t* ipp { nullptr };
    ~Response() { ippDelete(ipp); }
};

// Falls back to a fixed text, so a message built as "...: " + LastError() never ends with nothing
// after the colon.
AnsiString LastError()
{
    const char* text = cupsLastErrorString();
    return text && *text ? AnsiString(text) : AnsiString("unknown error");
}

AnsiString QueueUri(const AnsiString& name)
{
    char uri[HTTP_MAX_URI];
    // The queue's path on the local server, with the name escaped by HTTP_URI_CODING_ALL.
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s", name.c_str());
    return uri;
}

// Get-Printer-Attributes on the queue; false when it does not answer (or does not exist).
bool AskQueue(const AnsiString& name, Response& response)
{
    // Limits the answer to the attributes that Queue and QueryMedia read.
    static const char* const wanted[] = { "printer-name", "printer-location", "printer-state", "printer-state-reasons",
        "printer-state-message", "printer-is-accepting-jobs", "media-default", "media-supported", "media-col-default",
        "media-col-database", "media-source-supported", "media-left-margin-supported", "media-right-margin-supported",
        "media-top-margin-supported", "media-bottom-margin-supported", "printer-resolution-default",
        "copies-supported" };
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, QueueUri(name).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
        static_cast<int>(sizeof wanted / sizeof *wanted), nullptr, wanted);
    // cupsDoRequest consumes the request; the response, or null, goes to the caller's holder.
    response.ipp = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    // Statuses up to successful-ok-conflicting-attributes count as success: the server may have
    // dropped some requested attributes and still answered.
    return response.ipp && ippGetStatusCode(response.ipp) <= IPP_STATUS_OK_CONFLICTING;
}

std::vector<AnsiString> Strings(ipp_t* ipp, const char* name)
{
    std::vector<AnsiString> values;
    // Takes the attribute whatever its value tag; values that have no string form are skipped, and
    // a missing attribute gives an empty list.
    if (ipp_attribute_t* a = ippFindAttribute(ipp, name, IPP_TAG_ZERO)) {
        for (int i = 0; i < ippGetCount(a); ++i)
            if (const char* text = ippGetString(a, i, nullptr))
                values.emplace_back(text);
    }
    return values;
}

AnsiString String(ipp_t* ipp, const char* name)
{
    ipp_attribute_t* a = ippFindAttribute(ipp, name, IPP_TAG_ZERO);
    // Only the first value is read; a missing attribute gives an empty string.
    const char* text = a ? ippGetString(a, 0, nullptr) : nullptr;
    return text ? AnsiString(text) : AnsiString();
}

int Integer(ipp_t* ipp, const char* name, int otherwise)
{
    // Matches integer-tagged attributes only, so an attribute of any other type also yields
    // otherwise.
    ipp_attribute_t* a = ippFindAttribute(ipp, name, IPP_TAG_INTEGER);
    return a ? ippGetInteger(a, 0) : otherwise;
}

// The largest of an integer list (a margin no sheet goes below), or 0.
int Largest(ipp_t* ipp, const char* name)
{
    // Starting at 0 means a missing attribute, or one with only negative values, gives no margin.
    int largest = 0;
    if (ipp_attribute_t* a = ippFindAttribute(ipp, name, IPP_TAG_INTEGER)) {
        for (int i = 0; i < ippGetCount(a); ++i)
            largest = std::max(largest, ippGetInteger(a, i));
    }
    return largest;
}

// One entry of media-col-database (or media-col-default).
struct Sheet {
    // IPP media sizes and margins are in hundredths of a millimetre, the same unit as pwg_media_t.
    int width { 0 }, length { 0 };
    int left { 0 }, top { 0 }, right { 0 }, bottom { 0 };
    AnsiString source;
};

// Members the entry leaves out stay 0; source stays empty when the entry names no tray.
Sheet ReadSheet(ipp_t* col)
{
    Sheet s;
    if (ipp_attribute_t* size = ippFindAttribute(col, "media-size", IPP_TAG_BEGIN_COLLECTION)) {
        ipp_t* dims = ippGetCollection(size, 0);
        s.width = Integer(dims, "x-dimension", 0);
        s.length = Integer(dims, "y-dimension", 0);
    }
    s.left = Integer(col, "media-left-margin", 0);
    s.top = Integer(col, "media-top-margin", 0);
    s.right = Integer(col, "media-right-margin", 0);
    s.bottom = Integer(col, "media-bottom-margin", 0);
    s.source = String(col, "media-source");
    return s;
}

// Print systems round sizes differently (a PostScript driver's A4 is 595 by
// 842 points, 209.9 by 297.04 mm): half a millimetre is the same sheet.
bool SameSize(const Sheet& s, const pwg_media_t& media)
{
    // 50 hundredths is half a millimetre. For A4 at 21000 by 29700, an entry of 20990 by 29704
    // differs by 10 and 4, so it counts as the same sheet.
    return std::abs(s.width - media.width) <= 50 && std::abs(s.length - media.length) <= 50;
}

// Only tested for being above zero, which tells a sheet with margins from a borderless one.
int Margins(const Sheet& s) { return s.left + s.top + s.right + s.bottom; }

} // namespace

std::vector<AnsiString> TCupsSpooler::Queues()
{
    Dests dests;
    std::vector<AnsiString> names;
    for (int i = 0; i < dests.count; ++i) {
        // Instances share their queue's name, so skipping them lists each queue once.
        if (!dests.list[i].instance)
            names.emplace_back(dests.list[i].name);
    }
    return names;
}

AnsiString TCupsSpooler::DefaultQueue()
{
    Dests dests;
    for (int i = 0; i < dests.count; ++i) {
        if (dests.list[i].is_default && !dests.list[i].instance)
            return dests.list[i].name;
    }
    // No default set: a single queue is the obvious one.
    if (dests.count == 1)
        return dests.list[0].name;
    // An empty name means there is no default and no single queue to pick.
    return {};
}

TPrintQueue TCupsSpooler::Queue(const AnsiString& name)
{
    TPrintQueue queue;
    queue.name = name;
    Response response;
    // When the queue does not answer, only the name is set on the result.
    if (!AskQueue(name, response))
        return queue;
    ipp_t* ipp = response.ipp;
    queue.exists = true;
    queue.location = String(ipp, "printer-location");
    ipp_attribute_t* stateAttribute = ippFindAttribute(ipp, "printer-state", IPP_TAG_ENUM);
    // A missing state reads as 0, which matches neither check, so stopped and processing both stay
    // false.
    int state = stateAttribute ? ippGetInteger(stateAttribute, 0) : 0;
    queue.stopped = state == IPP_PSTATE_STOPPED;
    queue.processing = state == IPP_PSTATE_PROCESSING;
    if (ipp_attribute_t* a = ippFindAttribute(ipp, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
        queue.accepting = ippGetBoolean(a, 0);
    // "none" is IPP's word for an empty reason list; dropping it leaves the list empty when all is
    // well.
    for (const AnsiString& reason : Strings(ipp, "printer-state-reasons"))
        if (reason != "none")
            queue.reasons.push_back(reason);
    queue.message = String(ipp, "printer-state-message");
    queue.media = Strings(ipp, "media-supported");
    queue.defaultMedia = String(ipp, "media-default");
    for (const AnsiString& source : Strings(ipp, "media-source-supported"))
        if (source != "auto")
            queue.sources.push_back(source);
    if (ipp_attribute_t* a = ippFindAttribute(ipp, "copies-supported", IPP_TAG_RANGE)) {
        int upper = 1;
        // Only the upper end of the first range is used; it is held at 1 or more.
        ippGetRange(a, 0, &upper);
        queue.maxCopies = std::max(1, upper);
    }
    return queue;
}

bool TCupsSpooler::QueryMedia(const AnsiString& queue, const AnsiString& media, const AnsiString& source,
    TPrinterMedia& result)
{
    Response response;
    if (!AskQueue(queue, response))
        return false;
    ipp_t* ipp = response.ipp;
    result = TPrinterMedia {};
    // An empty media name stands for the queue's default.
    result.name = media.empty() ? String(ipp, "media-default") : media;
    result.source = source;
    if (ipp_attribute_t* res = ippFindAttribute(ipp, "printer-resolution-default", IPP_TAG_RESOLUTION)) {
        ipp_res_t units;
        int y = 0;
        int x = ippGetResolution(res, 0, &y, &units);
        if (units == IPP_RES_PER_CM)
            x = x * 254 / 100;
        if (x >= 72 && x <= 4800)
            result.dpi = x;
    }
    pwg_media_t* named = pwgMediaForPWG(result.name.c_str());
    // A name that pwgMediaForPWG does not know gives false; name, source and dpi are already
    // filled in by then.
    if (!named)
        return false;

    // The sheet: the queue's default as it describes it, else the entry of its
    // media database for this size and tray (one with margins before a
    // borderless one), else the size by its name with the widest margins the
    // queue names.
    std::vector<Sheet> candidates;
    // The queue's default sheet describes its default media in its default tray, so it is a
    // candidate only when neither was asked for.
    if (media.empty() && source.empty()) {
        if (ipp_attribute_t* a = ippFindAttribute(ipp, "media-col-default", IPP_TAG_BEGIN_COLLECTION))
            candidates.push_back(ReadSheet(ippGetCollection(a, 0)));
    }
    if (ipp_attribute_t* a = ippFindAttribute(ipp, "media-col-database", IPP_TAG_BEGIN_COLLECTION)) {
        for (int i = 0; i < ippGetCount(a); ++i)
            candidates.push_back(ReadSheet(ippGetCollection(a, i)));
    }
    const Sheet* best = nullptr;
    // An exact tray match scores 4, an entry with no tray 2, and having margins 1. Asked for
    // "tray-2", a borderless tray-2 entry (4) beats a trayless one with margins (3).
    auto rank = [&](const Sheet& s) {
        int r = 0;
        if (!source.empty() && s.source == source)
            r += 4;
        else if (s.source.empty())
            r += 2;
        if (Margins(s) > 0)
            r += 1;
        return r;
    };
    for (const Sheet& s : candidates) {
        if (!SameSize(s, *named))
            continue;
        // Strict > keeps the first of equal rank, so the default sheet, added first, wins a tie
        // with a database entry.
        if (!best || rank(s) > rank(*best))
            best = &s;
    }
    Sheet sheet;
    if (best) {
        sheet = *best;
    } else {
        sheet.width = named->width;
        sheet.length = named->length;
        sheet.left = Largest(ipp, "media-left-margin-supported");
        sheet.top = Largest(ipp, "media-top-margin-supported");
        sheet.right = Largest(ipp, "media-right-margin-supported");
        sheet.bottom = Largest(ipp, "media-bottom-margin-supported");
    }
    result.width = sheet.width;
    result.length = sheet.length;
    result.left = sheet.left;
    result.top = sheet.top;
    result.right = sheet.right;
    result.bottom = sheet.bottom;
    // False when the margins leave no printable area, as for an entry that lacked media-size and
    // so has width 0.
    return result.width > result.left + result.right && result.length > result.top + result.bottom;
}

int TCupsSpooler::Submit(const AnsiString& queue, const AnsiString& pdfFile, const TPrintTicket& ticket,
    const std::function<void()>& pump)
{
    Dests dests;
    cups_dest_t* dest = dests.Find(queue);
    if (!dest)
        throw EPrinter("The printer \"" + queue + "\" is no longer available");
    DestInfo info(dest);
    if (!info.info)
        throw EPrinter("The printer \"" + queue + "\" does not answer: " + LastError());

    // The file is closed on every way out, thrown exceptions included.
    std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(pdfFile.c_str(), "rb"), &std::fclose);
    if (!in)
        throw EPrinter("Cannot read the print file \"" + pdfFile + "\"");

    cups_option_t* options = nullptr;
    int count = 0;
    count = cupsAddOption("copies", std::to_string(ticket.copies).c_str(), count, &options);
    // 4 and 3 are IPP's orientation-requested values for landscape and portrait.
    count = cupsAddOption("orientation-requested", ticket.orientation == poLandscape ? "4" : "3", count, &options);
    // The document's page is the sheet: the print system is not to fit it
    // anywhere (IPP's print-scaling, and what the PDF filters read).
    count = cupsAddOption("print-scaling", "none", count, &options);
    count = cupsAddOption("fit-to-page", "false", count, &options);
    // A tray goes in a media collection only together with a size; otherwise the plain media name
    // is sent, if any.
    if (!ticket.source.empty() && ticket.width > 0 && ticket.length > 0) {
        // A tray goes with the size in one media collection; the size as the
        // queue itself gives it, so a driver finds its own paper size.
        AnsiString col = "{media-source=" + ticket.source + " media-size={x-dimension=" + std::to_string(ticket.width)
            + " y-dimension=" + std::to_string(ticket.length) + "}}";
        count = cupsAddOption("media-col", col.c_str(), count, &options);
    } else if (!ticket.media.empty()) {
        count = cupsAddOption("media", ticket.media.c_str(), count, &options);
    }
    int job = 0;
    ipp_status_t status = cupsCreateDestJob(CUPS_HTTP_DEFAULT, dest, info.info, &job, ticket.title.c_str(), count, options);
    // The options are freed at once; the job creation has already consumed them.
    cupsFreeOptions(count, options);
    // A success status that still gives no job id is treated as a refusal too.
    if (status > IPP_STATUS_OK_CONFLICTING || job <= 0)
        throw EPrinter("The printer \"" + queue + "\" refused the job: " + LastError());

    // what is already a copy of the reason, so the cancel's own status cannot replace the text
    // shown.
    auto fail = [&](const AnsiString& what) {
        AnsiString message = "The printer \"" + queue + "\" refused the job: " + what;
        cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest, job);
        throw EPrinter(message);
    };
    try {
        // The final 1 marks this as the job's last document; success is HTTP_STATUS_CONTINUE,
        // meaning the server waits for data.
        if (cupsStartDestDocument(CUPS_HTTP_DEFAULT, dest, info.info, job, ticket.title.c_str(), CUPS_FORMAT_PDF, 0,
                nullptr, 1)
            != HTTP_STATUS_CONTINUE)
            fail(LastError());
        char buffer[64 * 1024];
        size_t n;
        // The file goes out in 64 KiB pieces; pump runs between pieces and may throw to stop the
        // job.
        while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) {
            if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, buffer, n) != HTTP_STATUS_CONTINUE) {
                // The open request is finished before fail, so the cancel can go over the same
                // connection.
                cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest, info.info);
                fail(LastError());
            }
            if (pump)
                pump();
        }
        // fread returns 0 both at the end and on a read error; ferror tells the two apart.
        if (std::ferror(in.get())) {
            cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest, info.info);
            fail("the print file could not be read");
        }
        // The finish call returns the IPP status of the whole send; anything above the
        // conflicting-attributes status fails the job.
        if (cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest, info.info) > IPP_STATUS_OK_CONFLICTING)
            fail(LastError());
    } catch (const EPrinter&) {
        throw; // fail() has cancelled the job
    } catch (...) {
        // Stopped from outside (the job was aborted while the data went out):
        // no half-sent job stays behind.
        cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest, info.info);
        cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest, job);
        throw;
    }
    // The job id is what Status and Cancel take.
    return job;
}

TPrintSpooler::JobStatus TCupsSpooler::Status(const AnsiString& queue, int job)
{
    JobStatus result;
    char uri[HTTP_MAX_URI];
    // Jobs are addressed by number on the local server, so the queue name plays no part in the
    // request.
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", job);
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char* const wanted[] = { "job-state", "job-state-reasons", "job-printer-state-message" };
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
    Response response;
    response.ipp = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    // With no answer the result keeps its default state and carries no reasons.
    if (!response.ipp)
        return result;
    if (ipp_attribute_t* a = ippFindAttribute(response.ipp, "job-state", IPP_TAG_ENUM)) {
        switch (ippGetInteger(a, 0)) {
        case IPP_JSTATE_PENDING: result.state = JobState::Pending; break;
        case IPP_JSTATE_HELD: result.state = JobState::Held; break;
        case IPP_JSTATE_PROCESSING: result.state = JobState::Processing; break;
        case IPP_JSTATE_STOPPED: result.state = JobState::Stopped; break;
        case IPP_JSTATE_CANCELED: result.state = JobState::Canceled; break;
        case IPP_JSTATE_ABORTED: result.state = JobState::Aborted; break;
        case IPP_JSTATE_COMPLETED: result.state = JobState::Completed; break;
        // A job-state value not handled by the cases above leaves the state at its default.
        default: break;
        }
    }
    result.message = String(response.ipp, "job-printer-state-message");
    for (const AnsiString& reason : Strings(response.ipp, "job-state-reasons"))
        if (reason != "none")
            result.reasons.push_back(reason);
    return result;
}

void TCupsSpooler::Cancel(const AnsiString& queue, int job)
{
    // The purge argument 0 cancels the job without removing it from the job history; the returned
    // status is ignored.
    cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.c_str(), job, 0);
}
