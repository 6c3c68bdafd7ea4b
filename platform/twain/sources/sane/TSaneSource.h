#pragma once
// A data source for one SANE device. Enabling starts the scan on a worker
// (TSaneJob: blocking reads, an atomic cancel); when the page is read, or the
// scan failed, the source reports MSG_XFERREADY, and the native transfer then
// hands over the page or answers with the condition nearest to SANE's status:
// jammed and no documents -> paper jam ("a feeder error"); cover open and I/O
// errors -> general failure; busy -> the device is in use; no memory -> low
// memory; cancelled -> TWRC_CANCEL. Disabling stops a scan that still runs.
//
// Closing the source gives its device handle back to the plugin, which keeps
// it open for the next source of the device (TSaneDevices): a feeder keeps
// its place between the acquisitions of a stack. A handle whose last scan
// ended with an I/O error is closed instead, so the next source starts on a
// fresh connection.
//
// A device that does not let go of a stopped scan within a bounded time is
// left to its worker, which closes the handle when the device returns (such
// a handle is never given back); the next enable opens the device again, and
// tells the user in plain words when it is still stuck.
//
// Settings: the SANE options of the device, kept in the registry under
// HKEY_CURRENT_USER\Software\Velmora\Scanners\<device name> as string values
// named like the options ("mode", "resolution", "source", ...), read and
// applied at every enable, with the dialog shown or not. A stored value the
// device no longer accepts is dropped: the option keeps its default, and the
// user is told which one. With a feeder as source, more pages may follow
// each page.
//
// With its user interface asked for, the source describes its options to the
// program's dialog (TSourceDialogModel); "Scan" stores what the user changed
// for the device and scans, "Cancel" asks to be closed.
#include "platform/rtl/AnsiString.h"
#include "platform/twain/dsm/TSourceOptions.h"
#include "platform/twain/sources/TDataSource.h"
#include "platform/twain/sources/TDeviceSettings.h"
#include "platform/twain/sources/sane/TSaneDevices.h"
#include "platform/twain/sources/sane/TSaneJob.h"
#include "platform/twain/sources/sane/TSaneScan.h"
#include <memory>

class TSaneSource : public TDataSource, public TSourceDialogModel {
public:
    // `devices` outlives the source and takes the handle back when it closes.
    TSaneSource(const TW_IDENTITY& identity, const AnsiString& deviceName, SANE_Handle handle,
                TSaneScan::Snapshot defaults, TSaneDevices& devices);
    ~TSaneSource() override;

    static constexpr const char* kSettingsKey = TDeviceSettings::kKey;
    static TW_UINT16 ConditionFor(SANE_Status status);

    // The dialog's view of the device.
    TSourceOptions Options() override;
    AnsiString Set(const AnsiString& name, const AnsiString& value) override;
    std::vector<uint8_t> Preview(AnsiString& error) override;

    // The resolution of a preview scan.
    static constexpr double kPreviewDpi = 50;
    // What the user reads when the device still holds on to a stopped scan.
    static AnsiString StuckText(const AnsiString& deviceName);
    // What the user reads when a scan failed with this status; empty where
    // the protocol's condition says enough.
    static AnsiString ProblemText(SANE_Status status, const AnsiString& scannerName);

protected:
    TW_UINT16 OnEnable(bool showUI) override;
    void OnDisable() override;
    TW_UINT16 OnNativeTransfer(TW_UINT32& handle) override;
    TW_UINT16 OnEndTransfer() override;
    TW_UINT16 OnDialogAnswered(std::optional<bool> answer) override;

private:
    void Stop();
    bool Reopen();
    // Applies the stored settings (and the dialog's changes over them).
    void ApplySettings();
    void StartScan() override;

    TSaneScan::Settings m_changes; // made in the dialog, stored on "Scan"
    AnsiString m_device;
    SANE_Handle m_handle; // nullptr while an abandoned scan still holds the device
    TSaneDevices& m_devices;
    // The last ended scan lost the connection: the handle is not kept.
    bool m_ioError { false };
    TSaneScan::Snapshot m_defaults;
    bool m_feeder { false };
    std::shared_ptr<TSaneJob> m_job;
};
