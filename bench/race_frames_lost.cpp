// Frames lost with the race window running, as the operator runs a heat: the race window
// after the program's start-up, shown, "Start camera" on the test pattern at 1920x1080 and
// 50 f/s on the real clock (the live view drawing a 400x880 crop), a recording initiated
// and the heat started; then the capture switch held for 60 s (KESTRUNE_BENCH_SECONDS
// shortens it) with a capture end in the middle: released, the capture appended, held
// again. The source keeps each frame in one of its 4 buffers from its instant until the
// window has handled it, as a camera's driver does; a frame due while all 4 are out is lost.
// Each run prints: frames lost, that is dropped by the source, in the held time (the goal:
// 0 on an idle machine) and before it (camera start, initiation, heat start, 2 s of the
// dogs running up), frames due in the held time and delivered, frames handled while the
// capture was held and frames stored (appended by the two capture ends), the frames
// delivered but not stored (those the window handled while the middle capture end ran,
// the switch released), the longest gap between frame events and the gaps over 30 ms, the
// middle capture end's length, the GUI thread's processor time per frame and its time
// runnable but waiting for a processor (a loaded machine), and the load average. The end
// prints min / median / max of the runs' lost frames beside the goal. Three runs, each
// with a window of its own. These notes and the table go to stderr: stdout holds the
// benchmark library's report alone (--benchmark_format=json gives a file a JSON reader
// reads).
// The window is drawn on the Qt platform in use: offscreen unless QT_QPA_PLATFORM says
// otherwise (xcb with DISPLAY on Xvfb, for example); the platform is printed.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/capture_hdmi.h"
#include "platform/capture/capture_component.h"
#include "race/form_kestrune.h"
#include "recording/video_file_handler.h"
#include "tests/support/bench_recording.h"
#include "tests/support/bench_window.h"

using namespace kestrune;

