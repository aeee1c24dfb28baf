#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>

#include "core/errors.h"
#include "race/recording_name.h"
#include "tests/support/fixtures.h"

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

}  // namespace
}  // namespace kestrune::live
