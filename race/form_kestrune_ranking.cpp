// Result array and ranking.
#include "race/form_kestrune.h"

namespace kestrune {

void Form_Kestrune::Build_ranking_controls() {}

}  // namespace kestrune
