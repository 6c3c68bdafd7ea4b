/*
 * Stores each device's settings as REG_SZ values under HKEY_CURRENT_USER, at kKey followed by the
 * device name. Read copies every string value into a map, Write creates the key and sets each
 * given value, and Drop deletes one value. Each call opens and closes its own key. When the key
 * cannot be opened, Read returns an empty map and the others do nothing.
 */
#include "platform/twain/sources/TDeviceSettings.h"
#include "platform/win/registry/WinReg.h"
#include <cstring>

TDeviceSettings::Values TDeviceSettings::Read(const AnsiString& deviceName)
{
    Values settings;
    HKEY key = nullptr;
    AnsiString path = AnsiString(kKey) + deviceName;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return settings;
    // Enumeration goes by index until ERROR_NO_MORE_ITEMS, and an index that fails is passed over.
    for (DWORD i = 0;; ++i) {
        char name[256];
        char value[1024];
        DWORD nameSize = sizeof name, valueSize = sizeof value, type = 0;
        LONG rc = RegEnumValueA(key, i, name, &nameSize, nullptr, &type, reinterpret_cast<LPBYTE>(value), &valueSize);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        // A name over 255 characters or a value over 1024 bytes fails with a non-success code and
        // is skipped, just like a non-string type.
        if (rc != ERROR_SUCCESS || type != REG_SZ)
            continue;
        // strnlen ends the text at the first terminator within the returned size, so a value
        // stored without one is still bounded.
        settings[AnsiString(name, strnlen(name, nameSize))] = AnsiString(value, strnlen(value, valueSize));
    }
    RegCloseKey(key);
    return settings;
}

void TDeviceSettings::Write(const AnsiString& deviceName, const Values& settings)
{
    // An empty map returns before the key is created, so no empty key is left behind.
    if (settings.empty())
        return;
    HKEY key = nullptr;
    AnsiString path = AnsiString(kKey) + deviceName;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr)
        != ERROR_SUCCESS)
        return;
    // The size passed counts the terminating null, as REG_SZ data requires.
    for (const auto& [name, value] : settings)
        RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       DWORD(value.size() + 1));
    RegCloseKey(key);
}

void TDeviceSettings::Drop(const AnsiString& deviceName, const AnsiString& name)
{
    HKEY key = nullptr;
    AnsiString path = AnsiString(kKey) + deviceName;
    // A device with no key has nothing to drop.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(key, name.c_str());
    RegCloseKey(key);
}

