/*
 * Tests that the capture folder exists and takes a new file by creating a uniquely named hidden
 * file in it, then closing and removing that file at once.
 */
#include "race/capture_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "core/file_helpers.h"

namespace kestrune::live {

Folder_Check Check_Capture_Folder(const std::string& folder) {
    Folder_Check out;
    if (folder.empty() || !FolderExists(folder)) {
        out.state = Folder_State::Missing;
        return out;
    }
    std::string pattern = folder;
    // A separator is added only when the folder does not end in one; mkstemp replaces the six X's.
    if (pattern.back() != '/') pattern += '/';
    pattern += ".kestrune-write-test-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());  // O_CREAT | O_EXCL: never an existing file
    if (fd < 0) {
        out.state = Folder_State::Not_Writable;
        out.reason = std::strerror(errno);
        return out;
    }
    ::close(fd);
    ::unlink(name.data());
    return out;
}

}  // namespace kestrune::live
