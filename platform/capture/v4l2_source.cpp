// A V4L2 capture device as a source: its formats come from the device's own lists; while
// running, a thread of the layer waits for filled buffers, stamps each on arrival and hands
// it to the GUI thread by a queued call. The buffer stays with the GUI thread until the
// sinks return, then goes back to the driver (no copy of the frame is made).
#include <QObject>
#include <QPointer>

#include <atomic>
#include <thread>

#include "platform/capture/capture_source.h"
#include "platform/capture/crop_convert.h"
#include "platform/capture/v4l2_device.h"
#include "platform/clock.h"

namespace kestrune::capture::detail {

namespace {

constexpr int kBuffers = 4;
constexpr int32_t kDayMs = 86400000;

class V4l2Source final : public Source {
public:
    V4l2Source(std::string path, int number) : path_(std::move(path)), number_(number) {
        ctx_ = std::make_unique<QObject>();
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
        handler_ = std::move(handler);
        dev_ = std::move(dev);
        stop_ = false;
        const uint64_t gen = ++generation_;
        driver_stamps_ = dynamic_cast<SystemClock*>(&kestrune::clock()) != nullptr;
        thread_ = std::thread([this, gen, d = dev_.get()] { stream(gen, d); });
        return actual;
    }

    void stop() override {
        if (!dev_) return;
        ++generation_;  // queued frames of this run are dropped on arrival
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        std::string ignored;
        dev_->stream_off(ignored);
        // Inside a delivery the sinks may still read the buffer: release it afterwards.
        if (in_delivery_ > 0)
            retired_.push_back(std::move(dev_));
        else
            dev_.reset();
    }

private:
    // On the stream thread.
    void stream(uint64_t gen, v4l2::Device* d) {
        uint64_t seq = 0;
        bool first = true;
        uint32_t last_seq = 0;
        int failures = 0;
        std::string err;
        while (!stop_) {
            const int w = d->wait(100);
            if (w == 0) continue;
            err.clear();
            v4l2::Device::Filled f;
            if (w < 0 || !d->dequeue(f, err)) {
                // A device that keeps failing (unplugged) ends the stream instead of spinning.
                if ((w < 0 || !err.empty()) && ++failures > 20) {
                    if (err.empty()) err = "waiting for a frame failed";
                    QMetaObject::invokeMethod(
                        ctx_.get(), [this, gen, err] {
                            if (gen == generation_ && handler_.failed) handler_.failed(err);
                        },
                        Qt::QueuedConnection);
                    return;
                }
                continue;
            }
            failures = 0;
            Clock& c = kestrune::clock();
            const uint32_t now = c.tick();
            const int32_t now_local = c.local_ms();
            uint32_t tick = now;
            if (driver_stamps_ && f.monotonic_stamp) {
                // The driver stamps on CLOCK_MONOTONIC like the tick: take it when sane.
                const uint32_t drv = uint32_t(uint64_t(f.stamp_us / 1000));
                const int32_t age = tick_diff(now, drv);
                if (age >= 0 && age < 1000) tick = drv;
            }
            int32_t local = now_local - tick_diff(now, tick);
            if (local < 0) local += kDayMs;
            uint64_t gap = 0;
            if (!first) gap = uint32_t(f.sequence - last_seq - 1);
            if (gap > 1000) gap = 0;  // a driver that does not count
            first = false;
            last_seq = f.sequence;
            seq += gap;
            const uint64_t my_seq = seq++;
            QMetaObject::invokeMethod(
                ctx_.get(), [this, gen, d, f, tick, local, my_seq, gap] { on_gui(gen, d, f, tick, local, my_seq, gap); },
                Qt::QueuedConnection);
        }
    }

    // On the GUI thread.
    void on_gui(uint64_t gen, v4l2::Device* d, const v4l2::Device::Filled& f, uint32_t tick,
                int32_t local, uint64_t seq, uint64_t gap) {
        if (gen != generation_) return;
        std::string err;
        if (gap && handler_.dropped_late) handler_.dropped_late(gap);
        if (handler_.wanted && !handler_.wanted(seq)) {
            if (gen == generation_) d->requeue(f.index, err);
            return;
        }
        RawFrame raw;
        raw.data = d->buffer(f.index);
        raw.length = f.bytes;
        raw.tick = tick;
        raw.local_ms = local;
        raw.sequence = seq;
        ++in_delivery_;
        if (handler_.deliver) handler_.deliver(raw);
        --in_delivery_;
        if (gen == generation_)
            d->requeue(f.index, err);
        else if (in_delivery_ == 0)
            retired_.clear();
    }

    std::string path_;
    int number_;
    v4l2::DeviceInfo info_;
    std::vector<v4l2::FormatEntry> entries_;
    std::unique_ptr<QObject> ctx_;
    std::unique_ptr<v4l2::Device> dev_;
    std::vector<std::unique_ptr<v4l2::Device>> retired_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    FrameHandler handler_;
    VideoFormat running_format_;
    uint64_t generation_ = 0;
    int in_delivery_ = 0;
    bool driver_stamps_ = false;
};

}  // namespace

std::unique_ptr<Source> make_v4l2_source(const std::string& path, int device_number) {
    return std::make_unique<V4l2Source>(path, device_number);
}

}  // namespace kestrune::capture::detail
