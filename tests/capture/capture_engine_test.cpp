// The capture engine's lifecycle: finding the remembered source and format, starting and
// stopping the stream, and the starts it refuses.
#include <gtest/gtest.h>

#include "capture/capture_hdmi.h"
#include "tests/capture/capture_fixture.h"

namespace kestrune {
namespace {

using ktest::CaptureTest;

// The whole message the prompter must show when the saved source is not found; every not-found
// case below compares it in full.
const char* const kNotFound = "Could not find the saved Video source! Please re-select Video source!";

TEST_F(CaptureTest, RememberedSourceIsFoundByItsExactNameLowestNumberFirst) {
    // Sources are numbered from 1 in table order, so "Cam B" is both source 2 and source 4, and
    // "cam c" differs from a saved "Cam C" only in case.
    use_sources({pattern("Cam A"), pattern("Cam B"), pattern("cam c"), pattern("Cam B")});
    save_source("Cam B", "2");
    cls_Capture_HDMI e;
    // A new engine has not searched yet, so no source is marked as found.
    EXPECT_FALSE(e.SourcePropFound());
    EXPECT_TRUE(e.Set_Source_from_Saved());
    EXPECT_TRUE(e.SourcePropFound());
    // Of the two exact matches, source 2 is chosen over source 4.
    EXPECT_EQ(e.Component().SelectedSourceNumber(), 2);
    EXPECT_EQ(e.Component().SelectedFormatIndex(), 2);
    EXPECT_EQ(e.Current_FriendlyName(), "Cam B");
    // Format 2 of a default pattern source reads "1920*1080/25", the same text the selection
    // window lists for it.
    EXPECT_EQ(e.Current_PropertyString(), "1920*1080/25");
    // The search leaves the saved name and format number as they were written.
    EXPECT_EQ(m_saved_Friendly_name, "Cam B");
    EXPECT_EQ(m_saved_Video_prop_num, "2");
    // The interval texts are filled in only once a format has been found.
    EXPECT_FALSE(e.MaxInterval().empty());
    EXPECT_FALSE(e.MinInterval().empty());
    // A successful search shows no message.
    EXPECT_EQ(env.prompter.messages(), 0);
}

TEST_F(CaptureTest, SourceNotFoundShowsTheMessageAndKeepsEarlierTexts) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        const char* saved;  // nullptr: no keys in the settings
    } cases[] = {
        {"no keys: noname", {"Cam A"}, nullptr},
        {"names differ in case", {"Cam A", "cam c"}, "Cam C"},
        {"no source at all", {}, "Cam A"},
        {"source number 11", {"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10", "Cam A"}, "Cam A"},
    };
    for (const auto& c : cases) {
        // Each case builds its own source table from the names alone, so every source has the
        // default pattern formats.
        std::vector<capture::PatternSourceEntry> specs;
        for (const auto& n : c.names) specs.push_back(pattern(n));
        use_sources(specs);
        // A fresh settings file for each case, so the no-keys case starts with no keys at all.
        ktest::TempDir ini;
        g_ini_File_Path = ini.file("k.ini");
        if (c.saved) save_source(c.saved, "0");
        // Set before the search so the case can show that a failed search leaves the earlier name
        // alone.
        g_Current_Friendly_Name = "earlier";
        // Cleared so that last_message belongs to this case.
        env.prompter.clear();
        cls_Capture_HDMI e;
        EXPECT_FALSE(e.Set_Source_from_Saved()) << c.what;
        EXPECT_FALSE(e.SourcePropFound()) << c.what;
        EXPECT_EQ(env.prompter.last_message(), kNotFound) << c.what;
        EXPECT_EQ(g_Current_Friendly_Name, "earlier") << c.what;
        // -1 means that no format is selected on the component.
        EXPECT_EQ(e.Component().SelectedFormatIndex(), -1) << c.what;
        // With no keys in the settings, the values read back are "noname" and "-1".
        if (!c.saved) {
            EXPECT_EQ(m_saved_Friendly_name, "noname");
            EXPECT_EQ(m_saved_Video_prop_num, "-1");
        }
    }
}

