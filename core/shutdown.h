#pragma once
// The end of the run: deleting the program's crash dumps, unloading every window, and the
// two ways the process ends (the orderly quit after the last window, and the immediate end
// of the error report's "Exit program"). Also the list of running processes.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace kestrune {

// Deletes every regular file of the app data folder's "CrashDumps" folder whose name
// contains app_name (case counts), tracing each. Links and sub-folders are left alone,
// and a "CrashDumps" that is itself a link is not entered. Always traps: an error (no
// such folder, for example) ends it with the trace line "Kill_dump_err:".
void Kill_dumps(const std::string& app_name);
// Kill_dumps on a given folder (what Kill_dumps does after finding its folder).
void Kill_dumps_In(const std::string& folder, const std::string& app_name);

// Unloads the loaded windows (core/form_registry.h), the last loaded first. Stops when a
// window stays loaded (it refused). When every window is gone, the program quits.
void Unload_All_Forms();

// Nothing to clean up here; kept for the shut-down sequence.
inline void End_Cleanup() {}

// Ends the process at once with the code: no shut-down steps run. Tests install a
// recorder with set_exit_process; nullptr restores the real end.
void End_Process(int code);
void set_exit_process(std::function<void(int)> fn);

// Leaves the event loop once the windows are unloaded (QCoreApplication::quit); tests
// install a recorder; nullptr restores the default.
void set_quit_program(std::function<void()> fn);

// ---- Process list ----------------------------------------------------------------------

constexpr int kProcessListSize = 200;
// Paths of the main program files of running processes, indexed 1 to 200 ([0] unused).
extern std::array<std::string, kProcessListSize + 1> g_Process_Paths;
extern int16_t g_Process_Count;  // never reset: a second refresh appends

// Appends the program file of every process whose file can be read (those of other users
// are skipped) until the list is full; the rest are left out.
void Refresh_Process_List();
// The same, reading the processes below proc_root (tests point it at a fake tree).
void Refresh_Process_List_From(const std::string& proc_root);
// How many stored paths contain name (case counts).
int16_t Count_Process(const std::string& name);

}  // namespace kestrune
