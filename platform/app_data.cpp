#include "platform/app_data.h"

#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace kestrune {

std::string app_data_folder_path() {
    std::string base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
    if (base.empty()) {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.local/share";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/Kestrune";
}

bool ensure_app_data_folder(std::string& path, std::string& error) {
    path = app_data_folder_path();
    // Create every missing folder on the way, like mkdir -p.
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        std::string part = path.substr(0, pos);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            error = "The data folder " + path + " cannot be made (" + part + ": " + std::strerror(errno) + ").";
            return false;
        }
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "The data folder " + path + " cannot be made (a file of that name is in the way).";
        return false;
    }
    return true;
}

}  // namespace kestrune
