#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrune {

Instance_Lock::~Instance_Lock() { Release(); }

Instance_Lock::Result Instance_Lock::Try_Take(const std::string& folder, std::string& error) {
    error.clear();
    if (fd_ >= 0 && folder_ == folder) return Result::Taken;
    Release();
    const std::string path = folder + "/Kestrune.lock";
    auto cannot = [&](int e) {
        error = "The lock file " + path + " cannot be used (" + std::strerror(e) +
                "): a second copy of Kestrune started on this data folder would not be refused.";
        return Result::Cannot_Open;
    };
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        // An exclusive lock needs no write access: a lock file left read-only (a restore, a
        // copy from a read-only medium) or in a folder this user cannot write is locked
        // through a read-only descriptor, as every other copy locks it.
        const int e = errno;
        if (e != EACCES && e != EPERM && e != EROFS) return cannot(e);
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return cannot(errno == ENOENT ? e : errno);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        // Only a lock someone else holds is another running instance.
        if (e == EWOULDBLOCK) return Result::Held_Elsewhere;
        return cannot(e);
    }
    fd_ = fd;
    folder_ = folder;
    return Result::Taken;
}

bool Instance_Lock::Take(const std::string& folder) {
    std::string error;
    return Try_Take(folder, error) == Result::Taken;
}

void Instance_Lock::Release() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
    folder_.clear();
}

Instance_Lock& Program_Instance_Lock() {
    static Instance_Lock lock;
    return lock;
}

}  // namespace kestrune
