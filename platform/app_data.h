#pragma once
// The program's data folder: $XDG_DATA_HOME/Kestrune (normally ~/.local/share/Kestrune).
// It holds the settings file, the logs, "Kestrune Event Files/", "CrashDumps/" and dumps.
// Every path here is made from the environment's bytes as they are: a name that is not
// UTF-8 (a Latin-1 home folder) names the same folder the system has, never a look-alike.
#include <string>

namespace kestrune {

// The user's data home: $XDG_DATA_HOME when it is an absolute path, else
// $HOME/.local/share (the home from the password database when HOME is unset or empty).
// No trailing "/".
std::string data_home_path();

// The user's configuration home: $XDG_CONFIG_HOME when absolute, else $HOME/.config.
std::string config_home_path();

// The folder's path without a trailing "/" (not created).
std::string app_data_folder_path();

// Creates the folder when missing. Returns true with `path` set; false with `error`
// describing why the folder cannot be made.
bool ensure_app_data_folder(std::string& path, std::string& error);

}  // namespace kestrune
