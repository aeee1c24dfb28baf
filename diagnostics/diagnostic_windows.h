#pragma once
// The diagnostic windows as the race window's menus open them. Install_Diagnostic_Windows
// fills the race window's table (race/diagnostic_windows.h); the program calls it once at
// start-up, before the race window is made.
#include <string>

namespace kestrune {

class Form_Kestrune;

void Install_Diagnostic_Windows();

// The commands themselves (what the table's entries run).
void Show_About_Box(Form_Kestrune& w, const std::string& appdata);
void Show_File_Properties(Form_Kestrune& w);
void Show_Picture_Size(Form_Kestrune& w);
void Open_Or_Close_HDMI_Performance(Form_Kestrune& w);
std::string Run_JPEG_Benchmark(Form_Kestrune& w);
void Toggle_Timer(Form_Kestrune& w);

}  // namespace kestrune
