#pragma once
// The settings a source keeps for one device, in the registry under
// HKEY_CURRENT_USER\\Software\\Velmora\\Scanners\\<device name>: string
// values named like the device's options ("mode", "resolution", ...).
#include "platform/rtl/AnsiString.h"
#include <map>

class TDeviceSettings {
public:
    using Values = std::map<AnsiString, AnsiString>;
    static constexpr const char* kKey = "Software\\Velmora\\Scanners\\";

    // Nothing when none are stored; values of other types are skipped.
    static Values Read(const AnsiString& deviceName);
    // Stores the values given, leaving the others as they are.
    static void Write(const AnsiString& deviceName, const Values& values);
    static void Drop(const AnsiString& deviceName, const AnsiString& name);

    // What the user reads when a stored value is no longer accepted.
    static AnsiString StaleText(const AnsiString& name, const AnsiString& value)
    {
        return "The scanner no longer accepts the stored value \"" + value + "\" for \"" + name
            + "\"; its default is used instead.";
    }
};
