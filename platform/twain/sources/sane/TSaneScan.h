#pragma once
// One scan from an open SANE device: the settings applied to its options, the
// frames read (blocking, meant for a worker thread) and the image packed as a
// device-independent bitmap in a movable global block.
//
// Settings are SANE option names with their values as text ("mode" = "Color",
// "resolution" = "300", "source" = "Automatic Document Feeder", ...). Unless a
// setting says otherwise a scan is in colour at 300 dpi over the whole bed.
#include "platform/rtl/AnsiString.h"
#include "platform/twain/sources/sane/TBackendThreads.h"
#include "platform/win/memory/GlobalMemory.h"
#include <atomic>
#include <functional>
#include <map>
#include <sane/sane.h>
#include <vector>

class TSaneScan {
public:
    using Settings = std::map<AnsiString, AnsiString>;

    // The values of a device's options as it came, to put back what earlier
    // settings changed: an option the settings do not name has its default.
    struct Snapshot {
        struct Value {
            AnsiString name;
            std::vector<uint8_t> bytes;
        };
        std::vector<Value> values;
    };
    static Snapshot Capture(SANE_Handle handle);

    // Puts the snapshot's values back, then applies the settings. Options the
    // settings name that the device lacks or that are inactive are skipped;
    // a number outside its option's range is taken at the nearest end, and
    // values the device rounds are taken as it rounds them. A value the
    // device does not accept leaves the option at its default (the bridge's
    // colour and 300 dpi, else the device's own); the names of those options
    // are returned.
    static std::vector<AnsiString> Apply(SANE_Handle handle, const Settings& settings, const Snapshot& defaults);

    // Reads every frame of one image. cancel is checked between reads. The
    // scan is left for the caller to end with sane_cancel, in every case; when
    // the page was read whole, the backend's own reading threads have ended
    // by then (see TBackendThreads). On SANE_STATUS_GOOD the packed DIB is in
    // TakeImage() (owned until taken).
    SANE_Status Run(SANE_Handle handle, const std::atomic<bool>& cancel);

    // How long a backend's reading thread may take to end after the page,
    // and after a failed read (when it may be blocked for good; a reader that
    // is only slow, on a busy machine, still ends in time, which a jam in the
    // middle of a stack must not spoil).
    static constexpr std::chrono::milliseconds kReaderEndBound { 1500 };
    static constexpr std::chrono::milliseconds kReaderErrorBound { 1000 };
    // Told the percentage read (bytes read against the page's parameters)
    // each time it grows, on the reading thread; only for a single frame of
    // known height.
    void SetProgress(std::function<void(int percent)> progress) { m_progress = std::move(progress); }

    // Why the last Run refused the page before scanning it (SANE_STATUS_NO_MEM):
    // a text for the user, empty when it was not refused.
    const AnsiString& Refusal() const { return m_refusal; }

    // What a copy of a page of these parameters needs at its peak, in bytes:
    // the program holds each pixel in a 32-bit bitmap, and next to it either the
    // block handed over (up to 3 bytes a pixel) or the 24-bit rows it prints from.
    static uint64_t CopyBytes(const SANE_Parameters& params);
    // The refusal text when a page of these parameters does not fit into the
    // memory the system has free now; empty when it fits or its size is unknown.
    static AnsiString CheckFits(const SANE_Parameters& params);

    HGLOBAL TakeImage()
    {
        HGLOBAL image = m_image;
        m_image = 0;
        return image;
    }
    ~TSaneScan() { GlobalFree(m_image); }

    // Turns raw frames into a packed DIB: gray (1, 8 or 16 bits), RGB or three
    // separate colour frames (8 or 16 bits). 0 when the parameters make no
    // sense or memory is short.
    static HGLOBAL Pack(const SANE_Parameters& params, int lines, const std::vector<const uint8_t*>& frames,
                        bool threePass);

private:
    class DibWriter;
    SANE_Status Stream(SANE_Handle handle, const SANE_Parameters& params, const std::atomic<bool>& cancel);
    SANE_Status Collect(SANE_Handle handle, SANE_Parameters params, const std::atomic<bool>& cancel);

    HGLOBAL m_image { 0 };
    AnsiString m_refusal;
    TBackendThreads m_threads;
    std::function<void(int)> m_progress;
};
