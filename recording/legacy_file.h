#pragma once
// What the older-kind readers and writers of the recording object share for the files
// they open themselves: a descriptor closed when it goes out of scope, and a file's length
// that raises the system's error when it cannot be read, and a read that zero-fills what
// lies past the end.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/errors.h"
#include "platform/file_io.h"

namespace kestrune::legacy_file {

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

inline int64_t length_of(int fd, const char* failure = "Reading the file's length failed") {
    int64_t len = 0;
    Raise_If_Failed(file_io::file_length(fd, len), failure);
    return len;
}

// Reads n bytes at off; what lies past the end of the file (or before its start) reads as
// zero bytes. Raises `failure` with the system's error when the read fails. Returns the
// bytes the file gave. An empty read (an empty chunk's bytes: p may then be null) reads
// nothing.
inline size_t read_at(int fd, int64_t off, void* p, size_t n, const char* failure) {
    if (n == 0) return 0;
    std::memset(p, 0, n);
    if (off < 0) return 0;
    size_t got = 0;
    Raise_If_Failed(file_io::read_up_to(fd, p, n, off, got), failure);
    return got;
}

}  // namespace kestrune::legacy_file
