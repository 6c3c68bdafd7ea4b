#pragma once
// Writes a recorded page as a PDF document whose page is exactly the sheet
// (to a hundredth of a millimetre, which a toolkit's whole points are not),
// so a print system that is told not to scale puts every device pixel where
// it was drawn.
#include "platform/rtl/AnsiString.h"
#include "platform/vcl/printers/TPrinter.h"
#include "platform/win/gdi/GdiRecording.h"
#include <functional>

// pages copies of the one page of sheetWidth by sheetHeight; the recording's
// origin is the printable area's top-left corner and nothing is drawn outside
// the printable area. Images are stored once, losslessly. pump runs between
// pieces of work. Raises EPrinter when the file cannot be written.
void WritePdf(const GdiRecording& recording, const TPrinterPage& page, const AnsiString& title,
    const AnsiString& fileName, int pages, const std::function<void()>& pump);
