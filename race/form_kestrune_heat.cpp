// Recording initiation, heat start and finish.
#include "race/form_kestrune.h"

namespace kestrune {

void Form_Kestrune::Build_heat_controls() {}

}  // namespace kestrune
