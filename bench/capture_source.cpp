// The synthetic capture source on a real timer through the engine's frame event and the
// store: frames delivered, dropped and stored, and the spread of the deltas between frame
// stamps, over 60 seconds at 50 frames per second (KESTRUNE_BENCH_SECONDS shortens it). Beside it, the cost of drawing one pattern frame and
// of the crop converters against a bare memcpy of the crop. The notes of a run go to
// stderr: stdout holds the benchmark library's report alone (--benchmark_format=json gives
// a file a JSON reader reads).
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "capture/capture_hdmi.h"
#include "platform/capture/capture_component.h"
#include "platform/capture/crop_convert.h"
#include "platform/capture/test_pattern.h"
#include "platform/clock.h"
#include "tests/support/bench_recording.h"

using namespace kestrune;
using namespace kestrune::capture;

namespace {

double run_seconds() {
    const char* s = std::getenv("KESTRUNE_BENCH_SECONDS");
    const double v = s ? std::atof(s) : 60.0;
    return v > 0 ? v : 60.0;
}

// The synthetic source at 1920x1080 and 50 f/s on the real clock, through the capture
// engine's frame event (stamp, crop 400x880 into the pooled picture) and the store: the
// store holds captures of 250 frames (5 s), each dropped when it is full, as a race day's
// captures are handed on. Counts: frames delivered; dropped late (lost: due while the
// source held 4 frames the event loop had not taken, as a camera loses frames when the
// program holds all its driver's buffers); taken late (not lost: the event took the frame
// more than a frame period after its instant, which its stamp still carries) and the
// oldest frame taken; stored, not stored. The goal (none lost on an idle machine) is
// dropped_late == 0.
void BM_SyntheticSource50fpsRealTimer(benchmark::State& state) {
    const double seconds = run_seconds();
    for (auto _ : state) {
        reset_pattern_settings();
        cls_Capture_HDMI e;
        std::vector<uint32_t> ticks;
        ticks.reserve(size_t(seconds * 60));
        int64_t stored = 0;
        std::vector<std::chrono::steady_clock::time_point> arrivals;
        arrivals.reserve(size_t(seconds * 60));
        // Frames the event loop took more than a frame period after their instant (held by
        // the source meanwhile, as a driver holds them in its buffers; not lost).
        int64_t taken_late = 0;
        int32_t oldest_ms = 0;
        QObject::connect(&e, &cls_Capture_HDMI::HDMIreceived, [&] {
            arrivals.push_back(std::chrono::steady_clock::now());
            ticks.push_back(uint32_t(e.last_Capture_mill()));
            const int32_t age = tick_diff(kestrune::clock().tick(), uint32_t(e.last_Capture_mill()));
            oldest_ms = std::max(oldest_ms, age);
            if (age > 20) ++taken_late;
            e.Store_HDMI_Buffer();
            ++stored;
            if (e.Buff_Num() >= 250) e.Drop_Frames("bench: capture handed on");
        });
        CaptureComponent& c = e.Component();
        const int n = int(source_names().size());
        c.SelectSource("video:" + std::to_string(n));
        c.SetProperty("SetFormat", "0");  // 1920x1080, 50 fps
        e.set_HDMI_Crop(400, 880);
        e.set_Do_CROP(true);
        e.Capture_Run();
        QEventLoop loop;
        QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
        loop.exec();
        const CaptureStats st = c.Stats();
        // Where the event loop went without a frame for longer than 30 ms (at most 20 lines).
        int shown = 0;
        double gap_max = 0;
        for (size_t i = 1; i < arrivals.size(); ++i) {
            const double d = std::chrono::duration<double, std::milli>(arrivals[i] - arrivals[i - 1]).count();
            gap_max = std::max(gap_max, d);
            if (d <= 30 || shown >= 20) continue;
            ++shown;
            std::fprintf(stderr, "  no frame event for %.1f ms before frame %zu, %.3f s into the run\n", d, i,
                         std::chrono::duration<double>(arrivals[i] - arrivals[0]).count());
        }
        e.Stop_Capture();
        e.Drop_Frames("bench end");
        std::vector<double> deltas;
        for (size_t i = 1; i < ticks.size(); ++i) deltas.push_back(double(tick_diff(ticks[i], ticks[i - 1])));
        double mean = 0, var = 0, lo = 0, hi = 0, p99 = 0;
        if (!deltas.empty()) {
            for (double d : deltas) mean += d;
            mean /= double(deltas.size());
            for (double d : deltas) var += (d - mean) * (d - mean);
            var /= double(deltas.size());
            auto sorted = deltas;
            std::sort(sorted.begin(), sorted.end());
            lo = sorted.front();
            hi = sorted.back();
            p99 = sorted[std::min(sorted.size() - 1, size_t(double(sorted.size()) * 0.99))];
        }
        state.counters["seconds"] = seconds;
        state.counters["delivered"] = double(st.delivered);
        state.counters["dropped_late"] = double(st.dropped_late);
        state.counters["taken_late"] = double(taken_late);
        state.counters["event_gap_max_ms"] = gap_max;
        state.counters["oldest_taken_ms"] = double(oldest_ms);
        state.counters["dropped_short"] = double(st.dropped_short);
        state.counters["stored"] = double(stored - int64_t(e.Frames_Not_Stored()));
        state.counters["not_stored"] = double(e.Frames_Not_Stored());
        state.counters["delta_mean_ms"] = mean;
        state.counters["delta_sd_ms"] = std::sqrt(var);
        state.counters["delta_min_ms"] = lo;
        state.counters["delta_max_ms"] = hi;
        state.counters["delta_p99_ms"] = p99;
    }
}
BENCHMARK(BM_SyntheticSource50fpsRealTimer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_DrawPatternFrame1080(benchmark::State& state) {
    PatternSettings s;
    const VideoFormat f = pattern_format(1920, 1080, 200000);
    std::vector<uint8_t> out;
    uint64_t n = 0;
    for (auto _ : state) {
        render_pattern(s, f, n, double(n) * 20.0, out);
        ++n;
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_DrawPatternFrame1080)->Unit(benchmark::kMillisecond);

// Crop 400x880 from the centre of a 1920x1080 frame: 0 = bare memcpy of the rows (the
// baseline), 1 = BGR converter, 2 = YUYV converter.
void BM_Crop400x880(benchmark::State& state) {
    const int kind = int(state.range(0));
    const VideoFormat f = kind == 2 ? pattern_format(1920, 1080, 200000, false, PixelFormat::YUYV)
                                    : pattern_format(1920, 1080, 200000);
    std::vector<uint8_t> frame;
    render_pattern(PatternSettings{}, f, 1, 3000.0, frame);
    const int32_t cx = 400, cy = 880, xs = 760, ys = 100;
    const size_t st = dib_stride(cx);
    std::vector<uint8_t> dst(st * cy);
    for (auto _ : state) {
        if (kind == 0) {
            for (int32_t r = 0; r < cy; ++r)
                std::memcpy(dst.data() + size_t(r) * st, frame.data() + size_t(ys + r) * f.stride + size_t(xs) * 3,
                            size_t(cx) * 3);
        } else {
            crop_to_bgr(f, frame.data(), frame.size(), xs, ys, cx, cy, dst.data(), st);
        }
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetLabel(kind == 0 ? "memcpy" : (kind == 1 ? "BGR" : "YUYV"));
}
BENCHMARK(BM_Crop400x880)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return bench::run_in_application(argc, argv, "", {}); }
