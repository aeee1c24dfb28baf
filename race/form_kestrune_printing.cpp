// Photo-finish printing.
#include "race/form_kestrune.h"

namespace kestrune {

void Form_Kestrune::Build_printing_controls() {}

}  // namespace kestrune
