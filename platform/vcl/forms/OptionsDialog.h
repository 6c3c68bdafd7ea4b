#pragma once
// A modal dialog built from settings described as data: a scanner's own
// dialog (resolution, mode, source, the area by paper size or by hand,
// brightness and contrast, everything else by group under "Advanced"), with
// a preview of the whole bed on which the area is drawn, and "Scan" and
// "Cancel".
//
// The dialog does not keep the values: each change goes to the model at once
// (Set), which answers with a message when the value is not taken; the
// dialog shows that message and redraws every field from the model, since a
// change may change others (a new source, a different range).
//
// Fields the first page knows by name: "resolution", "mode", "source",
// "tl-x", "tl-y", "br-x", "br-y" (the area, in millimetres), "brightness",
// "contrast". Every widget carries its field's name as object name, and the
// buttons are "scan", "cancel" and "preview", so that a test can find them.
#include "platform/rtl/AnsiString.h"
#include <cstdint>
#include <vector>

struct TOptionField {
    enum class Kind { Bool, Int, Fixed, String, Button };
    AnsiString name;
    AnsiString title;
    AnsiString hint;
    AnsiString group;
    AnsiString unit;
    Kind kind { Kind::String };
    bool range { false };
    double min { 0 };
    double max { 0 };
    double step { 0 };
    std::vector<AnsiString> list; // the allowed values, when not empty
    bool active { true };
    bool advanced { false };
    AnsiString value;
};

class TOptionsDialogModel {
public:
    virtual ~TOptionsDialogModel() = default;
    virtual std::vector<TOptionField> Fields() = 0;
    // Empty when the value was taken, else the message to show.
    virtual AnsiString Set(const AnsiString& name, const AnsiString& value) = 0;
    // A packed device-independent bitmap of the whole bed, or empty (error
    // says why).
    virtual std::vector<uint8_t> Preview(AnsiString& error) = 0;
};

// The paper sizes offered for the area, in millimetres; a size is offered
// when it fits the area's ranges.
struct TPaperPreset {
    const char* name;
    double width;
    double height;
};
inline constexpr TPaperPreset kPaperPresets[] = {
    { "A4", 210, 297 }, { "Letter", 215.9, 279.4 }, { "A5", 148, 210 }, { "Legal", 215.9, 355.6 }
};

// True when the user chose "Scan".
bool ShowOptionsDialog(const AnsiString& title, TOptionsDialogModel& model);
