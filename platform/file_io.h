#pragma once
// The one place that reads and writes files. Every call retries after EINTR and reports a
// failure as the errno of the failing call (0 = success); callers turn it into their own
// error (core's Raise_Errno gives the program's error number for it).
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrune::file_io {

// What read_exact returns when the file ends before all bytes were read. Not an errno.
constexpr int kEndOfFile = -1;

// Reads exactly n bytes at offset off: 0, an errno, or kEndOfFile for a file that ends early.
int read_exact(int fd, void* p, size_t n, int64_t off);

// Reads up to n bytes at offset off, stopping at the end of the file; `got` tells how many.
int read_up_to(int fd, void* p, size_t n, int64_t off, size_t& got);

// Writes all n bytes at offset off. A write that makes no progress reports EIO.
int write_all(int fd, const void* p, size_t n, int64_t off);

// Writes all n bytes at the descriptor's position (for files opened for appending).
int write_all(int fd, const void* p, size_t n);

// Writes the cnt buffers of iov, one after another, at offset off; iov is used up.
int write_all(int fd, iovec* iov, int cnt, int64_t off);

// The length of the open file.
int file_length(int fd, int64_t& length);

// Flushes the file's data to the disk.
int sync_data(int fd);

// Flushes the folder that holds path, so that a name made in it survives a power loss.
int sync_folder_of(const std::string& path);

// Reads a whole file into out (ENOENT for a missing file).
int read_whole_file(const std::string& path, std::string& out);

// Replaces the file at path with bytes atomically: a temporary file in the same folder is
// written, flushed to disk and renamed over the old one, then the folder is flushed. A
// failed replace leaves the old file as it was and no temporary behind. The new file keeps
// the old one's mode (new_mode for a new file); through a symbolic link the file it points
// at is replaced and the link stays. A path that is not a regular file reports EISDIR.
// Before it writes, it removes the stale temporaries in the file's folder (below).
int replace_atomically(const std::string& path, std::string_view bytes, mode_t new_mode = 0644);

// How the temporaries of replaces are named: this, then the six letters or digits of
// mkstemp. Only a file so named can be taken for one; every other file stays.
constexpr const char* kTemporary_Prefix = ".kestrune-save-";

// Removes the temporaries that replaces cut off by the end of their process left in the
// folder of path (the file path names, through a symbolic link): files named
// kTemporary_Prefix and six letters or digits, plain files of this user, whose writer no
// longer holds their lock (a replace under way, in any process, keeps its temporary locked
// until it is renamed). Files of any other name, whatever it is like, are left alone.
// Gives how many were removed.
int remove_stale_temporaries(const std::string& path);

}  // namespace kestrune::file_io
