#pragma once
// The print system: CUPS (the server of CUPS_SERVER, else the local one).
// What a queue takes is asked of the queue itself over IPP, so a driver's
// own default paper and margins count, not a library's fallback.
#include "platform/vcl/printers/TPrintSpooler.h"

class TCupsSpooler : public TPrintSpooler {
public:
    std::vector<AnsiString> Queues() override;
    AnsiString DefaultQueue() override;
    TPrintQueue Queue(const AnsiString& name) override;
    bool QueryMedia(const AnsiString& queue, const AnsiString& media, const AnsiString& source,
        TPrinterMedia& result) override;
    int Submit(const AnsiString& queue, const AnsiString& pdfFile, const TPrintTicket& ticket,
        const std::function<void()>& pump) override;
    JobStatus Status(const AnsiString& queue, int job) override;
    void Cancel(const AnsiString& queue, int job) override;
};
