/*
 * Tests that checking a capture folder sorts a path into Usable, Missing or Not_Writable, and that
 * checking a usable folder leaves its files and their contents as they were.
 */
#include <gtest/gtest.h>
#include <dirent.h>

#include <fstream>
#include <set>
#include <string>

#include "race/capture_folder.h"
#include "tests/support/fixtures.h"

namespace kestrune::live {
namespace {

// Names in the folder other than "." and "..", sorted; a folder that cannot be opened gives an
// empty set.
std::set<std::string> entries(const std::string& folder) {
    std::set<std::string> out;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") out.insert(n);
        }
        ::closedir(d);
    }
    return out;
}

TEST(CaptureFolder, AUsableFolderIsLeftAsItWas) {
    ktest::TempDir dir;
    // The operator's own file named like the old fixed test file is never touched.
    { std::ofstream(dir.file("testfile.txt")) << "keep me"; }
    const auto before = entries(dir.path());
    const Folder_Check c = Check_Capture_Folder(dir.path());
    EXPECT_EQ(c.state, Folder_State::Usable);
    // Equal sets before and after mean the check left no file of its own behind.
    EXPECT_EQ(entries(dir.path()), before);
    std::ifstream in(dir.file("testfile.txt"));
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep me");
}

TEST(CaptureFolder, MissingAndUnwritableFolders) {
    ktest::TempDir dir;
    { std::ofstream(dir.file("a_file")) << "x"; }
    EXPECT_EQ(Check_Capture_Folder("Click to change!").state, Folder_State::Missing);
    EXPECT_EQ(Check_Capture_Folder("").state, Folder_State::Missing);
    EXPECT_EQ(Check_Capture_Folder(dir.file("gone")).state, Folder_State::Missing);
    // A path to a plain file counts as Missing, the same as a path that does not exist.
    EXPECT_EQ(Check_Capture_Folder(dir.file("a_file")).state, Folder_State::Missing);
    // No one, not even root, can make a file in /proc.
    const Folder_Check p = Check_Capture_Folder("/proc");
    EXPECT_EQ(p.state, Folder_State::Not_Writable);
    // A Not_Writable result must carry a reason.
    EXPECT_FALSE(p.reason.empty());
}

}  // namespace
}  // namespace kestrune::live
