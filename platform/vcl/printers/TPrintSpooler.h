#pragma once
// What the printer object needs of a print system: its queues and what they
// take, handing over a finished PDF document, and following and cancelling
// the job that made. The real one talks to CUPS; tests can give their own.
#include "platform/rtl/AnsiString.h"
#include "platform/vcl/printers/TPrinter.h"
#include <functional>
#include <vector>

// A queue as the print system reports it.
struct TPrintQueue {
    AnsiString name;
    AnsiString location;
    bool exists { false };
    bool stopped { false };
    bool accepting { true };
    bool processing { false };
    // printer-state-reasons as the print system gives them ("media-empty-error").
    std::vector<AnsiString> reasons;
    AnsiString message;              // printer-state-message
    std::vector<AnsiString> media;   // paper sizes, PWG names
    AnsiString defaultMedia;
    std::vector<AnsiString> sources; // trays; empty when it has no choice
    int maxCopies { 1 };             // the most copies it makes of a document itself
};

// One job's settings.
struct TPrintTicket {
    AnsiString title;
    int copies { 1 }; // made by the print system
    TPrinterOrientation orientation { poPortrait };
    AnsiString media;  // the sheet by its PWG name
    int width { 0 };   // and as the queue describes it, in portrait, hundredths of a millimetre
    int length { 0 };
    AnsiString source; // empty: the queue's choice
};

class TPrintSpooler {
public:
    enum class JobState { Pending, Held, Processing, Stopped, Canceled, Aborted, Completed, Unknown };
    struct JobStatus {
        JobState state { JobState::Unknown };
        AnsiString message; // the print system's own text, when it gives one
        std::vector<AnsiString> reasons; // job-state-reasons
    };

    virtual ~TPrintSpooler() = default;

    virtual std::vector<AnsiString> Queues() = 0;
    // The default queue, or empty when the print system has no printer.
    virtual AnsiString DefaultQueue() = 0;
    // The queue's state and what it offers; exists is false when there is no such queue.
    virtual TPrintQueue Queue(const AnsiString& name) = 0;
    // A sheet of the queue in portrait: media (empty: its default) from
    // source (empty: any), with the margins the queue gives for it. False when
    // the queue cannot be asked or does not know the size.
    virtual bool QueryMedia(const AnsiString& queue, const AnsiString& media, const AnsiString& source,
        TPrinterMedia& result) = 0;
    // Spools the PDF file as one job; returns the job's id. Raises EPrinter
    // (with nothing left in the queue) when the print system refuses it.
    virtual int Submit(const AnsiString& queue, const AnsiString& pdfFile, const TPrintTicket& ticket,
        const std::function<void()>& pump) = 0;
    virtual JobStatus Status(const AnsiString& queue, int job) = 0;
    virtual void Cancel(const AnsiString& queue, int job) = 0;
};
