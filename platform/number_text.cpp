/*
 * Parses number text in two steps: scan_number splits the trimmed text into a sign, whole digits
 * and fraction digits, then Read_Number_Text builds the magnitude, rounds it and checks the
 * caller's range. Is_Number_Text uses the same scan, so the two agree on what counts as a number.
 */
#include "platform/number_text.h"

#include <cstdint>

namespace kestrune {

namespace {

struct NumberForm {
    bool ok = false;
    bool negative = false;
    std::string_view whole;  // digits before the point (may be empty)
    std::string_view frac;   // digits after the point (may be empty)
    bool point = false;
};

bool digit(char c) { return c >= '0' && c <= '9'; }

NumberForm scan_number(std::string_view t) {
    NumberForm f;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    size_t b = 0, e = t.size();
    while (b < e && blank(t[b])) ++b;
    while (e > b && blank(t[e - 1])) --e;
    t = t.substr(b, e - b);
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        f.negative = t[i] == '-';
        ++i;
    }
    const size_t ws = i;
    while (i < t.size() && digit(t[i])) ++i;
    f.whole = t.substr(ws, i - ws);
    if (i < t.size() && t[i] == '.') {
        f.point = true;
        ++i;
        const size_t fs = i;
        while (i < t.size() && digit(t[i])) ++i;
        f.frac = t.substr(fs, i - fs);
    }
    // A lone "." or sign has no digits and fails; "5." and ".5" both pass, the latter with an
    // empty whole part.
    f.ok = i == t.size() && (!f.whole.empty() || !f.frac.empty());
    return f;
}

}  // namespace

bool Is_Number_Text(std::string_view text, Fraction fraction) {
    const NumberForm f = scan_number(text);
    return f.ok && !(fraction == Fraction::Refuse && f.point);
}

Number_Read Read_Number_Text(std::string_view text, int64_t lo, int64_t hi, int64_t& value, Fraction fraction) {
    const NumberForm f = scan_number(text);
    if (!f.ok || (fraction == Fraction::Refuse && f.point)) return Number_Read::Not_A_Number;
    // A magnitude beyond what 63 bits hold is out of any range a caller can ask for.
    int64_t mag = 0;
    for (char c : f.whole) {
        const int d = c - '0';
        // Overflow is checked before multiplying: with mag = 922337203685477580, a digit 8 would
        // pass INT64_MAX and returns Out_Of_Range, while a 7 still fits.
        if (mag > (INT64_MAX - d) / 10) return Number_Read::Out_Of_Range;
        mag = mag * 10 + d;
    }
    if (!f.frac.empty()) {
        const char first = f.frac[0];
        bool rest_nonzero = false;
        for (size_t k = 1; k < f.frac.size(); ++k) rest_nonzero |= f.frac[k] != '0';
        // Rounds the magnitude half to even: "2.5" stays 2, while "3.5" and "2.51" go up; the sign
        // is applied afterwards, so "-2.5" reads -2.
        if ((first > '5' || (first == '5' && (rest_nonzero || (mag % 2) == 1))) && mag < INT64_MAX) ++mag;
    }
    const int64_t v = f.negative ? -mag : mag;
    if (v < lo || v > hi) return Number_Read::Out_Of_Range;
    value = v;
    return Number_Read::Ok;
}

}  // namespace kestrune
