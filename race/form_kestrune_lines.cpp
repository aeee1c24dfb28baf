// Goal and split lines.
#include "race/form_kestrune.h"

namespace kestrune {

void Form_Kestrune::Build_lines_controls() {}

void Form_Kestrune::Option_selected_camera_Click(int) {}

void Form_Kestrune::Read_Goal_Lines() {}

}  // namespace kestrune
