#pragma once
// Small V4L2 device helpers on libv4l2 (its own format emulation switched off, so only the
// device's native formats are seen). Each helper returns false on failure and leaves the
// reason in the error text; none throws.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/capture/capture_component.h"
#include "platform/capture/stream_pump.h"

namespace kestrune::capture::v4l2 {

struct DeviceInfo {
    std::string path;     // /dev/videoN
    int number = 0;       // N
    std::string card;     // the device's name
    std::string driver;
    std::string bus;
};

// Capture devices under /dev (video capture capability, streaming), by device number.
std::vector<DeviceInfo> discover_devices();

// ---- Format lists, independent of any device (unit-tested) ----------------------------

// What one VIDIOC_ENUM_FMT / ENUM_FRAMESIZES / ENUM_FRAMEINTERVALS walk found.
struct RawInterval {
    uint32_t numerator = 0, denominator = 0;  // seconds per frame
};
struct RawSize {
    uint32_t width = 0, height = 0;
    std::vector<RawInterval> intervals;  // discrete ones, or the min and max of a range
    uint32_t bytes_per_line = 0;         // from a try of the format (0 when unknown)
    uint32_t size_image = 0;
    bool interlaced = false;
};
struct RawFormat {
    uint32_t fourcc = 0;
    bool compressed = false;
    std::vector<RawSize> sizes;
};

// One listed format with every interval the device offers for its pixel format and size.
struct FormatEntry {
    VideoFormat format;
    std::vector<int64_t> device_intervals;  // 100 ns units
};

std::optional<PixelFormat> pixel_format_from_fourcc(uint32_t fourcc);
// Seconds per frame as 100 ns units, rounded to the nearest; 0 for a zero denominator.
int64_t interval_to_100ns(uint32_t numerator, uint32_t denominator);
// The listed formats: one per pixel format we convert, size and interval, in the device's
// order; other pixel formats are left out. Missing line lengths and image sizes are
// computed.
std::vector<FormatEntry> build_format_list(const std::vector<RawFormat>& raw);

// ---- An open device ---------------------------------------------------------------------

class Device final : public detail::StreamDevice {
public:
    Device() = default;
    ~Device() override;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Opens the device for capture; false when it cannot be opened.
    bool open(const std::string& path, std::string& err);
    void close();
    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Reads the device's name, driver and bus; false when it is not a streaming capture device.
    bool query(DeviceInfo& info, std::string& err);
    // Walks the format, size and interval lists; false when the device lists nothing.
    bool enumerate(std::vector<RawFormat>& out, std::string& err);
    // Sets the pixel format and size; false when the device refuses or changes them.
    bool set_format(const VideoFormat& want, VideoFormat& got, std::string& err);
    // Sets the frame interval (100 ns units); false when the device has no rate control.
    bool set_interval(int64_t interval, int64_t& got, std::string& err);
    // Requests and maps `count` buffers and queues them all; false when mapping fails.
    bool map_buffers(int count, std::string& err);
    // Unmaps and releases the buffers.
    void unmap_buffers();
    // Starts / stops the stream; false when the driver refuses.
    bool stream_on(std::string& err);
    bool stream_off(std::string& err);
    // Waits up to timeout_ms for a filled buffer: 1 ready, 0 timed out, -1 failed.
    int wait(int timeout_ms) override;
    // Takes a filled buffer; false when none is ready or on error.
    bool dequeue(Filled& f, std::string& err) override;
    // Gives a buffer back to the driver; false on error.
    bool requeue(int index, std::string& err) override;
    const uint8_t* buffer(int index) const override;
    size_t buffer_length(int index) const;

private:
    int fd_ = -1;
    struct Mapped {
        void* start = nullptr;
        size_t length = 0;
    };
    std::vector<Mapped> buffers_;
};

}  // namespace kestrune::capture::v4l2
