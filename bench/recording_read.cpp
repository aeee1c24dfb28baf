// Viewing a recording: opening one of 100 and of 10,000 frames (the cost must not grow
// with the frame count), one scrub step (read the slot, decode, make the field full
// size, draw into the picture box) beside a bare tjDecompress2 of the same slot, and a
// jump to a heat time through the index of slot ticks.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/bench_recording.h"
#include "core/errors.h"
#include "core/globals.h"
#include "imaging/picture_box.h"
#include "platform/prompter.h"
#include "recording/video_file_handler.h"

using namespace kestrune;

namespace {

using bench::kDecodable;
using bench::kHeight;
using bench::kWidth;

std::string folder() {
    static const std::string f = bench::make_folder("kestrune-bench-read-");
    return f;
}

// A recording of `frames` slots 40 ms apart, written sparsely: every slot's head, and a
// real stream in the first kDecodable slots.
std::string recording(int32_t frames) {
    static std::map<int32_t, std::string> made;
    if (auto it = made.find(frames); it != made.end()) return it->second;
    const std::string path = folder() + "/race_" + std::to_string(frames) + ".zk3";
    bench::write_sparse_recording(path, {frames, [](int32_t k) { return k <= kDecodable; }, "", ""});
    made[frames] = path;
    return path;
}

struct Viewer {
    Viewer() {
        set_prompter(&prompter);
        box.setInnerSize(kWidth, kHeight);
    }
    ~Viewer() {
        handler.Close_File();
        set_prompter(nullptr);
    }
    RecordingPrompter prompter;
    PictureBox box;
    cls_VideoFile_handler handler;
};

void BM_OpenRecording(benchmark::State& state) {
    const std::string path = recording(static_cast<int32_t>(state.range(0)));
    Viewer v;
    for (auto _ : state) {
        if (!v.handler.Open_File(path)) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(v.handler.num_Frames());
    }
}
BENCHMARK(BM_OpenRecording)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// One step of the slider in field mode onto the next frame: read, decode, field, draw.
void BM_ScrubStepField(benchmark::State& state) {
    Viewer v;
    if (!v.handler.Open_File(recording(10000))) state.SkipWithError("open failed");
    int32_t k = 0;
    for (auto _ : state) {
        k = k % kDecodable + 1;
        v.handler.Draw_RGB_Field(2 * k - 1, v.box);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScrubStepField)->Unit(benchmark::kMicrosecond);

// The same in frame mode (no field extraction).
void BM_ScrubStepFrame(benchmark::State& state) {
    Viewer v;
    if (!v.handler.Open_File(recording(10000))) state.SkipWithError("open failed");
    int32_t k = 0;
    for (auto _ : state) {
        k = k % kDecodable + 1;
        v.handler.Draw_RGB_frame(k, v.box);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScrubStepFrame)->Unit(benchmark::kMicrosecond);

// The second field of the frame just shown: answered by the one-slot cache.
void BM_ScrubStepSecondField(benchmark::State& state) {
    Viewer v;
    if (!v.handler.Open_File(recording(10000))) state.SkipWithError("open failed");
    v.handler.Draw_RGB_Field(1, v.box);
    int32_t f = 1;
    for (auto _ : state) {
        f = f == 1 ? 2 : 1;
        v.handler.Draw_RGB_Field(f, v.box);
    }
}
BENCHMARK(BM_ScrubStepSecondField)->Unit(benchmark::kMicrosecond);

// Baseline: a bare tjDecompress2 of the same slots' streams into a bottom-up BGR picture.
void BM_BareDecompress(benchmark::State& state) { bench::bare_decode_loop(state); }
BENCHMARK(BM_BareDecompress)->Unit(benchmark::kMicrosecond);

// A jump to a heat time in a recording just opened (the index starts empty).
void BM_JumpToHeatTimeCold(benchmark::State& state) {
    const std::string path = recording(static_cast<int32_t>(state.range(0)));
    Viewer v;
    uint32_t target = 0;
    for (auto _ : state) {
        state.PauseTiming();
        v.handler.Open_File(path);
        target = (target * 1103515245u + 12345u) % (static_cast<uint32_t>(state.range(0)) * 40u);
        state.ResumeTiming();
        benchmark::DoNotOptimize(v.handler.Image_For_Heat_Time(static_cast<int32_t>(target), 200, true));
    }
}
BENCHMARK(BM_JumpToHeatTimeCold)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Jumps once the index has seen the recording.
void BM_JumpToHeatTimeWarm(benchmark::State& state) {
    Viewer v;
    v.handler.Open_File(recording(10000));
    uint32_t target = 0;
    for (auto _ : state) {
        target = (target * 1103515245u + 12345u) % 400000u;
        benchmark::DoNotOptimize(v.handler.Image_For_Heat_Time(static_cast<int32_t>(target), 200, true));
    }
}
BENCHMARK(BM_JumpToHeatTimeWarm)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_benchmarks(argc, argv, folder(), {"race_100.zk3", "race_10000.zk3"});
}