TEST_F(CaptureTest, SavedFormatIndexOutOfRangeIsRefusedWithAClearError) {
    for (const char* prop : {"7", "-1", "x", ""}) {  // the test pattern has formats 0 to 6
        ktest::TempDir ini;
        g_ini_File_Path = ini.file("k.ini");
        save_source(capture::kTestPatternName, "0");
        Write_INI("capturesettings", "videoproperty", prop, g_ini_File_Path);
        // Cleared for each value, so the single report counted below is the one from this refusal.
        reports.clear();
        // With G_compiled set, the refusal is written to the recorded report; outside the built
        // program the same kind of error throws RuntimeError, as the run-without-source test
        // shows.
        G_compiled = true;
        cls_Capture_HDMI e;
        EXPECT_FALSE(e.Set_Source_from_Saved()) << prop;
        EXPECT_FALSE(e.SourcePropFound()) << prop;
        ASSERT_EQ(reports.size(), 1u) << prop;
        // The location names the method and its class.
        EXPECT_EQ(reports[0].location, "Set_Source_from_Saved of Function cls_Capture_HDMI");
        EXPECT_NE(reports[0].description.find("does not exist"), std::string::npos) << reports[0].description;
        // LastError holds exactly the description that was reported.
        EXPECT_EQ(e.LastError(), reports[0].description);
        EXPECT_EQ(e.Component().SelectedFormatIndex(), -1) << prop;
        // Nothing runs on a format that was never set.
        e.Capture_Run();
        EXPECT_FALSE(e.Camera_Running()) << prop;
        G_compiled = false;
    }
}

TEST_F(CaptureTest, LimitCheckBoxIsAppliedOnlyWhileTheSourceIsFound) {
    save_source(capture::kTestPatternName, "0");
    {
        // limit_25 loads the selection window and ticks its box; the engine reads the box during
        // its search.
        limit_25(true);
        cls_Capture_HDMI e;
        start_camera(e, 400, 880);
        ASSERT_TRUE(e.Camera_Running());
        // frame_duration is in 100 ns units, so 400000 is 40 ms per frame, which is 25 fps.
        EXPECT_EQ(e.Component().GetProperty("CaptureFps"), "25");
        EXPECT_EQ(e.Component().RunningFormat()->frame_duration, 400000);
        // Unticked later: no effect until the source is searched again.
        limit_25(false);
        // The restart keeps the found source: start_camera searches only while SourcePropFound is
        // false, so the unticked box is not read again.
        e.Stop_Capture();
        start_camera(e, 400, 880);
        EXPECT_EQ(e.Component().RunningFormat()->frame_duration, 400000);
    }
    {
        // A new engine searches again and reads the unticked box, so there is no limit: "0" and
        // the source's own 200000 (20 ms, 50 fps).
        cls_Capture_HDMI e;  // the box is still unticked
        start_camera(e, 400, 880);
        EXPECT_EQ(e.Component().GetProperty("CaptureFps"), "0");
        EXPECT_EQ(e.Component().RunningFormat()->frame_duration, 200000);
    }
}

