// Opening, closing and scrubbing a recording.
#include "race/form_kestrune.h"

namespace kestrune {

void Form_Kestrune::Build_viewing_controls() {}

void Form_Kestrune::Read_Last_Crop() {}

void Form_Kestrune::Handle_Open(const std::string&) {}

void Form_Kestrune::Slider_play_Scroll() {}

void Form_Kestrune::IWindowsHook_HookProc(int) {}

}  // namespace kestrune
