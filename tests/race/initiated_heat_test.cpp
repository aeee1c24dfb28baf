// The heat an initiation records, and what happens to it when a recording is opened:
// the heat recorded is the heat the panel shows, never the one a viewed recording left in
// the labels; the spinner turns while a heat is initiated without touching its recording;
// opening a recording ends the initiated heat, keeps it as the last heat and says which
// heat that was.
#include <QLabel>
#include <QSpinBox>

#include <filesystem>
#include <functional>
#include <utility>

#include "core/globals.h"
#include "tests/support/file_bytes.h"
#include "tests/race/live_fixture.h"
#include "tests/race/viewing_fixture.h"

namespace kestrune::ktest {
namespace {

// A recording to view: written by the program's writer with heat "3" of "Test Event".
std::string viewed_recording(const TempDir& dir) {
    Heat_Recording_Spec s;
    s.ticks = even_ticks(4, 1000000, 40);
    s.start_tick = "1000000";
    const std::string path = dir.file("viewed.zk3");
    write_heat_recording(path, s);
    return path;
}

// The header of a recording, read on its own.
std::unique_ptr<cls_VideoFile_handler> header_of(const std::string& path) {
    auto h = std::make_unique<cls_VideoFile_handler>();
    EXPECT_TRUE(h->Open_File(path));
    return h;
}

TEST_F(LiveRoadTest, TheHeatRecordedIsTheHeatThePanelShows) {
    struct Case {
        const char* what;
        int spinner_while_viewing;  // 0: not touched
        int heat;                   // the heat the recording must hold
        std::string heat_name;
        bool dogs;  // the heat's six dogs (heat 2) or none
    };
    const Case cases[] = {
        {"spinner untouched", 0, 2, "Puppy final", true},
        {"spinner moved while viewing", 3, 3, "", false},
    };
    with_event_file();
    TempDir other;
    const std::string viewed = viewed_recording(other);
    load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w->Handle_Open(viewed);
        ASSERT_TRUE(w->Recording_Object().File_open());
        ASSERT_EQ(text("Label_heat_num"), "3") << "the viewed recording's heat";
        if (c.spinner_while_viewing) w->UpDown_heat->setValue(c.spinner_while_viewing);
        w->Do_Close();

        camera_running_and_initiated();
        const std::string path = w->Recording_Path();
        EXPECT_NE(path.find("Spring Cup_" + std::to_string(c.heat) + "_"), std::string::npos) << path;
        EXPECT_EQ(w->UpDown_heat->value(), c.heat);
        EXPECT_EQ(text("Label_heat_num"), QString::number(c.heat)) << "the panel shows the heat recorded";
        EXPECT_EQ(text("Label_event"), "Spring Cup");
        EXPECT_EQ(text("Label_heat_name").toStdString(), c.heat_name);

        click("Command_finish");
        ASSERT_TRUE(w->Recording_Path().empty());
        auto h = header_of(path);
        EXPECT_EQ(h->Kest_Heat_ID(), std::to_string(c.heat));
        EXPECT_EQ(h->Kest_event(), "Spring Cup");
        EXPECT_EQ(h->Kest_Heat_Name(), c.heat_name);
        for (int16_t box = 1; box <= 6; ++box)
            EXPECT_EQ(h->Kest_Dog_name(box), c.dogs ? kDogs[box - 1] : "") << "box " << box;
    }
    EXPECT_TRUE(scope.errors.empty()) << scope.errors.last().location << ": " << scope.errors.last().description;
}

TEST_F(LiveRoadTest, TheSpinnerShowsAnotherHeatWhileOneIsInitiatedAndLeavesItsRecordingAlone) {
    struct Case {
        const char* what;
        bool initiate_again;  // else: start and capture without a new initiation
    };
    const Case cases[] = {
        {"initiated again", true},
        {"started and captured without a new initiation", false},
    };
    with_event_file();
    Write_INI("Settings", "Heat_ID", "1", g_ini_File_Path);
    load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w->UpDown_heat->setValue(1);
        camera_running_and_initiated();
        const std::string heat1 = w->Recording_Path();
        ASSERT_NE(heat1.find("Spring Cup_1_"), std::string::npos) << heat1;
        const std::vector<uint8_t> as_initiated = read_file_bytes(heat1);
        const int beeps = scope.prompter.beeps();

        w->UpDown_heat->setValue(2);
        EXPECT_EQ(w->UpDown_heat->value(), 2);
        EXPECT_EQ(text("Label_heat_num"), "2");
        EXPECT_EQ(text("Label_heat_name"), "Puppy final");
        EXPECT_EQ(text("Label_dog(0)"), "Alpha");
        EXPECT_EQ(Read_INI("Settings", "Heat_ID", g_ini_File_Path, ""), "2");
        EXPECT_EQ(scope.prompter.beeps(), beeps);
        EXPECT_EQ(w->Recording_Path(), heat1) << "heat 1 stays initiated";
        EXPECT_TRUE(read_file_bytes(heat1) == as_initiated);

        int32_t captured = 0;
        uint32_t started = 0;
        if (c.initiate_again) {
            advance(1000);
            click("Command_initiate_file");
            const std::string heat2 = w->Recording_Path();
            EXPECT_NE(heat2.find("Spring Cup_2_"), std::string::npos) << heat2;
            EXPECT_TRUE(read_file_bytes(heat1) == as_initiated) << "the heat 1 file is untouched";
            auto h = header_of(heat2);
            EXPECT_EQ(h->Kest_Heat_ID(), "2");
            EXPECT_EQ(h->Kest_Heat_Name(), "Puppy final");
            for (int16_t box = 1; box <= 6; ++box) EXPECT_EQ(h->Kest_Dog_name(box), kDogs[box - 1]) << "box " << box;
        } else {
            // The start and the capture go into the initiated recording, heat 1.
            click("Command_start_heat");
            started = w->Heat_Start();
            ASSERT_NE(started, 0u);
            input(3, true);
            advance(200);
            captured = g_HDMI_Buffer.Count();
            input(3, false);
            ASSERT_GE(captured, 3);
            EXPECT_EQ(w->Recording_Path(), heat1);
        }
        click("Command_finish");

        auto h = header_of(heat1);
        EXPECT_EQ(h->Kest_Heat_ID(), "1");
        EXPECT_EQ(h->Kest_Heat_Name(), "");
        for (int16_t box = 1; box <= 6; ++box) EXPECT_EQ(h->Kest_Dog_name(box), "") << "box " << box;
        EXPECT_EQ(h->num_Frames(), captured);
        EXPECT_EQ(uint32_t(h->Kest_start_PC_mill()), started);
    }
    EXPECT_TRUE(scope.errors.empty()) << scope.errors.last().location << ": " << scope.errors.last().description;
}

