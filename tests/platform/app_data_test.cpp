#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "platform/app_data.h"
#include "tests/support/fixtures.h"

namespace kestrune {
namespace {

class AppDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_DATA_HOME");
        old_ = old ? old : "";
    }
    void TearDown() override { setenv("XDG_DATA_HOME", old_.c_str(), 1); }
    ktest::TempDir dir;
    std::string old_;
};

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
    ASSERT_TRUE(ensure_app_data_folder(path, error));  // already there: fine
}

TEST_F(AppDataTest, AFolderThatCannotBeMadeIsReportedNotReturned) {
    const std::string file = dir.file("plain");
    std::ofstream(file) << "x";
    for (const std::string& home : {file, dir.path()}) {
        if (home == dir.path()) std::ofstream(dir.file("Kestrune")) << "in the way";
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        std::string path, error;
        EXPECT_FALSE(ensure_app_data_folder(path, error)) << home;
        EXPECT_NE(error.find(home + "/Kestrune"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace kestrune