namespace {

using Steady = std::chrono::steady_clock;

double held_seconds() {
    const char* s = std::getenv("KESTRUNE_BENCH_SECONDS");
    const double v = s ? std::atof(s) : 60.0;
    return v > 0 ? v : 60.0;
}

double ms_between(Steady::time_point a, Steady::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Lets the window's events run for up to ms, or until done() holds.
template <class F>
bool run_events_until(int ms, F&& done) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    poll.start(10);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// The GUI thread's time on a processor and its time runnable but waiting for one (ms).
struct Thread_Times {
    double on_cpu_ms = 0, waiting_ms = 0;
    static Thread_Times now() {
        Thread_Times t;
        unsigned long long run = 0, wait = 0;
        if (FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
            if (std::fscanf(f, "%llu %llu", &run, &wait) == 2) t = {double(run) / 1e6, double(wait) / 1e6};
            std::fclose(f);
        }
        return t;
    }
};

// A run's data folder (its recordings go there too), removed with what is in it.
struct Run_Folder {
    const std::string path = bench::make_folder("kestrune-bench-frames-lost-");
    ~Run_Folder() { std::filesystem::remove_all(path); }
};

struct Run {
    double due = 0;  // frames due in the held time
    uint64_t lost = 0, lost_before = 0, delivered = 0, handled_held = 0, stored = 0;  // lost: dropped by the source
    int64_t not_stored = 0;  // delivered in the held time less stored: handled while the capture end ran
    double gap_max_ms = 0, capture_end_ms = 0;
    double cpu_ms_per_frame = 0, waiting_ms = 0;  // the GUI thread's, in the held time
    double load = 0;                              // the 1-minute load average at the end
};
std::vector<Run> g_runs;

void BM_FramesLostWindowRunning(benchmark::State& state) {
    const double seconds = held_seconds();
    for (auto _ : state) {
        const Run_Folder folder;
        bench::Started_Window s(folder.path, folder.path);
        Form_Kestrune& w = *s.w;
        if (!s.loaded()) {
            state.SkipWithError("the start-up did not complete");
            break;
        }
        w.Command_start_camera_Click();
        cls_Capture_HDMI& e = *w.Capture_Engine();
        if (!run_events_until(10000, [&] { return e.Running_Fps() > 0; })) {
            state.SkipWithError("the camera's rate was not measured in 10 s");
            break;
        }
        w.Command_initiate_file_Click();
        w.Command_start_heat_Click();
        // The dogs run up: the capture switch goes down 2 s after the start. The source
        // counts the frames it lost while the window was busy when its timer runs next, so
        // what the initiation and the heat start lost is counted by then.
        run_events_until(2000, [] { return false; });
        w.Handle_Capture_Start();
        if (!w.Capture_Held()) {
            state.SkipWithError("the capture was not held (no recording, heat or start box)");
            break;
        }
        const capture::CaptureStats at_hold = e.Component().Stats();
        const Thread_Times gui_at_hold = Thread_Times::now();

        // Each frame event, after the window has handled it.
        std::vector<Steady::time_point> arrivals;
        arrivals.reserve(size_t(seconds * 60) + 100);
        uint64_t handled_held = 0;
        const QMetaObject::Connection probe = QObject::connect(&e, &cls_Capture_HDMI::HDMIreceived, [&] {
            arrivals.push_back(Steady::now());
            if (w.Capture_Held()) ++handled_held;
        });
        const auto t0 = Steady::now();
        int64_t stored = 0;
        double end_ms = 0;
        Steady::time_point end_from{}, end_to{};
        QEventLoop loop;
        QTimer::singleShot(int(seconds * 500), Qt::PreciseTimer, &loop, [&] {
            end_from = Steady::now();
            w.Handle_Capture_End();
            end_to = Steady::now();
            end_ms = ms_between(end_from, end_to);
            stored += w.Recording_Object().Last_Capture().stored;
            w.Handle_Capture_Start();
        });
        QTimer::singleShot(int(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
        const capture::CaptureStats at_end = e.Component().Stats();
        const Thread_Times gui_at_end = Thread_Times::now();
        const double held_ms = ms_between(t0, Steady::now());
        QObject::disconnect(probe);
        w.Handle_Capture_End();
        stored += w.Recording_Object().Last_Capture().stored;

        Run r;
        r.due = held_ms / 20.0;
        r.lost = at_end.dropped_late - at_hold.dropped_late;
        r.lost_before = at_hold.dropped_late;
        r.delivered = at_end.delivered - at_hold.delivered;
        r.handled_held = handled_held;
        r.stored = uint64_t(stored);
        r.not_stored = int64_t(r.delivered) - stored;
        r.capture_end_ms = end_ms;
        r.cpu_ms_per_frame = (gui_at_end.on_cpu_ms - gui_at_hold.on_cpu_ms) / double(std::max<uint64_t>(1, r.delivered));
        r.waiting_ms = gui_at_end.waiting_ms - gui_at_hold.waiting_ms;
        if (FILE* f = std::fopen("/proc/loadavg", "r")) {
            if (std::fscanf(f, "%lf", &r.load) != 1) r.load = 0;
            std::fclose(f);
        }
        int shown = 0;
        for (size_t i = 1; i < arrivals.size(); ++i) {
            const double d = ms_between(arrivals[i - 1], arrivals[i]);
            r.gap_max_ms = std::max(r.gap_max_ms, d);
            if (d <= 30 || shown >= 20) continue;
            ++shown;
            const bool in_end = arrivals[i] >= end_from && arrivals[i - 1] <= end_to;
            std::fprintf(stderr, "  no frame event for %.1f ms, %.3f s into the held time%s\n", d,
                        std::chrono::duration<double>(arrivals[i] - t0).count(), in_end ? " (the capture end)" : "");
        }
        g_runs.push_back(r);
        state.counters["seconds_held"] = seconds;
        state.counters["lost_dropped_by_source"] = double(r.lost);
        state.counters["lost_goal"] = 0;
        state.counters["lost_before_hold"] = double(r.lost_before);
        state.counters["due"] = r.due;
        state.counters["delivered"] = double(r.delivered);
        state.counters["handled_held"] = double(r.handled_held);
        state.counters["stored"] = double(r.stored);
        state.counters["delivered_not_stored_in_capture_end"] = double(r.not_stored);
        state.counters["event_gap_max_ms"] = r.gap_max_ms;
        state.counters["capture_end_ms"] = r.capture_end_ms;
        state.counters["gui_cpu_ms_per_frame"] = r.cpu_ms_per_frame;
        state.counters["gui_waiting_for_cpu_ms"] = r.waiting_ms;
        state.counters["load_1min"] = r.load;
    }
}
BENCHMARK(BM_FramesLostWindowRunning)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond)->UseRealTime();

void print_runs() {
    if (g_runs.empty()) return;
    std::fprintf(stderr, "\nRace window running (Qt platform \"%s\"), camera at 50 f/s, capture held %.0f s with a "
                "capture end in the middle, each run:\n",
                qPrintable(QGuiApplication::platformName()), held_seconds());
    std::fprintf(stderr, "  %-4s %28s %12s %6s %10s %13s %8s %35s %14s %16s %15s %18s %6s\n", "run",
                 "lost (dropped by the source)", "lost before", "due", "delivered", "handled held", "stored",
                 "delivered, not stored (capture end)", "longest gap ms", "capture end ms", "GUI ms / frame",
                 "GUI waited for CPU", "load");
    std::vector<uint64_t> lost;
    for (size_t i = 0; i < g_runs.size(); ++i) {
        const Run& r = g_runs[i];
        lost.push_back(r.lost);
        std::fprintf(stderr, "  %-4zu %28llu %12llu %6.0f %10llu %13llu %8llu %35lld %14.1f %16.1f %15.2f %15.0f ms %6.1f\n",
                     i + 1, static_cast<unsigned long long>(r.lost), static_cast<unsigned long long>(r.lost_before),
                     r.due, static_cast<unsigned long long>(r.delivered),
                     static_cast<unsigned long long>(r.handled_held), static_cast<unsigned long long>(r.stored),
                     static_cast<long long>(r.not_stored), r.gap_max_ms, r.capture_end_ms, r.cpu_ms_per_frame,
                     r.waiting_ms, r.load);
    }
    std::sort(lost.begin(), lost.end());
    std::fprintf(stderr, "  frames lost (dropped by the source) in %.0f s: min %llu, median %llu, max %llu (goal: 0)\n",
                 held_seconds(), static_cast<unsigned long long>(lost.front()),
                 static_cast<unsigned long long>(lost[lost.size() / 2]), static_cast<unsigned long long>(lost.back()));
}

}  // namespace

int main(int argc, char** argv) {
    return bench::run_in_application(argc, argv, "", {}, {}, print_runs);
}
