#pragma once
// The program's data folder: $XDG_DATA_HOME/Kestrune (normally ~/.local/share/Kestrune).
// It holds the settings file, the logs, "Kestrune Event Files/", "CrashDumps/" and dumps.
#include <string>

namespace kestrune {

// The folder's path without a trailing "/" (not created).
std::string app_data_folder_path();

// Creates the folder when missing. Returns true with `path` set; false with `error`
// describing why the folder cannot be made.
bool ensure_app_data_folder(std::string& path, std::string& error);

}  // namespace kestrune
