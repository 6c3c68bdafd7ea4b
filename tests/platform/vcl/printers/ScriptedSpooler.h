#pragma once
// A print system whose answers a test sets; it keeps the document it was given.
#include "platform/vcl/printers/TPrintSpooler.h"
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class ScriptedSpooler : public TPrintSpooler {
public:
    std::vector<JobStatus> states { { JobState::Completed, "", {} } }; // one per Status call; the last repeats
    std::vector<std::string> calls;
    std::string pdf;
    bool answers { true };
    std::function<void()> onStatus;
    TPrintTicket ticket; // of the last job

    // The queue "office": letter at 300 dpi with uneven margins, unless a test says otherwise.
    TPrintQueue office = [] {
        TPrintQueue q;
        q.name = "office";
        q.location = "Room 12";
        q.exists = true;
        q.media = { "na_letter_8.5x11in", "iso_a4_210x297mm" };
        q.defaultMedia = "na_letter_8.5x11in";
        q.sources = { "top", "bottom" };
        q.maxCopies = 999;
        return q;
    }();
    // Letter, with margins of 1/4 in left, 1/5 in top, 1/2 in right, 1/4 in bottom.
    TPrinterMedia letter { "na_letter_8.5x11in", "", 21590, 27940, 635, 508, 1270, 635, 300 };

    std::vector<AnsiString> Queues() override { return { "office", "lab" }; }
    AnsiString DefaultQueue() override { return "office"; }
    TPrintQueue Queue(const AnsiString& name) override
    {
        TPrintQueue q = office;
        q.name = name;
        q.exists = name == "office" || name == "lab";
        return q;
    }
    bool QueryMedia(const AnsiString& queue, const AnsiString& media, const AnsiString& source,
        TPrinterMedia& result) override
    {
        result = letter;
        result.source = source;
        return answers;
    }
    int Submit(const AnsiString& queue, const AnsiString& file, const TPrintTicket& t,
        const std::function<void()>& pump) override
    {
        std::ifstream in(file, std::ios::binary);
        pdf.assign(std::istreambuf_iterator<char>(in), {});
        ticket = t;
        calls.push_back("Submit " + queue + " '" + t.title + "' " + std::to_string(t.copies)
            + (t.orientation == poLandscape ? " landscape" : " portrait"));
        return 42;
    }
    JobStatus Status(const AnsiString& queue, int job) override
    {
        if (onStatus)
            onStatus();
        JobStatus s = states.front();
        if (states.size() > 1)
            states.erase(states.begin());
        return s;
    }
    void Cancel(const AnsiString& queue, int job) override { calls.push_back("Cancel " + queue + " " + std::to_string(job)); }
};
