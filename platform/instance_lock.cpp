#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace kestrune {

Instance_Lock::~Instance_Lock() { Release(); }

bool Instance_Lock::Take(const std::string& folder) {
    if (fd_ >= 0 && folder_ == folder) return true;
    Release();
    const std::string path = folder + "/Kestrune.lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    folder_ = folder;
    return true;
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
