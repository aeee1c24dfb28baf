/*
 * Tests how the data folder, the key store file and the configuration home are built from
 * XDG_DATA_HOME, XDG_CONFIG_HOME and HOME, byte for byte even when they are not UTF-8. The tests
 * also check that the folder is created, accepted again when it already exists, and reported
 * through the error string when it cannot be made. The fixture saves the three variables before
 * each test and restores or unsets them afterwards, and resets the key store path, so one test's
 * settings never reach the next.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/app_data.h"
#include "platform/key_store.h"
#include "tests/support/fixtures.h"

namespace kestrune {
namespace {

// TearDown pairs saved_[i] with kVariables[i], so this order and the push order in SetUp must
// match.
const char* const kVariables[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"};

class AppDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* v : kVariables) {
            const char* old = std::getenv(v);
            // nullopt marks a variable that was unset, so TearDown unsets it instead of setting it
            // empty.
            saved_.push_back(old ? std::optional<std::string>(old) : std::nullopt);
        }
    }
    void TearDown() override {
        for (size_t i = 0; i < std::size(kVariables); ++i) {
            if (saved_[i]) setenv(kVariables[i], saved_[i]->c_str(), 1);
            else unsetenv(kVariables[i]);
        }
        // Clearing the path makes the key store follow the data folder again, as the check in the
        // first test relies on.
        set_key_store_path("");
    }
    ktest::TempDir dir;
    std::vector<std::optional<std::string>> saved_;
};

// A null value unsets the variable. That differs from an empty XDG_DATA_HOME, which is a case of
// its own that falls back to HOME.
void set_or_unset(const char* name, const char* value) {
    if (value) setenv(name, value, 1);
    else unsetenv(name);
}

// Every name below the folder, as its bytes are.
std::vector<std::string> names_below(const std::string& folder) {
    std::vector<std::string> names;
    // native() keeps the names as raw bytes, with no conversion that could alter Latin-1 names.
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) names.push_back(e.path().native());
    return names;
}

// The data folder is the environment's path as its bytes are, also when they are not
// UTF-8 (a Latin-1 "läufe"); XDG_DATA_HOME counts only when it is an absolute path.
TEST_F(AppDataTest, TheFolderIsThePathAsItsBytesAre) {
    const std::string latin1 = dir.file("l\xE4ufe");
    const std::string xdg = latin1 + "/share";
    const struct {
        const char* name;
        std::optional<std::string> xdg_data_home;  // nothing: unset
        std::string home;
        std::string expected;
    } cases[] = {
        {"data home in Latin-1", xdg, dir.path(), latin1 + "/share/Kestrune"},
        {"with a trailing slash", xdg + "/", dir.path(), latin1 + "/share/Kestrune"},
        {"home in Latin-1, no data home", std::nullopt, latin1, latin1 + "/.local/share/Kestrune"},
        {"an empty data home", "", latin1, latin1 + "/.local/share/Kestrune"},
        {"a relative data home", "l\xE4ufe/share", latin1, latin1 + "/.local/share/Kestrune"},
    };
    // Each case sets both variables itself, so cases do not inherit from one another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_or_unset("XDG_DATA_HOME", c.xdg_data_home ? c.xdg_data_home->c_str() : nullptr);
        setenv("HOME", c.home.c_str(), 1);
        EXPECT_EQ(app_data_folder_path(), c.expected);
        std::string path, error;
        ASSERT_TRUE(ensure_app_data_folder(path, error)) << error;
        EXPECT_EQ(path, c.expected);
        struct stat st {};
        ASSERT_EQ(::stat(c.expected.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The key store lives there too.
        set_key_store_path("");
        EXPECT_EQ(key_store().file_path(), c.expected + "/Kestrune_keys.txt");
    }
    // No name created anywhere may contain the UTF-8 replacement character's bytes, which would
    // show a lossy conversion of the path.
    for (const std::string& name : names_below(dir.path()))
        EXPECT_EQ(name.find("\xEF\xBF\xBD"), std::string::npos) << name;

    // The configuration home follows the same rules.
    setenv("HOME", latin1.c_str(), 1);
    set_or_unset("XDG_CONFIG_HOME", (latin1 + "/conf").c_str());
    EXPECT_EQ(config_home_path(), latin1 + "/conf");
    // A relative XDG_CONFIG_HOME is ignored, so the result falls back to HOME plus "/.config".
    set_or_unset("XDG_CONFIG_HOME", "conf");
    EXPECT_EQ(config_home_path(), latin1 + "/.config");
    set_or_unset("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(config_home_path(), latin1 + "/.config");
}

TEST_F(AppDataTest, TheFolderIsMadeUnderTheDataHome) {
    const std::string home = dir.file("deeper/share");
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    EXPECT_EQ(app_data_folder_path(), home + "/Kestrune");
    std::string path, error;
    ASSERT_TRUE(ensure_app_data_folder(path, error)) << error;
    EXPECT_EQ(path, home + "/Kestrune");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // A second call on the existing folder must still succeed.
    ASSERT_TRUE(ensure_app_data_folder(path, error));  // already there: fine
}

TEST_F(AppDataTest, AFolderThatCannotBeMadeIsReportedNotReturned) {
    const std::string file = dir.file("plain");
    std::ofstream(file) << "x";
    // In the first pass the data home is a plain file. In the second, a file named Kestrune stands
    // where the folder should go.
    for (const std::string& home : {file, dir.path()}) {
        if (home == dir.path()) std::ofstream(dir.file("Kestrune")) << "in the way";
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        std::string path, error;
        EXPECT_FALSE(ensure_app_data_folder(path, error)) << home;
        // The error must name the full folder path that could not be made.
        EXPECT_NE(error.find(home + "/Kestrune"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace kestrune
