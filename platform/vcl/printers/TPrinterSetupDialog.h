#pragma once
// "Printer Settings ...": a print setup dialog on the process's printer
// object. The printer, paper size and tray confirmed there become the printer
// object's current printer and are kept for the next start.
#include "platform/rtl/TComponent.h"

class TPrinterSetupDialog : public TComponent {
public:
    explicit TPrinterSetupDialog(TComponent* owner = nullptr) : TComponent(owner) { }

    // True when the user confirmed the dialog.
    virtual bool Execute();
};
