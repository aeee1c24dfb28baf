#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/settings.h"
#include "core_test_support.h"
#include "tests/support/fixtures.h"
#include "tests/support/test_scope.h"

namespace kestrune {
namespace {

using ktest::read_file;
using ktest::write_file;

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ini = dir.file("Kestrune_HDMI.ini");
        g_ini_File_Path = ini;
    }
    test::Program_Scope env{{.traps_armed = false}};
    ktest::TempDir dir;
    std::string ini;
};

TEST_F(SettingsTest, SectionAndKeyNamesMatchWithoutRegardToCase) {
    ASSERT_EQ(Write_INI("Settings", "Box_delay", "120", ini), 1);
    ASSERT_EQ(Write_INI("Goal_lines", "Goal_line1", "10,20,10,400", ini), 1);
    EXPECT_EQ(Read_INI("Settings", "box_delay", ini, "0"), "120");
    EXPECT_EQ(Read_INI("SETTINGS", "BOX_DELAY", ini, "0"), "120");
    EXPECT_EQ(Read_INI("Goal_Lines", "goal_Line1", ini, "N/A"), "10,20,10,400");
    // Writing in other case replaces the one line instead of adding a second.
    ASSERT_EQ(Write_INI("settings", "BOX_DELAY", "300", ini), 1);
    EXPECT_EQ(read_file(ini), "[Settings]\nBox_delay=300\n[Goal_lines]\nGoal_line1=10,20,10,400\n");
}

TEST_F(SettingsTest, MissingOrEmptyKeysGiveTheDefaultOrNA) {
    write_file(ini, "[Settings]\nlast_file=\nauto_init=1\nspaced =  value with blanks  \n");
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        const char* expected;
    } cases[] = {
        {"Settings", "last_file", "", "N/A"},         // empty value, empty default
        {"Settings", "last_file", "c:", "c:"},        // empty value, a default
        {"Settings", "missing", "", "N/A"},           // missing key
        {"Settings", "missing", "200", "200"},
        {"Nowhere", "auto_init", "0", "0"},           // missing section
        {"Settings", "auto_init", "0", "1"},
        {"Settings", "spaced", "", "value with blanks"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read_INI(c.section, c.key, ini, c.def), c.expected) << c.section << "/" << c.key;
    // A file that does not exist reads like an empty one.
    EXPECT_EQ(Read_INI("Settings", "auto_init", dir.file("none.ini"), "0"), "0");
    EXPECT_EQ(env.prompter.messages(), 0);
}

TEST_F(SettingsTest, CommentsDuplicatesAndEqualsSigns) {
    write_file(ini,
               "[Settings]\n"
               ";Heat_ID=7\n"
               "a line without an equals sign\n"
               "Heat_ID=2\n"
               "Heat_ID=3\n"
               "save_folder=/r/a=b\n");
    EXPECT_EQ(Read_INI("Settings", "Heat_ID", ini, "1"), "2");  // a comment is no key; first wins
    EXPECT_EQ(Read_INI("Settings", ";Heat_ID", ini, "1"), "1");
    EXPECT_EQ(Read_INI("Settings", "save_folder", ini, ""), "/r/a=b");
    ASSERT_EQ(Write_INI("Settings", "heat_id", "5", ini), 1);
    EXPECT_EQ(read_file(ini),
              "[Settings]\n;Heat_ID=7\na line without an equals sign\nHeat_ID=5\nHeat_ID=3\nsave_folder=/r/a=b\n");
}

std::string times(size_t n, const std::string& piece) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += piece;
    return s;
}

