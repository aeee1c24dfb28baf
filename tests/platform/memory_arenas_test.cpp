// Threads under an address-space limit leave the limit to the program's data.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/memory_arenas.h"
#include "tests/support/process_memory.h"

namespace kestrune {
namespace {

// In a child under a real limit of what it maps now plus 512 MiB: twelve threads each
// allocate and hold a block, and the address space they took is reported (MiB), or -1
// when a thread or an allocation could not be had.
long address_space_taken_by_threads(bool bound) {
    int out[2];
    if (::pipe(out) != 0) return -2;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        rlimit lim{};
        ::getrlimit(RLIMIT_AS, &lim);
        lim.rlim_cur = static_cast<rlim_t>(ktest::Process_Vm_Size() + (uint64_t(512) << 20));
        if (::setrlimit(RLIMIT_AS, &lim) != 0) _exit(3);
        if (bound && !Bound_Memory_Arenas()) _exit(4);
        const uint64_t before = ktest::Process_Vm_Size();
        std::mutex m;
        std::condition_variable cv;
        int ready = 0;
        bool go = false;
        bool failed = false;
        std::vector<std::thread> threads;
        try {
            for (int i = 0; i < 12; ++i)
                threads.emplace_back([&] {
                    void* block = std::malloc(64 << 10);  // below the size the library maps alone
                    std::unique_lock<std::mutex> g(m);
                    if (!block) failed = true;
                    ++ready;
                    cv.notify_all();
                    cv.wait(g, [&] { return go; });
                    std::free(block);
                });
        } catch (const std::exception&) {
            failed = true;
        }
        long taken = -1;
        {
            std::unique_lock<std::mutex> g(m);
            cv.wait(g, [&] { return ready == int(threads.size()); });
            if (!failed) taken = long((ktest::Process_Vm_Size() - before) >> 20);
            go = true;
            cv.notify_all();
        }
        for (std::thread& t : threads) t.join();
        const std::string said = std::to_string(taken);
        [[maybe_unused]] const ssize_t n = ::write(out[1], said.data(), said.size());
        _exit(0);
    }
    ::close(out[1]);
    char buf[64] = {};
    const ssize_t n = ::read(out[0], buf, sizeof buf - 1);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || n <= 0) return -3;
    return std::atol(buf);
}

TEST(MemoryArenas, UnderAnAddressSpaceLimitThreadsLeaveTheLimitToTheData) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer replaces the C library's allocator and its arenas";
#else
    // Unbound, each thread's arena reserves 64 MiB: twelve of them take the whole 512 MiB.
    // Bound, the twelve share two arenas and take little more than their stacks (8 MiB each
    // by default).
    const long unbound = address_space_taken_by_threads(false);
    const long bound = address_space_taken_by_threads(true);
    ASSERT_GE(bound, 0);
    EXPECT_LT(bound, 256) << "MiB taken by twelve threads with two arenas";
    EXPECT_TRUE(unbound < 0 || unbound > bound + 128)
        << "the limit alone left " << unbound << " MiB taken, bound " << bound;
#endif
}

TEST(MemoryArenas, WithoutALimitNothingChanges) {
    rlimit lim{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &lim), 0);
    if (lim.rlim_cur != RLIM_INFINITY) GTEST_SKIP() << "this test run has an address-space limit of its own";
    EXPECT_FALSE(Bound_Memory_Arenas());
}

}  // namespace
}  // namespace kestrune
