// The capture end on the live road: what it keeps, what it tells the operator, and the
// header it leaves, when writes fail, frames are lost on the way or the rate changes.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

#include "core/globals.h"
#include "core/progress_form.h"
#include "platform/capture/capture_component.h"
#include "imaging/video_buffer.h"
#include "recording/encode_ahead.h"
#include "recording/zk3_format.h"
#include "tests/race/live_fixture.h"
#include "tests/support/file_size_limit.h"

namespace kestrune::ktest {
namespace {

using CaptureEndTest = LiveRoadTest;

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The capture ticks of the frames held in the store now, in order.
std::vector<uint32_t> stored_ticks() {
    std::vector<uint32_t> t;
    for (int32_t i = 1; i <= g_HDMI_Buffer.Count(); ++i) t.push_back(uint32_t(g_HDMI_Buffer.Item(i).Capture_Mill()));
    return t;
}

// A second capture whose k-th frame cannot be written (the file fills in the middle of
// that slot): the frames before it are kept and counted, none after it is written, the
// heat has no hole, and the operator gets one report saying what was and was not stored.
TEST_F(CaptureEndTest, AFailedWriteStopsTheCaptureAndKeepsEveryFrameBeforeIt) {
    struct Case {
        int32_t k;  // the frame of the second capture whose write fails
    };
    for (const Case c : {Case{2}, Case{5}, Case{9}}) {
        SCOPED_TRACE("failing frame " + std::to_string(c.k));
        scope.errors.clear();
        load();
        camera_running_and_initiated();
        const std::string path = w->Recording_Path();
        advance(200);
        input(2, true);  // heat start
        input(2, false);

        // First capture: sizes the slots, written whole.
        input(3, true);
        advance(200);
        const std::vector<uint32_t> first = stored_ticks();
        ASSERT_GE(first.size(), 5u);
        input(3, false);
        ASSERT_TRUE(scope.errors.empty()) << scope.errors.last().description;
        const int64_t slot = zk3::slot_size(w->Recording_Object().Rounded_Compressed_Size());
        const int64_t after_first = 32016 + int64_t(first.size()) * slot;
        ASSERT_EQ(int64_t(file_bytes(path).size()), after_first);

        // Second capture, 12 frames or more; the file fills half-way through slot k.
        advance(300);
        input(3, true);
        advance(260);
        const std::vector<uint32_t> second = stored_ticks();
        ASSERT_GE(int32_t(second.size()), 12);
        {
            // The file may not grow past the middle of the k-th slot (writes past it fail).
            File_Size_Limit limit(after_first + (c.k - 1) * slot + slot / 2);
            EXPECT_TRUE(limit.set());
            input(3, false);
        }
        const int32_t kept = c.k - 1;
        const int32_t lost = int32_t(second.size()) - kept;

        // One report, with both counts.
        EXPECT_EQ(scope.errors.count(), 1u);
        const std::string report = scope.errors.last().description;
        EXPECT_NE(report.find(std::to_string(kept) + (kept == 1 ? " frame stored" : " frames stored")), std::string::npos)
            << report;
        EXPECT_NE(report.find(std::to_string(lost) + " frames not stored"), std::string::npos) << report;

        // The file: the first capture, then the first k - 1 frames of the second, whole.
        const std::vector<uint8_t> bytes = file_bytes(path);
        ASSERT_EQ(int64_t(bytes.size()), after_first + kept * slot);
        std::vector<uint32_t> expected = first;
        expected.insert(expected.end(), second.begin(), second.begin() + kept);
        for (size_t s = 0; s < expected.size(); ++s) {
            const size_t at = 32016 + s * size_t(slot);
            EXPECT_EQ(std::memcmp(&bytes[at], "RGBS", 4), 0) << s;
            EXPECT_EQ(le32(bytes, at + 8), expected[s]) << s;
            EXPECT_EQ(std::memcmp(&bytes[at + size_t(slot) - 4], "RGBF", 4), 0) << s;
        }

        // The header counts them, in two captures.
        cls_VideoFile_handler r;
        ASSERT_TRUE(r.Open_File(path));
        EXPECT_EQ(r.num_Frames(), int32_t(expected.size()));
        EXPECT_EQ(r.Segments_Num(), 2);
        r.Close_File();

        // The status row says it too.
        QLabel* loss = w->findChild<QLabel*>(QStringLiteral("Label_capture_loss"));
        ASSERT_NE(loss, nullptr);
        EXPECT_TRUE(loss->isVisible());
        EXPECT_EQ(text("Label_capture_loss").toStdString(),
                  std::to_string(kept) + (kept == 1 ? " frame stored, " : " frames stored, ") + std::to_string(lost) +
                      " not recorded (" + std::to_string(lost) + " not written to the file)");

        // The store is empty and the next capture goes on after them.
        EXPECT_EQ(g_HDMI_Buffer.Count(), 0);
        advance(100);
        input(3, true);
        advance(100);
        const int32_t third = g_HDMI_Buffer.Count();
        input(3, false);
        EXPECT_EQ(scope.errors.count(), 1u);
        EXPECT_EQ(int64_t(file_bytes(path).size()), after_first + (kept + third) * slot);

        click("Command_finish");
        TearDown();
        SetUp();
    }
}

// Frame times every 20 ms from the run start for 20 s, except those given.
std::vector<int32_t> frame_times_without(std::vector<int32_t> missing) {
    std::vector<int32_t> t;
    for (int32_t ms = 0; ms <= 20000; ms += 20)
        if (std::find(missing.begin(), missing.end(), ms) == missing.end()) t.push_back(ms);
    return t;
}

// What a capture end could not record belongs to its recording: the text stays while the
// status row shows that recording (also once it is opened for viewing) and goes with it:
// "Start camera", the recording closed, another recording opened.
TEST_F(CaptureEndTest, TheLossTextGoesWithItsRecording) {
    struct Case {
        const char* name;
        bool open_first;  // the recording is opened for viewing after the finish
        std::function<void(const std::string& path)> then;
    };
    const std::vector<Case> cases = {
        {"Start camera after the open", true, [&](const std::string&) { click("Command_start_camera"); }},
        {"Start camera after the finish", false, [&](const std::string&) { click("Command_start_camera"); }},
        {"the recording closed", true, [&](const std::string&) { w->Do_Close(); }},
        {"another recording opened", true,
         [&](const std::string& path) {
             const std::string other = captures.file("other.zk3");
             std::filesystem::copy_file(path, other);
             w->Handle_Open(other);
             ASSERT_TRUE(w->Recording_Object().File_open());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        capture::PatternSourceEntry source;
        source.settings.race_cycle_ms = 0;
        source.settings.frame_times_ms = frame_times_without({4500, 4520});
        capture::set_source_table(std::vector<capture::PatternSourceEntry>{source});
        load();
        camera_running_and_initiated();
        const std::string path = w->Recording_Path();
        const uint32_t run_start = capture::last_pattern_run()->start_tick;
        advance(200);
        input(2, true);
        input(2, false);
        advance(run_start + 4010 - scope.clock.tick());
        input(3, true);
        advance(1000);
        input(3, false);
        QLabel* loss = control<QLabel>("Label_capture_loss");
        ASSERT_TRUE(loss->isVisible());
        const QString told = loss->text();
        EXPECT_NE(told.toStdString().find("2 not recorded"), std::string::npos) << told.toStdString();
        click("Command_finish");
        scope.pump_events();
        EXPECT_TRUE(loss->isVisible()) << "after the finish";
        if (c.open_first) {
            w->Handle_Open(path);
            ASSERT_TRUE(w->Recording_Object().File_open());
            scope.pump_events();
            EXPECT_TRUE(loss->isVisible()) << "its own recording opened";
            EXPECT_EQ(loss->text(), told);
        }
        c.then(path);
        scope.pump_events();
        EXPECT_FALSE(loss->isVisible());
        EXPECT_TRUE(loss->text().isEmpty()) << loss->text().toStdString();
        // The row is no wider than the picture and the controls again.
        EXPECT_LE(control<QWidget>("Status_row")->geometry().right(), control<QWidget>("Frame_controls")->geometry().right());
        TearDown();
        SetUp();
    }
}

// Frames that never reach the recording are told, by cause, in the status row and the
// trace: gaps in the arrival stamps, short frames the engine dropped, frames over the
// store's memory bound. A capture that lost nothing shows nothing. The recording holds
// exactly the frames stored: the capture runs from 4.01 s to 5.01 s after the run start,
// where 50 frames come (4.02 s to 5.00 s, one every 20 ms) unless the camera leaves some out.
TEST_F(CaptureEndTest, FramesNotRecordedAreToldByCause) {
    struct Case {
        const char* name;
        std::vector<int32_t> missing_times;  // frames the camera never sends (ms after the run start)
        std::vector<uint64_t> short_frames;  // frames sent short (by sequence number)
        int32_t bound_frames;                // store bound in frames, 0: none, -1: less than one frame
        int32_t stored;                      // frames stored and written
        std::string expected;                // the status text ("" hidden)
    };
    const std::vector<Case> cases = {
        {"nothing lost", {}, {}, 0, 50, ""},
        {"one gap of 80 ms", {4500, 4520, 4540}, {}, 0, 47, "47 frames stored, 3 not recorded (3 missing in the arrival stamps)"},
        {"two gaps", {4300, 4700, 4720}, {}, 0, 47, "47 frames stored, 3 not recorded (3 missing in the arrival stamps)"},
        {"short frames", {}, {220, 221, 240}, 0, 47, "47 frames stored, 3 not recorded (3 short or damaged)"},
        {"a gap and a short frame", {4600}, {230}, 0, 48,
         "48 frames stored, 2 not recorded (1 missing in the arrival stamps, 1 short or damaged)"},
        {"over the store's bound", {}, {}, 10, 10, "10 frames stored, 40 not recorded (40 over the frame memory)"},
        {"no room for one frame", {}, {}, -1, 0, "0 frames stored, 50 not recorded (50 over the frame memory)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scope.errors.clear();
        capture::PatternSourceEntry source;
        source.settings.race_cycle_ms = 0;
        source.settings.frame_times_ms = frame_times_without(c.missing_times);
        source.settings.short_frames = c.short_frames;
        capture::set_source_table(std::vector<capture::PatternSourceEntry>{source});
        Trace_Tap tap;
        load();
        camera_running_and_initiated();
        const std::string path = w->Recording_Path();
        const uint32_t run_start = capture::last_pattern_run()->start_tick;
        advance(200);
        input(2, true);
        input(2, false);
        if (c.bound_frames != 0) {
            const size_t frame_bytes = size_t((400 * 3 + 3) / 4 * 4) * 880;
            w->Capture_Engine()->set_Store_Memory_Bound(frame_bytes * size_t(std::max(c.bound_frames, 0)) +
                                                        frame_bytes / 2);
        }
        advance(run_start + 4010 - scope.clock.tick());
        input(3, true);
        advance(1000);
        EXPECT_EQ(g_HDMI_Buffer.Count(), c.stored);
        input(3, false);
        if (c.expected.empty()) {
            EXPECT_FALSE(control<QLabel>("Label_capture_loss")->isVisible()) << text("Label_capture_loss").toStdString();
        } else {
            EXPECT_TRUE(control<QLabel>("Label_capture_loss")->isVisible());
            EXPECT_EQ(text("Label_capture_loss").toStdString(), c.expected);
            EXPECT_TRUE(tap.saw(c.expected));
        }
        EXPECT_EQ(g_HDMI_Buffer.Count(), 0);
        // The header counts the frames stored, and the file holds them, whole.
        const int64_t slot = zk3::slot_size(w->Recording_Object().Rounded_Compressed_Size());
        EXPECT_EQ(int64_t(file_bytes(path).size()), 32016 + c.stored * slot);
        click("Command_finish");
        {
            cls_VideoFile_handler r;
            ASSERT_TRUE(r.Open_File(path));
            EXPECT_EQ(r.Num_Header_RGB_frames(), c.stored);
        }
        TearDown();
        SetUp();
    }
}

// The rate measured over frames 31 to 131 of the run is what the recording's header holds
// after a capture, also when it differs from the running rate written at initiation.
TEST_F(CaptureEndTest, TheMeasuredRateReachesTheHeader) {
    capture::PatternSourceEntry source;
    source.settings.race_cycle_ms = 0;
    // 40 frames a second up to frame 131 (what is measured), then 50 (the running rate).
    for (int32_t i = 0; i <= 131; ++i) source.settings.frame_times_ms.push_back(25 * i);
    for (int32_t i = 1; i <= 600; ++i) source.settings.frame_times_ms.push_back(25 * 131 + 20 * i);
    capture::set_source_table(std::vector<capture::PatternSourceEntry>{source});
    load();
    click("Command_start_camera");
    advance(6000);
    ASSERT_EQ(w->Capture_Engine()->Running_Fps(), 50);
    ASSERT_EQ(w->Capture_Engine()->Measured_fps(), 40.0f);
    click("Command_initiate_file");
    const std::string path = w->Recording_Path();
    ASSERT_FALSE(path.empty());
    {
        cls_VideoFile_handler r;
        ASSERT_TRUE(r.Open_File(path));
        EXPECT_EQ(r.Measured_fps(), 50);  // the running rate, at initiation
    }
    advance(200);
    input(2, true);
    input(2, false);
    input(3, true);
    advance(300);
    input(3, false);
    EXPECT_TRUE(scope.errors.empty()) << scope.errors.last().description;
    cls_VideoFile_handler r;
    ASSERT_TRUE(r.Open_File(path));
    EXPECT_GT(r.num_Frames(), 10);
    EXPECT_EQ(r.Measured_fps(), 40);
}

// A frame the engine cannot crop to the capture's size: it stops all capture.
void feed_uncroppable_frame(cls_Capture_HDMI& engine, uint32_t tick) {
    std::vector<uint8_t> bytes(capture::dib_stride(8) * 4, 0);
    capture::Frame f;
    f.format = capture::pattern_format(8, 4, 200000);
    f.data = bytes.data();
    f.length = bytes.size();
    f.tick = tick;
    engine.IVideoCapEvent_OnRGBEvent(f);
}

// While a capture is appended the switch is pressed again and that second capture ends
// (or is still held) when something stops it: its end waits for the append and then
// appends its frames too, also after the camera stopped on a frame the engine could not
// crop. Where it cannot (the operator aborted the heat meanwhile), the loss text says how
// many frames were not recorded. Every frame held is in the recording or in the loss text.
TEST_F(CaptureEndTest, ACaptureEndedDuringAnAppendIsAppendedAfterItOrSaid) {
    struct Case {
        const char* what;
        bool released_first;  // the second capture is released before what stops it
        std::function<void()> meanwhile;
        bool appended;  // the second capture reaches the recording (else: said)
    };
    const std::vector<Case> cases = {
        {"released, then a frame that cannot be cropped", true,
         [&] { feed_uncroppable_frame(*w->Capture_Engine(), scope.clock.tick()); }, true},
        {"held, a frame that cannot be cropped, then released", false,
         [&] { feed_uncroppable_frame(*w->Capture_Engine(), scope.clock.tick()); }, true},
        {"released, then the box pulled", true,
         [&] {
             scope.start_box().unplug();
             scope.pump_events();
         },
         true},
        {"released, then the heat aborted", true,
         [&] {
             scope.prompter.answers.push_back(MsgResult::OK);
             w->Do_Abort();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = heat_started_appending_frame_by_frame();
        ASSERT_NE(w->Heat_Start(), 0u);
        input(3, true);
        advance(200);
        const int32_t first = g_HDMI_Buffer.Count();
        ASSERT_GE(first, 9);

        int32_t second = -1;
        scope.clock.on_pump = [&] {
            QCoreApplication::processEvents();
            if (second >= 0 || !progress_on_show()) return;
            second = 0;
            input(3, true);
            advance(200);
            second = g_HDMI_Buffer.Count();
            if (c.released_first) input(3, false);
            c.meanwhile();
            if (!c.released_first) input(3, false);
        };
        input(3, false);
        scope.clock.on_pump = [] { QCoreApplication::processEvents(); };
        scope.pump_events();
        ASSERT_GE(second, 9) << "the second capture was held during the first one's append";

        EXPECT_FALSE(w->Capture_Held());
        EXPECT_EQ(g_HDMI_Buffer.Count(), 0);
        const QString loss = text("Label_capture_loss");
        EXPECT_EQ(frames_in(path), first + (c.appended ? second : 0)) << loss.toStdString();
        EXPECT_EQ(first + second, frames_in(path) + not_recorded_in(loss)) << loss.toStdString();
        if (c.appended) {
            EXPECT_FALSE(control<QLabel>("Label_capture_loss")->isVisible()) << loss.toStdString();
        } else {
            EXPECT_TRUE(control<QLabel>("Label_capture_loss")->isVisible());
            EXPECT_EQ(loss.toStdString(), "0 frames stored, " + std::to_string(second) + " not recorded (" +
                                              std::to_string(second) + " not written to the file)");
        }
        TearDown();
        scope.start_box().reset();
        SetUp();
    }
}

// A capture released while the last one is appended (or while that end's "frame memory
// was full" message is up) waits for that end; the heat aborted and started again before
// it runs does not take its frames away: they are counted and said (the heat they were
// held in is gone), and the new heat, started after that end, runs on.
TEST_F(CaptureEndTest, AHeatRestartedBeforeAWaitingCaptureEndLeavesItsFramesCountedAndSaid) {
    struct Case {
        const char* what;
        bool memory_full;  // the first capture fills the frame memory: its end shows the message
    };
    for (const Case c : {Case{"during the append", false}, Case{"while the memory message is up", true}}) {
        SCOPED_TRACE(c.what);
        const std::string path = heat_started_appending_frame_by_frame();
        const uint32_t first_start = w->Heat_Start();
        ASSERT_NE(first_start, 0u);
        if (c.memory_full) {
            const size_t frame_bytes = size_t((400 * 3 + 3) / 4 * 4) * 880;
            w->Capture_Engine()->set_Store_Memory_Bound(frame_bytes * 10 + frame_bytes / 2);
        }
        input(3, true);
        advance(c.memory_full ? 400 : 200);
        const int32_t first = g_HDMI_Buffer.Count();
        ASSERT_GE(first, 9);
        const int plays = sound.plays;

        // The second capture, the abort and the new start, all before the second end runs.
        int32_t second = -1;
        uint32_t restart = 0;
        auto meanwhile = [&] {
            second = 0;
            input(5, true);
            advance(100);
            second = g_HDMI_Buffer.Count();
            input(5, false);
            scope.prompter.answers.push_back(MsgResult::OK);
            w->Do_Abort();
            ASSERT_EQ(w->Heat_Start(), 0u);
            advance(300);
            restart = scope.clock.tick();
            input(2, true);
            input(2, false);
        };
        Message_Left_Open operator_;
        if (c.memory_full) {
            operator_.while_open = [&](const std::string& t) {
                if (second < 0 && t.find("The frame memory was full") != std::string::npos) meanwhile();
            };
            set_prompter(&operator_);
        } else {
            scope.clock.on_pump = [&] {
                QCoreApplication::processEvents();
                if (second < 0 && progress_on_show()) meanwhile();
            };
        }
        input(3, false);
        scope.clock.on_pump = [] { QCoreApplication::processEvents(); };
        set_prompter(&scope.prompter);
        ASSERT_GE(second, 4) << "the second capture was held before the first one's end was over";

        EXPECT_EQ(g_HDMI_Buffer.Count(), 0);
        const int32_t first_stored = c.memory_full ? 10 : first;
        const QString loss = text("Label_capture_loss");
        EXPECT_EQ(frames_in(path), first_stored);
        EXPECT_EQ(not_recorded_in(loss), second) << loss.toStdString();
        EXPECT_EQ(loss.toStdString(), "0 frames stored, " + std::to_string(second) + " not recorded (" +
                                          std::to_string(second) + " not written to the file)");
        // The new heat runs, started at its signal, after the waiting end.
        EXPECT_EQ(w->Heat_Start(), restart);
        EXPECT_EQ(start_in(path), restart);
        EXPECT_EQ(sound.plays - plays, 1);
        EXPECT_TRUE(scope.errors.empty()) << scope.errors.last().description;
        TearDown();
        SetUp();
    }
}

// A capture end that goes no further keeps nothing, and says so: the heat aborted while
// the capture was held, a capture ended in the start-up's first seconds.
TEST_F(CaptureEndTest, ACaptureEndThatCannotStoreItsFramesSaysHowMany) {
    struct Case {
        const char* what;
        std::function<void()> before_release;
    };
    const std::vector<Case> cases = {
        {"the heat aborted",
         [&] {
             scope.prompter.answers.push_back(MsgResult::OK);
             w->Do_Abort();
             ASSERT_EQ(w->Heat_Start(), 0u);
         }},
        {"the start-up's first seconds", [&] { g_Checks_Done_Mill = int32_t(scope.clock.tick() - 2999); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load();
        camera_running_and_initiated();
        const std::string path = w->Recording_Path();
        input(2, true);
        input(2, false);
        input(3, true);
        advance(300);
        const int32_t held = g_HDMI_Buffer.Count();
        ASSERT_GE(held, 9);
        c.before_release();
        input(3, false);
        EXPECT_EQ(g_HDMI_Buffer.Count(), 0);
        EXPECT_EQ(frames_in(path), 0);
        EXPECT_TRUE(control<QLabel>("Label_capture_loss")->isVisible());
        EXPECT_EQ(text("Label_capture_loss").toStdString(),
                  "0 frames stored, " + std::to_string(held) + " not recorded (" + std::to_string(held) +
                      " not written to the file)");
        EXPECT_TRUE(scope.errors.empty()) << scope.errors.last().description;
        TearDown();
        SetUp();
    }
}

// One capture of more frames than a recording can count, from a camera small enough for the
// frame memory to hold them all: the first 32767 frames are stored, the rest are told as not
// stored in the capture's one report and in the status row (and nothing is reported as a
// frame position that does not exist).
TEST_F(CaptureEndTest, FramesPastTheMostARecordingCountsAreToldAsNotStored) {
    capture::PatternSourceEntry tiny;
    tiny.settings.formats = {capture::pattern_format(16, 16, 200000)};  // 16x16, 50 f/s
    tiny.settings.race_cycle_ms = 0;
    capture::set_source_table(std::vector<capture::PatternSourceEntry>{tiny});
    load();
    camera_running_and_initiated();
    const std::string path = w->Recording_Path();
    input(2, true);  // heat start
    input(2, false);
    input(3, true);
    constexpr int32_t kMost = 32767;
    while (g_HDMI_Buffer.Count() < kMost + 3) advance(10000);
    const int32_t held = g_HDMI_Buffer.Count();
    ASSERT_EQ(w->Capture_Engine()->Frames_Not_Stored(), 0u);  // the frame memory holds them all
    input(3, false);

    const int32_t past = held - kMost;
    ASSERT_EQ(scope.errors.count(), 1u) << scope.errors.last().description;
    EXPECT_EQ(scope.errors.last().description,
              std::to_string(past) + " frames of the capture could not be stored in " + path +
                  " (frame 32768: the recording holds the most frames it can count (32767))");
    EXPECT_EQ(text("Label_capture_loss").toStdString(),
              "32767 frames stored, " + std::to_string(past) + " not recorded (" + std::to_string(past) +
                  " not written to the file)");
    EXPECT_EQ(g_HDMI_Buffer.Count(), 0);
    EXPECT_EQ(frames_in(path), kMost);
    click("Command_finish");
}

// The process is stopped (or its machine paused) for 20 s as the append begins: the clock
// jumps past the stall bound before the encoders, resumed at the same moment, deliver a
// frame. The append goes on and stores every frame of the capture.
TEST_F(CaptureEndTest, AnAppendPausedPastTheStallBoundStoresEveryFrame) {
    load();
    camera_running_and_initiated();
    const std::string path = w->Recording_Path();
    w->Recording_Object().Encode_Threads(2);
    advance(200);
    input(2, true);
    input(2, false);
    input(3, true);
    advance(400);
    const int32_t captured = g_HDMI_Buffer.Count();
    ASSERT_GT(captured, 15);

    // The encoders start but deliver nothing until the process has "resumed": they wait
    // for the pump after the jump (at most 2 s of real time, so a failing append ends).
    struct Gate {
        std::mutex mu;
        std::condition_variable cv;
        bool open = false;
        void wait() {
            std::unique_lock<std::mutex> lk(mu);
            cv.wait_for(lk, std::chrono::seconds(2), [&] { return open; });
        }
        void release() {
            std::lock_guard<std::mutex> lk(mu);
            open = true;
            cv.notify_all();
        }
    };
    auto gate = std::make_shared<Gate>();
    bool encoders_started = false, jumped = false, released = false;
    struct Restore {
        ~Restore() { Append_Pipeline::Set_Thread_Starter({}); }
    } restore;
    Append_Pipeline::Set_Thread_Starter([&, gate](std::function<void()> work) {
        encoders_started = true;
        return std::thread([gate, work = std::move(work)] {
            gate->wait();
            work();
        });
    });
    scope.clock.on_pump = [&] {
        QCoreApplication::processEvents();
        if (!encoders_started) return;
        if (!jumped) {
            jumped = true;
            scope.clock.set_tick(scope.clock.tick() + 20000);  // the 20 s the process stood still
        } else if (!released) {
            released = true;
            gate->release();
        }
    };
    input(3, false);
    scope.clock.on_pump = [] { QCoreApplication::processEvents(); };
    gate->release();
    EXPECT_TRUE(jumped);
    EXPECT_TRUE(released) << "the append ended before the encoders had their chance";

    EXPECT_TRUE(scope.errors.empty()) << scope.errors.last().description;
    EXPECT_EQ(frames_in(path), captured);
    EXPECT_FALSE(control<QLabel>("Label_capture_loss")->isVisible()) << text("Label_capture_loss").toStdString();
    click("Command_finish");
}

// The operator may close the progress window while the frames are appended (the window's
// events run between the append's steps): the append goes on to the end, every frame is
// kept, and no new progress window is opened for it.
TEST_F(CaptureEndTest, ClosingTheProgressWindowDuringTheAppendKeepsEveryFrame) {
    load();
    camera_running_and_initiated();
    const std::string path = w->Recording_Path();
    advance(200);
    input(2, true);
    input(2, false);
    input(3, true);
    advance(300);
    const int32_t captured = g_HDMI_Buffer.Count();
    ASSERT_GT(captured, 10);
    // The disk is slow: its first wait with the progress window on show lets the operator's
    // close in (whether the append's own steps pump before they end depends on the encoders'
    // speed).
    bool closed = false;
    Slow_Disk disk;
    disk.at = [] { return progress_on_show(); };
    disk.inside = [&] {
        closed = true;
        Frm_progress::instance().close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    input(3, false);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(Frm_progress::exists());
    EXPECT_TRUE(scope.errors.empty()) << scope.errors.last().description;
    cls_VideoFile_handler r;
    ASSERT_TRUE(r.Open_File(path));
    EXPECT_EQ(r.num_Frames(), captured);
}

}  // namespace
}  // namespace kestrune::ktest
