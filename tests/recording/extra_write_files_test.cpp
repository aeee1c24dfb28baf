// Renaming a recording, testing whether a file is in use, file dates and the sizes of
// the object's images.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <regex>

#include "core/file_helpers.h"
#include "tests/recording/write_fixture.h"

namespace kestrune::ktest {
namespace {

// Each test gets a fresh handler from make_handler; recorded() runs initiate, add_frames(3) and
// capture_end on it in that order and returns the path, so the handler still names the recording
// when the rename, lock and date checks begin.
class ExtraFilesTest : public WriteTest {
protected:
    // A recording of one capture of three frames.
    std::string recorded(cls_VideoFile_handler& h, const std::string& name) {
        const std::string path = dir.file(name);
        initiate(h, path);
        add_frames(3);
        capture_end(h);
        return path;
    }
};

TEST_F(ExtraFilesTest, NewObjectImagesArePalSized) {
    auto h = make_handler();
    // Before any file is named, DIB_sizes gives the width,height of each of the two object images,
    // separated by a blank, both at 720 by 576.
    EXPECT_EQ(h->Legacy().DIB_sizes(), "720,576 720,576");
}

TEST_F(ExtraFilesTest, RenameMovesTheRecordingAndOpensItUnderTheNewName) {
    auto h = make_handler();
    const std::string old_path = recorded(*h, "heat 1.zk3");
    const Bytes before = read_bytes(old_path);

    // rename_file takes a bare name and places it in the recording's own folder. The test then
    // checks that the bytes moved unchanged, the handler reopened the file under the new path with
    // its three frames, and no error flag or prompt was raised.
    EXPECT_TRUE(h->Legacy().rename_file("final 1.zk3"));
    const std::string new_path = dir.file("final 1.zk3");
    EXPECT_FALSE(FileExists(old_path));
    EXPECT_EQ(read_bytes(new_path), before);
    EXPECT_EQ(h->File_name(), new_path);
    EXPECT_TRUE(h->File_open());
    EXPECT_EQ(h->num_Frames(), 3);
    EXPECT_FALSE(g_Error_Flag);
    EXPECT_EQ(env.prompter.messages(), 0);
}

TEST_F(ExtraFilesTest, RenameNeverReplacesAFile) {
    auto h = make_handler();
    const std::string path = recorded(*h, "heat 1.zk3");
    const std::string other = dir.file("heat 2.zk3");
    write_bytes(other, Bytes(100, 0x42));
    const Bytes mine = read_bytes(path);

    // The other recording and the recording's own name both count as an existing target. Prompter
    // calls and g_Error_Flag are reset on each pass, so each refusal must prompt exactly once and
    // set the flag by itself.
    for (const std::string& target : {std::string("heat 2.zk3"), std::string("heat 1.zk3")}) {
        env.prompter.calls.clear();
        g_Error_Flag = false;
        EXPECT_FALSE(h->Legacy().rename_file(target)) << target;
        ASSERT_EQ(env.prompter.calls.size(), 1u) << target;
        EXPECT_EQ(env.prompter.calls[0].text, "New file already exists!");
        EXPECT_TRUE(g_Error_Flag);
    }
    // Neither file was touched, and the handler still holds the old path.
    EXPECT_EQ(read_bytes(other), Bytes(100, 0x42));
    EXPECT_EQ(read_bytes(path), mine);
    EXPECT_EQ(h->File_name(), path);
}

TEST_F(ExtraFilesTest, RenameRefusesNamesOutsideTheFolder) {
    auto h = make_handler();
    const std::string path = recorded(*h, "heat 1.zk3");
    // Empty names, dot entries and names with a forward or back slash throw BadFileName instead of
    // returning false, as an existing target does.
    for (const std::string& bad : {std::string(""), std::string("."), std::string(".."), std::string("../up.zk3"),
                                   std::string("sub/x.zk3"), std::string("a\\b.zk3")}) {
        try {
            h->Legacy().rename_file(bad);
            ADD_FAILURE() << "accepted \"" << bad << "\"";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), err::BadFileName) << bad;
        }
    }
    EXPECT_TRUE(FileExists(path));
    // A name that climbs out of the folder must not have created a file one level up.
    EXPECT_FALSE(FileExists(dir.path() + "/../up.zk3"));

    auto fresh = make_handler();  // no file name at all
    // A handler that has never been given a file name also throws; its error number is not
    // checked.
    EXPECT_THROW(fresh->Legacy().rename_file("x.zk3"), RuntimeError);
}

TEST_F(ExtraFilesTest, FileInUse) {
    const std::string path = dir.file("any.zk3");
    // -999 means no ordinary file at the path. 0 means the file exists and nobody holds it. -1
    // means it is held.
    EXPECT_EQ(cls_VideoFile_legacy::IsFileInUse(path), -999);
    EXPECT_EQ(cls_VideoFile_legacy::IsFileInUse(dir.path()), -999);  // a folder is no file
    write_bytes(path, Bytes(10, 1));
    EXPECT_EQ(cls_VideoFile_legacy::IsFileInUse(path), 0);

    // Locked by another holder.
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(cls_VideoFile_legacy::IsFileInUse(path), -1);
    ::close(fd);
    EXPECT_EQ(cls_VideoFile_legacy::IsFileInUse(path), 0);

    // Held open, without a lock: by another descriptor, or by a recording object.
    const int plain = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(plain, 0);
    // A descriptor opened without any lock still counts as in use, so the check looks at more than
    // flock locks.
    EXPECT_EQ(cls_VideoFile_legacy::IsFileInUse(path), -1);
    ::close(plain);
    auto h = make_handler();
    const std::string rec = dir.file("held.zk3");
    initiate(*h, rec);
    // After initiate the handler keeps no file open. Only Open_zk3_for_Append holds it, and
    // Close_File lets it go again.
    EXPECT_EQ(cls_VideoFile_legacy::IsFileInUse(rec), 0);
    h->Open_zk3_for_Append();
    EXPECT_EQ(cls_VideoFile_legacy::IsFileInUse(rec), -1);
    h->Close_File();
    EXPECT_EQ(cls_VideoFile_legacy::IsFileInUse(rec), 0);
}

TEST_F(ExtraFilesTest, FileDates) {
    auto h = make_handler();
    const std::string path = dir.file("dated.zk3");
    h->File_name(path);
    try {
        h->Legacy().DateLastModified();
        ADD_FAILURE() << "a missing file has no date";
    } catch (const RuntimeError& e) {
        // A file that does not exist yet throws FileNotFound instead of giving an empty date.
        EXPECT_EQ(e.number(), err::FileNotFound);
    }
    EXPECT_THROW(h->Legacy().DateCreated(), RuntimeError);

    write_bytes(path, Bytes(10, 1));
    struct tm lt {};
    lt.tm_year = 2024 - 1900;
    // tm_mon counts from zero, so 2 is the third month. tm_isdst of -1 lets mktime decide on
    // daylight saving for the given local time.
    lt.tm_mon = 2;
    lt.tm_mday = 5;
    lt.tm_hour = 6;
    lt.tm_min = 7;
    lt.tm_sec = 8;
    lt.tm_isdst = -1;
    const struct timespec times[2] = {{std::mktime(&lt), 0}, {std::mktime(&lt), 0}};
    // utimensat sets only the access and modification times. That is why DateCreated below is
    // checked for its year-month-day hour:minute:second form and not for its value.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(h->Legacy().DateLastModified(), "2024-03-05 06:07:08");
    EXPECT_TRUE(std::regex_match(h->Legacy().DateCreated(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
}

}  // namespace
}  // namespace kestrune::ktest
