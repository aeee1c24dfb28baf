// Window-blocked time of a capture end: the race window appends a capture of 1000 frames
// of 400 x 880 to its initiated recording while the test pattern runs at 50 frames a
// second. A precise 5 ms timer of the window's event loop measures the longest stretch in
// which the window could not run its events (paint, timers, camera frames); the camera's
// frame events during the capture end are counted against those its rate makes due.
// Baseline: the same gap measured over an idle stretch of the same length (the machine's
// own noise). Prints the longest gap, the whole capture end and the ratio.
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "capture/capture_hdmi.h"
#include "core/globals.h"
#include "core/settings.h"
#include "platform/capture/capture_component.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "race/form_kestrune.h"
#include "recording/video_file_handler.h"
#include "tests/support/race_frames.h"

using namespace kestrune;

namespace {

constexpr int32_t kW = 400, kH = 880, kFrames = 1000;
using Clock_t = std::chrono::steady_clock;

std::string temp_folder() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/kestrune_bench_XXXXXX";
        const char* d = mkdtemp(tmpl);
        return std::string(d ? d : "/tmp");
    }();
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

double g_gap_end = 0, g_gap_idle = 0, g_end_ms = 0, g_frames_due = 0, g_frames_came = 0;

void BM_CaptureEndWindowBlocked(benchmark::State& st) {
    RecordingPrompter prompter;
    set_prompter(&prompter);
    g_ini_File_Path = temp_folder() + "/bench.ini";
    Write_INI("capturesettings", "friendlyname", capture::kTestPatternName, g_ini_File_Path);
    Write_INI("capturesettings", "videoproperty", "0", g_ini_File_Path);
    g_Dog_Race_Mode = true;
    Form_Kestrune w;
    w.obj_ZK3_Handler = std::make_unique<cls_VideoFile_handler>();
    w.obj_Capture_HDMI = std::make_unique<cls_Capture_HDMI>();
    w.Engine_Created();
    w.obj_Capture_HDMI->Set_Source_from_Saved();
    w.obj_Capture_HDMI->set_HDMI_Crop(kW, kH);
    w.obj_Capture_HDMI->set_Do_CROP(true);
    w.obj_Capture_HDMI->Capture_Run();
    if (QPushButton* b = w.findChild<QPushButton*>(QStringLiteral("Command_start_camera")))
        b->setText(QStringLiteral("Stop camera"));
    w.show();
    Gap_Probe probe;
    // The camera runs for a second first (its rate is measured).
    probe.measure([] {
        const auto until = Clock_t::now() + std::chrono::milliseconds(3000);
        while (Clock_t::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    });

    int run = 0;
    for (auto _ : st) {
        st.PauseTiming();
        const std::string path = temp_folder() + "/heat_" + std::to_string(run++) + ".zk3";
        unlink(path.c_str());
        cls_VideoFile_handler& f = *w.obj_ZK3_Handler;
        f.RGB_interlaced(true);
        f.File_name(path);
        f.Cropped_X(kW);
        f.Cropped_Y(kH);
        f.Initiate_ZK3_File(path);
        w.m_Recording_Path = path;
        w.m_Heat_start = kestrune::clock().tick();
        g_Checks_Done_Mill = int32_t(kestrune::clock().tick() - 10000);
        g_HDMI_Buffer.Clear();
        g_HDMI_Buffer.set_memory_limit(size_t{4} << 30);
        for (int32_t i = 0; i < kFrames; ++i)
            g_HDMI_Buffer.Add(ktest::make_frame(kW, kH, static_cast<uint32_t>(i + 1), ktest::FrameLook::Race,
                                                int32_t(kestrune::clock().tick()) + i * 20, 52200000 + i * 20, 20));
        w.m_Capture_Held = true;
        // Idle baseline of the same length as a capture end.
        const double idle_ms = g_end_ms > 0 ? g_end_ms : 1500;
        const auto idle = probe.measure([&] {
            const auto until = Clock_t::now() + std::chrono::duration<double, std::milli>(idle_ms);
            while (Clock_t::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        });
        st.ResumeTiming();

        const int32_t events_before = w.obj_Capture_HDMI->HDMI_events();
        const auto r = probe.measure([&] { w.Handle_Capture_End(); });
        const int32_t events = w.obj_Capture_HDMI->HDMI_events() - events_before;

        st.PauseTiming();
        g_gap_end = g_gap_end == 0 ? r.first : std::min(g_gap_end, r.first);
        g_gap_idle = g_gap_idle == 0 ? idle.first : std::min(g_gap_idle, idle.first);
        g_end_ms = r.second;
        g_frames_came = events;
        g_frames_due = r.second / 20.0;
        st.counters["longest_gap_ms"] = r.first;
        st.counters["idle_gap_ms"] = idle.first;
        st.counters["capture_end_ms"] = r.second;
        st.counters["camera_frames"] = events;
        st.counters["camera_frames_due"] = r.second / 20.0;
        if (f.Last_Capture().stored != kFrames) st.SkipWithError("frames were not stored");
        unlink(path.c_str());
        st.ResumeTiming();
    }
    w.obj_Capture_HDMI->Stop_Capture();
    set_prompter(nullptr);
}

BENCHMARK(BM_CaptureEndWindowBlocked)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_end_ms > 0) {
        std::printf("\nCapture end of %d frames of %dx%d, camera at 50 f/s (best of runs):\n", kFrames, kW, kH);
        std::printf("  longest window gap during the capture end : %8.1f ms\n", g_gap_end);
        std::printf("  longest window gap while idle (baseline)  : %8.1f ms\n", g_gap_idle);
        std::printf("  gap / idle gap                             : %8.2f\n", g_gap_idle > 0 ? g_gap_end / g_gap_idle : 0);
        std::printf("  capture end, whole (last run)              : %8.1f ms\n", g_end_ms);
        std::printf("  camera frame events handled / due (last)   : %8.0f / %.0f\n", g_frames_came, g_frames_due);
    }
    return 0;
}
