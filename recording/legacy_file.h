#pragma once
// What the older-kind readers and writers of the recording object share for the files
// they open themselves: a descriptor closed when it goes out of scope, and a file's length
// that raises the system's error when it cannot be read.
#include <unistd.h>

#include <cstdint>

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

}  // namespace kestrune::legacy_file
