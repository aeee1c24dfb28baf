/*
 * Reads a crop text by splitting it at its first '*' and reading each side as a whole number from
 * 0 to 32767. The optional form returns nothing on failure and the other raises TypeMismatch, so
 * "400*880" gives {400, 880}.
 */
#include "core/crop_text.h"

#include "core/errors.h"
#include "platform/number_text.h"

namespace kestrune {

namespace {

std::optional<int32_t> side(std::string_view text) {
    int64_t v = 0;
    if (Read_Number_Text(text, 0, INT16_MAX, v, Fraction::Refuse) != Number_Read::Ok) return std::nullopt;
    return static_cast<int32_t>(v);
}

}  // namespace

std::optional<Crop_Size> Crop_From_Text(std::string_view text) {
    const size_t star = text.find('*');
    // A text without '*' names no crop.
    if (star == std::string_view::npos) return std::nullopt;
    const auto x = side(text.substr(0, star));
    // Everything after the first '*' must read as one number.
    const auto y = side(text.substr(star + 1));
    if (!x || !y) return std::nullopt;
    return Crop_Size{*x, *y};
}

Crop_Size Crop_From_Text_Or_Raise(std::string_view text) {
    const auto c = Crop_From_Text(text);
    if (!c) Raise(err::TypeMismatch, "Type mismatch: crop size \"" + std::string(text) + "\"");
    return *c;
}

}  // namespace kestrune
