/*
 * Runs the print setup dialog for the process's printer object. It lists each print system queue
 * that still exists, followed by the PDF file printer, and preselects the current destination with
 * its paper and tray. On OK it makes the picked entry the printer object's destination and keeps
 * it for the next start; on Cancel it changes nothing.
 */
#include "platform/vcl/printers/TPrinterSetupDialog.h"
#include "platform/vcl/printers/TPrintSpooler.h"
#include "platform/vcl/printers/TPrinter.h"
#include "platform/vcl/printers/qt/PrintSetupDialog.h"

namespace {

AnsiString QueueLabel(const TPrintQueue& queue)
{
    // The first matching test names the state, so a stopped queue reads "stopped" even when it
    // also refuses jobs.
    AnsiString state = queue.stopped ? "stopped" : !queue.accepting ? "not accepting jobs" : queue.processing ? "printing" : "ready";
    return queue.name + " (" + state + (queue.location.empty() ? AnsiString() : ", " + queue.location) + ")";
}

} // namespace

bool TPrinterSetupDialog::Execute()
{
    TPrinter* printer = Printer();
    TPrinterDestination current = printer->Destination();
    std::vector<qtprint::SetupPrinter> list;
    qtprint::SetupChoice choice;
    // Stays -1 when no listed entry matches the current destination, and the dialog then starts on
    // its first entry.
    choice.printer = -1;
    if (TPrintSpooler* spooler = printer->Backend()) {
        for (const AnsiString& name : spooler->Queues()) {
            TPrintQueue queue = spooler->Queue(name);
            if (!queue.exists)
                continue;
            if (current.kind == TPrinterDestination::Kind::Spooler && current.name == name)
                choice.printer = static_cast<int>(list.size());
            list.push_back({ name, QueueLabel(queue), queue.media, queue.defaultMedia, queue.sources });
        }
    }
    // The file printer is pushed last, so its index is the list size before the push.
    if (current.kind == TPrinterDestination::Kind::File)
        choice.printer = static_cast<int>(list.size());
    list.push_back({ TPrinter::FilePrinterName, TPrinter::FilePrinterName, TPrinter::FilePrinterMedia(),
        TPrinter::LocalePaper(), {} });
    choice.media = current.media;
    choice.source = current.source;
    if (!qtprint::RunPrintSetupDialog(list, choice))
        return false;
    const qtprint::SetupPrinter& picked = list[static_cast<size_t>(choice.printer)];
    TPrinterDestination chosen;
    // The kind is read from the position: only the last entry is the file printer, so it must stay
    // last.
    chosen.kind = choice.printer + 1 == static_cast<int>(list.size()) ? TPrinterDestination::Kind::File
                                                                      : TPrinterDestination::Kind::Spooler;
    chosen.name = picked.name;
    chosen.media = choice.media;
    chosen.source = choice.source;
    printer->SetDestination(chosen);
    printer->SaveDestination();
    return true;
}
