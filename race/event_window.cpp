// The race window's way to the event registration window. Until that window exists there
// is no event file: nothing is loaded and every accessor answers "".
#include "race/event_window.h"

namespace kestrune {

void Load_Event_Window_Hidden() {}
std::string Event_name() { return {}; }
std::string Heat_Name(int) { return {}; }
std::string Heat_Length(int) { return {}; }
std::string Reg_Dog_Name(int, int) { return {}; }
std::string Event_Day_Text() { return {}; }

}  // namespace kestrune
