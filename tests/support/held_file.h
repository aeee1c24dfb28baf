#pragma once
// Makes a file that a recording object holds open unwritable underneath it: the object's
// descriptor for the path is replaced by one opened read-only (every later write through it
// fails with EBADF), or made writable again. For tests of write failures.
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace kestrune::ktest {

// The descriptor of this process open on path (-1 when none).
inline int held_descriptor(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path want = fs::weakly_canonical(path);
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(e.path(), ec);
        if (!ec && target == want) return std::stoi(e.path().filename().string());
    }
    return -1;
}

// Puts a descriptor opened with `flags` on path in place of the held one. False when the
// file is not held.
inline bool reopen_held(const std::string& path, int flags) {
    const int held = held_descriptor(path);
    if (held < 0) return false;
    const int fresh = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fresh < 0) return false;
    const bool ok = ::dup2(fresh, held) == held;
    ::close(fresh);
    return ok;
}

inline bool make_held_file_read_only(const std::string& path) { return reopen_held(path, O_RDONLY); }
inline bool make_held_file_writable(const std::string& path) { return reopen_held(path, O_RDWR); }

}  // namespace kestrune::ktest
