// The race window's viewing road on a recording of 10,000 frames: one scrub step (a
// slider value to the new picture with its line and heat-time label painted on the window,
// shown as laid out for a 1600x1000 screen) in field mode and in frame mode, and a jump
// to a heat time (Goto_Time: the index of slot ticks, then one redraw), each beside a
// bare tjDecompress2 of the same streams.
//
// The scrub steps print x_bare_decode: the step's time over a bare tjDecompress2 of the
// same stream into a held 24-bit picture, the two timed in turn in the same loop (so both
// meet the same load at the same moment); bare_decode_us is the baseline's own time. The
// goal is x_bare_decode <= 1.3 in both modes.
#include <benchmark/benchmark.h>

#include <QSlider>
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/support/bench_recording.h"
#include "tests/support/bench_window.h"
#include "core/globals.h"
#include "platform/prompter.h"
#include "race/form_kestrune.h"
#include "recording/video_file_handler.h"

using namespace kestrune;
using bench::kDecodable;
using bench::kHeight;

namespace {

constexpr int32_t kFrames = 10000;

std::string folder() {
    static const std::string f = bench::make_folder("kestrune-bench-view-");
    return f;
}

bool decodable(int32_t k) { return k <= kDecodable || k > kFrames - kDecodable; }

// An interlaced 25 fps recording of kFrames slots 40 ms apart, written sparsely: every
// slot's head, and real streams in the first and last kDecodable slots.
const std::string& recording() {
    static const std::string path = [] {
        const std::string p = folder() + "/view_10000.zk3";
        bench::write_sparse_recording(p, {kFrames, decodable, "200,88,200,792", "100,88,100,792"});
        return p;
    }();
    return path;
}

// The same frames, progressive: the window shows them frame by frame.
const std::string& progressive_recording() {
    static const std::string path = [] {
        const std::string p = folder() + "/view_10000_frames.zk3";
        bench::Sparse_Recording r{kFrames, decodable, "200,88,200,792", "100,88,100,792"};
        r.interlaced = false;
        bench::write_sparse_recording(p, r);
        return p;
    }();
    return path;
}

struct Window : bench::Viewing_Window {
    explicit Window(const std::string& path = recording()) : Viewing_Window(folder(), path) {}
};

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One slider step onto the next frame, on the shown window, as the operator sees it: the
// window's redraw (read, decode, the field in field mode, draw, goal line, heat-time and
// field labels) up to the end of the paint that puts the new picture on the screen; then
// the bare decode of the same stream. Only the step is the benchmark's time.
void scrub_steps(benchmark::State& state, Window& v, bool fields) {
    if (!v.w.Recording_Object().File_open()) state.SkipWithError("open failed");
    if (v.w.Showing_Fields() != fields) state.SkipWithError("the recording opened in the other mode");
    v.show();
    const cls_VideoFile_handler& file = v.w.Recording_Object();
    int32_t k = 1;  // the open shows frame 1
    bench::Paint_Watch painted(v.w.Picture_On_Show(), [&] { return file.ZK3_Displayed_Frame() == k; });
    const bench::Paint_Watch slider(*v.w.Slider_play);
    bench::Bare_Decoder bare;
    double window = 0, baseline = 0;
    for (auto _ : state) {
        k = k % kDecodable + 1;
        painted.arm();
        const auto t0 = std::chrono::steady_clock::now();
        v.w.Slider_play->setValue(fields ? 2 * k - 1 : k);  // field 1 of frame k, or frame k
        if (!painted.wait()) state.SkipWithError("the new picture was not painted");
        const double step = seconds_since(t0);
        const auto t1 = std::chrono::steady_clock::now();
        bare.decode(k - 1);  // slot k holds stream (k - 1) % kDecodable
        baseline += seconds_since(t1);
        window += step;
        state.SetIterationTime(step);
    }
    const double n = double(std::max<int64_t>(1, state.iterations()));
    state.counters["x_bare_decode"] = window / std::max(baseline, 1e-12);
    state.counters["bare_decode_us"] = baseline / n * 1e6;
    // Parts of the step: painting the picture box and the slider (its tick marks).
    state.counters["picture_paint_us"] = painted.paint_seconds() / n * 1e6;
    state.counters["slider_paint_us"] = slider.paint_seconds() / n * 1e6;
    state.SetItemsProcessed(state.iterations());
}

// Field mode: the picture box is the frame's size, so the field is made full size straight
// into it from the decoded frame.
void BM_WindowScrubStep(benchmark::State& state) {
    Window v;
    scrub_steps(state, v, true);
}
BENCHMARK(BM_WindowScrubStep)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Frame mode: the picture box is the frame's size, so the frame is decoded straight into it.
void BM_WindowScrubStepFrames(benchmark::State& state) {
    Window v(progressive_recording());
    scrub_steps(state, v, false);
}
BENCHMARK(BM_WindowScrubStepFrames)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Goto_Time between a heat time near the start and one near the end of the recording: the
// index search, then one redraw of the image found.
void BM_WindowGotoTime(benchmark::State& state) {
    Window v;
    if (!v.w.Recording_Object().File_open()) state.SkipWithError("open failed");
    // Heat time of frame f's first field: (f - 1) * 40 - 2000 + 2 - delay.
    const int32_t early = 5 * 40 - 2000 + 2 - g_Goal_Compensation;
    const int32_t late = (kFrames - 6) * 40 - 2000 + 2 - g_Goal_Compensation;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        v.w.Goto_Time(flip ? late : early);
    }
    if (v.w.Slider_play->value() != 2 * 6 - 1 && v.w.Slider_play->value() != 2 * (kFrames - 5) - 1)
        state.SkipWithError("Goto_Time landed elsewhere");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WindowGotoTime)->Unit(benchmark::kMicrosecond);

// Baseline: a bare tjDecompress2 of the same streams.
void BM_BareDecode(benchmark::State& state) { bench::bare_decode_loop(state); }
BENCHMARK(BM_BareDecode)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_benchmarks(argc, argv, folder(), {"view_10000.zk3", "view_10000_frames.zk3", "bench.ini"});
}
