#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"

using namespace kestrune;
namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void put(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

mode_t mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

size_t entries(const std::string& folder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

struct Fd {
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    int fd;
};

}  // namespace

TEST(FileIo, ReadsExactlyAndTellsAnEarlyEnd) {
    ktest::TempDir dir;
    const std::string path = dir.file("ten");
    put(path, "0123456789");
    Fd f(::open(path.c_str(), O_RDONLY));
    ASSERT_GE(f.fd, 0);
    char buf[8] = {};
    EXPECT_EQ(file_io::read_exact(f.fd, buf, 4, 3), 0);
    EXPECT_EQ(std::string(buf, 4), "3456");
    EXPECT_EQ(file_io::read_exact(f.fd, buf, 4, 8), file_io::kEndOfFile);
    size_t got = 99;
    EXPECT_EQ(file_io::read_up_to(f.fd, buf, 8, 7, got), 0);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(std::string(buf, 3), "789");
    int64_t len = 0;
    EXPECT_EQ(file_io::file_length(f.fd, len), 0);
    EXPECT_EQ(len, 10);
    // A write to a descriptor opened for reading reports the system's errno.
    EXPECT_EQ(file_io::write_all(f.fd, "x", 1, 0), EBADF);
    EXPECT_EQ(file_io::read_exact(-1, buf, 1, 0), EBADF);
}

TEST(FileIo, WritesAllAtOffsetsAppendsAndGathers) {
    ktest::TempDir dir;
    const std::string path = dir.file("w");
    Fd f(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644));
    ASSERT_GE(f.fd, 0);
    EXPECT_EQ(file_io::write_all(f.fd, "abcdef", 6, 0), 0);
    EXPECT_EQ(file_io::write_all(f.fd, "XY", 2, 2), 0);
    char a[] = "12", b[] = "", c[] = "345";
    iovec iov[3] = {{a, 2}, {b, 0}, {c, 3}};
    EXPECT_EQ(file_io::write_all(f.fd, iov, 3, 6), 0);
    EXPECT_EQ(file_io::sync_data(f.fd), 0);
    EXPECT_EQ(slurp(path), "abXYef12345");

    Fd app(::open(path.c_str(), O_WRONLY | O_APPEND));
    EXPECT_EQ(file_io::write_all(app.fd, "!", 1), 0);
    EXPECT_EQ(slurp(path), "abXYef12345!");
}

TEST(FileIo, ReadsWholeFilesAndTellsAMissingOne) {
    ktest::TempDir dir;
    std::string bytes(200000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
    put(dir.file("big"), bytes);
    std::string out = "old";
    EXPECT_EQ(file_io::read_whole_file(dir.file("big"), out), 0);
    EXPECT_EQ(out, bytes);
    EXPECT_EQ(file_io::read_whole_file(dir.file("none"), out), ENOENT);
    EXPECT_TRUE(out.empty());
}

TEST(FileIo, ReplacesAtomicallyKeepingTheModeAndTheLink) {
    ktest::TempDir dir;
    const std::string path = dir.file("settings.ini");
    // A new file gets the mode asked for.
    EXPECT_EQ(file_io::replace_atomically(path, "one", 0600), 0);
    EXPECT_EQ(slurp(path), "one");
    EXPECT_EQ(mode_of(path), 0600u);
    // An existing file keeps its mode.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    EXPECT_EQ(file_io::replace_atomically(path, "two"), 0);
    EXPECT_EQ(slurp(path), "two");
    EXPECT_EQ(mode_of(path), 0640u);
    // Through a link the target is replaced and the link stays.
    const std::string link = dir.file("link.ini");
    fs::create_symlink(path, link);
    EXPECT_EQ(file_io::replace_atomically(link, "three"), 0);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(path), "three");
    EXPECT_EQ(entries(dir.path()), 2u);  // no temporary left behind
}

TEST(FileIo, AFailedReplaceKeepsTheOldFileAndLeavesNoTemporary) {
    ktest::TempDir dir;
    // A folder in the way: refused, nothing made.
    fs::create_directory(dir.file("folder"));
    EXPECT_EQ(file_io::replace_atomically(dir.file("folder"), "x"), EISDIR);
    EXPECT_TRUE(fs::is_directory(dir.file("folder")));
    // A missing folder: the errno of making the temporary.
    EXPECT_EQ(file_io::replace_atomically(dir.file("no such folder/x"), "x"), ENOENT);
    EXPECT_EQ(entries(dir.path()), 1u);
}

// Saves `bytes` to path in a child process that the system kills in the middle of writing
// the temporary (the file size limit is below the bytes, and going past it raises
// SIGXFSZ): what a save cut off by the end of its process leaves. True when the child died
// of it.
bool save_killed_midway(const std::string& path, const std::string& bytes) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit small{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &small);
        file_io::replace_atomically(path, bytes);
        ::_exit(0);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
}

