#include "core/globals.h"

namespace kestrune {

bool G_compiled = false;
bool g_Program_Ending = false;
bool g_Error_Flag = false;

}  // namespace kestrune
