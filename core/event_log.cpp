#include "core/event_log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "core/errors.h"
#include "core/globals.h"
#include "core/time_helpers.h"
#include "platform/prompter.h"

namespace kestrune {

namespace {
[[noreturn]] void raise_errno(int e, const std::string& path) {
    int32_t number = err::DeviceIO;
    switch (e) {
        case ENOENT:
        case ENOTDIR: number = err::PathNotFound; break;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: number = err::PermissionDenied; break;
        case ENOSPC:
        case EDQUOT: number = err::DiskFull; break;
        default: break;
    }
    Raise(number, std::string(std::strerror(e)) + ": " + path);
}
}  // namespace

void Append_To_File(const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) raise_errno(errno, path);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            raise_errno(e, path);
        }
        done += static_cast<size_t>(w);
    }
    if (::close(fd) != 0) raise_errno(errno, path);
}

std::string Eventlog_Path() { return g_AppData_Folder + "/Kestrune_eventlog.txt"; }

void Write_Eventlog(const std::string& text) {
    auto body = [&] { Append_To_File(Eventlog_Path(), Now_String() + text + "\r\n"); };
    Trap_With(TrapMode::Compiled, body, [](const ErrorReportArgs& a) {
        prompter().message("Log error" + a.description + " " + std::to_string(a.number));
    });
}

}  // namespace kestrune
