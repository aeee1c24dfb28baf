/*
 * Reads a number text by the program's one reading rule, raising type mismatch for a non-number
 * and overflow for a value outside the range.
 */
#include "core/number_text.h"

#include "core/errors.h"

namespace kestrune {

int64_t Number_From_Text(std::string_view text, int64_t lo, int64_t hi) {
    int64_t v = 0;
    switch (Read_Number_Text(text, lo, hi, v)) {
        case Number_Read::Ok: return v;
        case Number_Read::Not_A_Number: Raise(err::TypeMismatch, "Type mismatch");
        // Falls out of the switch to the overflow raise below.
        case Number_Read::Out_Of_Range: break;
    }
    Raise(err::Overflow, "Overflow");
}

}  // namespace kestrune
