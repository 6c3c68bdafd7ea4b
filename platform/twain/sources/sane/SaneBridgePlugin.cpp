// The SANE bridge's plugin: one source per SANE device. A closed source's
// device handle is parked, not closed (TSaneDevices), so the next source of
// the same device takes it up where the last one left it.
#include "platform/twain/sources/TSourcePlugin.h"
#include "platform/twain/sources/sane/TSaneDevices.h"
#include "platform/twain/sources/sane/TSaneSource.h"
#include <map>

namespace {

class TSaneBridgePlugin : public TSourcePlugin {
public:
    ~TSaneBridgePlugin() override
    {
        // The sources give their handles back first; m_sane then closes them
        // and ends SANE.
        CloseAll();
    }

protected:
    std::vector<TW_IDENTITY> Devices() override
    {
        std::vector<TW_IDENTITY> identities;
        std::vector<TSaneDevices::Device> found;
        if (!m_sane.Initialise() || !m_sane.Search(found))
            return identities;
        m_devices.clear();
        for (const TSaneDevices::Device& d : found) {
            // The product name is the device's name, cut to the record's 32
            // characters; the full name is kept to open it.
            TW_IDENTITY id = MakeIdentity(d.vendor.c_str(), d.model.c_str(), d.name.c_str());
            m_devices[ProductNameOf(id)] = d.name;
            identities.push_back(id);
        }
        return identities;
    }

    std::unique_ptr<TDataSource> Open(const TW_IDENTITY& device, TW_UINT16& condition) override
    {
        if (!m_sane.Initialise()) {
            condition = TWCC_BUMMER;
            return nullptr;
        }
        auto known = m_devices.find(ProductNameOf(device));
        AnsiString name = known != m_devices.end() ? known->second : ProductNameOf(device);
        SANE_Handle handle = nullptr;
        SANE_Status status = m_sane.Open(name, handle);
        if (status != SANE_STATUS_GOOD) {
            condition = status == SANE_STATUS_INVAL ? TWCC_NODS : TSaneSource::ConditionFor(status);
            return nullptr;
        }
        // The first open in this process sees the device as it came; later
        // opens, of a parked handle too, start again from those values.
        auto defaults = m_defaults.find(name);
        if (defaults == m_defaults.end())
            defaults = m_defaults.emplace(name, TSaneScan::Capture(handle)).first;
        return std::make_unique<TSaneSource>(device, name, handle, defaults->second, m_sane);
    }

private:
    // Destroyed after the sources (CloseAll), which give their handles back.
    TSaneDevices m_sane;
    std::map<AnsiString, AnsiString> m_devices; // product name -> SANE device name
    std::map<AnsiString, TSaneScan::Snapshot> m_defaults; // by device name
};

}

extern "C" __attribute__((visibility("default"))) TW_UINT16 DS_Entry(TW_IDENTITY* origin, TW_UINT32 group,
                                                                    TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    static TSaneBridgePlugin plugin;
    return plugin.Entry(origin, group, dat, msg, data);
}
