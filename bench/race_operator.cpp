// Operator latencies of the race window, each printing its ratio to the goal it names:
//   BM_OpenToFirstImage: opening a recording as the operator does, on the race window
//     shown (laid out for a 1600x1000 screen) with the camera running on the test pattern
//     and the live view drawing: from the open (the camera's stop included) to the end of
//     the paint that puts the recording's first image on the screen (x_goal_50ms). Every
//     open is of a recording not opened before in the run; /0 makes them all in one
//     folder (the folder the settings hold already), /1 in two folders in turn (every open
//     saves the other folder in the settings);
//   BM_ExitToProcessEnd: Exit with the camera running, from the operator's Ctrl+X to the
//     end of the process (x_goal_1s), three runs. The program itself (app/kestrune) started
//     as run.sh starts it, on a virtual X server (Xvfb of its own, or the display named by
//     KESTRUNE_BENCH_DISPLAY), with the start box's panel shown and the test pattern
//     (1920x1080, 50 f/s) as the saved source; the camera started by a mouse click on
//     "Start camera", then Ctrl+X, both through the X server. Without
//     a virtual X server it says so and falls back to a window of its own in an offscreen
//     child (the camera running until 50 frames came, Exit called in the child).
#include <benchmark/benchmark.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture_hdmi.h"
#include "capture/capture_options.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/window_helpers.h"
#include "platform/capture/capture_component.h"
#include "platform/prompter.h"
#include "platform/trace_transport.h"
#include "race/form_kestrune.h"
#include "recording/video_file_handler.h"
#include "tests/support/bench_display.h"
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

double now_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs the window's events until the camera has delivered `frames` more frames (at most
// 10 s); false when it has not.
bool frames_arrive(cls_Capture_HDMI& camera, int32_t frames) {
    const int32_t until = camera.HDMI_events() + frames;
    const double started = now_s();
    while (camera.HDMI_events() < until) {
        if (now_s() - started > 10) return false;
        QCoreApplication::processEvents();
    }
    return true;
}

void BM_OpenToFirstImage(benchmark::State& state) {
    const bool alternate = state.range(0) == 1;
    ::mkdir((folder() + "/other").c_str(), 0755);
    bench::Viewing_Window v(folder(), "");
    v.w.Set_Capture_Engine(std::make_unique<cls_Capture_HDMI>());
    cls_Capture_HDMI& camera = *v.w.Capture_Engine();
    QObject::connect(&camera, &cls_Capture_HDMI::HDMIreceived, &v.w, [&v] { v.w.obj_Capture_HDMI_HDMIreceived(); });
    Write_INI("capturesettings", "friendlyname", capture::kTestPatternName, g_ini_File_Path);
    Write_INI("capturesettings", "videoproperty", "0", g_ini_File_Path);  // 1920x1080, 50 f/s
    if (!camera.Set_Source_from_Saved()) state.SkipWithError("the test pattern source was not found");
    v.show();
    const cls_VideoFile_handler& file = v.w.Recording_Object();
    bench::Paint_Watch painted(v.w.Picture_On_Show(), [&] { return file.File_open() && file.ZK3_Displayed_Frame() == 1; });
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        // Not timed: a recording of its own, the camera started and its live view drawn.
        const std::string path =
            folder() + (alternate && n % 2 ? "/other/" : "/") + "open_" + std::to_string(n) + ".zk3";
        ++n;
        bench::write_race_recording(path, kFrames);
        v.w.Start_camera();
        v.w.Set_Live_View(true);
        if (!frames_arrive(camera, 5)) state.SkipWithError("the camera delivered no frames");
        painted.arm();
        const double t0 = now_s();
        v.w.Handle_Open(path);
        if (!painted.wait()) state.SkipWithError("the first image was not painted");
        const double t = now_s() - t0;
        state.SetIterationTime(t);
        total += t;
        if (!file.File_open()) state.SkipWithError("open failed");
        v.w.Do_Close();
        ::unlink(path.c_str());
    }
    state.counters["x_goal_50ms"] = total / double(std::max<int64_t>(1, state.iterations())) / 0.050;
}
BENCHMARK(BM_OpenToFirstImage)->Arg(0)->Arg(1)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

