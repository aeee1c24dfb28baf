#pragma once
// Program-wide values. Set at start-up by Init_Globals unless noted.
#include <cstdint>
#include <string>

namespace kestrune {

extern bool G_compiled;          // built program: error traps armed
extern bool g_Program_Ending;    // set first thing at shut-down, never reset
extern bool g_Error_Flag;        // capture fault: set on a fault, never cleared

}  // namespace kestrune
