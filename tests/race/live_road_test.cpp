// A heat recorded end to end on the fake clock: the synthetic race at 1920x1080 and 50 f/s,
// the virtual start box, two captures, and the recording read back byte by byte.
#include <QLineEdit>
#include <QPushButton>

#include <QSlider>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/file_helpers.h"
#include "core/globals.h"
#include "imaging/dib_section.h"
#include "imaging/video_buffer.h"
#include "platform/capture/test_pattern.h"
#include "race/form_kestrune.h"
#include "tests/race/live_fixture.h"

namespace kestrune::ktest {
namespace {

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

int32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}

TEST_F(LiveRoadTest, AHeatIsRecordedFromTheStartBoxWithTwoCaptures) {
    with_event_file();
    Write_INI("Goal_lines", "Goal_line1", "200,88,200,792", g_ini_File_Path);
    Write_INI("Goal_lines", "Goal_line2", "150,50,151,800", g_ini_File_Path);
    load();
    ASSERT_TRUE(g_Event_File_Loaded);
    ASSERT_TRUE(w->Load_Completed());
    ASSERT_TRUE(w->Phidget_Attached());

    click("Command_start_camera");
    EXPECT_EQ(control("Command_start_camera")->text(), "Stop camera");
    const uint32_t camera_start = scope.clock.tick();
    advance(3000);
    EXPECT_TRUE(w->Capture_Engine()->Camera_Running()) << w->Capture_Engine()->LastError() << " | "
                                                       << scope.prompter.last_message();
    EXPECT_GT(w->Capture_Engine()->HDMI_events(), 100);
    EXPECT_EQ(w->Capture_Engine()->Running_Fps(), 50);
    EXPECT_EQ(text("Label_running_fps"), "50 f/s");
    EXPECT_EQ(g_Running_Fps, 50);

    click("Command_initiate_file");
    const std::string path = w->Recording_Path();
    ASSERT_FALSE(path.empty()) << scope.prompter.last_message();
    EXPECT_EQ(path.rfind(captures.path() + "/Spring Cup_2_2026_05_16 14_30_", 0), 0u) << path;
    EXPECT_EQ(w->Text_filename->text().toStdString(), path);
    EXPECT_TRUE(FileExists(path));

    advance(500);
    input(2, true);  // the start push button
    input(2, false);
    const uint32_t heat_start = w->Heat_Start();
    ASSERT_NE(heat_start, 0u);
    EXPECT_EQ(sound.plays, 1);

    // First capture: over the finish, from 5.8 s to 6.5 s after the camera start.
    advance(camera_start + 5800 - scope.clock.tick());
    input(3, true);
    EXPECT_TRUE(w->Capture_Held());
    advance(700);
    const int32_t n1 = g_HDMI_Buffer.Count();
    // The heat clock runs from the start signal.
    const uint32_t last_tick_of_clock = heat_start + (scope.clock.tick() - heat_start) / 50 * 50;
    EXPECT_EQ(w->Label_heat_time->text().toStdString(), live::Heat_Clock_Text(last_tick_of_clock, heat_start));
    EXPECT_EQ(w->Label_heat_time->text().toStdString(), " 00:03,00");  // 3 s after the start
    EXPECT_GE(n1, 34);
    input(3, false);
    EXPECT_FALSE(w->Capture_Held());
    EXPECT_EQ(g_HDMI_Buffer.Count(), 0);
    EXPECT_EQ(text("Label_filesize").left(3), "1/ ");

    // Second capture: ten frames.
    advance(300);
    input(5, true);
    advance(200);
    const int32_t n2 = g_HDMI_Buffer.Count();
    EXPECT_GE(n2, 9);
    input(5, false);
    EXPECT_EQ(text("Label_filesize").left(3), "2/ ");

    click("Command_finish");
    EXPECT_EQ(w->Heat_Start(), 0u);
    EXPECT_TRUE(w->Recording_Path().empty());
    EXPECT_EQ(control("Command_start_camera")->text(), "Start camera");
    EXPECT_EQ(Read_INI("Settings", "last_file", g_ini_File_Path, ""), path);
    EXPECT_TRUE(scope.errors.empty()) << scope.errors.last().location << ": " << scope.errors.last().description;
    EXPECT_EQ(scope.prompter.beeps(), 0);

    // The recording, read back.
    cls_VideoFile_handler r;
    ASSERT_TRUE(r.Open_File(path));
    EXPECT_EQ(r.num_Frames(), n1 + n2);
    EXPECT_EQ(r.Segments_Num(), 2);
    EXPECT_EQ(r.Measured_fps(), 50);
    EXPECT_EQ(r.Width(), 400);
    EXPECT_EQ(r.Height(), 880);
    EXPECT_EQ(r.Kest_event(), "Spring Cup");
    EXPECT_EQ(r.Kest_Heat_ID(), "2");
    EXPECT_EQ(r.Kest_Heat_Name(), "Puppy final");
    for (int16_t b = 1; b <= 6; ++b) EXPECT_EQ(r.Kest_Dog_name(b), kDogs[b - 1]) << b;
    EXPECT_EQ(r.Kest_Goal_Finish(), Line_Text(Line_Ends{w->Line(1).top, w->Line(1).bottom}));
    EXPECT_EQ(r.Kest_Goal_Split(), Line_Text(Line_Ends{w->Line(2).top, w->Line(2).bottom}));
    EXPECT_EQ(r.Kest_Goal_Finish(), "200,88,200,792");
    EXPECT_EQ(r.Kest_Goal_Split(), "150,50,151,800");
    EXPECT_EQ(r.Kest_box_delay(), "30");
    EXPECT_EQ(r.Kest_Goal_compensation(), "120");
    EXPECT_EQ(r.Kest_Split_compensation(), "80");
    EXPECT_EQ(r.Phidget_serial(), "112233");
    EXPECT_EQ(uint32_t(r.Kest_start_PC_mill()), heat_start);
    const int32_t slot = r.Read_RGB_Sample_size();
    r.Close_File();

    // Byte by byte: the header block, then equal slots, each tagged, stamps rising.
    const std::vector<uint8_t> bytes = file_bytes(path);
    ASSERT_GT(slot, 58);
    ASSERT_EQ((bytes.size() - 32016) % size_t(slot), 0u);
    ASSERT_EQ(int32_t((bytes.size() - 32016) / size_t(slot)), n1 + n2);
    std::vector<uint32_t> stamps;
    for (int32_t k = 0; k < n1 + n2; ++k) {
        const size_t at = 32016 + size_t(k) * size_t(slot);
        EXPECT_EQ(std::memcmp(&bytes[at], "RGBS", 4), 0) << k;
        EXPECT_EQ(std::memcmp(&bytes[at + size_t(slot) - 4], "RGBF", 4), 0) << k;
        stamps.push_back(uint32_t(le32(bytes, at + 8)));
    }
    for (size_t k = 1; k < stamps.size(); ++k) EXPECT_GT(stamps[k], stamps[k - 1]) << k;
    // Every frame of the second capture came after every frame of the first.
    EXPECT_GE(stamps[size_t(n1)] - stamps[size_t(n1) - 1], 300u);
    // The runners crossed inside the first capture.
    for (int runner = 1; runner <= 6; ++runner) {
        const uint32_t crossing = capture::pattern_crossing_tick(runner);
        EXPECT_GE(crossing, stamps.front()) << runner;
        EXPECT_LE(crossing, stamps[size_t(n1) - 1]) << runner;
    }
    EXPECT_GT(stamps.front(), heat_start);
}

// The test pattern's progressive 25 f/s format (1920x1080) through the whole road: the
// recording is marked progressive, is shown frame by frame (one image a frame, 40 ms apart,
// no field 20 ms later), and each box clicked on the first image that shows its runner at
// the line stores the pattern's own crossing time within one frame.
TEST_F(LiveRoadTest, AProgressiveSourceIsRecordedAndTimedFrameByFrame) {
    Write_INI("capturesettings", "videoproperty", "2", g_ini_File_Path);  // 1920x1080, 25 f/s
    Write_INI("Settings", "goal_compensation", "0", g_ini_File_Path);    // no camera delay
    load();
    click("Command_start_camera");
    const uint32_t camera_start = scope.clock.tick();
    advance(4500);  // two 50-frame windows at 25 f/s
    ASSERT_EQ(w->Capture_Engine()->Running_Fps(), 25);
    const auto run = capture::last_pattern_run();
    ASSERT_TRUE(run);
    ASSERT_FALSE(run->format.interlaced);
    click("Command_initiate_file");
    const std::string path = w->Recording_Path();
    ASSERT_FALSE(path.empty()) << scope.prompter.last_message();
    input(2, true);  // the start push button
    input(2, false);
    const uint32_t heat_start = w->Heat_Start();
    ASSERT_NE(heat_start, 0u);

    // The capture over the finish (the runners cross 6.0 s to 6.3 s after the camera start).
    advance(camera_start + 5800 - scope.clock.tick());
    input(3, true);
    advance(700);
    input(3, false);
    click("Command_finish");
    ASSERT_TRUE(w->Recording_Path().empty());

    {
        cls_VideoFile_handler r;
        ASSERT_TRUE(r.Open_File(path));
        EXPECT_FALSE(r.RGB_interlaced());
        r.Close_File();
    }

    w->Handle_Open(path);
    ASSERT_TRUE(w->Recording_Object().File_open());
    EXPECT_FALSE(w->Showing_Fields());
    const int32_t frames = w->Recording_Object().num_Frames();
    ASSERT_GE(frames, 15);
    EXPECT_EQ(w->Slider_play->maximum(), frames);  // one image a frame
    // Each image's heat time is its own frame's: 40 ms after the image before.
    std::vector<int32_t> heat_times;
    for (int v = 1; v <= frames; ++v) {
        w->Slider_play->setValue(v);
        heat_times.push_back(w->Heat_Time_On_Show());
    }
    for (size_t k = 1; k < heat_times.size(); ++k) EXPECT_EQ(heat_times[k] - heat_times[k - 1], 40) << k;

    // The column just before the finish line in the 400x880 crop, in each runner's lane.
    const int32_t cx = 400, cy = 880;
    const int32_t ys = int32_t(std::nearbyint(run->format.height / 2.0 - cy / 2.0));
    const int32_t col = cx / 2 - 2;
    for (int runner = 1; runner <= 6; ++runner) {
        const int32_t row = capture::runner_rows(run->format, runner).top + 2 - ys;
        const capture::Bgr colour = capture::box_colour(runner);
        int found = 0;
        for (int v = 1; v <= frames && !found; ++v) {
            w->Slider_play->setValue(v);
            const int32_t p = w->Recording_Object().Frame_Image().Pixel_Long(col, row);
            const int r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
            if (std::abs(r - colour.r) + std::abs(g - colour.g) + std::abs(b - colour.b) < 60) found = v;
        }
        ASSERT_GT(found, 1) << "runner " << runner;
        w->Slider_play->setValue(found);
        QTest::mouseClick(w->Command_BOX_set_time[runner - 1], Qt::LeftButton);
        const int32_t stored = w->Recording_Object().Kest_Heat_time(int16_t(runner), false);
        const int32_t truth = int32_t(capture::pattern_crossing_tick(runner) - heat_start);
        EXPECT_GT(stored, truth - 40) << "runner " << runner << " image " << found;
        EXPECT_LT(stored, truth + 40) << "runner " << runner << " image " << found;
    }
    EXPECT_TRUE(scope.errors.empty()) << scope.errors.last().location << ": " << scope.errors.last().description;
}

// A 720x576 camera records with every menu crop: the crop is cut to the frame, the frame-size
// label shows the size used, and the cut is traced.
TEST_F(LiveRoadTest, EveryMenuCropRunsOnA720x576Camera) {
    Write_INI("capturesettings", "videoproperty", "4", g_ini_File_Path);  // 720x576, 25 f/s
    load();
    struct Case {
        int item;  // the "Crop size" menu entry
        const char* used;
    };
    const Case cases[] = {{0, "400*576"}, {1, "600*576"}, {2, "576*576"}};
    for (const Case& c : cases) {
        Trace_Tap tap;
        w->item_crop_size[c.item]->trigger();
        click("Command_start_camera");
        advance(500);
        const std::string menu = w->item_crop_size[c.item]->text().toStdString();
        EXPECT_EQ(control("Command_start_camera")->text(), "Stop camera") << menu;
        EXPECT_TRUE(w->Capture_Engine()->Camera_Running()) << menu << " " << scope.prompter.last_message();
        EXPECT_GT(w->Capture_Engine()->HDMI_events(), 5) << menu;
        EXPECT_FALSE(g_Error_Flag) << menu;
        EXPECT_FALSE(control<QLabel>("Label_capture_fault")->isVisibleTo(w)) << menu;
        EXPECT_EQ(text("Label_read_framesize").toStdString(), c.used) << menu;
        EXPECT_EQ(std::to_string(w->Capture_Engine()->Crop_X()) + "*" + std::to_string(w->Capture_Engine()->Crop_Y()),
                  c.used)
            << menu;
        EXPECT_TRUE(tap.saw("crop " + menu + " cut to the frame, " + c.used + " used")) << menu;
        advance(1100);
        click("Command_start_camera");  // stop
        advance(1100);
    }
    EXPECT_EQ(scope.prompter.messages(), 0) << scope.prompter.last_message();
    EXPECT_TRUE(scope.errors.empty()) << scope.errors.last().location << ": " << scope.errors.last().description;
}

// The recording is marked interlaced exactly when the camera's format delivers two fields
// a frame, whatever its rate.
TEST_F(LiveRoadTest, TheRecordingIsMarkedAsTheCameraFormatDeliversItsFrames) {
    struct Case {
        const char* format;  // of the test pattern
        bool interlaced;     // as its format table says
        int16_t fps;
    };
    const Case cases[] = {{"0", false, 50},   // 1920x1080 progressive, 50 f/s
                          {"2", false, 25},   // 1920x1080 progressive, 25 f/s
                          {"4", true, 25},    // 720x576, 50 fields a second
                          {"6", true, 25}};   // 1920x1080, 50 fields a second
    for (const Case& c : cases) {
        Write_INI("capturesettings", "videoproperty", c.format, g_ini_File_Path);
        Write_INI("Settings", "lastcrop", "400*880", g_ini_File_Path);
        load();
        click("Command_start_camera");
        advance(4500);
        ASSERT_EQ(w->Capture_Engine()->Running_Fps(), c.fps) << "format " << c.format;
        click("Command_initiate_file");
        const std::string path = w->Recording_Path();
        ASSERT_FALSE(path.empty()) << "format " << c.format << " " << scope.prompter.last_message();
        cls_VideoFile_handler r;
        ASSERT_TRUE(r.Open_File(path));
        EXPECT_EQ(r.RGB_interlaced(), c.interlaced) << "format " << c.format;
        r.Close_File();
        delete w;
        w = nullptr;
        Program_Instance_Lock().Release();
        advance(1100);
    }
}

// ---- One step of the live road at a time ----------------------------------------------
// The disk is slow (its waits let events run), and a second start signal comes while the
// heat start writes its header: it is handled after the start, as a second start (a beep),
// and the heat, its clock and its recording keep the first signal's moment; one sound.
TEST_F(LiveRoadTest, ASecondStartSignalDuringTheStartsHeaderWriteBeepsAndLeavesTheFirst) {
    struct Case {
        const char* what;
        std::function<void(LiveRoadTest&)> first;   // the signal that starts the heat
        std::function<void(LiveRoadTest&)> second;  // what comes while its header is written
        std::function<void(LiveRoadTest&)> after;
    };
    const Case cases[] = {
        {"a start pulse: the contact closes, and opens while the start is written",
         [](LiveRoadTest& t) {
             t.input(1, true);  // armed
             t.input(0, true);
         },
         [](LiveRoadTest& t) { t.input(0, false); }, [](LiveRoadTest& t) { t.input(1, false); }},
        {"the start button, pressed again",
         [](LiveRoadTest& t) { t.input(2, true); },
         [](LiveRoadTest& t) {
             t.input(2, false);
             t.advance(100);
             t.input(2, true);
         },
         [](LiveRoadTest& t) { t.input(2, false); }},
        {"\"Start heat\" clicked", [](LiveRoadTest& t) { t.input(2, true); },
         [](LiveRoadTest& t) { t.click("Command_start_heat"); }, [](LiveRoadTest& t) { t.input(2, false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load();
        camera_running_and_initiated();
        const std::string path = w->Recording_Path();
        const int plays = sound.plays, beeps = scope.prompter.beeps();
        Slow_Disk disk;
        disk.inside = [&] {
            advance(200);
            c.second(*this);
        };
        const uint32_t signal = scope.clock.tick();
        c.first(*this);
        EXPECT_TRUE(disk.let_in);
        c.after(*this);
        EXPECT_EQ(w->Heat_Start(), signal);
        EXPECT_EQ(start_in(path), signal) << "the recording keeps the heat's start";
        EXPECT_EQ(sound.plays - plays, 1);
        EXPECT_EQ(scope.prompter.beeps() - beeps, 1) << "the second start is refused";
        advance(1000);
        EXPECT_TRUE(heat_clock_runs_from(signal)) << text("Label_heat_time").toStdString();
        EXPECT_TRUE(scope.errors.empty()) << scope.errors.last().description;
        TearDown();
        SetUp();
    }
}

// A start signal that comes while Heat finish appends the held capture is handled after the
// finish, in the state it then finds (no recording initiated: a beep): never inside the
// finish, where a heat it started would be ended at once. The finished recording keeps its
// heat's start and every held frame.
TEST_F(LiveRoadTest, AStartSignalDuringHeatFinishIsHandledAfterTheFinish) {
    Trace_Tap tap;
    load();
    camera_running_and_initiated();
    const std::string path = w->Recording_Path();
    input(2, true);  // heat start
    input(2, false);
    const uint32_t start = w->Heat_Start();
    ASSERT_NE(start, 0u);
    input(3, true);  // a capture held at the finish
    advance(300);
    const int32_t held = g_HDMI_Buffer.Count();
    ASSERT_GT(held, 0);
    const int beeps = scope.prompter.beeps();
    Slow_Disk disk;
    disk.inside = [&] {
        advance(100);
        input(2, true);  // the start button, pressed while the finish appends
        input(2, false);
    };
    click("Command_finish");
    EXPECT_TRUE(disk.let_in);
    input(3, false);
    EXPECT_EQ(w->Heat_Start(), 0u);
    EXPECT_TRUE(tap.saw("*No current file!!"));
    EXPECT_FALSE(tap.saw("*Heat already started!!")) << "handled inside the finish";
    EXPECT_EQ(scope.prompter.beeps() - beeps, 1);
    EXPECT_EQ(start_in(path), start);
    EXPECT_GE(frames_in(path), held);
    EXPECT_TRUE(scope.errors.empty()) << scope.errors.last().description;
}

// A capture pressed while the heat start writes its header is held once the start is in:
// its frames from then on are in the recording, nothing said lost, no beep.
TEST_F(LiveRoadTest, ACapturePressedDuringTheStartsHeaderWriteIsHeldAndRecorded) {
    struct Case {
        const char* what;
        std::function<void(LiveRoadTest&)> press, release;
    };
    const Case cases[] = {
        {"the capture switch", [](LiveRoadTest& t) { t.input(3, true); }, [](LiveRoadTest& t) { t.input(3, false); }},
        {"the Capture button",
         [](LiveRoadTest& t) { QTest::mousePress(t.control("Cmd_capture"), Qt::LeftButton); },
         [](LiveRoadTest& t) { QTest::mouseRelease(t.control("Cmd_capture"), Qt::LeftButton); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load();
        camera_running_and_initiated();
        const std::string path = w->Recording_Path();
        const int beeps = scope.prompter.beeps();
        Slow_Disk disk;
        disk.inside = [&] {
            advance(100);
            c.press(*this);
            advance(200);
        };
        input(2, true);
        input(2, false);
        ASSERT_TRUE(disk.let_in);
        ASSERT_NE(w->Heat_Start(), 0u);
        EXPECT_TRUE(w->Capture_Held());
        advance(300);
        const int32_t held = g_HDMI_Buffer.Count();
        EXPECT_GE(held, 14);
        c.release(*this);
        EXPECT_FALSE(w->Capture_Held());
        EXPECT_EQ(frames_in(path), held);
        EXPECT_FALSE(control<QLabel>("Label_capture_loss")->isVisible()) << text("Label_capture_loss").toStdString();
        EXPECT_EQ(scope.prompter.beeps(), beeps);
        EXPECT_TRUE(scope.errors.empty()) << scope.errors.last().description;
        TearDown();
        SetUp();
    }
}

// The heat aborted and started again while a capture end waits for the disk: the new start
// is handled after that end and is the start its recording keeps, the start its clock
// runs from, whichever wait lets it in (and whether the wait's own header reaches the disk
// before or after it).
TEST_F(LiveRoadTest, AHeatRestartedDuringACaptureEndsDiskWaitIsTheStartItsRecordingKeeps) {
    struct Case {
        const char* what;
        bool events_first;
        bool header_wait;  // the header that counts the capture; else the flush after it
    };
    const Case cases[] = {{"the count's header, events first", true, true},
                          {"the count's header, events after", false, true},
                          {"the flush after it", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = heat_started_appending_frame_by_frame();
        input(3, true);
        advance(300);
        const int32_t captured = g_HDMI_Buffer.Count();
        ASSERT_GE(captured, 14);
        Slow_Disk disk;
        disk.events_first = c.events_first;
        // Close_File's waits: the counting header while the appended frames are not yet
        // counted, then the flush.
        bool counting_seen = false;
        disk.at = [&] {
            const bool counting = w->Recording_Object().Frames_Appended() > 0;
            if (c.header_wait) return counting;
            const bool flush = counting_seen && !counting;
            counting_seen = counting_seen || counting;
            return flush;
        };
        uint32_t restart = 0;
        disk.inside = [&] {
            scope.prompter.answers.push_back(MsgResult::OK);
            w->Do_Abort();
            ASSERT_EQ(w->Heat_Start(), 0u);
            advance(700);
            restart = scope.clock.tick();
            input(2, true);
            input(2, false);
        };
        input(3, false);
        ASSERT_TRUE(disk.let_in);
        EXPECT_EQ(w->Heat_Start(), restart);
        EXPECT_EQ(start_in(path), restart) << "the recording keeps the new start";
        advance(500);
        EXPECT_TRUE(heat_clock_runs_from(restart)) << text("Label_heat_time").toStdString();
        EXPECT_EQ(frames_in(path), captured);
        EXPECT_TRUE(scope.errors.empty()) << scope.errors.last().description;
        TearDown();
        SetUp();
    }
}

// Automatic initiation: the contact closes before the camera's rate is measured ("Waiting to
// measure camera fps!", the start refused) and opens while that box is up, the rate measured
// by then. The opening is handled after the refused start: it initiates and starts the
// heat at its own moment, the one the clock and the recording keep.
TEST_F(LiveRoadTest, AStartSignalWhileTheWaitingForFpsBoxIsUpStartsTheHeatAtItsOwnMoment) {
    Write_INI("Settings", "auto_init", "1", g_ini_File_Path);
    load();
    ASSERT_TRUE(Form_Kestrune_settings::Auto_init_On());
    input(1, true);  // armed
    click("Command_start_camera");
    ASSERT_EQ(w->Capture_Engine()->Running_Fps(), 0);
    Message_Left_Open operator_;
    uint32_t second = 0;
    operator_.while_open = [&](const std::string& t) {
        if (second != 0 || t.find("Waiting to measure camera fps!") == std::string::npos) return;
        advance(3000);
        ASSERT_GT(w->Capture_Engine()->Running_Fps(), 0);
        second = scope.clock.tick();
        input(0, false);
    };
    set_prompter(&operator_);
    const int plays = sound.plays;
    input(0, true);
    set_prompter(&scope.prompter);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(operator_.messages(), 1);
    EXPECT_EQ(operator_.beeps(), 1) << "the first signal is refused";
    EXPECT_EQ(sound.plays - plays, 1);
    ASSERT_FALSE(w->Recording_Path().empty());
    EXPECT_EQ(w->Heat_Start(), second);
    EXPECT_EQ(start_in(w->Recording_Path()), second);
    advance(500);
    EXPECT_TRUE(heat_clock_runs_from(second)) << text("Label_heat_time").toStdString();
    EXPECT_TRUE(scope.errors.empty()) << scope.errors.last().description;
}

}  // namespace
}  // namespace kestrune::ktest
