#pragma once
// What the race window uses of the event registration window: loading it hidden at
// start-up (its load reopens the event file remembered in the settings), the event's
// accessors (each "" when nothing is found) and its day box.
#include <string>

namespace kestrune {

// Loads the event registration window hidden when it is not loaded yet.
void Load_Event_Window_Hidden();
std::string Event_name();
std::string Heat_Name(int heat);
std::string Heat_Length(int heat);
std::string Reg_Dog_Name(int heat, int box);
// The text of the window's day box Text_day.
std::string Event_Day_Text();

}  // namespace kestrune