// What is written reads back as it was written: blanks and tabs at its ends, double quotes
// around it, letters of several bytes; a value with none of these is stored as before. The
// read limit of 511 counts characters and never cuts one in half.
TEST_F(SettingsTest, WhatIsWrittenIsReadBack) {
    const std::string ru = "\xE3\x83\xAB";          // a 3-byte letter
    const std::string ae = "\xC3\xA4";              // a 2-byte letter
    const std::string horse = "\xF0\x9F\x90\x8E";   // a 4-byte letter
    const struct Case {
        std::string value;
        std::string stored;  // the bytes after "key=" in the file
        std::string read;
    } cases[] = {
        {"Rennen 2026 ", "\"Rennen 2026 \"", "Rennen 2026 "},
        {" Rennen 2026", "\" Rennen 2026\"", " Rennen 2026"},
        {"/media/r/L\xC3\xA4ufe\t", "\"/media/r/L\xC3\xA4ufe\t\"", "/media/r/L\xC3\xA4ufe\t"},
        {"\tx\t", "\"\tx\t\"", "\tx\t"},
        {"   ", "\"   \"", "   "},
        {"\"Cam A\"", "\"\"Cam A\"\"", "\"Cam A\""},
        {"\"", "\"", "\""},
        {"\"\"", "\"\"\"\"", "\"\""},
        {"\"half", "\"half", "\"half"},
        {"a \"b\" c", "a \"b\" c", "a \"b\" c"},
        {"/media/r/Rennen 2026", "/media/r/Rennen 2026", "/media/r/Rennen 2026"},
        {"10,20,10,400", "10,20,10,400", "10,20,10,400"},
        // A folder of 200 letters of 3 bytes (600 bytes) reads whole.
        {"/" + times(199, ru), "/" + times(199, ru), "/" + times(199, ru)},
        {times(511, ru), times(511, ru), times(511, ru)},
        {times(512, ru), times(512, ru), times(511, ru)},
        {times(510, "a") + ae + "zz", times(510, "a") + ae + "zz", times(510, "a") + ae},
        {times(509, "a") + horse + horse, times(509, "a") + horse + horse, times(509, "a") + horse + horse},
        {times(510, "a") + horse + horse, times(510, "a") + horse + horse, times(510, "a") + horse},
        {std::string(600, 'x'), std::string(600, 'x'), std::string(511, 'x')},
        {" " + std::string(600, 'x'), "\" " + std::string(600, 'x') + "\"", " " + std::string(510, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.substr(0, 40));
        ASSERT_EQ(Write_INI("Settings", "save_folder", c.value, ini), 1);
        EXPECT_EQ(read_file(ini), "[Settings]\nsave_folder=" + c.stored + "\n");
        EXPECT_EQ(Read_INI("Settings", "save_folder", ini, ""), c.read);
        // Written again as it was read: the file stays as it is.
        if (c.read == c.value) {
            ASSERT_EQ(Write_INI("Settings", "save_folder", c.read, ini), 1);
            EXPECT_EQ(read_file(ini), "[Settings]\nsave_folder=" + c.stored + "\n");
        }
    }
    EXPECT_EQ(env.prompter.messages(), 0);
}

// A file written before reads as it did: values are taken between their blanks, and only a
// pair of double quotes around a value is dropped, as the profile functions read it (the
// program never wrote such a value). Bytes that are not UTF-8 count one character each.
TEST_F(SettingsTest, AnOlderFileReadsAsItDid) {
    const std::string latin1_600(600, '\xE4');
    write_file(ini,
               "[Settings]\r\n"
               "save_folder=/media/r/Rennen 2026 \r\n"
               "  Heat_ID = 3  \r\n"
               "lastcrop=400*880\t\r\n"
               "friendlyname = \"Cam A\" \r\n"
               "last_folder=\"/media/r\r\n"
               "importdir=\"\r\n"
               "last_file=a \"b\" c\r\n"
               "auto_init=\"\"\r\n"
               "Box_delay=120\r\n"
               "goal_compensation=" + latin1_600 + "\r\n");
    const struct {
        const char* key;
        std::string read;
    } cases[] = {
        {"save_folder", "/media/r/Rennen 2026"},
        {"Heat_ID", "3"},
        {"lastcrop", "400*880"},
        {"friendlyname", "Cam A"},
        {"last_folder", "\"/media/r"},
        {"importdir", "\""},
        {"last_file", "a \"b\" c"},
        {"auto_init", "N/A"},  // an empty value between quotes is empty
        {"box_delay", "120"},
        {"goal_compensation", std::string(511, '\xE4')},
    };
    for (const auto& c : cases) EXPECT_EQ(Read_INI("Settings", c.key, ini, ""), c.read) << c.key;
    // A value that reads the same is the same: writing it leaves the file as it is.
    const std::string before = read_file(ini);
    for (const char* key : {"box_delay", "last_file"})
        ASSERT_EQ(Write_INI("Settings", key, Read_INI("Settings", key, ini, ""), ini), 1);
    EXPECT_EQ(read_file(ini), before);
}

TEST_F(SettingsTest, AnEmptyPathShowsAMessage) {
    EXPECT_EQ(Read_INI("Settings", "Heat_ID", "", "1"), "");
    EXPECT_EQ(env.prompter.last_message(), "Ini_file_path is empty!");
}

TEST_F(SettingsTest, AWriteChangesOnlyTheMatchingLine) {
    const std::string before =
        "; Kestrune settings\r\n"
        "[Settings]\r\n"
        "  Heat_ID = 3\r\n"
        "lastcrop=400*880\r\n"
        "\r\n"
        "[capturesettings]\r\n"
        "friendlyname=Cam A\r\n"
        "videoproperty=2\r\n"
        "[Settings]\r\n"
        "Heat_ID=99\r\n";
    write_file(ini, before);
    ASSERT_EQ(Write_INI("Settings", "heat_id", "4", ini), 1);
    std::string expected = before;
    expected.replace(expected.find("  Heat_ID = 3"), 13, "  Heat_ID =4");
    EXPECT_EQ(read_file(ini), expected);
    EXPECT_EQ(Read_INI("Settings", "Heat_ID", ini, "1"), "4");  // the first section wins

    // A new key goes after the section's last key line; a new section to the end, both
    // with the file's own line ending.
    ASSERT_EQ(Write_INI("Settings", "goal_compensation", "250", ini), 1);
    ASSERT_EQ(Write_INI("windowpos", "Form_Kest_Results", "1,2,0,0", ini), 1);
    expected.insert(expected.find("\r\n\r\n[capturesettings]") + 2, "goal_compensation=250\r\n");
    expected += "[windowpos]\r\nForm_Kest_Results=1,2,0,0\r\n";
    EXPECT_EQ(read_file(ini), expected);
}

TEST_F(SettingsTest, AFileWithoutAFinalLineEndGetsOneBeforeAnAddedLine) {
    write_file(ini, "[Settings]\nauto_init=1");
    ASSERT_EQ(Write_INI("Settings", "open_after_finish", "0", ini), 1);
    EXPECT_EQ(read_file(ini), "[Settings]\nauto_init=1\nopen_after_finish=0\n");
    write_file(ini, "[Settings]");
    ASSERT_EQ(Write_INI("Other", "k", "v", ini), 1);
    EXPECT_EQ(read_file(ini), "[Settings]\n[Other]\nk=v\n");

    // A file cut after the CR of its last CR LF: the old value and the new key both stay.
    for (const char* cut : {"[Settings]\r\nauto_init=1\r", "[Settings]\r"}) {
        SCOPED_TRACE(cut);
        write_file(ini, cut);
        ASSERT_EQ(Write_INI("Settings", "Heat_ID", "7", ini), 1);
        EXPECT_EQ(Read_INI("Settings", "Heat_ID", ini, "1"), "7");
        const bool had_key = std::string(cut).find("auto_init") != std::string::npos;
        EXPECT_EQ(Read_INI("Settings", "auto_init", ini, ""), had_key ? "1" : "N/A");
        EXPECT_EQ(read_file(ini).rfind(cut, 0), 0u);  // the old bytes stay in front
    }
}

TEST_F(SettingsTest, TheFileIsReplacedAtomically) {
    write_file(ini, "[Settings]\nHeat_ID=1\n");
    ASSERT_EQ(::chmod(ini.c_str(), 0600), 0);
    struct stat before {};
    ASSERT_EQ(::stat(ini.c_str(), &before), 0);
    ASSERT_EQ(Write_INI("Settings", "Heat_ID", "2", ini), 1);
    struct stat after {};
    ASSERT_EQ(::stat(ini.c_str(), &after), 0);
    // A new file took the old one's place (written aside, then renamed), with its mode.
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    // Nothing is left behind beside it.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

// A write of the value the file holds already leaves the file as it is (the same file,
// not written again); any change replaces it.
TEST_F(SettingsTest, AWriteOfTheValueHeldLeavesTheFileUntouched) {
    struct Case {
        const char* key;
        const char* value;
        bool replaced;
        const char* after;
    } cases[] = {
        {"Heat_ID", "1", false, "[Settings]\r\nHeat_ID=1\r\nlast_folder=/data/a\r\n"},
        {"last_folder", "/data/a", false, "[Settings]\r\nHeat_ID=1\r\nlast_folder=/data/a\r\n"},
        {"last_folder", "/data/b", true, "[Settings]\r\nHeat_ID=1\r\nlast_folder=/data/b\r\n"},
        {"Heat_ID", "", true, "[Settings]\r\nHeat_ID=\r\nlast_folder=/data/a\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        write_file(ini, "[Settings]\r\nHeat_ID=1\r\nlast_folder=/data/a\r\n");
        struct stat before {};
        ASSERT_EQ(::stat(ini.c_str(), &before), 0);
        ASSERT_EQ(Write_INI("Settings", c.key, c.value, ini), 1);
        struct stat after {};
        ASSERT_EQ(::stat(ini.c_str(), &after), 0);
        EXPECT_EQ(before.st_ino != after.st_ino, c.replaced);
        EXPECT_EQ(read_file(ini), c.after);
    }
    // A missing file is made, also for an empty value.
    ASSERT_EQ(::unlink(ini.c_str()), 0);
    ASSERT_EQ(Write_INI("Settings", "Heat_ID", "", ini), 1);
    EXPECT_TRUE(std::filesystem::exists(ini));
    EXPECT_EQ(env.prompter.messages(), 0);
}

TEST_F(SettingsTest, AWriteThroughALinkReplacesTheFileItPointsAt) {
    const std::string real = dir.file("real.ini");
    write_file(real, "[Settings]\nHeat_ID=1\n");
    ASSERT_EQ(::symlink(real.c_str(), ini.c_str()), 0);
    ASSERT_EQ(Write_INI("Settings", "Heat_ID", "2", ini), 1);
    struct stat st {};
    ASSERT_EQ(::lstat(ini.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_file(real), "[Settings]\nHeat_ID=2\n");
}

TEST_F(SettingsTest, AFailedWriteShowsTheMessageAndReturnsFailure) {
    const std::string bad = dir.file("no such folder/Kestrune_HDMI.ini");
    EXPECT_NE(Write_INI("Settings", "Heat_ID", "2", bad), 1);
    ASSERT_EQ(env.prompter.messages(), 1);
    const auto& call = env.prompter.calls.back();
    EXPECT_EQ(call.text.rfind("Writing to INI file failed! Path = " + bad + "\n Error = 2 ", 0), 0u) << call.text;
    EXPECT_EQ(call.title, " ZKX Error");
    EXPECT_EQ(call.icon, MsgIcon::Critical);
}

TEST_F(SettingsTest, AReadOnlySettingsFileIsRefusedAlsoForRoot) {
    const std::string before = "[Settings]\r\nHeat_ID=1\r\n";
    write_file(ini, before);
    ASSERT_EQ(::chmod(ini.c_str(), 0444), 0);
    EXPECT_NE(Write_INI("Settings", "Heat_ID", "2", ini), 1);
    ASSERT_EQ(env.prompter.messages(), 1);
    EXPECT_EQ(env.prompter.last_message().rfind("Writing to INI file failed! Path = " + ini + "\n Error = ", 0), 0u)
        << env.prompter.last_message();
    // The file, its mode and the value read are as they were, whoever runs the test.
    EXPECT_EQ(read_file(ini), before);
    struct stat st {};
    ASSERT_EQ(::stat(ini.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(Read_INI("Settings", "Heat_ID", ini, ""), "1");
    // Writable again: the write goes through.
    ASSERT_EQ(::chmod(ini.c_str(), 0644), 0);
    EXPECT_EQ(Write_INI("Settings", "Heat_ID", "2", ini), 1);
    EXPECT_EQ(Read_INI("Settings", "Heat_ID", ini, ""), "2");
}

TEST_F(SettingsTest, AValueWithALineBreakIsRefusedAndTheFileKept) {
    write_file(ini, "[Settings]\nHeat_ID=1\n");
    for (const char* value : {"2\n[Evil]\nx=1", "2\r3"}) {
        env.prompter.clear();
        EXPECT_EQ(Write_INI("Settings", "Heat_ID", value, ini), 0);
        EXPECT_TRUE(env.prompter.shown("Writing to INI file failed!"));
    }
    // Names that would read back as something else.
    for (const char* key : {"a=b", ";k", "[k", ""}) EXPECT_EQ(Write_INI("Settings", key, "1", ini), 0) << key;
    EXPECT_EQ(Write_INI("Set]tings", "k", "1", ini), 0);
    EXPECT_EQ(read_file(ini), "[Settings]\nHeat_ID=1\n");
}

// With a screen left of or above the primary, the primary does not start at the desktop's
// origin: a position on the primary is kept, and one beyond it goes to the primary's own
// left or top edge, not to the other screen's.
TEST_F(SettingsTest, GetFormPosMeasuresTheStoredPositionFromThePrimarysOwnEdges) {
    struct Case {
        const char* what;
        const char* stored;
        int32_t screen_left, screen_top;  // the primary's top left; it is 19200 x 12000 twips
        int32_t left, top;                // expected
    } cases[] = {
        {"on a primary right of another screen", "22500,1500", 15360, 0, 22500, 1500},
        {"right of a primary right of another screen", "35000,1500", 15360, 0, 15360, 1500},
        {"on the primary's right edge", "34560,1500", 15360, 0, 34560, 1500},
        {"on a primary below another screen", "1500,20000", 0, 16200, 1500, 20000},
        {"below a primary below another screen", "1500,28300", 0, 16200, 1500, 16200},
        {"beyond a primary at the origin", "19500,12500", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Write_INI("windowpos", "Form_X", c.stored, ini), 1);
        int32_t l = 77, t = 88, e1 = 0, e2 = 0;
        Get_Form_Pos_On_Screen("Form_X", l, t, e1, e2, false, 19200, 12000, c.screen_left, c.screen_top);
        EXPECT_EQ(l, c.left);
        EXPECT_EQ(t, c.top);
    }
}

TEST_F(SettingsTest, StoreFormPosWritesFourNumbers) {
    Store_Form_Pos("Form_Kest_Results", 1200, -45, 0, 7);
    EXPECT_EQ(Read_INI("windowpos", "form_kest_results", ini, ""), "1200,-45,0,7");
}

TEST_F(SettingsTest, GetFormPosReadsAndChecksTheStoredPosition) {
    struct Case {
        const char* stored;  // nullptr: nothing stored
        bool no_screen_check;
        int32_t left, top, extra1, extra2;  // expected, from 77, 88, 5, 6
    } cases[] = {
        {nullptr, false, 77, 88, 5, 6},               // "0,0": both keep the caller's values
        {"-200,50", false, 77, 50, 5, 6},             // not above 0: the caller's Left stays
        {"20000,100", false, 0, 100, 5, 6},           // beyond the 19000-twip screen
        {"20000,100", true, 20000, 100, 5, 6},
        {"19000,14000", false, 19000, 14000, 5, 6},   // equal to the screen: stays
        {"100,14001,3,-4", false, 100, 0, 3, -4},     // extras without a sign test
        {"100", false, 100, 88, 5, 6},                // too few parts keep the caller's
        {"40000, 30000", true, 40000, 30000, 5, 6},   // 32-bit, blanks ignored
    };
    for (const Case& c : cases) {
        if (c.stored) ASSERT_EQ(Write_INI("windowpos", "Form_X", c.stored, ini), 1);
        else Write_INI("windowpos", "Form_X", "", ini);
        int32_t l = 77, t = 88, e1 = 5, e2 = 6;
        Get_Form_Pos_On_Screen("Form_X", l, t, e1, e2, c.no_screen_check, 19000, 14000);
        EXPECT_EQ(l, c.left) << (c.stored ? c.stored : "(none)");
        EXPECT_EQ(t, c.top) << (c.stored ? c.stored : "(none)");
        EXPECT_EQ(e1, c.extra1);
        EXPECT_EQ(e2, c.extra2);
    }
    // A caller's value far off screen to the left or top is brought back to 0.
    int32_t l = -500, t = -151, e1 = 0, e2 = 0;
    Write_INI("windowpos", "Form_X", "0,0", ini);
    Get_Form_Pos_On_Screen("Form_X", l, t, e1, e2, true, 19000, 14000);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(t, 0);
}

TEST_F(SettingsTest, GetFormPosReportsAPartThatIsNoNumber) {
    ASSERT_EQ(Write_INI("windowpos", "Form_X", "300,abc", ini), 1);
    int32_t l = 1, t = 2, e1 = 3, e2 = 4;
    // Unarmed, the error reaches the caller.
    EXPECT_THROW(Get_Form_Pos_On_Screen("Form_X", l, t, e1, e2, true, 19000, 14000), RuntimeError);
    // Armed, it shows the message; what was assigned before the error stays.
    G_compiled = true;
    l = 1;
    t = 2;
    Get_Form_Pos_On_Screen("Form_X", l, t, e1, e2, true, 19000, 14000);
    EXPECT_EQ(env.prompter.last_message(), "Get_Form_Pos error 0");
    EXPECT_EQ(l, 300);
    EXPECT_EQ(t, 2);
}

}  // namespace
}  // namespace kestrune
