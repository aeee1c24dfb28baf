#pragma once
// Number texts read as run-time values: the program's one reading rule (platform/
// number_text.h), with a failure raised as the run-time error a conversion raises.
#include <cstdint>
#include <string_view>

#include "platform/number_text.h"

namespace kestrune {

// The whole number the text holds, a fraction rounded half to even. Raises type mismatch
// (13) for a text that is not a number and overflow (6) outside [lo, hi].
int64_t Number_From_Text(std::string_view text, int64_t lo, int64_t hi);

}  // namespace kestrune
