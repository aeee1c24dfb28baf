// Window-blocked time of a capture end: the race window appends a capture of 1000 frames
// of 400 x 880 to its initiated recording while the test pattern runs at 50 frames a
// second. A precise 5 ms timer of the window's event loop measures the longest stretch in
// which the window could not run its events (paint, timers, camera frames); the camera's
// frame events during the capture end are counted against those its rate makes due.
// Baseline: the same gap measured over an idle stretch of the same length (the machine's
// own noise). Prints each run's longest gap beside its idle gap, the whole capture end, and
// the camera's frames handled against those due; the goal is no gap over 100 ms. These
// notes and the table go to stderr: stdout holds the benchmark library's report alone
// (--benchmark_format=json gives a file a JSON reader reads).
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "capture/capture_hdmi.h"
#include "core/globals.h"
#include "core/init.h"
#include "core/settings.h"
#include "platform/capture/capture_component.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "race/form_kestrune.h"
#include "recording/video_file_handler.h"
#include "tests/support/bench_recording.h"
#include "tests/support/race_frames.h"

using namespace kestrune;

namespace {

constexpr int32_t kW = 400, kH = 880, kFrames = 1000;
using Clock_t = std::chrono::steady_clock;

std::string temp_folder() {
    static const std::string dir = bench::make_folder("kestrune-bench-capture-end-");
    return dir;
}

// Longest gap between the timer's runs while fn runs (ms), and fn's whole time.
struct Gap_Probe {
    QTimer timer;
    std::vector<Clock_t::time_point> fires;
    Gap_Probe() {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { fires.push_back(Clock_t::now()); });
    }
    template <class F>
    std::pair<double, double> measure(F&& fn) {
        fires.clear();
        timer.start();
        const auto t0 = Clock_t::now();
        fires.push_back(t0);
        fn();
        const auto t1 = Clock_t::now();
        fires.push_back(t1);
        timer.stop();
        double worst = 0;
        for (size_t i = 1; i < fires.size(); ++i)
            worst = std::max(worst, std::chrono::duration<double, std::milli>(fires[i] - fires[i - 1]).count());
        return {worst, std::chrono::duration<double, std::milli>(t1 - t0).count()};
    }
};

struct Run {
    double gap_ms, idle_gap_ms, end_ms, frames_came, frames_due, idle_frames, idle_due;
};
std::vector<Run> g_runs;