TEST_F(LiveRoadTest, OpeningARecordingEndsTheInitiatedHeatAndSaysWhichOne) {
    struct Case {
        const char* what;
        bool initiate;
        bool start;
    };
    const Case cases[] = {
        {"initiated", true, false},
        {"initiated and started", true, true},
        {"nothing initiated", false, false},
    };
    with_event_file();
    TempDir other;
    const std::string viewed = viewed_recording(other);
    load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write_INI("Settings", "last_file", "earlier.zk3", g_ini_File_Path);
        std::string initiated;
        if (c.initiate) {
            camera_running_and_initiated();
            initiated = w->Recording_Path();
        }
        if (c.start) {
            click("Command_start_heat");
            ASSERT_NE(w->Heat_Start(), 0u);
        }
        scope.prompter.clear();

        w->Handle_Open(viewed);

        ASSERT_TRUE(w->Recording_Object().File_open());
        EXPECT_TRUE(w->Recording_Path().empty());
        EXPECT_EQ(w->Heat_Start(), 0u);
        if (c.initiate) {
            EXPECT_EQ(Read_INI("Settings", "last_file", g_ini_File_Path, ""), initiated);
            ASSERT_EQ(scope.prompter.messages(), 1);
            EXPECT_EQ(scope.prompter.last_message(),
                      "The initiated heat Spring Cup, heat 2 was ended.\r\nIts recording is the last heat: " + initiated);
        } else {
            EXPECT_EQ(Read_INI("Settings", "last_file", g_ini_File_Path, ""), "earlier.zk3");
            EXPECT_EQ(scope.prompter.messages(), 0);
        }
        w->Do_Close();
    }
    EXPECT_TRUE(scope.errors.empty()) << scope.errors.last().location << ": " << scope.errors.last().description;
}

// The recordings in a folder.
int zk3_files_in(const std::string& folder) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) n += e.path().extension() == ".zk3";
    return n;
}

