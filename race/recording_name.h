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

#include "platform/clock.h"

namespace kestrune::live {

// The longest file name (bytes) a new recording gets, suffix and extension included.
constexpr size_t kMax_Recording_Name_Bytes = 255;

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

}  // namespace kestrune::live
