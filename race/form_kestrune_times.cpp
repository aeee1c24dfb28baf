// Setting times.
#include "race/form_kestrune.h"

namespace kestrune {

void Form_Kestrune::Build_times_controls() {}

}  // namespace kestrune
