// Menus and hidden commands.
#include "race/form_kestrune.h"

namespace kestrune {

void Form_Kestrune::Build_menus_controls() {}

}  // namespace kestrune
