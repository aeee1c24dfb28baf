/*
 * Appends bytes to files through POSIX calls, and writes the event log, one timestamped line at a
 * time, through that append.
 */
#include "core/event_log.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "core/errors.h"
#include "core/globals.h"
#include "core/time_helpers.h"
#include "platform/file_io.h"
#include "platform/prompter.h"

namespace kestrune {

void Append_To_File(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    // With creating set, ENOENT maps to path not found: O_CREAT would make a missing file, so only
    // a missing folder fails this way.
    if (fd < 0) Raise_Errno(errno, "Appending to " + path + " failed", true);
    int e = file_io::write_all(fd, bytes.data(), bytes.size());
    // A close failure counts only when the write succeeded, so the first error is the one raised.
    if (::close(fd) != 0 && !e) e = errno;
    if (e) Raise_Errno(e, "Appending to " + path + " failed");
}

std::string Eventlog_Path() { return g_AppData_Folder + "/Kestrune_eventlog.txt"; }

void Write_Eventlog(const std::string& text) {
    auto body = [&] { Append_To_File(Eventlog_Path(), Now_String() + text + "\r\n"); };
    // In the built program the failure becomes a message; otherwise Trap_With lets it raise to the
    // caller.
    Trap_With(TrapMode::Compiled, body, [](const ErrorReportArgs& a) {
        prompter().message("Log error" + a.description + " " + std::to_string(a.number));
    });
}

}  // namespace kestrune