// A child's window runs offscreen with its data folder `data`, tracing nowhere (unless told).
void child_environment(const char* data) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_DATA_HOME", data, 1);
    setenv("KESTRUNE_TRACE_SOCKET", "/nonexistent/kestrune-bench-trace.sock", 0);
}

// The child: the race window after its start-up (as the program makes it, with its data
// folder in the benchmark's folder), the camera started from the saved source, then Exit
// once 50 frames have come. It prints the steady-clock second of the Exit command and the
// seconds from the camera start to it on stdout.
int exit_child(int argc, char** argv) {
    child_environment(std::getenv("KESTRUNE_BENCH_EXIT_CHILD"));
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
    capture_options().Limit_fps_25 = false;  // the camera's own rate, as the other runs have it
    // The start-up connected the window to the engine's frame event already.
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

// Where the operator clicks "Start camera": the race window as the program lays it out at
// start-up on a screen of the virtual X server's size (KESTRUNE_BENCH_LAYOUT_CHILD names
// the data folder, KESTRUNE_BENCH_LAYOUT_SCREEN the size, "1280x800"), made offscreen in a
// child of its own; prints the button's centre in the window's client area.
int layout_child(int argc, char** argv) {
    int width = 0, height = 0;
    const char* screen = std::getenv("KESTRUNE_BENCH_LAYOUT_SCREEN");
    if (!screen || std::sscanf(screen, "%dx%d", &width, &height) != 2) return 2;
    child_environment(std::getenv("KESTRUNE_BENCH_LAYOUT_CHILD"));
    QApplication app(argc, argv);
    RecordingPrompter prompter;
    set_prompter(&prompter);
    Override_Screens({QRect(0, 0, width, height)});
    auto* w = new Form_Kestrune;
    w->Form_Load();
    if (g_Program_Ending || !w->Command_start_camera) return 5;
    w->show();
    for (const double until = now_s() + 0.5; now_s() < until;) QCoreApplication::processEvents();
    const QPushButton* b = w->Command_start_camera;
    if (!b->isVisible() || !b->isEnabled()) return 6;
    const QPoint c = b->mapTo(w, b->rect().center());
    std::printf("%d %d\n", c.x(), c.y());
    std::fflush(stdout);
    std::_Exit(0);  // nothing of this window is kept
}

// Runs a child of this program with `variable` naming `data` (its data folder, made here) and
// waits for its end; returns the first line it printed, and the steady-clock second of its
// end in `ended_at`. Empty with `error` set when it fails.
std::string child_line(const char* variable, const std::string& data, double& ended_at, std::string& error) {
    int out[2];
    if (::pipe(out) != 0) {
        error = "pipe";
        return {};
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    ::mkdir(data.c_str(), 0755);
    setenv(variable, data.c_str(), 1);
    char self[] = "/proc/self/exe";
    char* args[] = {self, nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, "/proc/self/exe", &fa, nullptr, args, environ);
    unsetenv(variable);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        error = "spawn";
        return {};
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
    ended_at = now_s();
    ::close(out[0]);
    if (text.empty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = std::string(variable) + " child failed, status " + std::to_string(status);
        return {};
    }
    return text;
}

// The fallback: the child above, from the Exit call to the end of the process. Returns the
// seconds, or -1 with `error` set.
double exit_child_run(std::string& error) {
    double end = 0, exit_at = 0;
    const std::string text = child_line("KESTRUNE_BENCH_EXIT_CHILD", folder() + "/exit-data", end, error);
    if (text.empty()) return -1;
    if (std::sscanf(text.c_str(), "%lf", &exit_at) != 1) {
        error = "child's line unreadable";
        return -1;
    }
    return end - exit_at;
}

// The centre of "Start camera" in the race window's client area on a screen of `screen`
// ("1280x800"), from the layout child; false with `error` set when it cannot be had.
bool start_camera_place(const std::string& screen, int& x, int& y, std::string& error) {
    const std::string data = folder() + "/layout-data";
    ::mkdir(data.c_str(), 0755);
    ::mkdir((data + "/Kestrune").c_str(), 0755);
    const std::string ini = data + "/Kestrune/Kestrune_HDMI.ini";  // as the program's run has it
    Write_INI("capturesettings", "friendlyname", capture::kTestPatternName, ini);
    Write_INI("capturesettings", "videoproperty", "0", ini);
    setenv("KESTRUNE_BENCH_LAYOUT_SCREEN", screen.c_str(), 1);
    double end = 0;
    const std::string text = child_line("KESTRUNE_BENCH_LAYOUT_CHILD", data, end, error);
    unsetenv("KESTRUNE_BENCH_LAYOUT_SCREEN");
    if (text.empty()) return false;
    if (std::sscanf(text.c_str(), "%d %d", &x, &y) != 2) {
        error = "the layout child's line is unreadable";
        return false;
    }
    return true;
}

// The program's trace, read as the trace viewer reads it: all the time, on a thread of its
// own (the socket holds a few lines only; a viewer that stops reading holds the program up).
class Trace_Viewer {
public:
    explicit Trace_Viewer(const std::string& path) : listener_(path), reader_([this] { read(); }) {}
    ~Trace_Viewer() {
        stop_ = true;
        reader_.join();
    }
    Trace_Viewer(const Trace_Viewer&) = delete;
    Trace_Viewer& operator=(const Trace_Viewer&) = delete;
    const std::string& path() const { return listener_.path(); }
    // Waits for a line holding `text` after the line found last (left in `line`); false
    // after `seconds` without it.
    bool shows(const std::string& text, double seconds, std::string& line) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        std::unique_lock<std::mutex> g(lock_);
        do {
            for (; next_ < lines_.size(); ++next_) {
                if (lines_[next_].find(text) == std::string::npos) continue;
                line = lines_[next_++];
                return true;
            }
        } while (came_.wait_until(g, until) != std::cv_status::timeout || next_ < lines_.size());
        return false;
    }
    // The lines so far are passed over.
    void skip() {
        std::lock_guard<std::mutex> g(lock_);
        next_ = lines_.size();
    }

private:
    void read() {
        std::string line;
        while (!stop_) {
            if (!listener_.receive(line, 20)) continue;
            std::lock_guard<std::mutex> g(lock_);
            lines_.push_back(line);
            came_.notify_all();
        }
    }
    TraceListener listener_;
    std::mutex lock_;
    std::condition_variable came_;
    std::vector<std::string> lines_;
    size_t next_ = 0;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

// One run of the program: started with a fresh data folder whose settings hold the test
// pattern as the source; its race window given the focus (as a window manager gives it);
// the camera started by a click on "Start camera" at `camera` (its centre in the window, as
// the layout child finds it); the pattern left running for 2 s; then Ctrl+X. Returns the seconds from the key to the end of the process, or -1 with
// `error` set.
double exit_program_run(bench::Virtual_Display& x, Trace_Viewer& trace, const std::string& data, QPoint camera,
                        std::string& error) {
    ::mkdir(data.c_str(), 0755);
    ::mkdir((data + "/Kestrune").c_str(), 0755);
    const std::string ini = data + "/Kestrune/Kestrune_HDMI.ini";  // the program's settings file
    Write_INI("capturesettings", "friendlyname", capture::kTestPatternName, ini);
    Write_INI("capturesettings", "videoproperty", "0", ini);  // 1920x1080, 50 f/s
    std::string line;
    trace.skip();  // what an earlier run left
    // The program's environment: this program's own, passed on as run.sh passes it, but for
    // the data folder, the display, the trace socket (this program listens as the trace
    // viewer does) and the platform (xcb, the default); the start box's panel shown.
    const pid_t pid = bench::Start_Program(KESTRUNE_PROGRAM, {},
                                           {"XDG_DATA_HOME=" + data, "DISPLAY=" + x.name(),
                                            "KESTRUNE_TRACE_SOCKET=" + trace.path(), "QT_QPA_PLATFORM",
                                            "KESTRUNE_KIT_PANEL=1", "KESTRUNE_BENCH_EXIT_CHILD"});
    if (pid < 0) {
        error = std::string("cannot start ") + KESTRUNE_PROGRAM;
        return -1;
    }
    const int ended = int(::syscall(SYS_pidfd_open, pid, 0));  // readable once the process has ended
    auto focused = [&] {
        for (const double until = now_s() + 10; now_s() < until; ::usleep(20000))
            if (x.Focus_Window(pid, "Kestrune HDMI")) return true;
        return false;
    };
    double t = -1;
    if (!trace.shows("Form_Kestrune Form_Load, end", 60, line)) {
        error = "the start-up did not end";
    } else if (!focused()) {
        error = "the race window was not shown";
    } else if (!trace.shows("Form_Activate me_Activated = \tFalse", 10, line)) {
        error = "the race window was not activated";
    } else if (!x.Click(pid, "Kestrune HDMI", camera.x(), camera.y()) ||
               !trace.shows("*Command_start_camera_Click, caption = \tStart camera", 10, line) ||
               !trace.shows("*Command_start_camera_Click, end", 30, line)) {
        error = "a click on Start camera did not start the camera";
    } else {
        ::usleep(2000000);
        const double t0 = now_s();
        x.Press({bench::kKeyControl, bench::kKeyX});
        pollfd p{ended, POLLIN, 0};
        if (::poll(&p, 1, 30000) == 1) t = now_s() - t0;
        else error = "the program did not end within 30 s of Ctrl+X";
    }
    if (t < 0) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(ended);
    if (t >= 0 && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
        error = "the program ended with status " + std::to_string(status);
        t = -1;
    }
    // The camera ran on the pattern up to the Exit.
    if (t >= 0 && !(trace.shows("cls_capture Stop, object =", 1, line) &&
                    line.find(capture::kTestPatternName) != std::string::npos)) {
        error = "the camera was not running at the Exit";
        t = -1;
    }
    return t;
}

void BM_ExitToProcessEnd(benchmark::State& state) {
    const char* given = std::getenv("KESTRUNE_BENCH_DISPLAY");
    bench::Virtual_Display x(given ? given : "");
    Trace_Viewer trace(folder() + "/trace.sock");
    if (x.ok())
        state.SetLabel("app/kestrune, xcb on " + std::string(x.started() ? "Xvfb " : "") + x.name());
    else
        state.SetLabel("no virtual X server with XTest (is Xvfb installed?): offscreen, this program's window in a child");
    QPoint camera;
    if (x.ok()) {
        std::string error;
        int cx = 0, cy = 0;
        if (!start_camera_place(x.Screen_Size(), cx, cy, error)) {
            state.SkipWithError(("the place of Start camera: " + error).c_str());
            return;
        }
        camera = QPoint(cx, cy);
    }
    std::vector<double> times;
    for (auto _ : state) {
        std::string error;
        const double t = x.ok() ? exit_program_run(x, trace, folder() + "/exit-" + std::to_string(times.size()),
                                                   camera, error)
                                : exit_child_run(error);
        if (t < 0) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(t);
        times.push_back(t);
    }
    if (times.empty()) return;
    std::sort(times.begin(), times.end());
    double total = 0;
    for (double t : times) total += t;
    state.counters["x_goal_1s"] = total / double(times.size()) / 1.0;
    state.counters["min_s"] = times.front();
    state.counters["median_s"] = times[times.size() / 2];
    state.counters["max_s"] = times.back();
}
BENCHMARK(BM_ExitToProcessEnd)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("KESTRUNE_BENCH_EXIT_CHILD")) return exit_child(argc, argv);
    if (std::getenv("KESTRUNE_BENCH_LAYOUT_CHILD")) return layout_child(argc, argv);
    const int rc = bench::run_benchmarks(argc, argv, folder(), {"operator.zk3", "bench.ini"});
    // What is left: the second folder's recording and the child's data folder.
    if (folder().rfind("/tmp/kestrune-bench-", 0) == 0) std::filesystem::remove_all(folder());
    return rc;
}
