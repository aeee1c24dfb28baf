// The capture end: appending 500 captured frames of 400 x 880 to a recording (slot
// sizing, JPEG encoding, slot writes, header count and flush), beside a bare tjCompress2
// loop over the same frames at the same quality. Prints frames per second for both and
// the ratio of the two.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/globals.h"
#include "recording/video_file_handler.h"
#include "tests/support/race_frames.h"

using namespace kestrune;

namespace {

constexpr int32_t kW = 400, kH = 880, kFrames = 500;

FrameCollection& frames() {
    static FrameCollection coll = [] {
        FrameCollection c;
        c.set_memory_limit(size_t{2} << 30);
        for (int32_t i = 0; i < kFrames; ++i)
            c.Add(ktest::make_frame(kW, kH, static_cast<uint32_t>(i + 1), ktest::FrameLook::Race, 100000 + i * 20,
                                    52200000 + i * 20, 20));
        return c;
    }();
    return coll;
}

std::string temp_folder() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/kestrune_bench_XXXXXX";
        const char* d = mkdtemp(tmpl);
        return std::string(d ? d : "/tmp");
    }();
    return dir;
}

double g_best_append = 0, g_best_append_single = 0, g_best_bare = 0;  // seconds per 500 frames

void BM_CaptureEndAppend(benchmark::State& st) {
    FrameCollection& coll = frames();
    g_Dog_Race_Mode = true;
    const bool single = st.range(0) == 0;  // 0: one thread; 1: the object's own choice
    double& best = single ? g_best_append_single : g_best_append;
    int run = 0;
    for (auto _ : st) {
        st.PauseTiming();
        const std::string path = temp_folder() + "/heat_" + std::to_string(run++) + ".zk3";
        unlink(path.c_str());
        cls_VideoFile_handler h;
        h.Set_Frame_Source(&coll);
        if (single) h.Encode_Threads(0);
        st.counters["encode_threads"] = h.Encode_Threads();
        h.RGB_interlaced(true);
        h.File_name(path);
        h.Cropped_X(kW);
        h.Cropped_Y(kH);
        h.Initiate_ZK3_File(path);
        st.ResumeTiming();

        const auto t0 = std::chrono::steady_clock::now();
        if (h.Rounded_Compressed_Size() == 0) h.Calculate_Compressed_Size(coll);
        h.Measured_fps(50);
        h.Close_File();
        h.Open_zk3_for_Append();
        for (int32_t i = 1; i <= coll.Count(); ++i) h.Append_RGB_Frame(static_cast<int16_t>(i));
        h.Close_File();
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = best == 0 ? secs : std::min(best, secs);

        st.PauseTiming();
        if (h.Frames_Skipped() != 0) st.SkipWithError("frames were skipped");
        unlink(path.c_str());
        st.ResumeTiming();
    }
    st.SetItemsProcessed(st.iterations() * kFrames);
    st.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_BareTjCompress2(benchmark::State& st) {
    FrameCollection& coll = frames();
    tjhandle tj = tjInitCompress();
    const unsigned long cap = tjBufSize(kW, kH, TJSAMP_420);
    unsigned char* buf = tjAlloc(static_cast<int>(cap));
    const int pitch = ktest::frame_pitch(kW);
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int32_t i = 1; i <= coll.Count(); ++i) {
            unsigned char* out = buf;
            unsigned long len = cap;
            tjCompress2(tj, coll.Item(i).Video_Adress(), kW, pitch, kH, TJPF_BGR, &out, &len, TJSAMP_420, 80,
                        TJFLAG_BOTTOMUP | TJFLAG_NOREALLOC);
            benchmark::DoNotOptimize(len);
        }
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        g_best_bare = g_best_bare == 0 ? secs : std::min(g_best_bare, secs);
    }
    tjFree(buf);
    tjDestroy(tj);
    st.SetItemsProcessed(st.iterations() * kFrames);
    st.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_CaptureEndAppend)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BareTjCompress2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    frames();  // build the frames before anything is timed
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_best_append > 0 && g_best_append_single > 0 && g_best_bare > 0) {
        std::printf("\nBest of runs, %d frames of %dx%d:\n", kFrames, kW, kH);
        std::printf("  capture-end append              : %8.1f frames/s\n", kFrames / g_best_append);
        std::printf("  capture-end append, one thread  : %8.1f frames/s\n", kFrames / g_best_append_single);
        std::printf("  bare tjCompress2, one thread    : %8.1f frames/s\n", kFrames / g_best_bare);
        std::printf("  append / bare time              : %8.2f\n", g_best_append / g_best_bare);
        std::printf("  append one thread / bare time   : %8.2f\n", g_best_append_single / g_best_bare);
    }
    rmdir(temp_folder().c_str());
    return 0;
}
