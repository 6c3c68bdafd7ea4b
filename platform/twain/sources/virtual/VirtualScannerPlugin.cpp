// The virtual scanner's plugin: one device.
#include "platform/twain/sources/TSourcePlugin.h"
#include "platform/twain/sources/virtual/TVirtualScanner.h"
#include <cstring>

namespace {

class TVirtualScannerPlugin : public TSourcePlugin {
protected:
    // Lists exactly one device, so a manager sees only this identity.
    std::vector<TW_IDENTITY> Devices() override
    {
        return { MakeIdentity("Velmora", "Virtual", "Virtual Scanner") };
    }

    std::unique_ptr<TDataSource> Open(const TW_IDENTITY& device, TW_UINT16& condition) override
    {
        // The comparison stops at the end of the ProductName array even when no terminator is
        // found; any other product name opens nothing and reports TWCC_NODS.
        if (std::strncmp(device.ProductName, "Virtual Scanner", sizeof device.ProductName) != 0) {
            condition = TWCC_NODS;
            return nullptr;
        }
        return std::make_unique<TVirtualScanner>(device);
    }
};

}

extern "C" __attribute__((visibility("default"))) TW_UINT16 DS_Entry(TW_IDENTITY* origin, TW_UINT32 group,
                                                                    TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    // One plugin object, created on the first call, serves every later call.
    static TVirtualScannerPlugin plugin;
    return plugin.Entry(origin, group, dat, msg, data);
}
