#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "core/file_helpers.h"
#include "core/hooks.h"
#include "core/init.h"
#include "core/settings.h"
#include "core_test_support.h"
#include "tests/support/fixtures.h"
#include "tests/support/test_scope.h"

namespace kestrune {
namespace {

// Points XDG_DATA_HOME elsewhere for one test.
class DataHome {
public:
    explicit DataHome(const std::string& path) {
        const char* old = std::getenv("XDG_DATA_HOME");
        had_ = old != nullptr;
        if (old) old_ = old;
        setenv("XDG_DATA_HOME", path.c_str(), 1);
    }
    ~DataHome() {
        if (had_) setenv("XDG_DATA_HOME", old_.c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
    }

private:
    bool had_ = false;
    std::string old_;
};

class InitTest : public ::testing::Test {
protected:
    void SetUp() override {
        G_compiled = false;
        g_Init_Done = false;
    }
    test::Program_Scope env;
    ktest::TempDir dir;
};

TEST_F(InitTest, InitGlobalsSetsTheValuesAndCreatesTheSettingsFile) {
    DataHome home(dir.path());
    Init_Globals();
    EXPECT_TRUE(g_Init_Done);
    EXPECT_TRUE(g_Dog_Race_Mode);
    EXPECT_EQ(g_Prog_ID, "Kestrune_HDMI");
    EXPECT_TRUE(std::regex_match(g_Version, std::regex("[0-9]+\\.[0-9]+\\.[0-9]+"))) << g_Version;
    EXPECT_EQ(g_AppData_Folder, dir.path() + "/Kestrune");
    EXPECT_EQ(g_ini_File_Path, dir.path() + "/Kestrune/Kestrune_HDMI.ini");
    EXPECT_TRUE(FolderExists(g_AppData_Folder));
    EXPECT_EQ(g_AppCompat_Layers, "**Not found!");
    EXPECT_FALSE(g_Comp_Name.empty());
    EXPECT_EQ(g_Comp_CPUInfo.rfind("CPU= ", 0), 0u);
    EXPECT_NE(g_Comp_PhysRAM.find("% Free)"), std::string::npos);
    EXPECT_FALSE(g_OS_Version.empty());
    // The bitness values went into the new settings file.
    ASSERT_TRUE(FileExists(g_ini_File_Path));
    EXPECT_EQ(Read_INI("Settings", "osbitness", g_ini_File_Path, ""), g_Comp_OSBitness);
    EXPECT_EQ(Read_INI("Settings", "cpubitness", g_ini_File_Path, ""), g_Comp_CPUBitness);
    EXPECT_EQ(env.prompter.messages(), 0);

    // A second run (the results window's) sets the same values again.
    const std::string path = g_ini_File_Path, os = g_Comp_OSBitness;
    g_Init_Done = false;
    Init_Globals();
    EXPECT_TRUE(g_Init_Done);
    EXPECT_EQ(g_ini_File_Path, path);
    EXPECT_EQ(g_Comp_OSBitness, os);
}

TEST_F(InitTest, AFolderThatCannotBeMadeStillStandsAsTheFolderAndEachSettingsWriteSaysSo) {
    const std::string blocker = dir.file("a-file");
    ktest::write_file(blocker, "x");
    DataHome home(blocker);  // the data folder would have to be inside a file
    Init_Globals();
    EXPECT_TRUE(g_Init_Done);
    EXPECT_EQ(g_AppData_Folder, blocker + "/Kestrune");
    const std::string ini = blocker + "/Kestrune/Kestrune_HDMI.ini";
    EXPECT_EQ(g_ini_File_Path, ini);
    EXPECT_FALSE(FolderExists(g_AppData_Folder));
    // The two bitness values cannot be stored: each write says so itself, and nothing else
    // is said here (the race window's start-up tells what is wrong with the folder).
    ASSERT_EQ(env.prompter.messages(), 2);
    for (const auto& c : env.prompter.calls)
        EXPECT_EQ(c.text.rfind("Writing to INI file failed! Path = " + ini + "\n Error = ", 0), 0u) << c.text;
}

TEST_F(InitTest, TestCompiledArmsTheTraps) {
    Test_Compiled();
    EXPECT_TRUE(G_compiled);
    EXPECT_FALSE(In_IDE());
}

TEST_F(InitTest, StopAllCaptureStopsThenRaisesTheFaultFlag) {
    g_Error_Flag = false;
    std::vector<bool> flag_when_called;
    hooks::Stop_all_cams = [&] { flag_when_called.push_back(g_Error_Flag); };
    Stop_All_Capture();
    hooks::Stop_all_cams = nullptr;
    ASSERT_EQ(flag_when_called.size(), 1u);
    EXPECT_FALSE(flag_when_called[0]);
    EXPECT_TRUE(g_Error_Flag);
    // Without a capture engine it still raises the flag.
    g_Error_Flag = false;
    Stop_All_Capture();
    EXPECT_TRUE(g_Error_Flag);
}

}  // namespace
}  // namespace kestrune
