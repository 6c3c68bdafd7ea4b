#include "platform/twain/sources/sane/TSaneSource.h"
#include "platform/twain/dsm/DsmHooks.h"
#include "platform/win/registry/WinReg.h"

TSaneSource::TSaneSource(const TW_IDENTITY& identity, const AnsiString& deviceName, SANE_Handle handle,
                         TSaneScan::Snapshot defaults)
    : TDataSource(identity)
    , m_device(deviceName)
    , m_handle(handle)
    , m_defaults(std::move(defaults))
{
}

TSaneSource::~TSaneSource()
{
    Stop();
    if (m_handle)
        sane_close(m_handle);
}

TW_UINT16 TSaneSource::ConditionFor(SANE_Status status)
{
    switch (status) {
    case SANE_STATUS_GOOD:
        return TWCC_SUCCESS;
    case SANE_STATUS_JAMMED:
        return TWCC_PAPERJAM;
    case SANE_STATUS_NO_DOCS:
        return TWCC_PAPERJAM; // an empty feeder: the nearest condition is the feeder's error
    case SANE_STATUS_DEVICE_BUSY:
        return TWCC_MAXCONNECTIONS;
    case SANE_STATUS_NO_MEM:
        return TWCC_LOWMEMORY;
    case SANE_STATUS_INVAL:
        return TWCC_BADVALUE;
    case SANE_STATUS_ACCESS_DENIED:
        return TWCC_DENIED;
    case SANE_STATUS_UNSUPPORTED:
        return TWCC_BADPROTOCOL;
    default: // cover open, I/O error, anything else
        return TWCC_BUMMER;
    }
}

TSaneScan::Settings TSaneSource::ReadSettings(const AnsiString& deviceName)
{
    TSaneScan::Settings settings;
    HKEY key = nullptr;
    AnsiString path = AnsiString(kSettingsKey) + deviceName;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return settings;
    for (DWORD i = 0;; ++i) {
        char name[256];
        char value[1024];
        DWORD nameSize = sizeof name, valueSize = sizeof value, type = 0;
        LONG rc = RegEnumValueA(key, i, name, &nameSize, nullptr, &type, reinterpret_cast<LPBYTE>(value), &valueSize);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS || type != REG_SZ)
            continue;
        settings[AnsiString(name, strnlen(name, nameSize))] = AnsiString(value, strnlen(value, valueSize));
    }
    RegCloseKey(key);
    return settings;
}

AnsiString TSaneSource::StuckText(const AnsiString& deviceName)
{
    return "The scanner \"" + deviceName
        + "\" does not respond: it still holds on to the last scan. Switch it off and on again (or unplug it and "
          "plug it in), then try again.";
}

TW_UINT16 TSaneSource::OnEnable(bool showUI)
{
    // The bridge has no dialog of its own: it scans with the stored settings.
    Stop();
    if (!m_handle) {
        // An earlier scan was abandoned with the handle; open the device anew.
        SANE_Status status = sane_open(m_device.c_str(), &m_handle);
        if (status != SANE_STATUS_GOOD) {
            m_handle = nullptr;
            ShowSourceMessage(ProductNameOf(Identity()), StuckText(m_device));
            return Fail(TWCC_OPERATIONERROR);
        }
    }
    TSaneScan::Settings settings = ReadSettings(m_device);
    m_feeder = false;
    for (const auto& [name, value] : settings)
        if (SameText(name, "source") && (value.find("Feeder") != AnsiString::npos || value.find("ADF") != AnsiString::npos))
            m_feeder = true;
    TSaneScan::Apply(m_handle, settings, m_defaults);
    m_job = std::make_shared<TSaneJob>(m_handle, [this] { Report(MSG_XFERREADY); });
    m_job->Start();
    return TWRC_SUCCESS;
}

void TSaneSource::Stop()
{
    if (!m_job)
        return;
    // A page not handed over goes with the job.
    if (!m_job->Stop())
        m_handle = nullptr; // the abandoned job closes it
    m_job.reset();
}

void TSaneSource::OnDisable()
{
    Stop();
}

TW_UINT16 TSaneSource::OnNativeTransfer(TW_UINT32& handle)
{
    if (!m_job)
        return Fail(TWCC_SEQERROR);
    // XFERREADY is posted as the worker ends; waiting for it returns at once.
    m_job->Wait();
    SANE_Status status = m_job->Status();
    if (status == SANE_STATUS_CANCELLED)
        return TWRC_CANCEL;
    if (status == SANE_STATUS_NO_MEM && !m_job->Refusal().empty()) {
        // Said here, in the source's words; the program need do nothing more.
        ShowSourceMessage(ProductNameOf(Identity()), m_job->Refusal());
        return Fail(TWCC_OPERATIONERROR);
    }
    if (status != SANE_STATUS_GOOD)
        return Fail(ConditionFor(status));
    HGLOBAL image = m_job->TakeImage();
    if (!image)
        return Fail(TWCC_LOWMEMORY);
    handle = image;
    return TWRC_XFERDONE;
}

TW_UINT16 TSaneSource::OnEndTransfer()
{
    // A feeder cannot tell how many pages are left.
    return m_feeder && m_job && m_job->Status() == SANE_STATUS_GOOD ? 0xFFFF : 0;
}