// With automatic initiation on, the start box's start signal while an open is showing its
// message about the ended heat starts no heat and makes no recording: the open goes on to
// show the other recording, nothing runs behind it, and the next heat is started and
// captured from the start box as usual, every frame of its capture in its recording.
TEST_F(LiveRoadTest, AStartSignalDuringTheOpensMessageStartsNoHeat) {
    struct Case {
        const char* what;
        bool started;  // the initiated heat was started, its capture held at the open
    };
    const Case cases[] = {{"initiated only", false}, {"started, a capture held", true}};
    Write_INI("Settings", "auto_init", "1", g_ini_File_Path);
    with_event_file();
    TempDir other;
    const std::string viewed = viewed_recording(other);
    load();
    ASSERT_TRUE(Form_Kestrune_settings::Auto_init_On());
    // The operator leaves the message open while the start box gives its start signal.
    Message_Left_Open operator_;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        camera_running_and_initiated();
        const std::string initiated = w->Recording_Path();
        int32_t held_at_open = 0;
        if (c.started) {
            input(2, true);
            input(2, false);
            ASSERT_NE(w->Heat_Start(), 0u);
            input(3, true);
            advance(200);
            held_at_open = g_HDMI_Buffer.Count();
            ASSERT_GE(held_at_open, 3);
        }
        const int recordings = zk3_files_in(captures.path());
        const int plays = sound.plays;
        bool signal_given = false;
        operator_.while_open = [&](const std::string& t) {
            if (signal_given || t.find(" was ended.") == std::string::npos) return;
            input(2, true);
            input(2, false);
            advance(300);
            signal_given = true;
        };
        set_prompter(&operator_);
        w->Handle_Open(viewed);
        set_prompter(&scope.prompter);
        ASSERT_TRUE(signal_given);
        if (c.started) input(3, false);

        // The other recording is on show, and no heat runs behind it.
        ASSERT_TRUE(w->Recording_Object().File_open());
        EXPECT_EQ(w->Recording_Object().File_name(), viewed);
        EXPECT_EQ(w->Heat_Start(), 0u);
        EXPECT_TRUE(w->Recording_Path().empty()) << w->Recording_Path();
        EXPECT_EQ(zk3_files_in(captures.path()), recordings) << "no recording made";
        EXPECT_EQ(sound.plays, plays) << "no start sound";
        EXPECT_EQ(Read_INI("Settings", "last_file", g_ini_File_Path, ""), initiated);
        EXPECT_EQ(frames_in(initiated), held_at_open) << "the capture held at the open is in its recording";
        const std::string shown = text("Label_heat_time").toStdString();
        advance(500);
        EXPECT_EQ(text("Label_heat_time").toStdString(), shown) << "no heat clock overwrites the viewed image's time";

        // The operator goes back to the camera and captures: every frame held is in a
        // recording or said in the loss text.
        click("Command_start_camera");
        advance(3000);
        QTest::mousePress(control("Cmd_capture"), Qt::LeftButton);
        advance(1000);
        const int32_t held = g_HDMI_Buffer.Count();
        const std::string path = w->Recording_Path();
        QTest::mouseRelease(control("Cmd_capture"), Qt::LeftButton);
        EXPECT_EQ(held, frames_in(path) + not_recorded_in(text("Label_capture_loss")))
            << "held " << held << ", in " << (path.empty() ? std::string("no recording") : path);

        // The next heat starts from the start box and records what it captures.
        advance(1000);
        input(2, true);
        input(2, false);
        ASSERT_NE(w->Heat_Start(), 0u);
        const std::string next = w->Recording_Path();
        ASSERT_FALSE(next.empty());
        EXPECT_EQ(zk3_files_in(captures.path()), recordings + 1);
        input(3, true);
        advance(1000);
        const int32_t captured = g_HDMI_Buffer.Count();
        ASSERT_GE(captured, 40);
        input(3, false);
        click("Command_finish");
        EXPECT_EQ(frames_in(next), captured);
        EXPECT_EQ(Read_INI("Settings", "last_file", g_ini_File_Path, ""), next);
        advance(1100);
    }
    EXPECT_TRUE(scope.errors.empty()) << scope.errors.last().location << ": " << scope.errors.last().description;
}

}  // namespace
}  // namespace kestrune::ktest
