// A capture end killed with SIGKILL part-way: the recording, opened afterwards, shows every
// slot that reached the disk whole, byte for byte as an uninterrupted capture end wrote it,
// and counts them; a torn last slot is not counted.
//
// The capture end runs in a child process. It is killed either at a chosen byte of the file
// (the child may not grow the file past it: the write that would raises SIGKILL in the
// child, with the bytes up to that point on disk, as a kill in the middle of a write leaves
// them) or from outside once the file has grown past a size, wherever the child then is.
#include <signal.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/resource.h>

#include <cstring>
#include <optional>

#include "tests/recording/write_fixture.h"
#include "platform/unload_signals.h"
#include "tests/support/file_size_limit.h"

namespace kestrune::ktest {
namespace {

constexpr int64_t kHeader = 32016;
constexpr int kFrames = 300;

class KillCaptureTest : public WriteTest {
protected:
    // A recording initiated at path and sized for the frames, ready for its capture end.
    std::unique_ptr<cls_VideoFile_handler> prepared(const std::string& path) {
        auto h = make_handler();
        initiate(*h, path);
        h->Calculate_Compressed_Size(frames);
        return h;
    }

    // The capture end of h, as the race window runs it, in a child process. With limit > 0
    // the child is killed (SIGKILL) when it first writes past that many bytes of the file.
    pid_t start_capture_end(cls_VideoFile_handler& h, int64_t limit) {
        const pid_t pid = fork();
        if (pid != 0) return pid;
        std::optional<File_Size_Limit> fsize;  // lives until the child ends
        if (limit > 0) {
            fsize.emplace(limit, [](int) { ::kill(::getpid(), SIGKILL); });
            if (!fsize->set()) _exit(3);
        }
        h.Open_zk3_for_Append();
        h.Append_Capture(frames);
        h.Close_File();
        _exit(0);
    }