TEST_F(CaptureTest, RunWithoutSourceOrFormatIsRefusedWithTheLastError) {
    // No search has been made, so no source or format is set when the run is asked for.
    cls_Capture_HDMI e;
    e.set_HDMI_Crop(400, 880);
    e.set_Do_CROP(true);
    EXPECT_THROW(e.Capture_Run(), RuntimeError);  // no trap outside the built program
    EXPECT_FALSE(e.Camera_Running());

    // In the built program the same refusal does not throw; it is shown as a message instead.
    G_compiled = true;
    e.Capture_Run();
    EXPECT_FALSE(e.Camera_Running());
    const std::string msg = env.prompter.last_message();
    // rfind at position 0 only matches at the start, so this checks that the message begins with
    // the fixed error heading.
    EXPECT_EQ(msg.rfind("*Capture_run error at line 60\nDescription = ", 0), 0u) << msg;
    EXPECT_FALSE(e.LastError().empty());
    // The message also carries the engine's last error text.
    EXPECT_NE(msg.find("\n Last_error: " + e.LastError()), std::string::npos) << msg;
    // The stop that follows is harmless.
    e.Stop_Capture();
    // A second stop in a row does not throw either.
    e.Stop_Capture();
}

TEST_F(CaptureTest, CropLargerThanTheFrameIsCutToTheFrameAndStaysCentred) {
    struct Case {
        const char* format;  // index of the test pattern's formats
        int16_t cx, cy;      // the menu crop
        int32_t used_x, used_y;
    };
    // Each axis of the crop is cut to the frame separately: 400x880 on a 720x576 frame gives
    // 400x576.
    const Case cases[] = {
        {"4", 400, 880, 400, 576},   // 720x576
        {"4", 600, 1080, 600, 576},
        {"4", 576, 720, 576, 576},
        {"3", 600, 1080, 600, 720},  // 1280x720
        {"3", 400, 600, 400, 600},   // fits: unchanged
    };
    limit_25(false);
    // With G_compiled set, errors are recorded rather than thrown, and the end of the test checks
    // that none were recorded.
    G_compiled = true;
    for (const Case& c : cases) {
        save_source(capture::kTestPatternName, c.format);
        cls_Capture_HDMI e;
        int events = 0;
        // The counter shows that frames actually flow through the cut crop.
        QObject::connect(&e, &cls_Capture_HDMI::HDMIreceived, [&] { ++events; });
        start_camera(e, c.cx, c.cy);
        EXPECT_TRUE(e.Camera_Running()) << c.cx << "*" << c.cy << " " << env.prompter.last_message();
        EXPECT_EQ(e.Crop_X(), c.used_x) << c.cx << "*" << c.cy;
        EXPECT_EQ(e.Crop_Y(), c.used_y) << c.cx << "*" << c.cy;
        // 200 ms of fake clock is at least five frames at the 25 fps of the slowest format used
        // here.
        env.clock.advance(200);
        EXPECT_GT(events, 0) << c.cx << "*" << c.cy;
        EXPECT_FALSE(g_Error_Flag) << c.cx << "*" << c.cy;
        // The crop image is the frame's centre: the finish line (the frame's two middle
        // columns, yellow from top to bottom) lies in the crop's two middle columns, and the
        // column two to its left is track.
        const cDIBSection& img = e.Crop_Image();
        ASSERT_EQ(img.Width(), c.used_x);
        ASSERT_EQ(img.Height(), c.used_y);
        // Splits the packed pixel value into three bytes, highest byte first, so it can be
        // compared with the colour constants.
        auto bgr = [&](int32_t x, int32_t y) {
            const int32_t p = img.Pixel_Long(x, y);
            return capture::Bgr{uint8_t((p >> 16) & 0xFF), uint8_t((p >> 8) & 0xFF), uint8_t(p & 0xFF)};
        };
        // The top, middle and bottom rows, so the line is checked along the whole height of the
        // crop.
        for (int32_t y : {0, c.used_y / 2, c.used_y - 1}) {
            EXPECT_EQ(bgr(c.used_x / 2 - 1, y), capture::kLineColour) << c.cx << "*" << c.cy << " row " << y;
            EXPECT_EQ(bgr(c.used_x / 2, y), capture::kLineColour) << c.cx << "*" << c.cy << " row " << y;
        }
        // For a 400 wide crop the line is in columns 199 and 200, and column 197 must be track.
        EXPECT_EQ(bgr(c.used_x / 2 - 3, 0), capture::kTrackColour) << c.cx << "*" << c.cy;
        // For a 400 wide crop this is column 241 in the bottom row, 40 columns past the line's
        // right column.
        EXPECT_EQ(bgr(c.used_x / 2 + 1 + 40, c.used_y - 1), capture::kTrackColour) << c.cx << "*" << c.cy;
        e.Stop_Capture();
    }
    // No case recorded an error report.
    EXPECT_TRUE(reports.empty());
}

