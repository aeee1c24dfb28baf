#pragma once
// Inside the capture component: what every kind of source provides, and how a source hands
// its frames back. Not for use outside platform/capture.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/capture/capture_component.h"

namespace kestrune::capture::detail {

struct RawFrame {
    const uint8_t* data = nullptr;
    size_t length = 0;
    uint32_t tick = 0;
    int32_t local_ms = 0;
    uint64_t sequence = 0;
};

// How a running source reaches the component. All three are called on the GUI thread.
struct FrameHandler {
    std::function<bool(uint64_t sequence)> wanted;  // false: left out by the rate limit
    std::function<void(const RawFrame&)> deliver;
    std::function<void(uint64_t count)> dropped_late;
    std::function<void(const std::string& why)> failed;  // the stream ended on its own
};

class Source {
public:
    virtual ~Source() = default;
    virtual std::string name() const = 0;
    virtual std::string description() const = 0;
    virtual std::vector<VideoFormat> formats() = 0;
    // Re-reads the frame intervals (and so the formats) from the device.
    virtual void refresh() {}
    // Starts streaming format `index` (a copy of formats()[index]); with max_fps > 0 the
    // source may lower the device's rate to at most max_fps and returns the frame duration
    // it really runs at (the component decimates the rest). Throws CaptureError.
    virtual int64_t start(int index, const VideoFormat& fmt, int max_fps, FrameHandler handler) = 0;
    // Stops; no frame is delivered afterwards. Safe inside a deliver call.
    virtual void stop() = 0;
};

// Source N (from 1) of the current list, or nullptr when there is none.
std::unique_ptr<Source> open_source(int number, std::string& why_not);

// Kinds of source.
std::unique_ptr<Source> make_pattern_source(const std::string& name, const PatternSourceEntry* entry,
                                            int device_number);
std::unique_ptr<Source> make_v4l2_source(const std::string& path, int device_number);

}  // namespace kestrune::capture::detail
