#pragma once
// Start-up: the release flag, the program-wide values, and the capture-fault stop.
#include <string>

namespace kestrune {

// Traces "Test_Compiled start" and sets G_compiled (True in the program). Always traps.
void Test_Compiled();
bool In_IDE();  // False in the program

// Sets the program-wide values in order: memory text, dog-race mode, identifier, version,
// computer name, app data folder, settings path, compatibility layers, processor and OS
// texts, bitness; then g_Init_Done. No trap: an error travels to the caller. An app data
// folder that cannot be made does not stop it (see Get_AppUserData_Folder).
void Init_Globals();

// The app data folder ($XDG_DATA_HOME/Kestrune), created when missing, without a trailing
// "/". Never returns an error text as a folder, and shows nothing: when the folder cannot
// be made it is still the answer (and the reason is traced), so reads there find nothing
// and writes there fail with their own messages. The race window's start-up says once
// what is wrong with the folder.
std::string Get_AppUserData_Folder();

// Calls the race window's Stop_all_cams hook, then sets g_Error_Flag.
void Stop_All_Capture();

// The program's version "major.minor.revision".
std::string Program_Version();

}  // namespace kestrune