TEST_F(CaptureTest, StopEndsTheStreamAndASecondStopOnlyTraces) {
    save_source(capture::kTestPatternName, "0");
    limit_25(false);
    cls_Capture_HDMI e;
    start_camera(e, 400, 880);
    int events = 0;
    QObject::connect(&e, &cls_Capture_HDMI::HDMIreceived, [&] {
        if (++events == 5) e.Stop_Capture();  // stopping from inside the frame event
    });
    // At 50 fps, 500 ms would bring about 25 frames; the stop made inside the fifth event ends the
    // stream at 5.
    env.clock.advance(500);
    EXPECT_EQ(events, 5);
    EXPECT_FALSE(e.Camera_Running());
    // A second stop after the stream has ended; the following advance shows that no frame arrives.
    e.Stop_Capture();
    env.clock.advance(500);
    EXPECT_EQ(events, 5);
    // Started again, frames flow again.
    e.Capture_Run();
    env.clock.advance(100);
    EXPECT_GT(events, 5);
}

TEST_F(CaptureTest, EnginesAndTheirComponentsWorkSideBySide) {
    use_sources({pattern("Cam A"), pattern("Cam B")});
    limit_25(false);
    // Each engine reads the settings during its own search in start_camera, so engine a keeps Cam
    // A format 0 even after the keys are rewritten for b.
    save_source("Cam A", "0");
    cls_Capture_HDMI a;
    start_camera(a, 400, 880);
    save_source("Cam B", "2");
    cls_Capture_HDMI b;
    start_camera(b, 400, 880);
    int fa = 0, fb = 0;
    QObject::connect(&a, &cls_Capture_HDMI::HDMIreceived, [&] { ++fa; });
    QObject::connect(&b, &cls_Capture_HDMI::HDMIreceived, [&] { ++fb; });
    env.clock.advance(1000);
    EXPECT_EQ(fa, 51);  // 50 fps, frames 0..50
    // Format 2 runs at 25 fps (40 ms a frame), so 0 to 1000 ms gives frames 0 to 25, 26 events.
    EXPECT_EQ(fb, 26);  // 25 fps
}

