#pragma once
// The system's requests to end the program, as signals: SIGTERM (a system shut-down, a task
// manager's End, a service manager's stop), SIGHUP (the terminal it runs in was closed) and
// SIGINT (Ctrl+C there). Left to their default they end the process at once; caught here,
// each becomes a call on the GUI thread, so the program can run its own shut-down.
//
// Catch_Unload_Signals() installs the handlers (the handler only writes the signal's number
// into a pipe). Deliver_Unload_Signals() then hands every signal caught, also those caught
// before it was called, to `request` from the event loop of the GUI thread, one call per
// signal; `request` decides what a repeat means. Release_Unload_Signals() puts the default
// actions back and stops the calls (tests).
//
// Ignore_File_Size_Signal(): a write past the file-size limit (RLIMIT_FSIZE, set by
// `ulimit -f`, a service manager or a quota) fails with EFBIG, reported as a write error,
// instead of ending the process with SIGXFSZ.
#include <functional>

namespace kestrune {

bool Catch_Unload_Signals();
void Deliver_Unload_Signals(std::function<void(int signo)> request);
void Release_Unload_Signals();

void Ignore_File_Size_Signal();

// The name of one of the signals above ("SIGTERM" ...), for traces.
const char* Unload_Signal_Name(int signo);

}  // namespace kestrune
