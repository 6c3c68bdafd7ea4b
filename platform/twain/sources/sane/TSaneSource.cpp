#include "platform/twain/sources/sane/TSaneSource.h"
#include "platform/twain/dsm/DsmHooks.h"
#include "platform/twain/sources/TDeviceSettings.h"
#include "platform/twain/sources/sane/TSaneOptions.h"
#include "platform/win/registry/WinReg.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>

TSaneSource::TSaneSource(const TW_IDENTITY& identity, const AnsiString& deviceName, SANE_Handle handle,
                         TSaneScan::Snapshot defaults, TSaneDevices& devices)
    : TDataSource(identity)
    , m_device(deviceName)
    , m_handle(handle)
    , m_devices(devices)
    , m_defaults(std::move(defaults))
{
}

TSaneSource::~TSaneSource()
{
    Stop();
    // Kept open for the next source of the device, unless the connection
    // failed; a handle an abandoned scan took is not the source's to give.
    m_devices.Release(m_device, m_handle, !m_ioError);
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

AnsiString TSaneSource::StuckText(const AnsiString& deviceName)
{
    return "The scanner \"" + deviceName
        + "\" does not respond: it still holds on to the last scan. Switch it off and on again (or unplug it and "
          "plug it in), then try again.";
}

bool TSaneSource::Reopen()
{
    if (m_handle)
        return true;
    // An earlier scan was abandoned with the handle; open the device anew.
    m_ioError = false;
    if (m_devices.Open(m_device, m_handle) == SANE_STATUS_GOOD)
        return true;
    ShowSourceMessage(ProductNameOf(Identity()), StuckText(m_device));
    return false;
}

void TSaneSource::ApplySettings()
{
    TSaneScan::Settings settings = TDeviceSettings::Read(m_device);
    for (const auto& [name, value] : m_changes)
        settings[name] = value;
    std::vector<AnsiString> rejected = TSaneScan::Apply(m_handle, settings, m_defaults);
    // The source the device now has, whether kept for it or its own default.
    m_feeder = TSaneOptions::FeederChosen(m_handle);
    for (const AnsiString& name : rejected) {
        // Said once: the stale value goes, the default stays in its place.
        TDeviceSettings::Drop(m_device, name);
        m_changes.erase(name);
        ShowSourceMessage(ProductNameOf(Identity()), TDeviceSettings::StaleText(name, settings[name]));
    }
}

void TSaneSource::StartScan()
{
    m_job = std::make_shared<TSaneJob>(m_handle, [this] { Report(MSG_XFERREADY); });
    m_job->Start();
}

TW_UINT16 TSaneSource::OnEnable(bool showUI)
{
    Stop();
    if (!Reopen())
        return Fail(TWCC_OPERATIONERROR);
    m_changes.clear();
    ApplySettings();
    ScanOrAskFirst(showUI);
    return TWRC_SUCCESS;
}

TW_UINT16 TSaneSource::OnDialogAnswered(std::optional<bool> answer)
{
    if (!m_handle)
        return MSG_NULL;
    if (!answer.value_or(true)) {
        m_changes.clear();
        return MSG_CLOSEDSREQ;
    }
    TDeviceSettings::Write(m_device, m_changes);
    ApplySettings();
    m_changes.clear();
    StartScan();
    return MSG_NULL;
}

TSourceOptions TSaneSource::Options()
{
    return m_handle ? TSaneOptions::Describe(m_handle) : TSourceOptions {};
}

AnsiString TSaneSource::Set(const AnsiString& name, const AnsiString& value)
{
    if (!m_handle)
        return StuckText(m_device);
    AnsiString problem = TSaneOptions::Set(m_handle, name, value);
    if (problem.empty())
        m_changes[name] = value;
    return problem;
}

std::vector<uint8_t> TSaneSource::Preview(AnsiString& error)
{
    std::vector<uint8_t> page;
    if (!m_handle || m_job) {
        error = "The scanner is busy.";
        return page;
    }
    // The whole bed at a low resolution, then the user's values again.
    TSaneScan::Settings settings = TDeviceSettings::Read(m_device);
    for (const auto& [name, value] : m_changes)
        settings[name] = value;
    for (const char* area : { "tl-x", "tl-y", "br-x", "br-y" })
        settings.erase(area);
    settings["preview"] = "1";
    TSourceOptions described = TSaneOptions::Describe(m_handle);
    if (const TSourceOption* o = FindSourceOption(described, "resolution")) {
        double dpi = kPreviewDpi;
        if (o->constraint == TSourceOption::Constraint::Range)
            dpi = std::clamp(dpi, o->min, o->max);
        else if (o->constraint == TSourceOption::Constraint::List && !o->values.empty()) {
            // The smallest listed resolution of at least the preview's.
            double best = 0;
            for (const AnsiString& v : o->values) {
                double d = std::strtod(v.c_str(), nullptr);
                if ((best == 0 || d < best) && d >= kPreviewDpi)
                    best = d;
            }
            dpi = best ? best : std::strtod(o->values.front().c_str(), nullptr);
        }
        char text[32];
        std::snprintf(text, sizeof text, "%g", dpi);
        settings["resolution"] = text;
    }
    TSaneScan::Apply(m_handle, settings, m_defaults);
    auto job = std::make_shared<TSaneJob>(m_handle, nullptr);
    job->Start();
    job->Wait();
    m_ioError = job->Status() == SANE_STATUS_IO_ERROR;
    if (job->Status() == SANE_STATUS_GOOD) {
        HGLOBAL image = job->TakeImage();
        if (const auto* bytes = static_cast<const uint8_t*>(GlobalLock(image))) {
            page.assign(bytes, bytes + GlobalSize(image));
            GlobalUnlock(image);
        }
        GlobalFree(image);
    } else {
        error = AnsiString("The preview scan failed: ") + sane_strstatus(job->Status()) + ".";
    }
    job.reset();
    ApplySettings();
    return page;
}

void TSaneSource::Stop()
{
    if (!m_job)
        return;
    // A page not handed over goes with the job.
    if (!m_job->Stop())
        m_handle = nullptr; // the abandoned job closes it
    else
        m_ioError = m_job->Status() == SANE_STATUS_IO_ERROR;
    m_job.reset();
}

void TSaneSource::OnDisable()
{
    Stop();
}

AnsiString TSaneSource::ProblemText(SANE_Status status, const AnsiString& scannerName)
{
    const AnsiString scanner = "The scanner \"" + scannerName + "\"";
    switch (status) {
    case SANE_STATUS_JAMMED:
        return scanner + " reports a paper jam. Clear it, then press COPY again.";
    case SANE_STATUS_NO_DOCS:
        return "The document feeder is empty. Put the pages into the feeder, then press COPY again.";
    case SANE_STATUS_COVER_OPEN:
        return scanner + " reports that its cover is open. Close it, then press COPY again.";
    case SANE_STATUS_IO_ERROR:
        return scanner + " stopped answering while it read the page. Check its cable or network connection and "
                         "that it is switched on, then press COPY again.";
    case SANE_STATUS_DEVICE_BUSY:
        return scanner + " is busy with another program. Wait until it is free, then press COPY again.";
    default:
        return {};
    }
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
    if (status != SANE_STATUS_GOOD) {
        // The condition for the protocol, the plain words for the program.
        AnsiString problem = ProblemText(status, ProductNameOf(Identity()));
        if (!problem.empty())
            SetSourceProblem(problem, status == SANE_STATUS_NO_DOCS ? TSourceProblemKind::FeederEmpty
                                                                    : TSourceProblemKind::General);
        return Fail(ConditionFor(status));
    }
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
