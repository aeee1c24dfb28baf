// The per-frame path of the capture engine at 1920x1080: stamp, centred crop straight into
// the picture the store keeps, and the store with its stamps; in BGR and in YUYV. Each
// prints its ratio to the baseline it names: x_held_copy, a memcpy of the same crop
// rectangle of the same BGR frame into the next of 250 held pictures (out of the cache, as
// a stored frame's picture is), measured in the same run.
//
// BM_FrameEventAndStore: a later capture (the pool holds the pictures of one capture of 250
// frames stored and dropped before) or a first capture whose pool was prepared as at a
// camera start (the pool's memory was given back to the system before, so its pictures are
// fresh pages, faulted in by the pool's worker while the camera runs), fed at 50 frames per
// second and timed per frame (two captures; KESTRUNE_BENCH_SECONDS shortens them to that
// many seconds of frames); BM_FirstCaptureUnprepared: fresh pages met in the frame path
// itself (what the first capture cost without the worker). BM_FrameEvent: the frame event
// alone, the crop into the pooled picture that is not stored (the live view's case).
//
// Frames fed at 50 per second meet colder caches than frames fed back to back, so the paced
// ones also print x_held_copy_paced: over the same held copy fed at the same pace (the same
// cache state), beside the later capture fed at that pace.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "capture/capture_hdmi.h"
#include "imaging/video_buffer.h"
#include "platform/capture/capture_component.h"
#include "platform/capture/test_pattern.h"

using namespace kestrune;
using Clock = std::chrono::steady_clock;

namespace {

struct Crop {
    int16_t cx, cy;
};
constexpr Crop kCrops[] = {{400, 880}, {600, 1080}, {576, 720}};
constexpr int kCapture = 250;  // frames of one capture (5 s at 50 f/s)

// One rendered race frame of format `index` of the pattern (0: BGR, 1: YUYV).
struct TestFrame {
    capture::VideoFormat fmt;
    std::vector<uint8_t> bytes;
    explicit TestFrame(int index) {
        const capture::PatternSettings s;
        fmt = capture::default_pattern_formats()[size_t(index)];
        capture::render_pattern(s, fmt, 150, 3000.0, bytes);
    }
    capture::Frame frame(uint32_t tick) const {
        capture::Frame f;
        f.data = bytes.data();
        f.length = bytes.size();
        f.format = fmt;
        f.tick = tick;
        f.local_ms = int32_t(tick % 86400000u);
        return f;
    }
};

const TestFrame& test_frame(int index) {
    static const TestFrame bgr(0), yuyv(1);
    return index == 0 ? bgr : yuyv;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The baselines' copy: the crop rectangle of the BGR frame, row by row, into the next of
// 250 held pictures of the crop image's size (out of the cache, as a stored frame's is).
struct Held_Copy {
    explicit Held_Copy(const Crop& crop)
        : tf(test_frame(0)), c(crop), xs((tf.fmt.width - c.cx) / 2), ys((tf.fmt.height - c.cy) / 2),
          stride(capture::dib_stride(c.cx)), held(kCapture, std::vector<uint8_t>(stride * size_t(c.cy), 1)) {}
    void copy() {
        std::vector<uint8_t>& pic = held[next++ % held.size()];
        for (int32_t y = 0; y < c.cy; ++y)
            std::memcpy(pic.data() + size_t(y) * stride, tf.bytes.data() + size_t(ys + y) * tf.fmt.stride + size_t(xs) * 3,
                        size_t(c.cx) * 3);
        benchmark::DoNotOptimize(pic.data());
        benchmark::ClobberMemory();
    }
    const TestFrame& tf;
    const Crop c;
    const int32_t xs, ys;
    const size_t stride;
    std::vector<std::vector<uint8_t>> held;
    size_t next = 0;
};

// The baseline: seconds per held copy (median of five rounds of 250).
double held_copy(const Crop& c) {
    static std::map<int, double> done;
    const int key = c.cx * 10000 + c.cy;
    if (auto it = done.find(key); it != done.end()) return it->second;
    Held_Copy h(c);
    std::vector<double> rounds;
    for (int round = 0; round < 5; ++round) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kCapture; ++i) h.copy();
        rounds.push_back(seconds(Clock::now() - t0) / kCapture);
    }
    std::sort(rounds.begin(), rounds.end());
    return done[key] = rounds[rounds.size() / 2];
}