    // Opens the recording the killed child left and checks it against the uninterrupted
    // one: as many frames as whole slots on disk, each slot's bytes unchanged, the count
    // stored, the last frame shown with its own stamp.
    void check_reopened(const std::string& path, const Bytes& whole, int64_t slot) {
        const Bytes cut = read_bytes(path);
        ASSERT_GE(static_cast<int64_t>(cut.size()), kHeader);
        const int32_t complete = static_cast<int32_t>((static_cast<int64_t>(cut.size()) - kHeader) / slot);
        ASSERT_LE(cut.size(), whole.size());
        EXPECT_TRUE(std::equal(cut.begin() + kHeader, cut.end(), whole.begin() + kHeader))
            << "the slots on disk differ from the uninterrupted capture's";

        env.prompter.clear();
        reports.clear();
        cls_VideoFile_handler h;
        h.ID_string("Public");
        ASSERT_TRUE(h.Open_File(path));
        EXPECT_EQ(h.num_Frames(), complete);
        if (complete > 0) {
            EXPECT_TRUE(env.prompter.shown(std::to_string(complete) + (complete == 1 ? " frame was" : " frames were") +
                                           " found in " + path + " after the 0 frames its header counts, and added"))
                << env.prompter.last_message();
            PictureBox box;
            box.setInnerSize(64, 48);
            for (int32_t k : {1, (complete + 1) / 2, complete}) {
                h.Draw_RGB_frame(k, box);
                EXPECT_FALSE(h.Tag_Error()) << k;
                EXPECT_FALSE(h.Slot_Damaged()) << k;
                EXPECT_EQ(h.Timestamp_long(), frames.Item(k).Capture_Mill()) << k;
            }
            h.Draw_RGB_frame(complete + 1, box);
            EXPECT_TRUE(h.Tag_Error());
        }
        h.Close_File();
        EXPECT_TRUE(reports.empty()) << reports.front().description;

        // The count reached the header; the slots were left as they were.
        const Bytes after = read_bytes(path);
        EXPECT_EQ(stored_header(after)->G_Frames_no(), complete);
        ASSERT_EQ(after.size(), cut.size());
        EXPECT_TRUE(std::equal(after.begin() + kHeader, after.end(), cut.begin() + kHeader));
    }
};

TEST_F(KillCaptureTest, EveryWholeSlotComesBackAfterAKillAtAnyPoint) {
    width = 64;
    height = 48;
    add_frames(kFrames);

    // The uninterrupted capture end, the same way (in a child).
    const std::string ref_path = dir.file("whole.zk3");
    auto ref = prepared(ref_path);
    const int64_t slot = zk3::slot_size(ref->Rounded_Compressed_Size());
    int status = 0;
    ASSERT_EQ(waitpid(start_capture_end(*ref, 0), &status, 0) > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    const Bytes whole = read_bytes(ref_path);
    ASSERT_EQ(static_cast<int64_t>(whole.size()), kHeader + kFrames * slot);
    ASSERT_EQ(stored_header(whole)->G_Frames_no(), kFrames);

    struct Cut {
        const char* what;
        int64_t at;  // bytes of the file on disk when the child is killed
    } cuts[] = {
        {"before the first slot", kHeader},
        {"one byte into the first slot", kHeader + 1},
        {"right after the first slot", kHeader + slot},
        {"inside slot 58's picture", kHeader + 57 * slot + slot / 2},
        {"inside slot 124's fixed part", kHeader + 123 * slot + 8},
        {"inside slot 200's end tag", kHeader + 200 * slot - 1},
        {"right after slot 299", kHeader + 299 * slot},
        {"one byte short of the last slot", kHeader + kFrames * slot - 1},
    };
    int n = 0;
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("cut" + std::to_string(n++) + ".zk3");
        auto h = prepared(path);
        ASSERT_EQ(zk3::slot_size(h->Rounded_Compressed_Size()), slot);
        status = 0;
        ASSERT_GT(waitpid(start_capture_end(*h, c.at), &status, 0), 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        h.reset();
        ASSERT_EQ(static_cast<int64_t>(read_bytes(path).size()), c.at);
        check_reopened(path, whole, slot);
    }

    // Killed from outside once the file has passed a size: wherever the child then is.
    for (const int64_t past : {kHeader + 10 * slot, kHeader + kFrames / 2 * slot + slot / 3}) {
        SCOPED_TRACE("killed from outside past " + std::to_string(past) + " bytes");
        const std::string path = dir.file("kill" + std::to_string(n++) + ".zk3");
        auto h = prepared(path);
        const pid_t pid = start_capture_end(*h, 0);
        ASSERT_GT(pid, 0);
        status = 0;
        bool ended = false;
        for (;;) {  // bounded by the child's own end
            struct stat st {};
            if (::stat(path.c_str(), &st) == 0 && st.st_size > past) break;
            const pid_t w = waitpid(pid, &status, WNOHANG);
            ASSERT_GE(w, 0);
            if (w == pid) {
                ended = true;
                break;
            }
            sched_yield();
        }
        if (!ended) {
            ::kill(pid, SIGKILL);
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
        }
        h.reset();
        if (WIFSIGNALED(status)) {
            check_reopened(path, whole, slot);
        } else {
            // It ended before the kill: the whole capture, counted.
            const Bytes b = read_bytes(path);
            EXPECT_EQ(b.size(), whole.size());
            EXPECT_TRUE(std::equal(b.begin() + kHeader, b.end(), whole.begin() + kHeader));
            EXPECT_EQ(stored_header(b)->G_Frames_no(), kFrames);
        }
    }
}

// A file-size limit (`ulimit -f`, a service manager's or a quota's) reached in the middle of
// an append: with the program's own handling of the limit's signal the write fails as on a
// full disk, reported once; the slots before it are stored and counted, and the process
// runs on instead of being ended by SIGXFSZ.
TEST_F(KillCaptureTest, AnAppendPastTheFileSizeLimitIsReportedAndTheProcessRunsOn) {
    width = 64;
    height = 48;
    add_frames(40);
    const std::string path = dir.file("limited.zk3");
    auto h = prepared(path);
    const int64_t slot = zk3::slot_size(h->Rounded_Compressed_Size());
    constexpr int32_t kStored = 10;
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(out[0]);
        Ignore_File_Size_Signal();  // as the program does at its start
        rlimit lim{};
        ::getrlimit(RLIMIT_FSIZE, &lim);
        lim.rlim_cur = static_cast<rlim_t>(kHeader + kStored * slot + slot / 2);
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(3);
        reports.clear();
        h->Open_zk3_for_Append();
        h->Append_Capture(frames);
        h->Close_File();
        std::string said = std::to_string(reports.size());
        for (const auto& r : reports) said += "\n" + std::to_string(r.number) + " " + r.description;
        [[maybe_unused]] const ssize_t n = ::write(out[1], said.data(), said.size());
        _exit(0);
    }
    ::close(out[1]);
    std::string said;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // One report, the system's words for the limit in it.
    EXPECT_EQ(said.substr(0, said.find('\n')), "1") << said;
    EXPECT_NE(said.find(std::strerror(EFBIG)), std::string::npos) << said;
    const Bytes file = read_bytes(path);
    EXPECT_EQ(static_cast<int64_t>(file.size()), kHeader + kStored * slot);
    EXPECT_EQ(stored_header(file)->G_Frames_no(), kStored);
}

}  // namespace
}  // namespace kestrune::ktest
