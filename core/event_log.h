#pragma once
// The event log "Kestrune_eventlog.txt" in the app data folder: one line per event, the
// local date and time directly followed by the event's text, ended by CR LF.
#include <string>

namespace kestrune {

// Appends one line (the file is created when missing). In the built program a failure
// shows "Log error" with the description and number; otherwise it is raised.
void Write_Eventlog(const std::string& text);

// The path of the event log.
std::string Eventlog_Path();

// Appends bytes to a file, creating it when missing; raises a RuntimeError (path not
// found, permission denied, disk full, device error) when the file cannot be written.
void Append_To_File(const std::string& path, const std::string& bytes);

}  // namespace kestrune