// The same copy with the frames coming at 50 per second (a 20 ms sleep before each, so
// the copy meets the caches as a camera's frame does): seconds per copy, the mean of 250.
double held_copy_paced(const Crop& c) {
    static std::map<int, double> done;
    const int key = c.cx * 10000 + c.cy;
    if (auto it = done.find(key); it != done.end()) return it->second;
    Held_Copy h(c);
    double total = 0;
    auto next = Clock::now();
    for (int i = 0; i < kCapture; ++i) {
        next += std::chrono::milliseconds(20);
        std::this_thread::sleep_until(next);
        const auto t0 = Clock::now();
        h.copy();
        total += seconds(Clock::now() - t0);
    }
    return done[key] = total / kCapture;
}

void report(benchmark::State& state, const Crop& c, double total, const std::string& label) {
    const double per = total / double(std::max<int64_t>(1, state.iterations()));
    state.counters["x_held_copy"] = per / held_copy(c);
    state.counters["held_copy_us"] = held_copy(c) * 1e6;
    state.SetLabel(label);
}

std::string name(const TestFrame& tf, const Crop& c) {
    return std::string(capture::pixel_format_name(tf.fmt.pixel_format)) + " " + std::to_string(c.cx) + "*" +
           std::to_string(c.cy);
}

// Frame event: stamp, counts, rate window, crop into the pooled picture (not stored).
void BM_FrameEvent(benchmark::State& state) {
    const TestFrame& tf = test_frame(int(state.range(0)));
    const Crop c = kCrops[state.range(1)];
    held_copy(c);
    cls_Capture_HDMI e;
    e.set_HDMI_Crop(c.cx, c.cy);
    e.set_Do_CROP(true);
    uint32_t tick = 1000;
    double total = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        e.IVideoCapEvent_OnRGBEvent(tf.frame(tick += 20));
        benchmark::DoNotOptimize(e.Crop_Image().DIBSectionBitsPtr());
        const double t = seconds(Clock::now() - t0);
        state.SetIterationTime(t);
        total += t;
    }
    report(state, c, total, name(tf, c));
}

// The whole path of a held capture, each capture of 250 frames dropped afterwards (outside
// the timing). range(2): 1 later capture, 0 first capture prepared as at a camera start
// and fed at 50 f/s, 2 later capture fed at 50 f/s. The paced ones also print
// x_held_copy_paced: over the held copy fed at the same pace.
void BM_FrameEventAndStore(benchmark::State& state) {
    const TestFrame& tf = test_frame(int(state.range(0)));
    const Crop c = kCrops[state.range(1)];
    const bool later = state.range(2) != 0;
    const bool paced = state.range(2) != 1;
    if (paced) held_copy_paced(c);
    held_copy(c);
    cls_Capture_HDMI e;
    e.set_HDMI_Crop(c.cx, c.cy);
    e.set_Do_CROP(true);
    QObject::connect(&e, &cls_Capture_HDMI::HDMIreceived, [&e] { e.Store_HDMI_Buffer(); });
    uint32_t tick = 1000;
    auto fresh_start = [&] {
        // The pool's memory goes back to the system: the next pictures are fresh pages.
        e.Drop_Frames("bench");
        e.set_HDMI_Crop(c.cx, c.cy);
        Frame_Pool_Release();
        e.IVideoCapEvent_OnRGBEvent(tf.frame(tick += 20));  // the camera's first frame
        e.Prepare_Frame_Pool();                              // what a camera start does
        std::this_thread::sleep_for(std::chrono::seconds(1));  // the camera runs a while
    };
    if (later) {
        for (int i = 0; i < kCapture; ++i) e.IVideoCapEvent_OnRGBEvent(tf.frame(tick += 20));
        e.Drop_Frames("bench: first capture");
    } else {
        fresh_start();
    }
    double total = 0;
    auto next = Clock::now();
    for (auto _ : state) {
        if (paced) {  // frames come at 50 per second
            next += std::chrono::milliseconds(20);
            std::this_thread::sleep_until(next);
        }
        const auto t0 = Clock::now();
        e.IVideoCapEvent_OnRGBEvent(tf.frame(tick += 20));
        const double t = seconds(Clock::now() - t0);
        state.SetIterationTime(t);
        total += t;
        if (e.Buff_Num() >= kCapture) {
            if (later)
                e.Drop_Frames("bench");
            else
                fresh_start();
            next = Clock::now();
        }
    }
    report(state, c, total,
           name(tf, c) + (!later ? " first capture, at 50 f/s" : paced ? " later capture, at 50 f/s" : " later capture"));
    if (paced)
        state.counters["x_held_copy_paced"] =
            total / double(std::max<int64_t>(1, state.iterations())) / held_copy_paced(c);
    e.Drop_Frames("bench end");
}

