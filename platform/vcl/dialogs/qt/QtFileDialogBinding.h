#pragma once
// The file dialogs on the toolkit's own (non-native) file dialog, so that they
// look and behave the same on every desktop and can be driven offscreen.
#include "platform/vcl/dialogs/TFileDialogBinding.h"
#include <QString>

class QtFileDialogBinding : public TFileDialogBinding {
public:
    TFileDialogAnswer ExecuteSave(const TFileDialogRequest& request) override;

    // The path with the extension of the filter entry (ofExtensionFollowsFilter):
    // kept when it matches the entry or spells the same format, replaced when
    // it names another known format, added otherwise.
    static QString NameForEntry(const QString& path, const TFileFilter& filter);
};
