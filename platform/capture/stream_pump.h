#pragma once
// The streaming half of a device source: a thread of the layer waits for filled buffers,
// stamps each on arrival on the tick clock and hands it to the GUI thread by a queued call;
// the buffer goes back to the device when the sinks return. Queueing never changes a stamp.
#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/capture/capture_source.h"

namespace kestrune::capture::detail {

// What the pump needs of a streaming device (a V4L2 device, or a fake in tests).
class StreamDevice {
public:
    struct Filled {
        int index = -1;
        uint32_t bytes = 0;
        uint32_t sequence = 0;        // the driver's frame counter (gaps are lost frames)
        bool monotonic_stamp = false;
        int64_t stamp_us = 0;         // driver time stamp on CLOCK_MONOTONIC, microseconds
    };
    virtual ~StreamDevice() = default;
    // Waits up to timeout_ms for a filled buffer: 1 ready, 0 timed out, -1 failed.
    virtual int wait(int timeout_ms) = 0;
    // Takes a filled buffer; false when none is ready (err empty) or on failure (err set).
    virtual bool dequeue(Filled& f, std::string& err) = 0;
    // Gives a buffer back; false on failure.
    virtual bool requeue(int index, std::string& err) = 0;
    virtual const uint8_t* buffer(int index) const = 0;
};

class StreamPump {
public:
    StreamPump();
    ~StreamPump();
    StreamPump(const StreamPump&) = delete;
    StreamPump& operator=(const StreamPump&) = delete;

    // Starts the thread on `dev` (which must outlive the run). driver_stamps: take the
    // driver's monotonic stamp when it is sane (only when the tick is CLOCK_MONOTONIC).
    void start(StreamDevice* dev, FrameHandler handler, bool driver_stamps);
    // Ends the thread; queued frames of this run are dropped when they come up. Safe inside
    // a delivery: then delivering() stays true until the sinks return, and on_released runs.
    void stop();
    bool running() const { return dev_ != nullptr; }
    bool delivering() const { return in_delivery_ > 0; }
    // Called once the delivery that was in progress at a stop has returned.
    std::function<void()> on_released;

private:
    void stream(uint64_t gen, StreamDevice* d);
    void on_gui(uint64_t gen, StreamDevice* d, const StreamDevice::Filled& f, uint32_t tick,
                int32_t local, uint64_t seq, uint64_t gap);

    std::unique_ptr<QObject> ctx_;
    StreamDevice* dev_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    FrameHandler handler_;
    uint64_t generation_ = 0;
    int in_delivery_ = 0;
    bool driver_stamps_ = false;
};

}  // namespace kestrune::capture::detail
