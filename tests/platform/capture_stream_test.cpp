// The stream pump of device sources, driven by a fake streaming device: frames are stamped
// when the layer takes them from the device, not when the GUI thread gets round to them;
// lost frames are counted; a stop inside a delivery keeps the buffer until the sinks return;
// a failing device ends the stream with a reason.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/capture/capture_component.h"
#include "platform/capture/crop_convert.h"
#include "platform/capture/stream_pump.h"
#include "platform/capture/v4l2_device.h"
#include "platform/clock.h"
#include "tests/support/fixtures.h"
#include "tests/support/test_scope.h"

using namespace kestrune;
using namespace kestrune::capture;
using namespace kestrune::capture::detail;

namespace {

class FakeStreamDevice : public StreamDevice {
public:
    FakeStreamDevice() : bufs_(4, std::vector<uint8_t>(64)) {
        for (size_t i = 0; i < bufs_.size(); ++i) bufs_[i][0] = uint8_t(0xA0 + i);
    }
    int wait(int timeout_ms) override {
        std::unique_lock<std::mutex> l(m_);
        ++waits_;
        cv_.wait_for(l, std::chrono::milliseconds(timeout_ms), [&] { return !ready_.empty() || fail_; });
        if (fail_) return -1;
        return ready_.empty() ? 0 : 1;
    }
    bool dequeue(Filled& f, std::string& err) override {
        std::lock_guard<std::mutex> l(m_);
        if (fail_) {
            err = "device gone";
            return false;
        }
        if (ready_.empty()) return false;
        f = ready_.front();
        ready_.pop_front();
        ++taken_;
        waits_at_take_ = waits_;
        return true;
    }
    bool requeue(int index, std::string&) override {
        std::lock_guard<std::mutex> l(m_);
        requeued_.push_back(index);
        return true;
    }
    const uint8_t* buffer(int index) const override { return bufs_[size_t(index)].data(); }

    void push(int index, uint32_t sequence, int64_t stamp_us = 0) {
        std::lock_guard<std::mutex> l(m_);
        Filled f;
        f.index = index;
        f.bytes = 64;
        f.sequence = sequence;
        f.monotonic_stamp = stamp_us != 0;
        f.stamp_us = stamp_us;
        ready_.push_back(f);
        cv_.notify_all();
    }
    void fail() {
        std::lock_guard<std::mutex> l(m_);
        fail_ = true;
        cv_.notify_all();
    }
    // Waits (boundedly) until the pump has taken n frames and gone back to waiting, so the
    // stamp of the last one is taken and its queued call posted.
    bool pumped(int n) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            {
                std::lock_guard<std::mutex> l(m_);
                if (taken_ >= n && waits_ > waits_at_take_) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    std::vector<int> requeued() {
        std::lock_guard<std::mutex> l(m_);
        return requeued_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Filled> ready_;
    std::vector<std::vector<uint8_t>> bufs_;
    std::vector<int> requeued_;
    int taken_ = 0, waits_ = 0, waits_at_take_ = 0;
    bool fail_ = false;
};

struct Seen {
    uint32_t tick;
    int32_t local_ms;
    uint64_t sequence;
    uint8_t first_byte;
};

}  // namespace

TEST(StreamPump, FramesKeepTheTickOfTheirArrivalThroughTheQueue) {
    test::Program_Scope env;
    FakeStreamDevice dev;
    StreamPump pump;
    std::vector<Seen> seen;
    FrameHandler h;
    h.deliver = [&](const RawFrame& f) { seen.push_back({f.tick, f.local_ms, f.sequence, f.data[0]}); };
    pump.start(&dev, h, false);

    const uint32_t t0 = env.clock.tick();
    const int32_t local0 = env.clock.local_ms();
    dev.push(2, 100);
    ASSERT_TRUE(dev.pumped(1));
    env.clock.advance(500);  // the GUI thread is busy for half a second
    dev.push(3, 101);
    ASSERT_TRUE(dev.pumped(2));
    env.clock.advance(300);
    EXPECT_TRUE(seen.empty());  // nothing reaches the sinks outside the event loop
    QCoreApplication::processEvents();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].tick, t0);
    EXPECT_EQ(seen[0].local_ms, local0);
    EXPECT_EQ(seen[1].tick, t0 + 500);
    EXPECT_EQ(seen[1].local_ms, local0 + 500);
    EXPECT_EQ(seen[0].first_byte, 0xA2);  // the device's own buffer, not a copy
    EXPECT_EQ(seen[1].sequence, 1u);
    EXPECT_EQ(dev.requeued(), (std::vector<int>{2, 3}));  // back to the driver after the sinks
    pump.stop();
}

TEST(StreamPump, DriverStampsAreUsedOnlyWhenSane) {
    test::Program_Scope env;
    FakeStreamDevice dev;
    StreamPump pump;
    std::vector<Seen> seen;
    FrameHandler h;
    h.deliver = [&](const RawFrame& f) { seen.push_back({f.tick, f.local_ms, f.sequence, 0}); };
    pump.start(&dev, h, true);
    const uint32_t t = env.clock.tick();
    const int32_t local = env.clock.local_ms();
    dev.push(0, 1, int64_t(t - 7) * 1000 + 400);  // 7.6 ms before it was taken: used
    dev.push(1, 2, int64_t(t - 5000) * 1000);     // far in the past: the arrival tick instead
    dev.push(2, 3, int64_t(t + 50) * 1000);       // in the future: the arrival tick instead
    ASSERT_TRUE(dev.pumped(3));
    QCoreApplication::processEvents();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].tick, t - 7);
    EXPECT_EQ(seen[0].local_ms, local - 7);
    EXPECT_EQ(seen[1].tick, t);
    EXPECT_EQ(seen[2].tick, t);
    pump.stop();
}

