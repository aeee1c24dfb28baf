// A V4L2 capture device as a source: its formats come from the device's own lists; while
// running, the stream pump waits for filled buffers on a thread of the layer, stamps each
// on arrival and hands it to the GUI thread. The buffer stays with the GUI thread until the
// sinks return, then goes back to the driver (no copy of the frame is made).

#include "platform/capture/capture_source.h"
#include "platform/capture/crop_convert.h"
#include "platform/capture/stream_pump.h"
#include "platform/capture/v4l2_device.h"
#include "platform/clock.h"

namespace kestrune::capture::detail {

namespace {

constexpr int kBuffers = 4;

class V4l2Source final : public Source {
public:
    V4l2Source(std::string path, int /*number*/) : path_(std::move(path)) {
        v4l2::Device d;
        std::string err;
        if (d.open(path_, err) && d.query(info_, err)) {
            std::vector<v4l2::RawFormat> raw;
            if (d.enumerate(raw, err)) entries_ = v4l2::build_format_list(raw);
        }
        if (info_.card.empty()) info_.card = path_;
    }
    ~V4l2Source() override { stop(); }

    std::string name() const override { return info_.card; }
    std::string description() const override {
        return info_.driver + " " + info_.bus + " (" + path_ + ")";
    }
    std::vector<VideoFormat> formats() override {
        std::vector<VideoFormat> out;
        for (const auto& e : entries_) out.push_back(e.format);
        return out;
    }
    void refresh() override {
        v4l2::Device d;
        std::string err;
        std::vector<v4l2::RawFormat> raw;
        if (d.open(path_, err) && d.enumerate(raw, err)) {
            auto fresh = v4l2::build_format_list(raw);
            if (!fresh.empty()) entries_ = std::move(fresh);
        }
    }

    int64_t start(int index, const VideoFormat& fmt, int max_fps, FrameHandler handler) override {
        stop();
        if (index < 0 || size_t(index) >= entries_.size()) throw CaptureError("no such format");
        auto dev = std::make_unique<v4l2::Device>();
        std::string err;
        VideoFormat got;
        if (!dev->open(path_, err) || !dev->set_format(fmt, got, err)) throw CaptureError(err);
        // The frame limit by the device's own interval where it lists one, else the
        // format's interval (and the component decimates).
        const auto& ivs = entries_[size_t(index)].device_intervals;
        int64_t want = fmt.frame_duration;
        if (max_fps > 0 && decimation_factor(want, max_fps) > 1) {
            const int64_t lim = choose_limited_interval(ivs.data(), ivs.size(), max_fps);
            if (lim > 0) want = lim;
        }
        int64_t actual = fmt.frame_duration;
        if (want > 0) {
            int64_t set = 0;
            std::string ignored;  // a device without rate control runs at its own rate
            if (dev->set_interval(want, set, ignored) && set > 0) actual = set;
        }
        if (!dev->map_buffers(kBuffers, err) || !dev->stream_on(err)) throw CaptureError(err);

        running_format_ = got;
        dev_ = std::move(dev);
        pump_.on_released = [this] { retired_.clear(); };
        pump_.start(dev_.get(), std::move(handler), dynamic_cast<SystemClock*>(&kestrune::clock()) != nullptr);
        return actual;
    }

    void stop() override {
        if (!dev_) return;
        pump_.stop();
        std::string ignored;
        dev_->stream_off(ignored);
        // Inside a delivery the sinks may still read the buffer: release it afterwards.
        if (pump_.delivering())
            retired_.push_back(std::move(dev_));
        else
            dev_.reset();
    }

private:
    std::string path_;
    v4l2::DeviceInfo info_;
    std::vector<v4l2::FormatEntry> entries_;
    std::unique_ptr<v4l2::Device> dev_;
    std::vector<std::unique_ptr<v4l2::Device>> retired_;
    VideoFormat running_format_;
    StreamPump pump_;  // last: stopped before the devices go
};

}  // namespace

std::unique_ptr<Source> make_v4l2_source(const std::string& path, int device_number) {
    return std::make_unique<V4l2Source>(path, device_number);
}

}  // namespace kestrune::capture::detail
