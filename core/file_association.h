#pragma once
// The file association of recordings (".zk3"): written as a freedesktop shared-MIME
// package and a .desktop file for the program (and made the default for the type), and
// recorded in the classes root of the key store. A maintenance command: no menu offers it.
#include <string>

namespace kestrune {

// Where the association files go; empty members mean the user's XDG folders
// ($XDG_DATA_HOME, $XDG_CONFIG_HOME).
struct Association_Folders {
    std::string data_home;
    std::string config_home;
};

// The MIME type of a program class: "application/x-" and the class name in lower case
// with "_" as "-" ("zk3_ext" gives "application/x-zk3-ext").
std::string Association_Mime_Type(const std::string& prog_id);
// The Exec line of a program that opens one file: the program quoted as the desktop-entry
// format asks (so blanks, quotes, "$", "\" and "%" in its path stay literal) and "%f".
std::string Desktop_Exec_Line(const std::string& exe);

// Writes the association of ext (".zk3") with the program exe under the class prog_id:
//   key store, classes root: ext -> prog_id; prog_id -> description; prog_id\DefaultIcon
//   -> icon; prog_id\shell\open\command -> "exe" "%1";
//   <data>/mime/packages/kestrune-<prog_id>.xml, <data>/applications/kestrune-<prog_id>
//   .desktop, and the type's default application in <config>/mimeapps.list.
// A key or folder that cannot be made shows "Error: Creating Key!" and goes on; a value
// or file that cannot be written shows "Error Setting String Value!" and ends it.
// True when everything was written.
bool Create_File_Association(const std::string& ext, const std::string& exe, const std::string& prog_id,
                             const std::string& description, const std::string& icon,
                             const Association_Folders& folders = {});

// Associates ".zk3" with this program ("zk3_ext", "Kestrune data file", the icon
// "Kestrune5.ico" in the program folder) and, when that succeeded, shows "Associated the
// file extension .zk3 with this application!".
bool Associate_File_Extension(const Association_Folders& folders = {});

}  // namespace kestrune
