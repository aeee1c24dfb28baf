/*
 * Tests the file, text and number helpers against real files in a temporary folder.
 * FileHelpersTest runs in a Program_Scope whose traps start unarmed. Errors a helper leaves to its
 * caller therefore arrive as RuntimeError, while errors a helper traps itself appear in
 * env.errors.reports or as prompter messages. Some cases change file modes or the C locale, or
 * grow a sparse file, through system calls.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cwctype>
#include <deque>
#include <list>
#include <memory>
#include <vector>

#include "core/file_helpers.h"
#include "core_test_support.h"
#include "tests/support/fixtures.h"
#include "tests/support/locale_text.h"
#include "tests/support/test_scope.h"

namespace kestrune {
namespace {

using ktest::write_file;

class FileHelpersTest : public ::testing::Test {
protected:
    void SetUp() override {
    }
    // Traps start unarmed, so a helper's untrapped error reaches the test. One test arms them
    // later by setting G_compiled.
    test::Program_Scope env{{.traps_armed = false}};
    ktest::TempDir dir;
    // An alias to the reports the scope collects, read after the helpers run.
    std::vector<ErrorReportArgs>& reports = env.errors.reports;
};

TEST_F(FileHelpersTest, ParsePathSplitsAtEitherSeparator) {
    struct Case {
        const char* path;
        int16_t part;
        int32_t offset;
        const char* expected;
    } cases[] = {
        {"C:\\races\\heat1.zk3", 16, 0, "C:\\races\\"},
        {"C:\\races\\heat1.zk3", 0, 0, "heat1.zk3"},
        {"C:\\races\\heat1.zk3", 16, -1, "C:\\races"},
        {"/home/op/races/heat1.zk3", 16, 0, "/home/op/races/"},
        {"/home/op/races/heat1.zk3", 0, 0, "heat1.zk3"},
        {"/home/op/races/heat1.zk3", 16, -1, "/home/op/races"},
        {"/home/op\\old\\heat1.zk3", 16, 0, "/home/op\\old\\"},  // the last of either kind
        {"/home/op/races/", 0, 0, ""},
        {"/home/op/races/", 16, 0, "/home/op/races/"},
        {"/heat1.zk3", 16, -1, ""},
        {"/a/b", 16, 100, "/a/b"},                   // lengthened beyond the end: all of it
        {"heat1.zk3", 0, 0, "heat1.zk3"},             // a bare name is its own name
        {"heat1.zk3", 16, 0, ""},                     // and has no folder
        {"/home/op/heat1.zk3", 5, 0, "/home/op/heat1.zk3"},  // other parts: unchanged
        {"", 0, 0, ""},
        {"", 16, 0, ""},
    };
    // Part 16 gives the folder up to and including the last / or \, and part 0 gives the name
    // after it. A negative offset shortens the result, and an offset past the end is clamped to
    // the whole path. Any other part returns the path unchanged.
    for (const Case& c : cases)
        EXPECT_EQ(ParsePath(c.path, c.part, c.offset), c.expected) << c.path << " " << c.part << " " << c.offset;
    EXPECT_EQ(env.prompter.messages(), 0);
}

TEST_F(FileHelpersTest, ParsePathTrapsAnOffsetBeforeTheStart) {
    // An offset reaching before the start is trapped inside ParsePath itself, even with traps
    // unarmed. The prompter shows error 5 with the routine's name, and the result is empty.
    EXPECT_EQ(ParsePath("/a/b.zk3", 16, -5), "");
    EXPECT_EQ(env.prompter.last_message(), "5 Invalid procedure call or argument *Error in ParsePath");
}

TEST_F(FileHelpersTest, CleanFileNameReplacesColonsDashesAndCommas) {
    struct Case {
        const char* name;
        bool keep_drive;
        const char* expected;
    } cases[] = {
        {"C:2024-05-01 10:11:12", true, "C:2024_05_01 10_11_12"},
        {"C:2024-05-01 10:11:12", false, "C_2024_05_01 10_11_12"},
        {"xmldump2024-05-01, a.xml", false, "xmldump2024_05_01_ a.xml"},
        {"/home/op/my-races/heat 1, 2024-05-01 10:11.zk3", false, "/home/op/my-races/heat 1_ 2024_05_01 10_11.zk3"},
        {"C:\\my-races\\a-b.zk3", true, "C:\\my-races\\a_b.zk3"},  // only the last component
        {"", true, ""},
        {"a", true, "a"},
    };
    // With keep_drive, a colon right after a leading drive letter stays; otherwise it becomes an
    // underscore too. Dashes and commas in folder names stay, since only the last component is
    // cleaned.
    for (const Case& c : cases) EXPECT_EQ(Clean_File_Name(c.name, c.keep_drive), c.expected) << c.name;
    // Clean_Name_Component replaces the dots, both separators, the colon, the dash and the tab
    // each with one underscore, and keeps the blanks.
    EXPECT_EQ(Clean_Name_Component("../Heat 1/2: A-B\\C\t"), "___Heat 1_2_ A_B_C_");
}

TEST_F(FileHelpersTest, PathFromCommandRemovesOnePairOfQuotes) {
    struct Case {
        const char* cmd;
        const char* expected;
    } cases[] = {
        {"\"/home/op/heat 1.zk3\"", "/home/op/heat 1.zk3"},
        {"\"/home/op/heat1.zk3", "/home/op/heat1.zk3"},
        {"/home/op/heat1.zk3\"", "/home/op/heat1.zk3"},
        {"\"\"x\"\"", "\"x\""},
        {"\"", ""},
        {"", ""},
    };
    // A leading quote and a trailing quote are each dropped on their own, and only one of each. A
    // doubled pair therefore leaves the inner quotes.
    for (const Case& c : cases) EXPECT_EQ(Path_from_Command(c.cmd), c.expected) << c.cmd;
}

TEST_F(FileHelpersTest, ExistenceAndSize) {
    const std::string f = dir.file("heat1.zk3");
    write_file(f, "12345");
    EXPECT_TRUE(FileExists(f));
    EXPECT_FALSE(FileExists(dir.path()));  // a folder is no file
    EXPECT_FALSE(FileExists(dir.file("none")));
    EXPECT_FALSE(FileExists(""));
    EXPECT_TRUE(FolderExists(dir.path()));
    EXPECT_FALSE(FolderExists(f));
    EXPECT_FALSE(FolderExists(""));
    EXPECT_EQ(Large_File_Size(f), 5);
    EXPECT_EQ(Large_File_Size(""), 0);
    EXPECT_EQ(Large_File_Size(dir.file("none")), 0);
    // Sizes beyond 32 bits (a sparse file takes no room).
    const std::string big = dir.file("big.zk3");
    write_file(big, "");
    // Extends an empty file to 5,000,000,000 bytes, past what 32 bits can hold, without writing
    // any data.
    ASSERT_EQ(::truncate(big.c_str(), 5000000000LL), 0);
    EXPECT_EQ(Large_File_Size(big), 5000000000LL);
}

TEST_F(FileHelpersTest, IsReadOnlyFollowsTheModeAlsoForRoot) {
    const std::string f = dir.file("ro.zk3");
    write_file(f, "x");
    ASSERT_EQ(::chmod(f.c_str(), 0444), 0);
    // Is_ReadOnly reads the write bits of the mode. An access test would pass for root even on a
    // 0444 file.
    EXPECT_TRUE(Is_ReadOnly(f));  // also when the tests run as root
    ASSERT_EQ(::chmod(f.c_str(), 0644), 0);
    EXPECT_FALSE(Is_ReadOnly(f));
    EXPECT_FALSE(Is_ReadOnly(dir.file("none")));
    EXPECT_FALSE(Is_ReadOnly(""));
}

TEST_F(FileHelpersTest, KillFileDeletesReadOnlyFilesAndIgnoresMissingOnes) {
    const std::string f = dir.file("ro.zk3");
    write_file(f, "x");
    ASSERT_EQ(::chmod(f.c_str(), 0444), 0);
    Kill_File(f);
    EXPECT_FALSE(FileExists(f));
    Kill_File(f);  // already gone: no error
    EXPECT_TRUE(reports.empty());
    // Another failure goes to the error report and the caller goes on.
    Kill_File(dir.path());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].location, "Kill_File of Module Module_dependant");
    EXPECT_TRUE(FolderExists(dir.path()));
}

TEST_F(FileHelpersTest, GetExtension) {
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/r/heat1.zk3", "zk3"}, {"C:\\r\\heat1.ZK3", "ZK3"}, {"/r.d/heat1", ""},
        {"/r/a.tar.gz", "gz"},   {"/r/name.", ""},            {"", ""},
    };
    // The extension is whatever follows the last dot of the final component, case kept. A dot only
    // in a folder name, or at the very end, gives none.
    for (const Case& c : cases) EXPECT_EQ(Get_Extension(c.path), c.expected) << c.path;
}

// File kinds are compared in lower case by ASCII rules: only "A".."Z" change, whatever the
// C library's locale. Under tr_TR its tolower leaves "I" as it is (the lower case there is
// the dotless "ı").
TEST_F(FileHelpersTest, LCaseLowersAsciiLettersOnlyUnderTheTurkishLocale) {
    ktest::Locale_Scope turkish(LC_ALL, "tr_TR.UTF-8");
    // Locale_Scope sets LC_ALL for this test only. Without the locale the test is skipped, or it
    // fails when CI is set.
    KTEST_REQUIRE_LOCALE(turkish.ok(), "tr_TR.UTF-8");
    // Proves the Turkish rules are really active before LCase is judged under them.
    ASSERT_EQ(std::towlower(L'I'), wint_t{0x131}) << "the locale set is not Turkish: I lowers to no dotless i";
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"AVI", "avi"},
        {"ZK3", "zk3"},
        {"Sdv", "sdv"},
        {"aVi", "avi"},
        {"I420", "i420"},
        {"@AZ[`az{", "@az[`az{"},                  // the neighbours of both ranges stay
        {"\xC4\xB0I\xC4\xB1i", "\xC4\xB0i\xC4\xB1i"},  // UTF-8 "İIıi": only the ASCII "I" lowers
        {"\xC4VI\xD6", "\xC4vi\xD6"},              // ISO-8859-1 "ÄVIÖ": the upper half stays
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(LCase(c.text), c.expected) << c.text;
}

TEST_F(FileHelpersTest, FileDateOfTheProgram) {
    // Only checks that the program file's date yields some text.
    EXPECT_FALSE(FileDate().empty());
}

TEST_F(FileHelpersTest, ValidateXmlFile) {
    const std::string good = dir.file("event.xml"), empty = dir.file("empty.xml"), bad = dir.file("bad.xml");
    write_file(good, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<event><heat id=\"1\"/></event>\r\n");
    write_file(empty, "");
    write_file(bad, "<event><heat></event>");
    g_Event_File_Loaded = true;
    EXPECT_TRUE(Validate_XML_file(good));
    EXPECT_TRUE(g_Event_File_Loaded);
    // Empty, unbalanced and non-XML files all return false and clear g_Event_File_Loaded, without
    // any report.
    EXPECT_FALSE(Validate_XML_file(empty));
    EXPECT_FALSE(g_Event_File_Loaded);
    g_Event_File_Loaded = true;
    EXPECT_FALSE(Validate_XML_file(bad));
    EXPECT_FALSE(g_Event_File_Loaded);
    write_file(bad, "just text");
    g_Event_File_Loaded = true;
    EXPECT_FALSE(Validate_XML_file(bad));
    EXPECT_FALSE(g_Event_File_Loaded);
    EXPECT_TRUE(reports.empty());

    // A missing file is an error: it reaches the caller unarmed, the report armed.
    g_Event_File_Loaded = true;
    EXPECT_THROW(Validate_XML_file(dir.file("none.xml")), RuntimeError);
    G_compiled = true;
    // Setting G_compiled arms the trap inside Validate_XML_file. It then returns false and
    // reports, but leaves g_Event_File_Loaded as it was.
    EXPECT_FALSE(Validate_XML_file(dir.file("none.xml")));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].location, "Validate_XML_file of Module Module_dependant");
    EXPECT_TRUE(g_Event_File_Loaded);
}

TEST_F(FileHelpersTest, DllAvailable) {
    // A library name the loader can find gives true; an unknown or empty name gives false.
    EXPECT_TRUE(DLL_Available("libc.so.6"));
    EXPECT_FALSE(DLL_Available("libkestrune-no-such-library.so"));
    EXPECT_FALSE(DLL_Available(""));
}

TEST(TextHelpers, BooleanTexts) {
    EXPECT_EQ(Bool_To_String(true), "True");
    EXPECT_EQ(Bool_To_String(false), "False");
    EXPECT_TRUE(String_To_Bool("True"));
    // Only the exact text True counts as true: other case, blanks, digits and short forms all give
    // false.
    for (const char* s : {"true", "TRUE", "1", "t", "", " True"}) EXPECT_FALSE(String_To_Bool(s)) << s;
}

TEST(TextHelpers, FixedByteFields) {
    std::array<uint8_t, 4> tag{9, 9, 9, 9};
    String_To_Fixed_Bytes("ZKX3", tag);
    EXPECT_EQ(tag, (std::array<uint8_t, 4>{'Z', 'K', 'X', '3'}));
    EXPECT_EQ(Bytes_To_String(tag), "ZKX3");  // no zero byte: all four

    // Too long: an error, and the field keeps its bytes (a header is never wiped).
    EXPECT_THROW(String_To_Fixed_Bytes("ZKX34", tag), RuntimeError);
    EXPECT_EQ(Bytes_To_String(tag), "ZKX3");
    String_To_Fixed_Bytes("", tag);  // empty: unchanged
    EXPECT_EQ(Bytes_To_String(tag), "ZKX3");

    std::array<uint8_t, 6> field{1, 2, 3, 4, 5, 6};
    String_To_Fixed_Bytes("RGB", field);
    // A shorter text is padded with zero bytes, and Bytes_To_String reads up to the first zero or
    // to the field's end.
    EXPECT_EQ(field, (std::array<uint8_t, 6>{'R', 'G', 'B', 0, 0, 0}));
    // 8-bit text: one byte per character.
    String_To_Fixed_Bytes("Müller", field);
    // The UTF-8 ü in the source is stored as the single byte 0xFC and turned back into UTF-8 on
    // reading.
    EXPECT_EQ(field[1], 0xFC);
    EXPECT_EQ(Bytes_To_String(field), "Müller");
    std::array<uint8_t, 3> zero{};
    EXPECT_EQ(Bytes_To_String(zero), "");
}

TEST(TextHelpers, FourCharacterCodes) {
    EXPECT_EQ(FourCC_To_String(0x33584B5Au), "ZKX3");
    EXPECT_EQ(Long_To_FourCC(0x64737664u), "dvsd");
    EXPECT_EQ(String_To_FourCC("dvsd"), 0x64737664u);
    // The first character goes in the lowest byte. A text shorter than four is padded with blanks,
    // so MJ leaves 0x20 in both high bytes.
    EXPECT_EQ(String_To_FourCC("MJ"), 0x20204A4Du);
}

TEST(TextHelpers, DvHeaderCheckRaisesTheFaultFlag) {
    test::Program_Scope scope;
    g_Error_Flag = false;
    const uint8_t dv[10] = {0x1F, 0x07, 0, 0, 0, 0, 0, 0, 0, 0};
    Check_DV_Header_ID(dv, sizeof dv);
    EXPECT_FALSE(g_Error_Flag);
    const uint8_t other[10] = {0x1F, 0x06};
    // A header whose second byte differs from the good one sets g_Error_Flag.
    Check_DV_Header_ID(other, sizeof other);
    EXPECT_TRUE(g_Error_Flag);
    Check_DV_Header_ID(dv, sizeof dv);
    EXPECT_TRUE(g_Error_Flag);  // never cleared
}

TEST(NumberHelpers, RoundingAndParts) {
    // Rounds a half to the even multiple: 25/10 is 2.5, giving 20; 35/10 is 3.5, giving 40; 26/4
    // is 6.5, giving 24.
    EXPECT_EQ(Round_To_Multiple(25, 10), 20);
    EXPECT_EQ(Round_To_Multiple(35, 10), 40);
    EXPECT_EQ(Round_To_Multiple(-25, 10), -20);
    EXPECT_EQ(Round_To_Multiple(26, 4), 24);
    EXPECT_THROW(Round_To_Multiple(5, 0), RuntimeError);
    EXPECT_TRUE(Is_Odd(-3));
    EXPECT_FALSE(Is_Odd(-4));
    // Max_Variant takes the larger value and rounds it half to even. It raises when the result
    // falls outside the 32-bit range, as 3e9 does.
    EXPECT_EQ(Max_Variant(3, 7.6), 8);
    EXPECT_EQ(Max_Variant(2.5, 1), 2);  // tie to even
    EXPECT_THROW(Max_Variant(1, 3e9), RuntimeError);
    int16_t r = 0, g = 0, b = 0;
    // The low byte is red, the next green, the third blue.
    Split_RGB(0x00C08040, r, g, b);
    EXPECT_EQ(r, 0x40);
    EXPECT_EQ(g, 0x80);
    EXPECT_EQ(b, 0xC0);
    // Half_Round halves and rounds a half upward: 3 gives 1.5 and then 2, while -3 gives -1.5 and
    // then -1.
    EXPECT_EQ(Half_Round(3), 2);
    EXPECT_EQ(Half_Round(4), 2);
    EXPECT_EQ(Half_Round(-3), -1);
    EXPECT_EQ(Odd_One_Even_Two(7), 1);
    EXPECT_EQ(Odd_One_Even_Two(0), 2);
}

struct ThrowingCollection {
    void clear() { Raise(err::InvalidCall, "cannot remove", 3); }
};

TEST(CollectionHelpers, EmptyCollection) {
    test::Program_Scope env;
    g_Error_Flag = false;
    std::vector<std::unique_ptr<int>> frames;
    for (int i = 0; i < 5; ++i) frames.push_back(std::make_unique<int>(i));
    // Empty_Collection works on any type with clear(); the unique_ptr elements are freed along
    // with the vector's entries.
    Empty_Collection(frames);
    EXPECT_TRUE(frames.empty());
    std::deque<int> d{1, 2};
    Empty_Collection(d);
    EXPECT_TRUE(d.empty());
    EXPECT_FALSE(g_Error_Flag);
    ThrowingCollection broken;
    Empty_Collection(broken);
    EXPECT_TRUE(g_Error_Flag);
    EXPECT_EQ(env.prompter.last_message(), "Empty_Collection error 3");
}

}  // namespace
}  // namespace kestrune
