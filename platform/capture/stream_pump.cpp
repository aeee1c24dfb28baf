#include "platform/capture/stream_pump.h"

#include "platform/clock.h"

namespace kestrune::capture::detail {

namespace {
constexpr int32_t kDayMs = 86400000;
}

StreamPump::StreamPump() : ctx_(std::make_unique<QObject>()) {}

StreamPump::~StreamPump() { stop(); }

void StreamPump::start(StreamDevice* dev, FrameHandler handler, bool driver_stamps) {
    stop();
    handler_ = std::move(handler);
    dev_ = dev;
    driver_stamps_ = driver_stamps;
    stop_ = false;
    const uint64_t gen = ++generation_;
    thread_ = std::thread([this, gen, dev] { stream(gen, dev); });
}

void StreamPump::stop() {
    if (!dev_) return;
    ++generation_;  // frames already queued are dropped on arrival
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    dev_ = nullptr;
}

// On the stream thread.
void StreamPump::stream(uint64_t gen, StreamDevice* d) {
    uint64_t seq = 0;
    bool first = true;
    uint32_t last_seq = 0;
    int failures = 0;
    std::string err;
    while (!stop_) {
        const int w = d->wait(100);
        if (w == 0) continue;
        err.clear();
        StreamDevice::Filled f;
        if (w < 0 || !d->dequeue(f, err)) {
            // A device that keeps failing (pulled out) ends the stream instead of spinning.
            if ((w < 0 || !err.empty()) && ++failures > 20) {
                if (err.empty()) err = "waiting for a frame failed";
                QMetaObject::invokeMethod(
                    ctx_.get(),
                    [this, gen, err] {
                        if (gen == generation_ && handler_.failed) handler_.failed(err);
                    },
                    Qt::QueuedConnection);
                return;
            }
            continue;
        }
        failures = 0;
        // The stamp: the moment the layer received the frame.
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
void StreamPump::on_gui(uint64_t gen, StreamDevice* d, const StreamDevice::Filled& f, uint32_t tick,
                        int32_t local, uint64_t seq, uint64_t gap) {
    if (gen != generation_) return;  // a frame of a stopped run: the device is no longer ours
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
    if (gen == generation_) {
        d->requeue(f.index, err);
    } else if (in_delivery_ == 0 && on_released) {
        auto released = on_released;
        released();
    }
}

}  // namespace kestrune::capture::detail
