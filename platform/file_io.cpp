#include "platform/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace kestrune::file_io {

namespace {

int last_error() { return errno ? errno : EIO; }

// Writes n bytes with one system call at a time (write or pwrite), retrying after EINTR;
// a call that writes nothing reports EIO.
template <class WriteOnce>
int write_loop(const void* p, size_t n, WriteOnce once) {
    const auto* b = static_cast<const uint8_t*>(p);
    size_t done = 0;
    while (done < n) {
        const ssize_t w = once(b + done, n - done, done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        if (w == 0) return EIO;
        done += static_cast<size_t>(w);
    }
    return 0;
}

}  // namespace

int read_exact(int fd, void* p, size_t n, int64_t off) {
    size_t got = 0;
    const int e = read_up_to(fd, p, n, off, got);
    if (e) return e;
    return got == n ? 0 : kEndOfFile;
}

int read_up_to(int fd, void* p, size_t n, int64_t off, size_t& got) {
    auto* b = static_cast<uint8_t*>(p);
    got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, b + got, n - got, static_cast<off_t>(off + static_cast<int64_t>(got)));
        if (r < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return 0;
}

int write_all(int fd, const void* p, size_t n, int64_t off) {
    return write_loop(p, n, [&](const uint8_t* b, size_t k, size_t done) {
        return ::pwrite(fd, b, k, static_cast<off_t>(off + static_cast<int64_t>(done)));
    });
}

int write_all(int fd, const void* p, size_t n) {
    return write_loop(p, n, [&](const uint8_t* b, size_t k, size_t) { return ::write(fd, b, k); });
}

int write_all(int fd, iovec* iov, int cnt, int64_t off) {
    while (cnt > 0 && iov->iov_len == 0) {
        ++iov;
        --cnt;
    }
    while (cnt > 0) {
        const ssize_t w = ::pwritev(fd, iov, cnt, static_cast<off_t>(off));
        if (w < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        if (w == 0) return EIO;
        off += w;
        size_t left = static_cast<size_t>(w);
        while (cnt > 0 && left >= iov->iov_len) {
            left -= iov->iov_len;
            ++iov;
            --cnt;
        }
        if (cnt > 0) {
            iov->iov_base = static_cast<uint8_t*>(iov->iov_base) + left;
            iov->iov_len -= left;
        }
    }
    return 0;
}

int file_length(int fd, int64_t& length) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return last_error();
    length = static_cast<int64_t>(st.st_size);
    return 0;
}

int sync_data(int fd) { return ::fdatasync(fd) == 0 ? 0 : last_error(); }

int read_whole_file(const std::string& path, std::string& out) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return last_error();
    char buf[65536];
    int e = 0;
    for (;;) {
        const ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR) continue;
            e = last_error();
            break;
        }
        if (r == 0) break;
        out.append(buf, static_cast<size_t>(r));
    }
    ::close(fd);
    if (e) out.clear();
    return e;
}

int sync_folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return last_error();
    int e = 0;
    while (::fsync(dfd) != 0) {
        if (errno == EINTR) continue;
        // A folder on a file system that cannot flush folders has nothing more to do.
        if (errno != EINVAL && errno != EROFS) e = last_error();
        break;
    }
    ::close(dfd);
    return e;
}

namespace {

// The file a replace writes to: the path it names, through a symbolic link.
std::string replaced_file(const std::string& link_or_path) {
    struct stat lst {};
    if (::lstat(link_or_path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        if (char* real = ::realpath(link_or_path.c_str(), nullptr)) {
            std::string path = real;
            std::free(real);
            return path;
        }
    }
    return link_or_path;
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// The name is one of the temporaries replace_atomically makes: kTemporary_Prefix and the six
// letters or digits mkstemp puts in place of "XXXXXX". A hidden name with the program's own
// mark, which no person gives a file: the operator's "Spring.xml.backup" or
// "Kestrune_HDMI.ini.orig01" never looks like one.
bool temporary_name(const std::string& name) {
    const std::string_view prefix = kTemporary_Prefix;
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// The open file is the one the name stands for now.
bool still_named(int fd, const std::string& name) {
    struct stat a {}, b {};
    return ::fstat(fd, &a) == 0 && ::lstat(name.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

int remove_stale_temporaries(const std::string& link_or_path) {
    const std::string path = replaced_file(link_or_path);
    const std::string folder = folder_of(path);
    DIR* d = ::opendir(folder.c_str());
    if (!d) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(d)) {
        const std::string name = entry->d_name;
        if (!temporary_name(name)) continue;
        const std::string full = folder + "/" + name;
        const int fd = ::open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        // Only a plain file of this user; one whose writer still holds its lock is being
        // written now (by this or another program instance) and stays.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && still_named(fd, full) && ::unlink(full.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(d);
    return removed;
}

int replace_atomically(const std::string& link_or_path, std::string_view bytes, mode_t new_mode) {
    const std::string path = replaced_file(link_or_path);
    const std::string folder = folder_of(path);
    struct stat st {};
    mode_t mode = new_mode;
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return EISDIR;
        mode = st.st_mode & 07777;
    }
    // Temporaries of replaces that were cut off (the process ended between writing and
    // renaming) go first.
    remove_stale_temporaries(path);
    // Its name does not grow with the file's: a file may have a name as long as the file
    // system allows.
    const std::string tmpl = folder + "/" + kTemporary_Prefix + "XXXXXX";
    std::vector<char> name;
    int fd = -1;
    // The temporary is locked for as long as it is written, so that a clean-up elsewhere
    // leaves it alone. A clean-up that took it between its making and the lock has removed
    // it: a new one is made.
    for (int attempt = 0; attempt < 5 && fd < 0; ++attempt) {
        name.assign(tmpl.begin(), tmpl.end());
        name.push_back('\0');
        fd = ::mkstemp(name.data());
        if (fd < 0) return last_error();
        int locked;
        while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked != 0 || !still_named(fd, name.data())) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) return EAGAIN;
    int e = write_all(fd, bytes.data(), bytes.size());
    if (!e && ::fchmod(fd, mode) != 0) e = last_error();
    if (!e && ::fsync(fd) != 0) e = last_error();
    // Renamed while still locked: a clean-up that opened it by its temporary name finds
    // that name gone once it has the lock.
    if (!e && ::rename(name.data(), path.c_str()) != 0) e = last_error();
    if (e) ::unlink(name.data());
    ::close(fd);
    if (e) return e;
    // Make the rename itself durable.
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return 0;
}

}  // namespace kestrune::file_io
