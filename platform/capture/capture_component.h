#pragma once
// The capture component: the program's window onto video sources. Several instances may
// live side by side (the capture engine's, the source-selection window's, the about box's);
// each selects a source by number, exposes a few named text properties, and while it runs
// calls its sinks once per frame on the GUI thread.
//
// Sources, numbered from 1: the V4L2 capture devices found under /dev (in device-number
// order), then the built-in synthetic source "Kestrune test pattern" (always the last
// number). Tests may replace the list with set_source_table() below.
//
// Failures: every operation that fails throws CaptureError (what() is the text) and keeps
// the text for LastError(). SelectSource of a number that does not exist returns 0 instead.
//
// Named properties (values are decimal texts):
//   get "sourceFriendlyName"  device name of the selected source
//   get "sourceDescription"   driver / bus description
//   get "BuildNumber", "buildNumber"  build text of the component
//   get "numprops"            number of formats of the selected source (FormatCount())
//   get "getAMT" + index (at least two digits, "getAMT07")  the index itself when that
//                             format exists (a handle for Format(index)), else throws
//   set "GetIntervals"        re-reads the source's frame intervals (value ignored)
//   get "MaxInterval", "MinInterval"  longest / shortest frame interval of the source,
//                             in 100 ns units
//   set "CaptureFps"          "25": deliver at most 25 frames per second (the device's
//                             frame interval where it can, otherwise every k-th frame);
//                             "0" lifts the limit
//   set "SetFormat"           format index; an index that does not exist throws and
//                             leaves no format selected
//   get "GetProp"             index of the selected format (SelectedFormat())
//   get "VIDEOINFOHEADER"     index of the running format (RunningFormat())
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrune::capture {

class CaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class PixelFormat {
    BGR24,   // 3 bytes per pixel, blue first
    RGB24,   // 3 bytes per pixel, red first
    YUYV,    // 4:2:2, Y0 U Y1 V
    UYVY,    // 4:2:2, U Y0 V Y1
    MJPEG,   // one JPEG picture per frame (length varies)
};

// Name of a pixel format ("BGR24", "YUYV", ...).
const char* pixel_format_name(PixelFormat pf);

// One format of a source, or the format a frame is in.
struct VideoFormat {
    int32_t width = 0;
    int32_t height = 0;
    // Time of one frame in 100 ns units (200000 = 50 frames per second); 0 when unknown.
    int64_t frame_duration = 0;
    bool interlaced = false;  // the frame holds two fields, the upper one first in time
    PixelFormat pixel_format = PixelFormat::BGR24;
    bool bottom_up = false;   // rows stored from the bottom of the picture up
    uint32_t stride = 0;      // bytes per row as delivered (0 for MJPEG)
    uint32_t image_size = 0;  // bytes of one frame (for MJPEG the largest frame)
    // False for a damaged format record that carries no size or rate at all.
    bool has_format_block = true;
    uint32_t fourcc = 0;      // the device's code for the pixel format (0 for the test pattern)

    // Frames per second from the frame duration (0 when unknown).
    double fps() const { return frame_duration > 0 ? 1e7 / double(frame_duration) : 0.0; }
    bool operator==(const VideoFormat&) const = default;
};

// Bytes per row of a 24-bit image of this width with rows padded to 4 bytes.
inline uint32_t dib_stride(int32_t width) { return (uint32_t(width) * 3u + 3u) & ~3u; }

// One delivered frame. The bytes are valid only during the callback.
struct Frame {
    const uint8_t* data = nullptr;
    size_t length = 0;
    VideoFormat format;       // the running format (as RunningFormat())
    uint32_t tick = 0;        // tick clock reading when the layer received the frame
    int32_t local_ms = 0;     // milliseconds since local midnight at that same moment
    uint64_t sequence = 0;    // frame number from the source since Run (0 = first), counting
                              // frames that were dropped or skipped by the rate limit
    int32_t device_number = 0;  // the source number N of "video:N"
};

// Counters of one run (reset by Run).
struct CaptureStats {
    uint64_t delivered = 0;        // frames handed to the sinks
    uint64_t dropped_short = 0;    // frames shorter than their format says: not delivered
    uint64_t dropped_late = 0;     // frames the GUI thread was too late for
    uint64_t skipped_by_limit = 0; // frames left out to keep "CaptureFps"
};

class CaptureComponent {
public:
    using FrameSink = std::function<void(const Frame&)>;

    CaptureComponent();
    ~CaptureComponent();  // stops a run
    CaptureComponent(const CaptureComponent&) = delete;
    CaptureComponent& operator=(const CaptureComponent&) = delete;

    // Registers a sink that is called once per frame on the GUI thread; returns a cookie
    // (never 0). Unadvise of an unknown cookie does nothing.
    uint32_t Advise(FrameSink sink);
    void Unadvise(uint32_t cookie);

    // "video:N" with N from 1: selects source N and returns N, or returns 0 when there is
    // no source N (or the text is not of that form); LastError() then says why.
    // Throws while running.
    int32_t SelectSource(const std::string& name);

    std::string GetProperty(const std::string& name);
    void SetProperty(const std::string& name, const std::string& value);

    // Typed access to the formats.
    int FormatCount() const;                            // "numprops"
    VideoFormat Format(int index) const;                // throws when there is no such format
    std::optional<VideoFormat> SelectedFormat() const;  // "GetProp"; none before "SetFormat"
    std::optional<VideoFormat> RunningFormat() const;   // "VIDEOINFOHEADER"; the format frames
                                                        // are delivered in (frame duration
                                                        // lengthened by the rate limit)
    int SelectedSourceNumber() const;                   // 0 when none
    int SelectedFormatIndex() const;                    // -1 when none

    // Starts streaming. Refused (throws) with no source selected, no format set, or when
    // the device cannot be started. Running again while running does nothing. A device that
    // fails while streaming (pulled out) stops sending frames and says why in LastError();
    // IsRunning() stays true until Stop.
    void Run();
    // Stops streaming; frames not yet delivered are discarded. Allowed inside a sink call
    // (that frame's delivery ends there). Stopping a stopped component does nothing.
    void Stop();
    bool IsRunning() const;
    std::string LastError() const;
    CaptureStats Stats() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// ---- The source list -------------------------------------------------------------------

// A synthetic source of a test table: a test pattern with its own name and settings
// (see test_pattern.h).
struct PatternSourceEntry;

// Replaces the source list of every later SelectSource with the given synthetic sources
// (in this order, numbered from 1); std::nullopt restores the real list (devices, then the
// test pattern). For tests: duplicate names, a missing number, more than ten sources.
void set_source_table(std::optional<std::vector<PatternSourceEntry>> table);

// Names of the sources as SelectSource would number them (index 0 = "video:1").
std::vector<std::string> source_names();

// The friendly name of the synthetic source.
inline constexpr const char* kTestPatternName = "Kestrune test pattern";

}  // namespace kestrune::capture
