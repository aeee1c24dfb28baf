// The race window's viewing road on a recording of 10,000 frames: one scrub step (a
// slider value to the drawn picture with its line and heat-time label) and a jump to a heat
// time (Goto_Time: the index of slot ticks, then one redraw), each beside a bare
// tjDecompress2 of the same streams.
#include <benchmark/benchmark.h>

#include <QSlider>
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

struct Window : bench::Viewing_Window {
    Window() : Viewing_Window(folder(), recording()) {}
};

// One slider step onto the next frame in field mode: the window's redraw (read, decode,
// field, draw, goal line, heat-time and field labels).
void BM_WindowScrubStep(benchmark::State& state) {
    Window v;
    if (!v.w.obj_ZK3_Handler->File_open()) state.SkipWithError("open failed");
    int32_t k = 0;
    for (auto _ : state) {
        k = k % kDecodable + 1;
        v.w.Slider_play->setValue(2 * k - 1);  // field 1 of frame k
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WindowScrubStep)->Unit(benchmark::kMicrosecond);

// Goto_Time between a heat time near the start and one near the end of the recording: the
// index search, then one redraw of the image found.
void BM_WindowGotoTime(benchmark::State& state) {
    Window v;
    if (!v.w.obj_ZK3_Handler->File_open()) state.SkipWithError("open failed");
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
    return bench::run_benchmarks(argc, argv, folder(), {"view_10000.zk3", "bench.ini"});
}