void BM_CaptureEndWindowBlocked(benchmark::State& st) {
    RecordingPrompter prompter;
    set_prompter(&prompter);
    if (!g_Init_Done) Init_Globals();  // as at start-up; the settings stay in the temporary folder
    g_ini_File_Path = temp_folder() + "/bench.ini";
    Write_INI("capturesettings", "friendlyname", capture::kTestPatternName, g_ini_File_Path);
    Write_INI("capturesettings", "videoproperty", "0", g_ini_File_Path);
    g_Dog_Race_Mode = true;
    Form_Kestrune w;
    w.Set_Recording_Object(std::make_unique<cls_VideoFile_handler>());
    w.Set_Capture_Engine(std::make_unique<cls_Capture_HDMI>());
    w.Engine_Created();
    if (!w.Capture_Engine()->Set_Source_from_Saved()) {
        st.SkipWithError("the test pattern source was not found");
        set_prompter(nullptr);
        return;
    }
    w.Capture_Engine()->set_HDMI_Crop(kW, kH);
    w.Capture_Engine()->set_Do_CROP(true);
    w.Capture_Engine()->Capture_Run();
    if (QPushButton* b = w.findChild<QPushButton*>(QStringLiteral("Command_start_camera")))
        b->setText(QStringLiteral("Stop camera"));
    w.show();
    Gap_Probe probe;
    // The camera runs for three seconds first (its rate is measured).
    probe.measure([] {
        const auto until = Clock_t::now() + std::chrono::milliseconds(3000);
        while (Clock_t::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    });

    int run = 0;
    double last_end_ms = 1500;
    for (auto _ : st) {
        // An initiated recording, as the window's initiation leaves it, and a held capture
        // of kFrames frames.
        const std::string path = temp_folder() + "/heat_" + std::to_string(run++) + ".zk3";
        unlink(path.c_str());
        cls_VideoFile_handler& f = w.Recording_Object();
        f.RGB_interlaced(true);
        f.File_name(path);
        f.Cropped_X(kW);
        f.Cropped_Y(kH);
        f.Initiate_ZK3_File(path);
        f.Running_Fps(50);
        f.Write_XML_Header();
        f.Close_File();
        w.Set_Heat(path, kestrune::clock().tick());
        g_Checks_Done_Mill = int32_t(kestrune::clock().tick() - 10000);
        g_HDMI_Buffer.Clear();
        g_HDMI_Buffer.set_memory_limit(size_t{4} << 30);
        for (int32_t i = 0; i < kFrames; ++i)
            g_HDMI_Buffer.Add(ktest::make_frame(kW, kH, static_cast<uint32_t>(i + 1), ktest::FrameLook::Race,
                                                int32_t(kestrune::clock().tick()) + i * 20, 52200000 + i * 20, 20));
        // Idle baseline of the same length as a capture end (the camera's frames are not
        // stored meanwhile).
        const int32_t idle_before = w.Capture_Engine()->HDMI_events();
        const auto idle = probe.measure([&] {
            const auto until = Clock_t::now() + std::chrono::duration<double, std::milli>(last_end_ms);
            while (Clock_t::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        });
        const int32_t idle_events = w.Capture_Engine()->HDMI_events() - idle_before;
        w.Set_Capture_Held(true);

        const int32_t events_before = w.Capture_Engine()->HDMI_events();
        const auto r = probe.measure([&] { w.Handle_Capture_End(); });
        const int32_t events = w.Capture_Engine()->HDMI_events() - events_before;
        st.SetIterationTime(r.second / 1000.0);
        last_end_ms = r.second;
        g_runs.push_back({r.first, idle.first, r.second, double(events), r.second / 20.0, double(idle_events),
                          idle.second / 20.0});
        st.counters["longest_gap_ms"] = r.first;
        st.counters["idle_gap_ms"] = idle.first;
        st.counters["camera_frames"] = events;
        st.counters["camera_frames_due"] = r.second / 20.0;
        const int64_t stored = f.Last_Capture().stored;
        unlink(path.c_str());
        if (stored != kFrames) {
            st.SkipWithError(("frames stored: " + std::to_string(stored) + " of " + std::to_string(kFrames)).c_str());
            break;
        }
    }
    w.Set_Heat("", 0);
    w.Capture_Engine()->Stop_Capture();
    g_HDMI_Buffer.Clear();
    set_prompter(nullptr);
}

BENCHMARK(BM_CaptureEndWindowBlocked)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Each run's figures, after the benchmark's own.
void print_runs() {
    if (!g_runs.empty()) {
        std::fprintf(stderr, "\nCapture end of %d frames of %dx%d, camera at 50 f/s, each run:\n", kFrames, kW,
                     kH);
        std::fprintf(stderr, "  %-4s %18s %15s %18s %22s %22s\n", "run", "longest gap (ms)", "idle gap (ms)",
                     "capture end (ms)", "camera frames / due", "idle: frames / due");
        double worst = 0;
        for (size_t i = 0; i < g_runs.size(); ++i) {
            const Run& r = g_runs[i];
            worst = std::max(worst, r.gap_ms);
            std::fprintf(stderr, "  %-4zu %18.1f %15.1f %18.1f %14.0f / %-5.0f %14.0f / %-5.0f\n", i + 1, r.gap_ms,
                         r.idle_gap_ms, r.end_ms, r.frames_came, r.frames_due, r.idle_frames, r.idle_due);
        }
        std::fprintf(stderr, "  longest gap of all runs: %.1f ms (goal: none over 100 ms)\n", worst);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int rc = bench::run_in_application(argc, argv, temp_folder(), {}, {}, print_runs);
    std::filesystem::remove_all(temp_folder());
    return rc;
}