TEST(StreamPump, LostAndLimitedFramesAreCountedAndTheirBuffersReturned) {
    test::Program_Scope env;
    FakeStreamDevice dev;
    StreamPump pump;
    std::vector<uint64_t> delivered;
    uint64_t lost = 0;
    FrameHandler h;
    h.wanted = [](uint64_t seq) { return seq % 2 == 0; };
    h.deliver = [&](const RawFrame& f) { delivered.push_back(f.sequence); };
    h.dropped_late = [&](uint64_t n) { lost += n; };
    pump.start(&dev, h, false);
    dev.push(0, 10);
    dev.push(1, 11);
    dev.push(2, 14);  // the driver lost 12 and 13
    dev.push(3, 15);
    ASSERT_TRUE(dev.pumped(4));
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, (std::vector<uint64_t>{0, 4}));
    EXPECT_EQ(lost, 2u);
    EXPECT_EQ(dev.requeued(), (std::vector<int>{0, 1, 2, 3}));
    pump.stop();
}

TEST(StreamPump, StopInsideADeliveryKeepsTheBufferUntilTheSinksReturn) {
    test::Program_Scope env;
    FakeStreamDevice dev;
    StreamPump pump;
    int deliveries = 0, released = 0;
    bool delivering_after_stop = false;
    uint8_t read_after_stop = 0;
    FrameHandler h;
    h.deliver = [&](const RawFrame& f) {
        ++deliveries;
        pump.stop();
        delivering_after_stop = pump.delivering();
        read_after_stop = f.data[0];  // still readable: the owner keeps it until we return
        EXPECT_EQ(released, 0);
    };
    pump.on_released = [&] { ++released; };
    pump.start(&dev, h, false);
    dev.push(1, 1);
    dev.push(2, 2);
    ASSERT_TRUE(dev.pumped(2));
    QCoreApplication::processEvents();
    EXPECT_EQ(deliveries, 1);  // the second frame was queued before the stop: dropped
    EXPECT_TRUE(delivering_after_stop);
    EXPECT_EQ(read_after_stop, 0xA1);
    EXPECT_EQ(released, 1);
    EXPECT_FALSE(pump.delivering());
    EXPECT_TRUE(dev.requeued().empty());  // a stopped stream takes no buffer back
    EXPECT_FALSE(pump.running());

    // A new run on the same pump works.
    h.deliver = [&](const RawFrame&) { ++deliveries; };
    pump.start(&dev, h, false);
    dev.push(0, 3);
    ASSERT_TRUE(dev.pumped(3));
    QCoreApplication::processEvents();
    EXPECT_EQ(deliveries, 2);
    pump.stop();
}

TEST(StreamPump, AFailingDeviceEndsTheStreamWithItsReason) {
    test::Program_Scope env;
    FakeStreamDevice dev;
    StreamPump pump;
    std::string why;
    FrameHandler h;
    h.failed = [&](const std::string& w) { why = w; };
    pump.start(&dev, h, false);
    dev.fail();
    QElapsedTimer t;
    t.start();
    while (why.empty() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(why.empty());
    pump.stop();  // the thread has already ended: the stop returns at once
}

// Runs only on a machine with a capture device: the first device streams a few frames in its
// first format, each at least as long as the format says, and a centre crop converts.
TEST(V4l2Capture, TheFirstDeviceStreamsWhereThereIsOne) {
    const auto devices = v4l2::discover_devices();
    if (devices.empty()) GTEST_SKIP() << "no capture device on this machine";
    set_clock(nullptr);
    CaptureComponent c;
    std::vector<size_t> lengths;
    CropResult crop = CropResult::Ok;
    c.Advise([&](const Frame& f) {
        lengths.push_back(f.length);
        const int32_t cx = std::min(64, f.format.width), cy = std::min(64, f.format.height);
        std::vector<uint8_t> dst(dib_stride(cx) * size_t(cy));
        crop = crop_to_bgr(f.format, f.data, f.length, (f.format.width - cx) / 2, (f.format.height - cy) / 2,
                           cx, cy, dst.data(), dib_stride(cx));
    });
    ASSERT_EQ(c.SelectSource("video:1"), 1);
    EXPECT_EQ(c.GetProperty("sourceFriendlyName"), devices[0].card);
    ASSERT_GT(c.FormatCount(), 0);
    c.SetProperty("SetFormat", "0");
    c.Run();
    QElapsedTimer t;
    t.start();
    while (lengths.size() < 5 && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    c.Stop();
    ASSERT_FALSE(lengths.empty()) << c.LastError();
    for (size_t n : lengths) EXPECT_GE(n, required_frame_bytes(*c.RunningFormat()));
    EXPECT_EQ(crop, CropResult::Ok);
}
