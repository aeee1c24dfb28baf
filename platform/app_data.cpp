/*
 * Resolves the user's XDG data and configuration homes from the environment and builds and creates
 * the program's data folder beneath the data home. xdg_home takes a variable's value only when it
 * is absolute; otherwise it joins the home path with a fixed suffix. Both routes strip trailing
 * slashes. ensure_app_data_folder creates each prefix of the path in turn, then checks that the
 * final path is a directory.
 */
#include "platform/app_data.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kestrune {

namespace {

std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string home_path() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    // With neither HOME nor a password entry the result is empty, so the fallback becomes rooted
    // at "/", for example "/.local/share".
    return "";
}

// The XDG base folder named by `variable`, or home + `fallback`. A relative value is
// ignored, as the base-directory rules say.
std::string xdg_home(const char* variable, const char* fallback) {
    const char* v = std::getenv(variable);
    if (v && v[0] == '/') return without_trailing_slashes(v);
    return without_trailing_slashes(home_path() + fallback);
}

}  // namespace

std::string data_home_path() { return xdg_home("XDG_DATA_HOME", "/.local/share"); }

std::string config_home_path() { return xdg_home("XDG_CONFIG_HOME", "/.config"); }

std::string app_data_folder_path() {
    const std::string base = data_home_path();
    // A root base is dropped so the result is "/Kestrune" rather than "//Kestrune".
    return (base == "/" ? "" : base) + "/Kestrune";
}

bool ensure_app_data_folder(std::string& path, std::string& error) {
    path = app_data_folder_path();
    // Create every missing folder on the way, like mkdir -p.
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        // Stops only at each slash and at the end, so "/a/b" tries "/a" then "/a/b". Starting at 1
        // skips the leading root slash.
        if (pos != path.size() && path[pos] != '/') continue;
        std::string part = path.substr(0, pos);
        // An existing entry (EEXIST) is accepted even when it is a file; the stat check below
        // catches that case.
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
