// A first start on a fresh install: the goal line is there to time against, the first
// "Start camera" finds a source without a developer's error, and "Set times" is offered
// only while a recording is viewed.
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>
#include <QPushButton>
#include <fstream>

#include "core/globals.h"
#include "events/form_kest_results.h"
#include "imaging/picture_box.h"
#include "platform/capture/capture_component.h"
#include "race/goal_lines.h"
#include "tests/race/live_fixture.h"
#include "tests/race/viewing_fixture.h"

namespace kestrune::ktest {
namespace {

// A settings file that holds nothing but the capture folder: what a fresh install has once
// the operator picked a folder.
void fresh_settings(const std::string& capture_folder) {
    std::ofstream(g_ini_File_Path, std::ios::binary | std::ios::trunc);
    Write_INI("Settings", "save_folder", capture_folder, g_ini_File_Path);
}

std::string line_of(const Form_Kestrune& w, int k) {
    return std::to_string(w.Line(k).top.x) + "," + std::to_string(w.Line(k).top.y) + "," +
           std::to_string(w.Line(k).bottom.x) + "," + std::to_string(w.Line(k).bottom.y);
}

using FirstStartTest = LiveRoadTest;

// The middle line of a picture of w x h pixels: x at half the width, from a tenth to nine
// tenths of the height, each rounded to the nearest pixel (halves to even).
TEST_F(FirstStartTest, WithNoStoredLineBothLinesStandInTheMiddleOfThePicture) {
    struct Case {
        const char* crop;
        int width, height;   // the picture's inner size
        const char* middle;  // x = width / 2, from height / 10 to height * 0.9
    } cases[] = {
        // The picture is 4 pixels larger than the crop: 404 / 2 = 202; 88.4 and 795.6 rounded.
        {"400*880", 404, 884, "202,88,202,796"},
        // No crop of the menu: the picture keeps the size it has at the start.
        {"200*300", 400, 600, "200,60,200,540"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crop);
        fresh_settings(captures.path());
        Write_INI("Settings", "lastcrop", c.crop, g_ini_File_Path);
        load();
        ASSERT_EQ(w->Picture_out->ScaleWidth(), c.width);
        ASSERT_EQ(w->Picture_out->ScaleHeight(), c.height);
        EXPECT_EQ(line_of(*w, 1), c.middle);
        EXPECT_EQ(line_of(*w, 2), c.middle);
        // The camera start reads the settings again and keeps the middle line.
        click("Command_start_camera");
        advance(500);
        EXPECT_EQ(w->Picture_out->ScaleWidth(), c.width);
        EXPECT_EQ(w->Picture_out->ScaleHeight(), c.height);
        EXPECT_EQ(line_of(*w, 1), c.middle);
        EXPECT_EQ(w->Edit_Line(), 1);
        click("Command_start_camera");
        delete w;
        w = nullptr;
    }
}

TEST_F(FirstStartTest, AStoredLineIsKeptAndAResetLineIsStored) {
    fresh_settings(captures.path());
    Write_INI("Goal_lines", "Goal_line1", "30,40,50,600", g_ini_File_Path);
    load();
    EXPECT_EQ(line_of(*w, 1), "30,40,50,600");
    // The middle of the 404 x 884 picture of the 400*880 crop.
    ASSERT_EQ(w->Picture_out->ScaleWidth(), 404);
    ASSERT_EQ(w->Picture_out->ScaleHeight(), 884);
    const char* const middle = "202,88,202,796";
    struct Case {
        int line;
        const char* key;
    } cases[] = {{1, "goal_Line1"}, {2, "goal_Line2"}};
    for (const Case& c : cases) {
        w->Option_selected_camera_Click(c.line);
        w->findChild<QAction*>(QStringLiteral("item_reset_line"))->trigger();
        EXPECT_EQ(line_of(*w, c.line), middle) << c.line;
        EXPECT_EQ(Read_INI("Goal_Lines", c.key, g_ini_File_Path, "N/A"), middle) << c.line;
    }
    // What was stored is what the next start reads.
    delete w;
    w = nullptr;
    Write_INI("Settings", "lastcrop", "200*300", g_ini_File_Path);
    load();
    EXPECT_EQ(line_of(*w, 1), middle);
}

TEST_F(FirstStartTest, TheFirstCameraStartTakesTheFirstListedSourceAndSaysSo) {
    const char* const kGone = "Could not find the saved Video source! Please re-select Video source!";
    struct Case {
        const char* what;
        std::vector<std::string> sources;
        const char* saved;        // nullptr: nothing saved
        const char* expected;     // the source that runs
        bool said;                // the status row names the first listed source
        int messages;
    } cases[] = {
        {"fresh install, the test pattern only", {capture::kTestPatternName}, nullptr, capture::kTestPatternName, true, 0},
        {"fresh install, two sources", {"Cam A", capture::kTestPatternName}, nullptr, "Cam A", true, 0},
        {"saved source gone", {"Cam A", capture::kTestPatternName}, "Cam Z", "Cam A", true, 1},
        {"saved source present", {"Cam A", capture::kTestPatternName}, capture::kTestPatternName,
         capture::kTestPatternName, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<capture::PatternSourceEntry> table;
        for (const auto& n : c.sources) table.push_back(capture::PatternSourceEntry{n, {}});
        capture::set_source_table(table);
        fresh_settings(captures.path());
        if (c.saved) {
            Write_INI("capturesettings", "friendlyname", c.saved, g_ini_File_Path);
            Write_INI("capturesettings", "videoproperty", "0", g_ini_File_Path);
        }
        const size_t reports_before = scope.errors.reports.size();
        load();
        scope.prompter.clear();
        click("Command_start_camera");
        advance(1000);
        EXPECT_EQ(scope.prompter.messages(), c.messages);
        if (c.messages) {
            EXPECT_TRUE(scope.prompter.shown(kGone));
        }
        EXPECT_EQ(scope.errors.reports.size(), reports_before);
        EXPECT_TRUE(w->Capture_Engine()->Camera_Running());
        EXPECT_EQ(w->Capture_Engine()->Current_FriendlyName(), c.expected);
        EXPECT_EQ(w->Capture_Engine()->Component().SelectedFormatIndex(), 0);
        auto* said = control<QLabel>("Label_video_source");
        EXPECT_EQ(said->isVisible(), c.said);
        if (c.said) {
            EXPECT_NE(said->text().indexOf(QString::fromStdString(c.expected)), -1) << said->text().toStdString();
            EXPECT_EQ(said->toolTip().toStdString(), said->text().toStdString());  // whole where the row cuts it
        }
        EXPECT_EQ(text("Label_capture_fault").indexOf(QStringLiteral("no format")), -1);
        // Nothing of the choice is written to the settings.
        EXPECT_EQ(Read_INI("capturesettings", "friendlyname", g_ini_File_Path, "noname"), c.saved ? c.saved : "noname");
        click("Command_start_camera");
        delete w;
        w = nullptr;
    }
}

TEST_F(FirstStartTest, SetTimesGoesWithTheViewedRecording) {
    load();
    Heat_Recording_Spec spec;
    spec.ticks = even_ticks(20, 1000, 40);
    spec.start_tick = "900";
    const std::string path = captures.file("viewed.zk3");
    write_heat_recording(path, spec);
    auto* frame = w->Frame_settimes;
    EXPECT_FALSE(frame->isVisible());  // nothing open at the start

    struct Case {
        const char* what;
        std::function<void(FirstStartTest&)> close;
    } cases[] = {
        {"closed by Start camera", [](FirstStartTest& t) { t.click("Command_start_camera"); }},
        {"camera stopped afterwards",
         [](FirstStartTest& t) {
             t.click("Command_start_camera");
             t.advance(1500);  // past the button's repeat guard
             t.click("Command_start_camera");
         }},
        {"closed by the window's close", [](FirstStartTest& t) { t.w->Do_Close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        advance(1500);
        if (w->Camera_Running()) click("Command_start_camera");
        advance(1500);
        w->Handle_Open(path);
        ASSERT_TRUE(w->Recording_Object().File_open());
        EXPECT_TRUE(frame->isVisible());
        w->Slider_play->setValue(10);
        w->Command_BOX_set_time_Click(0);
        EXPECT_FALSE(w->Command_BOX_set_time[0]->styleSheet().isEmpty());  // box 1 holds a time
        // What the results window shows of the heat that its emptying leaves alone.
        ASSERT_TRUE(w->Form_Kest_Results);
        auto& results = *w->Form_Kest_Results;
        const std::string started = results.Label_heat_started->text().toStdString();
        ASSERT_NE(started, "Started at");
        std::vector<QImage> boxes;
        std::vector<bool> circles;
        for (size_t i = 0; i < 6; ++i) {
            boxes.push_back(results.Picture_box[i]->image());
            circles.push_back(results.Shape_dead_circle[i]->isHidden());
        }
        c.close(*this);
        advance(300);
        EXPECT_FALSE(w->Recording_Object().File_open());
        EXPECT_FALSE(frame->isVisible());
        for (int i = 0; i < 6; ++i) EXPECT_TRUE(w->Command_BOX_set_time[i]->styleSheet().isEmpty()) << i;
        // The results window loses the closed heat's names and times; its start, box pictures
        // and dead-heat circles stay.
        ASSERT_EQ(w->Form_Kest_Results, &results);
        EXPECT_EQ(results.Label_time[0]->text().toStdString(), "00,00");
        EXPECT_EQ(results.Label_name[0]->text().toStdString(), "");
        EXPECT_EQ(results.Label_heat_started->text().toStdString(), started);
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_TRUE(results.Picture_box[i]->image() == boxes[i]) << "box picture " << i;
            EXPECT_EQ(results.Shape_dead_circle[i]->isHidden(), circles[i]) << "dead-heat circle " << i;
        }
    }
}

TEST_F(FirstStartTest, TheCaptureFolderLabelAsksForAFolderUntilOneIsChosen) {
    std::ofstream(g_ini_File_Path, std::ios::binary | std::ios::trunc);  // nothing chosen yet
    load();
    EXPECT_EQ(text("Label_capture_folder").toStdString(), "Click to change!");
    EXPECT_EQ(control<QLabel>("Label_capture_folder")->toolTip().toStdString(), "Click to change!");

    auto saved = Form_Kestrune::Folder_Dialog();
    std::string asked_with = "not asked";
    Form_Kestrune::Folder_Dialog() = [&](QWidget*, const std::string& folder) {
        asked_with = folder;
        return captures.path();
    };
    w->Label_capture_folder_Click();
    Form_Kestrune::Folder_Dialog() = saved;
    EXPECT_EQ(asked_with, "Click to change!");
    EXPECT_EQ(text("Label_capture_folder").toStdString(), captures.path());
    EXPECT_EQ(Read_INI("Settings", "save_folder", g_ini_File_Path, "N/A"), captures.path());
}

}  // namespace
}  // namespace kestrune::ktest
