// The capture end: appending 500 captured frames of 400 x 880 to a recording (slot
// sizing, JPEG encoding on the object's threads, slot writes, header count and flush),
// beside bare tjCompress2 loops over the same frames at the same quality: one of the same
// thread count and one on a single thread. Prints frames per second, the phases of the
// append apart, and the ratios. These figures go to stderr: stdout holds the benchmark
// library's report alone (--benchmark_format=json gives a file a JSON reader reads).
#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>
#include <atomic>

#include "core/globals.h"
#include "recording/video_file_handler.h"
#include "tests/support/bench_recording.h"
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
    static const std::string dir = bench::make_folder("kestrune_bench_");
    return dir;
}

// Best (shortest) times of the runs, seconds per 500 frames.
double g_best_append = 0, g_best_append_single = 0, g_best_bare = 0, g_best_bare_par = 0;
double g_sizing = 0, g_encode_write = 0, g_close = 0;  // phases of the best parallel append
int g_threads = 0;

void keep_best(double& best, double secs) { best = best == 0 ? secs : std::min(best, secs); }

// The capture end as the race window drives it: sizing (probe encodes, header write),
// the append (encoding on the object's threads, slot writes in runs, the slots' flush),
// then Close_File (the header that counts them, flushed). Each phase timed apart.
void BM_CaptureEndAppend(benchmark::State& st) {
    FrameCollection& coll = frames();
    g_Dog_Race_Mode = true;
    const bool single = st.range(0) == 0;  // 0: one thread, frame by frame; else that many encoders
    double& best = single ? g_best_append_single : g_best_append;
    int run = 0;
    for (auto _ : st) {
        st.PauseTiming();
        const std::string path = temp_folder() + "/heat_" + std::to_string(run++) + ".zk3";
        unlink(path.c_str());
        cls_VideoFile_handler h;
        h.Set_Frame_Source(&coll);
        h.Encode_Threads(single ? 0 : static_cast<int>(st.range(0)));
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
        const auto t1 = std::chrono::steady_clock::now();
        h.Append_Capture(coll);
        h.Flush_Appended_Slots();
        const auto t2 = std::chrono::steady_clock::now();
        h.Close_File();
        const auto t3 = std::chrono::steady_clock::now();
        auto secs = [](auto a, auto b) { return std::chrono::duration<double>(b - a).count(); };
        const double whole = secs(t0, t3);
        if (!single && (best == 0 || whole < best)) {
            g_sizing = secs(t0, t1);
            g_encode_write = secs(t1, t2);
            g_close = secs(t2, t3);
            g_threads = h.Encode_Threads();
        }
        keep_best(best, whole);
        st.counters["sizing_ms"] = secs(t0, t1) * 1000;
        st.counters["append_ms"] = secs(t1, t2) * 1000;
        st.counters["close_ms"] = secs(t2, t3) * 1000;

        st.PauseTiming();
        if (h.Last_Capture().stored != kFrames) st.SkipWithError("frames were not stored");
        unlink(path.c_str());
        st.ResumeTiming();
    }
    st.SetItemsProcessed(st.iterations() * kFrames);
    st.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}

// The bare encoder: tjCompress2 of every frame into a held buffer, at the start quality,
// on `threads` threads taking frames from a shared counter (1: a plain loop).
double bare_encode(FrameCollection& coll, int threads) {
    std::atomic<int32_t> next{1};
    const int pitch = ktest::frame_pitch(kW);
    auto work = [&] {
        tjhandle tj = tjInitCompress();
        const unsigned long cap = tjBufSize(kW, kH, TJSAMP_420);
        unsigned char* buf = tjAlloc(static_cast<int>(cap));
        for (int32_t i; (i = next.fetch_add(1)) <= coll.Count();) {
            unsigned char* out = buf;
            unsigned long len = cap;
            tjCompress2(tj, coll.Item(i).Video_Adress(), kW, pitch, kH, TJPF_BGR, &out, &len, TJSAMP_420, 80,
                        TJFLAG_BOTTOMUP | TJFLAG_NOREALLOC);
            benchmark::DoNotOptimize(len);
        }
        tjFree(buf);
        tjDestroy(tj);
    };
    const auto t0 = std::chrono::steady_clock::now();
    if (threads <= 1) {
        work();
    } else {
        std::vector<std::thread> ts;
        for (int t = 0; t < threads; ++t) ts.emplace_back(work);
        for (std::thread& t : ts) t.join();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_BareTjCompress2(benchmark::State& st) {
    FrameCollection& coll = frames();
    const int threads = static_cast<int>(st.range(0));
    for (auto _ : st) keep_best(threads == 1 ? g_best_bare : g_best_bare_par, bare_encode(coll, threads));
    st.SetItemsProcessed(st.iterations() * kFrames);
    st.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}

constexpr int kThreads = 6;
BENCHMARK(BM_CaptureEndAppend)->Arg(kThreads)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BareTjCompress2)->Arg(1)->Arg(kThreads)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    frames();  // build the frames before anything is timed
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_best_append > 0 && g_best_append_single > 0 && g_best_bare > 0 && g_best_bare_par > 0) {
        const double enc = g_encode_write;
        std::fprintf(stderr, "\nBest of runs, %d frames of %dx%d, %d encoding threads:\n", kFrames, kW, kH,
                     g_threads);
        std::fprintf(stderr, "  capture-end append, whole                 : %8.1f frames/s\n", kFrames / g_best_append);
        std::fprintf(stderr, "    sizing (probes, header write)           : %8.1f ms\n", g_sizing * 1000);
        std::fprintf(stderr, "    encode and write, slots flushed         : %8.1f ms\n", enc * 1000);
        std::fprintf(stderr, "    close (header write and flush)          : %8.1f ms\n", g_close * 1000);
        std::fprintf(stderr, "  capture-end append, one thread            : %8.1f frames/s\n",
                     kFrames / g_best_append_single);
        std::fprintf(stderr, "  bare tjCompress2, one thread              : %8.1f frames/s\n", kFrames / g_best_bare);
        std::fprintf(stderr, "  bare tjCompress2, %d threads               : %8.1f frames/s\n", kThreads,
                     kFrames / g_best_bare_par);
        std::fprintf(stderr, "  encode+write vs bare loop of %d threads    : %8.2f (rate ratio)\n", kThreads,
                     g_best_bare_par / enc);
        std::fprintf(stderr, "  encode+write vs %d x bare single thread    : %8.2f (rate ratio)\n", kThreads,
                     g_best_bare / (kThreads * enc));
        std::fprintf(stderr, "  whole append vs %d x bare single thread    : %8.2f (rate ratio)\n", kThreads,
                     g_best_bare / (kThreads * g_best_append));
        std::fprintf(stderr, "  one thread append / bare one thread time  : %8.2f\n",
                     g_best_append_single / g_best_bare);
    }
    rmdir(temp_folder().c_str());
    return 0;
}
