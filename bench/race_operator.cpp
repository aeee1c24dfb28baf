// Operator latencies of the race window, each printing its ratio to the goal it names:
//   BM_OpenToFirstImage: opening a recording in the race window (its camera object made,
//     no camera running), from the open to the first image drawn in the picture box
//     (x_goal_50ms); /0 opens the same recording again and again (the folder the
//     settings hold already), /1 opens recordings of two folders in turn (every open
//     saves the other folder in the settings);
//   BM_ExitToProcessEnd: Exit with the camera running (the test pattern at 1920x1080 and
//     50 f/s on the real clock, the live view drawing, 50 frames delivered), from the Exit
//     command to the end of the process, in a child process of this program (x_goal_1s).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "capture/capture_hdmi.h"
#include "core/globals.h"
#include "core/settings.h"
#include "platform/capture/capture_component.h"
#include "platform/prompter.h"
#include "race/form_kestrune.h"
#include "recording/video_file_handler.h"
#include "tests/support/bench_recording.h"
#include "tests/support/bench_window.h"

extern char** environ;

using namespace kestrune;

namespace {

constexpr int32_t kFrames = 2000;

std::string folder() {
    static const std::string f = bench::make_folder("kestrune-bench-operator-");
    return f;
}

std::string write_recording(const std::string& p) {
    bench::write_race_recording(p, kFrames);
    return p;
}

const std::string& recording() {
    static const std::string path = write_recording(folder() + "/operator.zk3");
    return path;
}

// The same recording in a folder of its own, under the benchmark's folder.
const std::string& other_recording() {
    static const std::string path = [] {
        ::mkdir((folder() + "/other").c_str(), 0755);
        return write_recording(folder() + "/other/operator.zk3");
    }();
    return path;
}

double now_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BM_OpenToFirstImage(benchmark::State& state) {
    const bool alternate = state.range(0) == 1;
    (void)other_recording();
    bench::Viewing_Window v(folder(), recording());
    v.w.Set_Capture_Engine(std::make_unique<cls_Capture_HDMI>());
    v.w.Do_Close();
    double total = 0;
    bool other = false;
    for (auto _ : state) {
        other = alternate && !other;
        const std::string& path = other ? other_recording() : recording();
        const double t0 = now_s();
        v.w.Handle_Open(path);
        const double t = now_s() - t0;
        state.SetIterationTime(t);
        total += t;
        if (!v.w.Recording_Object().File_open()) state.SkipWithError("open failed");
        v.w.Do_Close();
    }
    state.counters["x_goal_50ms"] = total / double(state.iterations()) / 0.050;
}
BENCHMARK(BM_OpenToFirstImage)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The child: the race window after its start-up (as the program makes it, with its data
// folder in the benchmark's folder), the camera started from the saved source, then Exit
// once 50 frames have come. It prints the steady-clock second of the Exit command and the
// seconds from the camera start to it on stdout.
int exit_child(int argc, char** argv) {
    const std::string data = std::getenv("KESTRUNE_BENCH_EXIT_CHILD");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("KESTRUNE_TRACE_SOCKET", "/nonexistent/kestrune-bench-trace.sock", 0);
    QApplication app(argc, argv);
    RecordingPrompter prompter;
    set_prompter(&prompter);
    auto* w = new Form_Kestrune;
    w->Form_Load();
    if (g_Program_Ending || !w->Capture_Engine()) {
        std::fprintf(stderr, "exit child: the start-up did not complete\n");
        return 5;
    }
    w->show();
    Write_INI("capturesettings", "friendlyname", capture::kTestPatternName, g_ini_File_Path);
    Write_INI("capturesettings", "videoproperty", "0", g_ini_File_Path);  // 1920x1080, 50 f/s
    QObject::connect(w->Capture_Engine(), &cls_Capture_HDMI::HDMIreceived, w,
                     [w] { w->obj_Capture_HDMI_HDMIreceived(); });
    if (!w->Capture_Engine()->Set_Source_from_Saved()) {
        std::fprintf(stderr, "exit child: the test pattern source was not found\n");
        return 3;
    }
    w->Start_camera();
    w->Set_Live_View(true);
    // Exit once the camera has delivered 50 frames (it runs on the real clock; under load
    // that may take long), waiting at most 30 s for them.
    const double started = now_s();
    auto* poll = new QTimer(w);
    QObject::connect(poll, &QTimer::timeout, w, [w, poll, started] {
        const bool running = w->Capture_Engine() && w->Capture_Engine()->Camera_Running();
        const int64_t frames = w->Capture_Engine() ? w->Capture_Engine()->HDMI_events() : 0;
        if (!running || frames < 50) {
            if (now_s() - started < 30) return;
            std::fprintf(stderr, "exit child: camera %s, %lld frames in 30 s\n", running ? "running" : "not running",
                         static_cast<long long>(frames));
            std::_Exit(4);
        }
        poll->stop();
        const double exit_at = now_s();
        std::printf("%.6f %.3f\n", exit_at, exit_at - started);
        std::fflush(stdout);
        w->item_Exit_Click();  // the Exit command (no heat running: no question)
    });
    poll->start(100);
    app.exec();
    return 0;
}

void BM_ExitToProcessEnd(benchmark::State& state) {
    double total = 0, frames_wait = 0;
    for (auto _ : state) {
        int out[2];
        if (::pipe(out) != 0) state.SkipWithError("pipe");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        ::mkdir((folder() + "/exit-data").c_str(), 0755);
        setenv("KESTRUNE_BENCH_EXIT_CHILD", (folder() + "/exit-data").c_str(), 1);
        char self[] = "/proc/self/exe";
        char* args[] = {self, nullptr};
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, "/proc/self/exe", &fa, nullptr, args, environ);
        unsetenv("KESTRUNE_BENCH_EXIT_CHILD");
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        if (rc != 0) {
            state.SkipWithError("spawn");
            break;
        }
        std::string text;
        char buf[64];
        ssize_t n;
        while ((n = ::read(out[0], buf, sizeof buf)) > 0) {
            text.append(buf, size_t(n));
            if (text.find('\n') != std::string::npos) break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        const double end = now_s();
        ::close(out[0]);
        if (text.empty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError(("child failed, status " + std::to_string(status)).c_str());
            break;
        }
        double exit_at = 0, waited = 0;
        if (std::sscanf(text.c_str(), "%lf %lf", &exit_at, &waited) != 2) {
            state.SkipWithError("child's line unreadable");
            break;
        }
        const double t = end - exit_at;
        state.SetIterationTime(t);
        total += t;
        frames_wait += waited;
    }
    const double n = double(std::max<int64_t>(1, state.iterations()));
    state.counters["x_goal_1s"] = total / n / 1.0;
    state.counters["camera_start_to_50_frames_s"] = frames_wait / n;
}
BENCHMARK(BM_ExitToProcessEnd)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("KESTRUNE_BENCH_EXIT_CHILD")) return exit_child(argc, argv);
    const int rc = bench::run_benchmarks(argc, argv, folder(), {"operator.zk3", "bench.ini"});
    // What is left: the second folder's recording and the child's data folder.
    if (folder().rfind("/tmp/kestrune-bench-", 0) == 0) std::filesystem::remove_all(folder());
    return rc;
}
