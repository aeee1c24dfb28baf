#pragma once
// The race window on the live road: the program scope (fake clock whose pump runs the Qt
// event loop, recording prompter, error recorder, virtual start box, synthetic race), a
// capture folder, the test pattern remembered as the capture source (1920x1080, 50 fps),
// an event file whose heat 2 has six dogs, and a recording sound player.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "capture/capture_hdmi.h"
#include "capture/capture_options.h"
#include "capture/form_select_video.h"
#include "core/globals.h"
#include "core/progress_form.h"
#include "core/settings.h"
#include "events/form_event_registration.h"
#include "core/trace.h"
#include "platform/capture/test_pattern.h"
#include "platform/instance_lock.h"
#include "platform/prompter.h"
#include "platform/trace_transport.h"
#include "race/form_kestrune.h"
#include "race/form_kestrune_settings.h"
#include "race/start_sound.h"
#include "recording/video_file_handler.h"
#include "tests/support/fixtures.h"
#include "tests/support/test_scope.h"

namespace kestrune::ktest {

inline const char* const kDogs[6] = {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"};

inline std::string live_event_file() {
    std::string s = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<Kestrune_event_file>";
    s += "<event_name>Spring Cup</event_name><event_date/><event_day>Saturday</event_day><event_venue/>";
    for (int h = 1; h <= 3; ++h) {
        s += "<heat id=\"" + std::to_string(h) + "\"><heat_time/><heat_length>480</heat_length><heat_description/>";
        s += h == 2 ? "<heat_name>Puppy final</heat_name>" : "<heat_name/>";
        for (int b = 1; b <= 8; ++b) {
            const std::string dog = (h == 2 && b <= 6) ? kDogs[b - 1] : "";
            s += "<box id=\"" + std::to_string(b) + "\"><dog_name>" + dog +
                 "</dog_name><dog_weight/><dog_heat_time/><dog_heat_rank/><dog_heat_split_time/>"
                 "<dog_heat_split_rank/></box>";
        }
        s += "</heat>";
    }
    return s + "</Kestrune_event_file>\r\n";
}

// The synthetic race of these tests: the runners cross 6 s after the camera starts, once.
inline test::Program_Options live_options() {
    test::Program_Options o;
    capture::PatternSourceEntry race;
    race.settings.crossing_ms = {6000, 6040, 6100, 6130, 6210, 6290};
    race.settings.race_cycle_ms = 0;
    o.sources = {race};
    return o;
}

// Frames in a recording, read from its header: 0 for no recording (an empty path), -1 when
// it does not open.
inline int32_t frames_in(const std::string& path) {
    if (path.empty()) return 0;
    cls_VideoFile_handler r;
    if (!r.Open_File(path)) return -1;
    return r.num_Frames();
}

// The frames the capture-loss text says were not recorded (0 when it says nothing).
inline int32_t not_recorded_in(const QString& loss) {
    const int at = loss.indexOf(QStringLiteral(" not recorded"));
    if (at < 0) return 0;
    const int from = loss.lastIndexOf(QLatin1Char(' '), at - 1) + 1;
    return loss.mid(from, at - from).toInt();
}

// A prompter whose message boxes stay open while `while_open` runs, given the box's text: the
// operator leaves a box up while the camera and the start box go on.
struct Message_Left_Open : RecordingPrompter {
    std::function<void(const std::string& text)> while_open;
    MsgResult message(const std::string& t, MsgButtons b, MsgIcon i, const std::string& title,
                      MsgDefault d) override {
        const MsgResult answer = RecordingPrompter::message(t, b, i, title, d);
        if (while_open) while_open(t);
        return answer;
    }
};

// A slow disk on the live road: the race window's disk waits (the header stores and
// flushes of a heat start, an initiation, a capture end) let `inside` run once, at the
// first wait that `at` accepts (any, when not set): time passes and the start box goes on
// there, as events run while a real flush is waited for. events_first: they run before the
// wait's own work reaches the disk, else after it. Put back when it goes.
struct Slow_Disk {
    std::function<void()> inside;
    std::function<bool()> at;
    bool events_first = false;
    int waits = 0;
    bool let_in = false;
    Form_Kestrune::Disk_Wait_Function old = Form_Kestrune::Disk_Waiter();
    Slow_Disk() {
        Form_Kestrune::Disk_Waiter() = [this](const std::function<void()>& work) {
            ++waits;
            const bool now = !let_in && inside && (!at || at());
            if (now) let_in = true;
            if (now && events_first) inside();
            work();
            if (now && !events_first) inside();
        };
    }
    ~Slow_Disk() { Form_Kestrune::Disk_Waiter() = old; }
    Slow_Disk(const Slow_Disk&) = delete;
    Slow_Disk& operator=(const Slow_Disk&) = delete;
};

// The heat start a recording holds (its tick), read from its file.
inline uint32_t start_in(const std::string& path) {
    cls_VideoFile_handler r;
    if (!r.Open_File(path)) return 0;
    return uint32_t(r.Kest_start_PC_mill());
}

class LiveRoadTest : public ::testing::Test {
public:  // the table rows of the tests drive the fixture
    test::Program_Scope scope{live_options()};
    TempDir captures;
    Recording_Sound_Player sound;
    Form_Kestrune* w = nullptr;

    void SetUp() override {
        scope.clock.on_pump = [] { QCoreApplication::processEvents(); };
        set_sound_player(&sound);
        Write_INI("Settings", "save_folder", captures.path(), g_ini_File_Path);
        Write_INI("capturesettings", "friendlyname", capture::kTestPatternName, g_ini_File_Path);
        Write_INI("capturesettings", "videoproperty", "0", g_ini_File_Path);  // 1920x1080, 50 f/s
        Write_INI("Settings", "goal_compensation", "120", g_ini_File_Path);
        Write_INI("Settings", "split_compensation", "80", g_ini_File_Path);
        Write_INI("Settings", "Box_delay", "30", g_ini_File_Path);
    }

    void with_event_file() {
        const std::string path = captures.file("spring.xml");
        std::ofstream(path, std::ios::binary) << live_event_file();
        Write_INI("Settings", "current_event_file", path, g_ini_File_Path);
        Write_INI("Settings", "Heat_ID", "2", g_ini_File_Path);
    }

    void TearDown() override {
        delete w;
        w = nullptr;
        if (Form_Kestrune_settings* d = Form_Kestrune_settings::Loaded()) delete d;
        Form_event_registration::Unload();
        Program_Instance_Lock().Release();
        reset_capture_options();
        set_sound_player(nullptr);
    }

    Form_Kestrune& load() {
        w = new Form_Kestrune;
        w->Form_Load();
        // The camera's own rate (50 f/s), not the 25 f/s limit the selection window
        // starts with.
        if (Form_select_Video* v = Form_select_Video::Loaded())
            if (auto* limit = v->findChild<QCheckBox*>(QStringLiteral("Check_limit_fps"))) limit->setChecked(false);
        capture_options().Limit_fps_25 = false;
        w->show();
        scope.pump_events();
        return *w;
    }

    // Time passes (frames arrive, timers fire), then queued events run.
    void advance(uint32_t ms) {
        scope.clock.advance(ms);
        scope.pump_events();
    }
    // A start-box input changes; its event is handled.
    void input(int index, bool on) {
        scope.start_box().set_input(index, on);
        scope.pump_events();
    }
    template <class T = QAbstractButton>
    T* control(const char* name) {
        T* c = w->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    void click(const char* name) { QTest::mouseClick(control(name), Qt::LeftButton); }
    QString text(const char* name) { return control<QLabel>(name)->text(); }

    // Camera on, rate measured (frame 131 is past), recording initiated.
    void camera_running_and_initiated() {
        click("Command_start_camera");
        advance(3000);
        ASSERT_GT(w->Capture_Engine()->Running_Fps(), 0);
        click("Command_initiate_file");
        ASSERT_FALSE(w->Recording_Path().empty());
    }

    // The heat clock shows the time since `start`, as of one of its ticks in the last 50 ms.
    bool heat_clock_runs_from(uint32_t start) {
        const std::string shown = text("Label_heat_time").toStdString();
        for (uint32_t back = 0; back <= live::kHeat_Clock_Ms; ++back)
            if (shown == live::Heat_Clock_Text(scope.clock.tick() - back, start)) return true;
        return false;
    }

    // The progress window is on show: an append (or a print) is under way.
    static bool progress_on_show() { return Frm_progress::exists() && Frm_progress::instance().isVisible(); }

    // The window loaded, the camera on, a recording initiated and its heat started from the
    // start box; the recording appends frame by frame, so the window's events run between
    // the frames of an append. Gives the recording's path.
    std::string heat_started_appending_frame_by_frame() {
        load();
        camera_running_and_initiated();
        const std::string path = w->Recording_Path();
        w->Recording_Object().Encode_Threads(0);
        input(2, true);
        input(2, false);
        return path;
    }
};

// Receives the trace lines sent while it lives (each without its fixed head). A thread
// reads them as they come, so the program never waits on a full socket. The program sends
// each line before its trace call returns, so a line of our own sent after it (a fence)
// comes after it: once the reader has the fence, it has every line traced before the check,
// however late the reader got a processor.
struct Trace_Tap {
    TempDir dir;
    std::string old;
    std::unique_ptr<TraceListener> listener;
    std::mutex mutex;
    std::condition_variable fenced;
    std::vector<std::string> received;
    int fences_sent = 0, fences_received = 0;
    std::atomic<bool> stop{false};
    std::thread reader;
    static constexpr const char* kFence = "\x01" "fence";
    Trace_Tap() {
        const char* o = std::getenv("KESTRUNE_TRACE_SOCKET");
        old = o ? o : "";
        const std::string path = dir.file("trace.sock");
        setenv("KESTRUNE_TRACE_SOCKET", path.c_str(), 1);
        listener = std::make_unique<TraceListener>(path);
        detail::reset_tracer_for_test();
        reader = std::thread([this] {
            std::string line;
            while (!stop) {
                if (!listener->receive(line, 20)) continue;
                std::lock_guard<std::mutex> lock(mutex);
                if (line == kFence) {
                    ++fences_received;
                    fenced.notify_all();
                    continue;
                }
                size_t pos = 0;
                for (int i = 0; i < 4 && pos != std::string::npos; ++i) {
                    pos = line.find(": ", pos);
                    if (pos != std::string::npos) pos += 2;
                }
                received.push_back(pos == std::string::npos ? line : line.substr(pos));
            }
        });
    }
    ~Trace_Tap() {
        stop = true;
        reader.join();
        listener.reset();
        setenv("KESTRUNE_TRACE_SOCKET", old.c_str(), 1);
        detail::reset_tracer_for_test();
    }
    // Waits until the reader holds every line traced so far (a fence sent now has come back).
    void sync() {
        TraceTransport fence;
        ASSERT_TRUE(fence.connect(listener->path()));
        ASSERT_TRUE(fence.send(kFence));
        std::unique_lock<std::mutex> lock(mutex);
        const int wanted = ++fences_sent;
        ASSERT_TRUE(fenced.wait_for(lock, std::chrono::seconds(30), [&] { return fences_received >= wanted; }))
            << "the trace reader did not receive the fence";
    }
    // Lines traced so far that contain the text.
    int count(const std::string& text) {
        sync();
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (const auto& l : received) n += l.find(text) != std::string::npos;
        return n;
    }
    // True when a line traced so far contains the text.
    bool saw(const std::string& text) { return count(text) > 0; }
};

}  // namespace kestrune::ktest
