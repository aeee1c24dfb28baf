#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include "core/errors.h"
#include "race/recording_name.h"
#include "recording/video_file_handler.h"
#include "tests/support/fixtures.h"
#include "tests/support/test_scope.h"

namespace kestrune::live {
namespace {

const LocalDateTime kWhen{2026, 12, 13, 21, 5, 7, 0};

TEST(RecordingName, FileNameTable) {
    struct Case {
        const char* folder;
        const char* event;
        const char* heat;
        const char* path;
    } cases[] = {
        {"/data/Races", "Spring Cup", "3", "/data/Races/Spring Cup_3_2026_12_13 21_05_07.zk3"},
        {"/data/Races/", "Spring Cup", "3", "/data/Races/Spring Cup_3_2026_12_13 21_05_07.zk3"},
        {"/data/Races", "No event", "", "/data/Races/No event__2026_12_13 21_05_07.zk3"},
        // The folder is kept as chosen, even with characters the file name may not hold.
        {"/data/Race-Day, 1: x", "Cup", "1", "/data/Race-Day, 1: x/Cup_1_2026_12_13 21_05_07.zk3"},
        // Event and heat parts: separators, control characters and leading dots replaced.
        {"/r", "../../etc/passwd", "1", "/r/___.._etc_passwd_1_2026_12_13 21_05_07.zk3"},
        {"/r", "A/B\\C", "2", "/r/A_B_C_2_2026_12_13 21_05_07.zk3"},
        {"/r", "Tab\there\nnew", "7", "/r/Tab_here_new_7_2026_12_13 21_05_07.zk3"},
        {"/r", ".hidden", "1", "/r/_hidden_1_2026_12_13 21_05_07.zk3"},
        {"/r", "Derby: 1-2, final", "1/2", "/r/Derby_ 1_2_ final_1_2_2026_12_13 21_05_07.zk3"},
        {"/r", "Grand Prix \xC3\xA9t\xC3\xA9", "4", "/r/Grand Prix \xC3\xA9t\xC3\xA9_4_2026_12_13 21_05_07.zk3"},
        {"/", "Cup", "1", "/Cup_1_2026_12_13 21_05_07.zk3"},
    };
    for (const auto& c : cases) EXPECT_EQ(Recording_Path(c.folder, c.event, c.heat, kWhen), c.path) << c.event;
}

TEST(RecordingName, ALongEventNameIsCutSoTheFileCanBeMade) {
    const std::string event(300, 'E');
    const std::string name = Recording_File_Name(event, "12", kWhen);
    EXPECT_LE(name.size() + 8, 255u);  // room for a "_NNNNNN" suffix
    EXPECT_TRUE(name.ends_with("_12_2026_12_13 21_05_07.zk3")) << name;
    // Never cut inside a character: 200 two-byte letters.
    std::string accents;
    for (int i = 0; i < 200; ++i) accents += "\xC3\xA9";
    const std::string n2 = Recording_File_Name(accents, "1", kWhen);
    const std::string part = n2.substr(0, n2.find("_1_2026"));
    EXPECT_EQ(part.size() % 2, 0u);
    EXPECT_LE(n2.size(), 255u);
}

TEST(RecordingName, AnExistingNameGetsANumberedSuffix) {
    std::set<std::string> taken;
    auto exists = [&](const std::string& p) { return taken.count(p) > 0; };
    const std::string p = "/r/Cup_1_2026_12_13 21_05_07.zk3";
    EXPECT_EQ(Unused_Recording_Path(p, exists), p);
    taken.insert(p);
    EXPECT_EQ(Unused_Recording_Path(p, exists), "/r/Cup_1_2026_12_13 21_05_07_2.zk3");
    taken.insert("/r/Cup_1_2026_12_13 21_05_07_2.zk3");
    EXPECT_EQ(Unused_Recording_Path(p, exists), "/r/Cup_1_2026_12_13 21_05_07_3.zk3");
    // A dot in the folder is not taken for the extension.
    taken.insert("/r.d/name");
    EXPECT_EQ(Unused_Recording_Path("/r.d/name", exists), "/r.d/name_2");
    // A name that is always taken ends with an error, never a loop without end.
    EXPECT_THROW(Unused_Recording_Path(p, [](const std::string&) { return true; }), RuntimeError);
}

TEST(RecordingName, OnDiskAFileAFolderOrALinkIsTaken) {
    ktest::TempDir dir;
    const std::string p = dir.file("Cup_1.zk3");
    EXPECT_EQ(Unused_Recording_Path(p), p);
    { std::ofstream(p) << "operator's file"; }
    ::mkdir(dir.file("Cup_1_2.zk3").c_str(), 0755);
    ::symlink("/nonexistent", dir.file("Cup_1_3.zk3").c_str());  // a dangling link is taken too
    EXPECT_EQ(Unused_Recording_Path(p), dir.file("Cup_1_4.zk3"));
}

// What another copy of the program sharing the capture folder leaves there: bytes of its
// own, which no create may change.
const std::string kOther_Copys_Bytes = std::string("other copy's recording\0\x01\xFF", 25);

std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Another copy makes the free name between the look and the exclusive create: that file
// stays as it is and the new recording is made under the next free name, "_2", as for a
// file that was there beforehand.
TEST(RecordingName, AFileMadeBetweenTheLookAndTheCreateIsLeftAndTheNextNameTaken) {
    test::Program_Scope env{{.traps_armed = false}};
    ktest::TempDir dir;
    const std::string wanted = dir.file("Cup_1_2026_12_13 21_05_07.zk3");
    cls_VideoFile_handler f;
    std::vector<std::string> tried;
    const std::string made = Create_Unused_Recording(wanted, [&](const std::string& path) {
        tried.push_back(path);
        // The other copy wins the first name in the moment between.
        if (tried.size() == 1) { std::ofstream(path, std::ios::binary) << kOther_Copys_Bytes; }
        f.File_name(path);
        f.Initiate_ZK3_File();
    });
    const std::string second = dir.file("Cup_1_2026_12_13 21_05_07_2.zk3");
    EXPECT_EQ(made, second);
    EXPECT_EQ(tried, (std::vector<std::string>{wanted, second}));
    EXPECT_EQ(bytes_of(wanted), kOther_Copys_Bytes);
    // The recording is the new one: a header block of its own ("ZKX3", 32016 bytes,
    // "ZKXX" at its end) and nothing else, and the object holds its name.
    const std::string block = bytes_of(second);
    ASSERT_EQ(block.size(), 32016u);
    EXPECT_EQ(block.substr(0, 8), std::string("ZKX3\x10\x7D\0\0", 8));
    EXPECT_EQ(block.substr(32012), "ZKXX");
    EXPECT_EQ(f.File_name(), second);
    EXPECT_EQ(env.prompter.messages(), 0) << env.prompter.last_message();
    EXPECT_TRUE(env.errors.empty());
}

// How many names are tried while other files keep appearing, and which errors end it.
TEST(RecordingName, CreatingAgainIsBoundedAndOnlyForANameTakenMeanwhile) {
    struct Case {
        const char* what;
        int racers;          // names another copy takes in the moment between
        int32_t error;       // what the create raises otherwise (0: it makes the file)
        const char* made;    // "" when the create's error is passed on
        int32_t passed_on;   // that error's number
        int tries;
    } cases[] = {
        {"no race", 0, 0, "Cup.zk3", 0, 1},
        {"one race", 1, 0, "Cup_2.zk3", 0, 2},
        {"three races", 3, 0, "Cup_4.zk3", 0, 4},
        {"the last try wins", kCreate_Recording_Tries - 1, 0, "Cup_10.zk3", 0, kCreate_Recording_Tries},
        {"always taken", 1000, 0, "", err::FileExists, kCreate_Recording_Tries},
        {"another error", 0, err::PermissionDenied, "", err::PermissionDenied, 1},
        {"another error after a race", 1, err::PermissionDenied, "", err::PermissionDenied, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ktest::TempDir dir;
        int tries = 0;
        auto create = [&](const std::string& path) {
            struct stat st {};
            if (::lstat(path.c_str(), &st) == 0) Raise(err::FileExists, "File already exists");  // never replaced
            if (++tries <= c.racers) {
                std::ofstream(path, std::ios::binary) << kOther_Copys_Bytes;
                Raise(err::FileExists, "File already exists");
            }
            if (c.error) Raise(c.error, "refused");
            std::ofstream(path, std::ios::binary) << "new";
        };
        if (*c.made) {
            EXPECT_EQ(Create_Unused_Recording(dir.file("Cup.zk3"), create), dir.file(c.made));
            EXPECT_EQ(bytes_of(dir.file(c.made)), "new");
        } else {
            try {
                Create_Unused_Recording(dir.file("Cup.zk3"), create);
                ADD_FAILURE() << "no error";
            } catch (const RuntimeError& e) {
                EXPECT_EQ(e.number(), c.passed_on);
            }
        }
        EXPECT_EQ(tries, c.tries);
        // Every file the other copy made is as it made it.
        for (int n = 1; n <= std::min(c.racers, tries); ++n) {
            const std::string name = n == 1 ? dir.file("Cup.zk3") : dir.file("Cup_" + std::to_string(n) + ".zk3");
            EXPECT_EQ(bytes_of(name), kOther_Copys_Bytes) << name;
        }
    }
}

}  // namespace
}  // namespace kestrune::live