// A save killed between writing its temporary and renaming it leaves the temporary. The
// next save removes it, and only it: the operator's own files beside the saved one, of any
// name (copies, backups, names of six letters or digits after the file's), links, folders
// and a temporary that a save under way elsewhere holds locked stay.
TEST(FileIo, ASaveRemovesOnlyTheTemporariesThatKilledSavesLeft) {
    ktest::TempDir dir;
    const std::string path = dir.file("Kestrune_HDMI.ini");
    std::ofstream(path) << "[Settings]\n";
    std::ofstream(dir.file("target")) << "t";
    const std::string half(3 * 4096, 'h');
    ASSERT_TRUE(save_killed_midway(path, half));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename() != "Kestrune_HDMI.ini" && e.path().filename() != "target")
            left.push_back(e.path().filename().string());
    ASSERT_EQ(left.size(), 1u);
    const std::string stale = left[0];
    EXPECT_EQ(slurp(path), "[Settings]\n");  // the old file is whole

    struct Entry {
        const char* name;
        enum { File, Link, Folder } kind;
    } kept[] = {
        {"Kestrune_HDMI.ini.backup", Entry::File},   {"Kestrune_HDMI.ini.before", Entry::File},
        {"Kestrune_HDMI.ini.orig01", Entry::File},   {"Kestrune_HDMI.ini.Ab12Cd", Entry::File},
        {"Kestrune_HDMI.ini.000000", Entry::File},   {"Kestrune_HDMI.ini.bak", Entry::File},
        {"Kestrune_HDMI.ini~", Entry::File},         {".Kestrune_HDMI.ini.swp", Entry::File},
        {"Spring.xml.backup", Entry::File},          {"Results.xml.orig01", Entry::File},
        {".kestrune-save-Ab12C", Entry::File},       // five letters
        {".kestrune-save-Ab12Cd7", Entry::File},     // seven
        {".kestrune-save-Ab-2Cd", Entry::File},      // not a letter or digit
        {".kestrune-save-Ab12Cd.bak", Entry::File},  // the operator's copy of one
        {".Kestrune-save-Ab12Cd", Entry::File},      // another name
        {".kestrune-save-Lnk123", Entry::Link},      // a link, even to a file
        {".kestrune-save-Dir123", Entry::Folder},
    };
    for (const Entry& e : kept) {
        const std::string p = dir.file(e.name);
        if (e.kind == Entry::File) std::ofstream(p) << "the operator's";
        if (e.kind == Entry::Link) fs::create_symlink(dir.file("target"), p);
        if (e.kind == Entry::Folder) fs::create_directory(p);
    }
    // A temporary another save is writing now: its writer holds the lock.
    const std::string busy = dir.file(".kestrune-save-Busy01");
    std::ofstream(busy) << "being written";
    Fd writer{::open(busy.c_str(), O_RDWR | O_CLOEXEC)};
    ASSERT_GE(writer.fd, 0);
    ASSERT_EQ(::flock(writer.fd, LOCK_EX), 0);

    EXPECT_EQ(file_io::replace_atomically(path, "[Settings]\nHeat_ID=2\n"), 0);
    EXPECT_EQ(slurp(path), "[Settings]\nHeat_ID=2\n");
    EXPECT_FALSE(fs::exists(dir.file(stale))) << stale;
    for (const Entry& e : kept) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir.file(e.name)))) << e.name;
        if (e.kind == Entry::File) EXPECT_EQ(slurp(dir.file(e.name)), "the operator's") << e.name;
    }
    EXPECT_TRUE(fs::exists(busy));
    EXPECT_TRUE(fs::exists(dir.file("target")));

    // Once its writer is gone, it is stale too, and removed (also without a save).
    ::close(writer.fd);
    writer.fd = -1;
    EXPECT_EQ(file_io::remove_stale_temporaries(path), 1);
    EXPECT_FALSE(fs::exists(busy));
    EXPECT_EQ(entries(dir.path()), 2u + std::size(kept));
}

// A file's name may be as long as the file system takes: its save's temporary is named
// apart from it.
TEST(FileIo, AFileWithANameOfTheLongestLengthIsSaved) {
    ktest::TempDir dir;
    const std::string path = dir.file(std::string(255, 'n'));
    EXPECT_EQ(file_io::replace_atomically(path, "one"), 0);
    EXPECT_EQ(file_io::replace_atomically(path, "two"), 0);
    EXPECT_EQ(slurp(path), "two");
    EXPECT_EQ(entries(dir.path()), 1u);
}