TEST_F(CaptureTest, EveryListenerHearsEachFrameInsideTheFrameEvent) {
    save_source(capture::kTestPatternName, "0");
    limit_25(false);
    cls_Capture_HDMI e;
    start_camera(e, 400, 880);
    // Three listeners, as the race window, the frame-rate window and a store have; each
    // reads the frame being handled (its number in the crop, its stamp).
    std::vector<int64_t> window_numbers, rate_numbers;
    std::vector<int32_t> stamps;
    QObject::connect(&e, &cls_Capture_HDMI::HDMIreceived, [&] {
        // Reads the frame number that the pattern draws into the 400x880 crop of a 1920x1080
        // frame.
        window_numbers.push_back(capture::read_frame_number_in_crop(e.Crop_Image().DIBSectionBitsPtr(), 400, 880, 1920, 1080));
    });
    QObject::connect(&e, &cls_Capture_HDMI::HDMIreceived, [&] {
        rate_numbers.push_back(capture::read_frame_number_in_crop(e.Crop_Image().DIBSectionBitsPtr(), 400, 880, 1920, 1080));
    });
    {
        QObject listener;  // a listener that goes away stops hearing frames
        QObject::connect(&e, &cls_Capture_HDMI::HDMIreceived, &listener, [&] { stamps.push_back(e.last_Capture_mill()); });
        // At 20 ms a frame, 40 ms brings frames 0, 1 and 2, stamped at start, start + 20 and start
        // + 40.
        env.clock.advance(40);  // frames 0, 1, 2
    }
    env.clock.advance(40);  // frames 3, 4
    // Both listeners read the crop while the event runs, so each sees every frame, in order,
    // before the next frame replaces it.
    EXPECT_EQ(window_numbers, (std::vector<int64_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(rate_numbers, window_numbers);
    const int32_t start = int32_t(capture::last_pattern_run()->start_tick);
    // Only three stamps, because the listener was destroyed before frames 3 and 4.
    EXPECT_EQ(stamps, (std::vector<int32_t>{start, start + 20, start + 40}));
}

TEST_F(CaptureTest, TheLimitOptionIsReadWithoutLoadingTheSelectionWindow) {
    save_source(capture::kTestPatternName, "2");  // 25 fps
    // Unloads the window first, so the check that the search loads nothing starts from no window.
    unload_form();
    // Turns the option off in the options object directly, without a window.
    capture_options().Limit_fps_25 = false;
    cls_Capture_HDMI e;
    e.Set_Source_from_Saved();
    EXPECT_EQ(Form_select_Video::Loaded(), nullptr);
    EXPECT_EQ(e.Component().GetProperty("CaptureFps"), "0");
    // After the reset the option is ticked again, so the second engine limits the 25 fps format to
    // "25".
    reset_capture_options();
    cls_Capture_HDMI f;
    f.Set_Source_from_Saved();
    EXPECT_EQ(Form_select_Video::Loaded(), nullptr);
    EXPECT_EQ(f.Component().GetProperty("CaptureFps"), "25");
}

TEST_F(CaptureTest, TheLimitOnEveryFasterSourceGivesARunningRateOf25) {
    // Through the whole path: the selection window's option (ticked at start), the source
    // search, the component's limit and the engine's 50-frame rate window.
    struct Case { const char* name; int64_t duration; };
    for (const Case c : {Case{"29.97", 333667}, Case{"30", 333333}, Case{"50", 200000},
                         Case{"59.94", 166833}, Case{"60", 166667}}) {
        SCOPED_TRACE(c.name);
        capture::PatternSourceEntry src = pattern(std::string("Cam ") + c.name);
        src.settings.formats = {capture::pattern_format(1920, 1080, c.duration)};
        use_sources({src});
        save_source(src.name, "0");
        // The option is ticked at the start of every case, since the fixture never unticks it.
        ASSERT_TRUE(Limit_Capture_To_25_Fps());
        cls_Capture_HDMI e;
        start_camera(e, 400, 880);
        ASSERT_TRUE(e.Camera_Running());
        std::vector<std::pair<int32_t, int64_t>> kept;  // stamp, frame number in the crop
        QObject::connect(&e, &cls_Capture_HDMI::HDMIreceived, [&] {
            kept.push_back({e.last_Capture_mill(),
                            capture::read_frame_number_in_crop(e.Crop_Image().DIBSectionBitsPtr(), 400, 880, 1920, 1080)});
        });
        env.clock.advance(6000);
        EXPECT_EQ(e.Running_Fps(), 25);
        // 6000 ms at 25 fps is 150 delivered frames; one more or less is allowed for the frames at
        // the ends.
        EXPECT_NEAR(double(kept.size()), 150.0, 1.0);
        const uint32_t start = capture::last_pattern_run()->start_tick;
        for (const auto& [stamp, n] : kept) {
            ASSERT_GE(n, 0);
            // Each kept frame carries the instant its source frame arrived.
            EXPECT_EQ(uint32_t(stamp) - start, uint32_t((uint64_t(n) * uint64_t(c.duration) + 5000) / 10000)) << n;
        }
        e.Stop_Capture();
    }
}

}  // namespace
}  // namespace kestrune
