// A goal- or split-line text that is not a line, in the settings or in a recording: the
// error reaches the error report of the procedure that read it (the start-up, the camera
// start, the open), with that procedure's location and no routine information.
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/settings.h"
#include "recording/video_file_handler.h"
#include "tests/race/live_fixture.h"
#include "tests/race/race_fixture.h"
#include "tests/race/viewing_fixture.h"

namespace kestrune::ktest {
namespace {

namespace fs = std::filesystem;

// Lines 2 to 4 of the report the operator reads for the error.
std::vector<std::string> report_lines(const ErrorReportArgs& a) {
    Error_Report r;
    Fill_Report_Lines(r, a);
    return {r.line[2], r.line[3], r.line[4]};
}

struct SettingsCase {
    const char* name;
    const char* goal;   // the settings' texts of the goal and the split line
    const char* split;
    const char* description;  // report line 2
    Line_Ends read;      // the line whose text is a line, read all the same
    int read_line;
};

const SettingsCase kSettingsCases[] = {
    {"GoalItemNotANumber", "10,20,x,40", "5,6,7,8", "error description: 13, Type mismatch", {{5, 6}, {7, 8}}, 2},
    {"SplitTooFewItems", "1,2,3,4", "1,2,3456", "error description: 9, Subscript out of range", {{1, 2}, {3, 4}}, 1},
    {"GoalNoComma", "Kest goal finish", "50,60,70,80", "error description: 9, Subscript out of range",
     {{50, 60}, {70, 80}}, 2},
};

void write_lines(const std::string& ini, const SettingsCase& c) {
    fs::create_directories(fs::path(ini).parent_path());
    std::ofstream(ini, std::ios::binary) << "[Goal_lines]\r\nGoal_line1=" << c.goal << "\r\nGoal_line2=" << c.split
                                         << "\r\n";
}

class StartUpLineTextTest : public RaceWindowTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(StartUpLineTextTest, IsReportedAsTheStartUpsErrorAndTheCameraStaysUsable) {
    const SettingsCase& c = GetParam();
    write_lines(ini(), c);
    window = new Form_Kestrune;
    // The camera command the live concern builds, as the start-up finds it.
    ASSERT_NE(window->Control("Command_start_camera"), nullptr);
    window->Form_Load();
    ASSERT_EQ(scope->errors.count(), 1u);
    EXPECT_EQ(report_lines(scope->errors.last()),
              (std::vector<std::string>{c.description, "Location of error: Form_Load of Form Form_Kestrune, line: 0",
                                        "Routine specific information: "}));
    EXPECT_EQ(window->Line(c.read_line), c.read);
    // The start-up ends there; the camera it made is still there to be started.
    EXPECT_FALSE(window->Load_Completed());
    EXPECT_TRUE(window->Capture_Engine());
    EXPECT_FALSE(window->Camera_Unusable());
    EXPECT_TRUE(window->Control("Command_start_camera")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Texts, StartUpLineTextTest, ::testing::ValuesIn(kSettingsCases),
                         [](const ::testing::TestParamInfo<SettingsCase>& i) { return std::string(i.param.name); });

TEST_F(LiveRoadTest, ALineTextThatIsNotALineIsReportedByTheCameraStartAndStop) {
    load();
    ASSERT_TRUE(scope.errors.empty());
    w->Option_selected_camera_Click(2);  // the split line edited
    for (const SettingsCase& c : kSettingsCases) {
        scope.errors.clear();
        write_lines(g_ini_File_Path, c);
        const bool was_running = w->Capture_Engine()->Camera_Running();
        click("Command_start_camera");
        ASSERT_EQ(scope.errors.count(), 1u) << c.name;
        EXPECT_EQ(report_lines(scope.errors.last()),
                  (std::vector<std::string>{c.description,
                                            "Location of error: Command_start_camera_Click of Form Form_Kestrune, line: 0",
                                            "Routine specific information: "}))
            << c.name;
        EXPECT_EQ(w->Line(c.read_line), c.read) << c.name;
        // The camera was started (or stopped) before the lines were read; the rest of the
        // command is left: the split line stays the edited one.
        EXPECT_NE(w->Capture_Engine()->Camera_Running(), was_running) << c.name;
        EXPECT_EQ(w->Edit_Line(), 2) << c.name;
        advance(3000);
    }
}

class OpenLineTextTest : public RaceWindowTest {
protected:
    TempDir files;
};

TEST_F(OpenLineTextTest, ALineTextThatIsNotALineIsReportedByTheOpen) {
    struct Case {
        const char* goal;
        const char* split;
        const char* description;
        bool goal_taken;  // the goal line comes first and is taken over before the split line fails
    };
    const Case cases[] = {
        {"10,20,x,40", "20,4,20,43", "error description: 13, Type mismatch", false},
        {"12,4,12,43", "N/A", "error description: 9, Subscript out of range", true},
        {"Kest goal finish", "20,4,20,43", "error description: 9, Subscript out of range", false},
        {"12,4,12,43", "1,2,3", "error description: 9, Subscript out of range", true},
    };
    Form_Kestrune& w = *(window = new Form_Kestrune);
    w.Form_Load();
    ASSERT_TRUE(scope->errors.empty());
    int n = 0;
    for (const Case& c : cases) {
        Heat_Recording_Spec s;
        s.ticks = {999000, 1000000, 1001000};
        s.start_tick = "1000000";
        s.goal_line = c.goal;
        s.split_line = c.split;
        const std::string path = files.file("heat" + std::to_string(++n) + ".zk3");
        write_heat_recording(path, s);
        w.Set_Line(1, {{1, 1}, {1, 2}});
        scope->errors.clear();
        prompter().clear();
        w.Handle_Open(path);
        ASSERT_EQ(scope->errors.count(), 1u) << c.goal << " / " << c.split;
        EXPECT_EQ(report_lines(scope->errors.last()),
                  (std::vector<std::string>{c.description, "Location of error: Handle_Open of Form Form_Kestrune, line: 0",
                                            "Routine specific information: "}))
            << c.goal << " / " << c.split;
        EXPECT_EQ(w.Line(1), c.goal_taken ? (Line_Ends{{12, 4}, {12, 43}}) : (Line_Ends{{1, 1}, {1, 2}}))
            << c.goal << " / " << c.split;
        EXPECT_EQ(prompter().messages(), 0) << c.goal << " / " << c.split;
        // An open that stopped leaves nothing half-open.
        EXPECT_FALSE(w.Recording_Object().File_open()) << c.goal << " / " << c.split;
    }
}

}  // namespace
}  // namespace kestrune::ktest
