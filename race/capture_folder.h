#pragma once
// The check of the capture folder before a recording is initiated in it: the folder must
// exist and take a new file. The write test uses a temporary file with a unique name,
// created exclusively and removed again, so no file of the operator's is ever touched.
#include <string>

namespace kestrune::live {

enum class Folder_State { Usable, Missing, Not_Writable };

struct Folder_Check {
    Folder_State state = Folder_State::Usable;
    std::string reason;  // the system's text when the test file could not be made
};

Folder_Check Check_Capture_Folder(const std::string& folder);

}  // namespace kestrune::live
