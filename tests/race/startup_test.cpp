// Start-up and shut-down of the race window.
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <filesystem>
#include <fstream>

#include "capture/capture_hdmi.h"
#include "recording/video_file_handler.h"
#include "tests/race/race_fixture.h"

namespace kestrune::ktest {
namespace {

namespace fs = std::filesystem;

TEST_F(RaceWindowTest, StartsWithTheVirtualKitAttachedDuringTheWait) {
    const uint32_t start = env.clock.tick();
    Form_Kestrune& w = load();
    EXPECT_TRUE(w.Load_Completed());
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(exit_codes.empty());
    EXPECT_EQ(env.prompter.messages(), 0);
    EXPECT_EQ(uint32_t(g_Start_Mill), start);
    // The one-second pumped wait comes after the checks; the kit attached in it.
    EXPECT_GE(env.clock.tick() - uint32_t(g_Checks_Done_Mill), 1000u);
    EXPECT_TRUE(m_Phidget_Present);
    EXPECT_TRUE(w.m_Phidget_Attached);
    EXPECT_EQ(g_Phidget_Serial, "112233");
    ASSERT_TRUE(w.obj_ZK3_Handler);
    EXPECT_EQ(w.obj_ZK3_Handler->ID_string(), "Public");
    EXPECT_TRUE(w.obj_Capture_HDMI);
    EXPECT_TRUE(w.Hook_Installed());
    EXPECT_EQ(g_Event_Files_Folder, app_data() + "/Kestrune Event Files/");
    EXPECT_EQ(w.pos(), QPoint(0, 0));
    // The source-selection window is loaded (hidden) before the race window's own steps.
    ASSERT_NE(Form_select_Video::Loaded(), nullptr);
    EXPECT_FALSE(Form_select_Video::Loaded()->isVisible());
}

TEST_F(RaceWindowTest, ClosingTheWindowShutsTheProgramDownOnce) {
    Form_Kestrune& w = load();
    fs::create_directories(app_data() + "/CrashDumps");
    std::ofstream(app_data() + "/CrashDumps/Kestrune.exe.1234.dmp") << "x";
    std::ofstream(app_data() + "/CrashDumps/other.exe.1.dmp") << "x";
    w.show();
    const uint32_t before = env.clock.tick();
    w.close();
    EXPECT_TRUE(g_Program_Ending);
    EXPECT_FALSE(w.obj_Capture_HDMI);
    EXPECT_FALSE(w.Hook_Installed());
    EXPECT_FALSE(fs::exists(app_data() + "/CrashDumps/Kestrune.exe.1234.dmp"));
    EXPECT_TRUE(fs::exists(app_data() + "/CrashDumps/other.exe.1.dmp"));
    EXPECT_EQ(Loaded_Form_Count(), 0);
    EXPECT_EQ(Form_select_Video::Loaded(), nullptr);
    EXPECT_EQ(quits, 1);
    // Two one-second sleeps and ten 100 ms drain rounds, all on the fake clock.
    EXPECT_GE(env.clock.tick() - before, 3000u);
    EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace kestrune::ktest