// A first capture whose pictures meet fresh pages in the frame path (no preparation).
void BM_FirstCaptureUnprepared(benchmark::State& state) {
    const TestFrame& tf = test_frame(0);
    const Crop c = kCrops[0];
    held_copy(c);
    cls_Capture_HDMI e;
    e.set_HDMI_Crop(c.cx, c.cy);
    e.set_Do_CROP(true);
    QObject::connect(&e, &cls_Capture_HDMI::HDMIreceived, [&e] { e.Store_HDMI_Buffer(); });
    Frame_Pool_Release();
    uint32_t tick = 1000;
    double total = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        e.IVideoCapEvent_OnRGBEvent(tf.frame(tick += 20));
        const double t = seconds(Clock::now() - t0);
        state.SetIterationTime(t);
        total += t;
        if (e.Buff_Num() >= kCapture) {
            e.Drop_Frames("bench");
            e.set_HDMI_Crop(c.cx, c.cy);
            Frame_Pool_Release();
        }
    }
    report(state, c, total, name(tf, c) + " first capture, fresh pages in the frame path");
    e.Drop_Frames("bench end");
}

// The baseline on its own (the copy the ratios divide by), for the record.
void BM_MemcpyCropHeld(benchmark::State& state) {
    const Crop c = kCrops[state.range(0)];
    for (auto _ : state) state.SetIterationTime(held_copy(c));
    state.SetLabel(std::to_string(c.cx) + "*" + std::to_string(c.cy));
}

}  // namespace

// Frames of the runs fed at 50 per second (and of the unprepared first capture): two
// captures, 10 s; KESTRUNE_BENCH_SECONDS shortens them to that many seconds of frames.
int64_t paced_frames() {
    const char* s = std::getenv("KESTRUNE_BENCH_SECONDS");
    const double v = s ? std::atof(s) : 0.0;
    return v > 0 ? std::clamp<int64_t>(int64_t(v * 50), 1, 2 * kCapture) : 2 * kCapture;
}

// range(0): 0 = BGR, 1 = YUYV; range(1): crop 400*880, 600*1080, 576*720.
BENCHMARK(BM_FrameEvent)->ArgsProduct({{0, 1}, {0, 1, 2}})->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameEventAndStore)
    ->ArgsProduct({{0, 1}, {0, 1, 2}, {1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameEventAndStore)
    ->ArgsProduct({{0, 1}, {0}, {0, 2}})
    ->Iterations(paced_frames())
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstCaptureUnprepared)->Iterations(paced_frames())->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyCropHeld)->DenseRange(0, 2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
