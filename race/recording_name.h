#pragma once
// The name of a new recording: the capture folder, "/", the event name, "_", the heat number,
// "_", the local date and time "yyyy-mm-dd hh:nn:ss" and ".zk3". Only the file name is
// cleaned (the folder is used as the operator chose it): ":", "-" and "," become "_", and in
// the event and heat parts also "/", "\", control characters and leading dots, so an event
// name can never reach another folder. An existing file is never reused: "_2", "_3", ... is
// put before ".zk3" until a free name is found.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/file_helpers.h"
#include "platform/clock.h"

namespace kestrune::live {

// The longest file name (bytes) a new recording gets, suffix and extension included.
constexpr size_t kMax_Recording_Name_Bytes = kMax_File_Name_Bytes;

// The cleaned file name (no folder) for the event, heat and moment.
std::string Recording_File_Name(const std::string& event, const std::string& heat, const LocalDateTime& when);

// Folder and file name joined by one "/".
std::string Recording_Path(const std::string& folder, const std::string& event, const std::string& heat,
                           const LocalDateTime& when);

// The first of path, "<stem>_2.zk3", "<stem>_3.zk3", ... for which `exists` is false.
// Raises "File already exists" when even "<stem>_99999.zk3" is taken.
std::string Unused_Recording_Path(const std::string& path, const std::function<bool(const std::string&)>& exists);
// The same against the file system.
std::string Unused_Recording_Path(const std::string& path);

// Tries of Create_Unused_Recording before "File already exists" is given up to the caller.
constexpr int kCreate_Recording_Tries = 10;
// Makes the new recording at the first unused name from path on (Unused_Recording_Path):
// `create` makes the file exclusively and raises "File already exists" when a file of that
// name is there. A file that appears between the look and the create (another copy of the
// program sharing the capture folder initiating in the same second) is left as it is and
// the next free name is taken, at most kCreate_Recording_Tries times. Any other error
// passes at once. Returns the path made.
std::string Create_Unused_Recording(const std::string& path, const std::function<void(const std::string&)>& create);

// The names written into a new recording's header. A name longer than the header takes
// (Cls_XML_header::Max_User_Text characters: an event file from elsewhere may hold one) is
// cut between two characters and noted, so that one message tells the operator of all of
// them and every other name is written as it is.
class Header_Names {
public:
    // The name as the header takes it; `what` names it in the message ("Box 3").
    std::string Fit(const std::string& what, const std::string& name);
    // The message naming every name cut; "" when none was.
    std::string Message() const;

private:
    std::vector<std::string> cut_;
};

}  // namespace kestrune::live
