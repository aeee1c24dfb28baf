#pragma once
// The one reader of number texts (header values, settings, device and component answers,
// environment values).
//
// The rule: blanks (space, tab) around the number are ignored; an optional sign; decimal
// digits, leading zeros allowed; an optional "." and fraction digits (at least one digit in
// all). A fraction is rounded to the nearest whole number, halves to even ("2.5" reads 2,
// "3.5" reads 4), or refused where only whole numbers make sense. Nothing else is a number:
// no exponents, no hexadecimal, no thousands separators, no other characters.
#include <cstdint>
#include <string_view>

namespace kestrune {

enum class Number_Read { Ok, Not_A_Number, Out_Of_Range };
enum class Fraction { Round, Refuse };

// Reads a whole number in [lo, hi] into value (left alone unless the result is Ok).
Number_Read Read_Number_Text(std::string_view text, int64_t lo, int64_t hi, int64_t& value,
                             Fraction fraction = Fraction::Round);

// True when the text has the form of a number (whatever its size).
bool Is_Number_Text(std::string_view text, Fraction fraction = Fraction::Round);

}  // namespace kestrune
