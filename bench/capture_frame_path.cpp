// The per-frame path of the capture engine at 1920x1080: stamp, centred crop into the
// engine's image, and the store's copy with its stamps; in BGR and in YUYV; each beside a
// bare memcpy of the same crop rectangle: into one buffer that stays in the cache
// (BM_MemcpyCrop) and into the next of many pictures, as a held frame's copy must be
// (BM_MemcpyCropHeld). BM_StoreOnly times the store's part alone.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "capture/capture_hdmi.h"
#include "imaging/video_buffer.h"
#include "platform/capture/capture_component.h"
#include "platform/capture/test_pattern.h"

using namespace kestrune;

namespace {

struct Crop {
    int16_t cx, cy;
};
constexpr Crop kCrops[] = {{400, 880}, {600, 1080}, {576, 720}};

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

// Frame event: stamp, counts, rate window, crop (no listener).
void BM_FrameEvent(benchmark::State& state) {
    const TestFrame& tf = test_frame(int(state.range(0)));
    const Crop c = kCrops[state.range(1)];
    cls_Capture_HDMI e;
    e.set_HDMI_Crop(c.cx, c.cy);
    e.set_Do_CROP(true);
    uint32_t tick = 1000;
    for (auto _ : state) {
        e.IVideoCapEvent_OnRGBEvent(tf.frame(tick += 20));
        benchmark::DoNotOptimize(e.Crop_Image().DIBSectionBitsPtr());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * e.Crop_Image().SizeImage());
    state.SetLabel(std::string(capture::pixel_format_name(tf.fmt.pixel_format)) + " " +
                   std::to_string(c.cx) + "*" + std::to_string(c.cy));
}

// The whole path of a held capture: frame event, then the store's copy with its stamps.
// The store is emptied every 250 frames outside the timing. range(2) = 1: a later capture
// of the heat (one capture of 250 frames was stored and dropped before the timing, so the
// store reuses its pictures); 0: every capture is the first (the pictures are freed at
// every emptying, so each stored frame costs fresh pages).
void BM_FrameEventAndStore(benchmark::State& state) {
    const TestFrame& tf = test_frame(int(state.range(0)));
    const Crop c = kCrops[state.range(1)];
    const bool later = state.range(2) == 1;
    Frame_Pool_Release();
    cls_Capture_HDMI e;
    e.set_HDMI_Crop(c.cx, c.cy);
    e.set_Do_CROP(true);
    QObject::connect(&e, &cls_Capture_HDMI::HDMIreceived, [&e] { e.Store_HDMI_Buffer(); });
    uint32_t tick = 1000;
    if (later) {
        for (int i = 0; i < 250; ++i) e.IVideoCapEvent_OnRGBEvent(tf.frame(tick += 20));
        e.Drop_Frames("bench: first capture");
    }
    for (auto _ : state) {
        e.IVideoCapEvent_OnRGBEvent(tf.frame(tick += 20));
        if (e.Buff_Num() >= 250) {
            state.PauseTiming();
            e.Drop_Frames("bench");
            if (!later) Frame_Pool_Release();
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * e.Crop_Image().SizeImage());
    state.SetLabel(std::string(capture::pixel_format_name(tf.fmt.pixel_format)) + " " +
                   std::to_string(c.cx) + "*" + std::to_string(c.cy) + (later ? " later capture" : " first capture"));
    e.Drop_Frames("bench end");
}

// Sub-step: the store alone (the copy of the engine's crop image into a held picture with
// its stamps), on the pictures of a later capture, emptied every 250 frames outside the timing.
void BM_StoreOnly(benchmark::State& state) {
    const TestFrame& tf = test_frame(0);
    const Crop c = kCrops[state.range(0)];
    Frame_Pool_Release();
    cls_Capture_HDMI e;
    e.set_HDMI_Crop(c.cx, c.cy);
    e.set_Do_CROP(true);
    e.IVideoCapEvent_OnRGBEvent(tf.frame(1000));
    for (int i = 0; i < 250; ++i) e.Store_HDMI_Buffer();
    e.Drop_Frames("bench: first capture");
    for (auto _ : state) {
        e.Store_HDMI_Buffer();
        if (e.Buff_Num() >= 250) {
            state.PauseTiming();
            e.Drop_Frames("bench");
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * e.Crop_Image().SizeImage());
    state.SetLabel(std::to_string(c.cx) + "*" + std::to_string(c.cy) + " later capture");
    e.Drop_Frames("bench end");
}

// Baseline: copy the crop rectangle of a BGR frame row by row with memcpy.
void BM_MemcpyCrop(benchmark::State& state) {
    const TestFrame& tf = test_frame(0);
    const Crop c = kCrops[state.range(0)];
    const int32_t xs = (tf.fmt.width - c.cx) / 2, ys = (tf.fmt.height - c.cy) / 2;
    const size_t row = size_t(c.cx) * 3, stride = capture::dib_stride(c.cx);
    std::vector<uint8_t> dst(stride * size_t(c.cy));
    for (auto _ : state) {
        for (int32_t y = 0; y < c.cy; ++y)
            std::memcpy(dst.data() + size_t(y) * stride,
                        tf.bytes.data() + size_t(ys + y) * tf.fmt.stride + size_t(xs) * 3, row);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dst.size()));
    state.SetLabel(std::to_string(c.cx) + "*" + std::to_string(c.cy));
}

// Baseline of a held frame: the same row copies, each frame into the next of 250 pictures of
// the crop image's size (as many as the store holds between emptyings in the benchmarks
// above), so the destination is out of the cache as a stored frame's picture always is.
void BM_MemcpyCropHeld(benchmark::State& state) {
    const TestFrame& tf = test_frame(0);
    const Crop c = kCrops[state.range(0)];
    const int32_t xs = (tf.fmt.width - c.cx) / 2, ys = (tf.fmt.height - c.cy) / 2;
    const size_t row = size_t(c.cx) * 3, stride = capture::dib_stride(c.cx);
    std::vector<std::vector<uint8_t>> held(250, std::vector<uint8_t>(stride * size_t(c.cy), 1));
    size_t k = 0;
    for (auto _ : state) {
        uint8_t* dst = held[k].data();
        k = (k + 1) % held.size();
        for (int32_t y = 0; y < c.cy; ++y)
            std::memcpy(dst + size_t(y) * stride,
                        tf.bytes.data() + size_t(ys + y) * tf.fmt.stride + size_t(xs) * 3, row);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stride * size_t(c.cy)));
    state.SetLabel(std::to_string(c.cx) + "*" + std::to_string(c.cy));
}

// Baseline of the store: one memcpy of the whole crop image.
void BM_MemcpyCropImage(benchmark::State& state) {
    const Crop c = kCrops[state.range(0)];
    const size_t size = capture::dib_stride(c.cx) * size_t(c.cy);
    std::vector<uint8_t> src(size, 7), dst(size);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), size);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
    state.SetLabel(std::to_string(c.cx) + "*" + std::to_string(c.cy));
}

}  // namespace

// range(0): 0 = BGR, 1 = YUYV; range(1): crop 400*880, 600*1080, 576*720.
BENCHMARK(BM_FrameEvent)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameEventAndStore)->ArgsProduct({{0, 1}, {0, 1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreOnly)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyCrop)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyCropHeld)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyCropImage)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
