// A capture under an address-space limit (RLIMIT_AS, as a service manager, container or
// shell sets it): the frame store stops at its bound before an allocation fails, and the
// capture end appends every frame it kept with its encoding threads, in a process that
// runs on.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <new>
#include <sstream>

#include "tests/recording/write_fixture.h"
#include "tests/support/process_memory.h"

namespace kestrune::ktest {
namespace {

using AddressLimitTest = WriteTest;

// A child process limited to what it maps now plus the capture end's headroom plus
// `room` bytes stores 600x1080 frames (the capture store's pooled pictures) until the
// store's bound, then appends them on six encoding threads.
TEST_F(AddressLimitTest, TheStoreStopsBeforeAnAllocationFailsAndEveryKeptFrameIsAppended) {
    width = 600;
    height = 1080;
    const std::string path = dir.file("limited.zk3");
    const std::vector<uint8_t> picture = make_frame_pixels(width, height, 7, FrameLook::Race);
    Frame_Pool_Release();  // no pool worker holds the pool's lock across the fork
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(out[0]);
        auto say = [&](const std::string& s) {
            [[maybe_unused]] const ssize_t n = ::write(out[1], s.data(), s.size());
        };
        constexpr uint64_t kRoom = uint64_t(200) << 20;
        rlimit lim{};
        ::getrlimit(RLIMIT_AS, &lim);
        lim.rlim_cur = static_cast<rlim_t>(Process_Vm_Size() + FrameCollection::kAppend_Headroom + kRoom);
        if (::setrlimit(RLIMIT_AS, &lim) != 0) _exit(3);
        FrameCollection store;
        store.set_memory_limit(FrameCollection::default_memory_limit());
        int32_t k = 0;
        try {
            for (; k < 2000; ++k) {
                auto buf = std::make_unique<CVideobuff_RGB>();
                buf->set_RGB_Length_Recycled(static_cast<int32_t>(picture.size()));
                buf->FillData_RGB(picture.data(), picture.size());
                buf->PutTimestamp(500000 + k * 20, 52200000 + k * 20, k == 0 ? 0 : 20);
                if (!store.Add_Or_Keep(buf)) break;
            }
        } catch (const std::bad_alloc&) {
            say("an allocation failed at frame " + std::to_string(k + 1) + " of a store bound at " +
                std::to_string(store.memory_limit()));
            _exit(2);
        }
        auto h = make_handler();
        h->Encode_Threads(6);
        h->Set_Frame_Source(&store);
        initiate(*h, path);
        h->Calculate_Compressed_Size(store);
        h->Measured_fps(50);
        h->Close_File();
        h->Open_zk3_for_Append();
        h->Append_Capture(store);
        h->Close_File();
        std::ostringstream s;
        s << store.Count() << ' ' << store.limit_reached() << ' ' << h->Last_Capture().stored << ' '
          << h->Last_Capture().not_stored << ' ' << reports.size();
        for (const auto& r : reports) s << '\n' << r.description;
        say(s.str());
        _exit(0);
    }
    ::close(out[1]);
    std::string said;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ": "
                                   << said;
    ASSERT_EQ(WEXITSTATUS(status), 0) << said;

    std::istringstream in(said);
    int32_t kept = 0, stored = 0, not_stored = 0;
    bool full = false;
    size_t report_count = 0;
    in >> kept >> full >> stored >> not_stored >> report_count;
    EXPECT_TRUE(full) << said;  // the bound engaged, not an allocation failure
    // Three quarters of the 200 MiB left over, in frames of 1944000 bytes, less what the
    // child mapped besides them meanwhile.
    EXPECT_GE(kept, 40) << said;
    EXPECT_LE(kept, 81) << said;
    EXPECT_EQ(stored, kept) << said;
    EXPECT_EQ(not_stored, 0) << said;
    EXPECT_EQ(report_count, 0u) << said;
    const Bytes file = read_bytes(path);
    EXPECT_EQ(stored_header(file)->G_Frames_no(), kept);
}

}  // namespace
}  // namespace kestrune::ktest
