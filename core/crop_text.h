#pragma once
// The crop sizes the "Crop size" menu offers, as their captions say them: "<width>*<height>"
// in pixels ("400*880"). The one reader of such a text: the camera's crop, the picture's size
// and the JPEG benchmark all read it here.
#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrune {

struct Crop_Size {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const Crop_Size&) const = default;
};

// The crop the text names, or nothing for a text that is not "<width>*<height>" with both
// whole numbers from 0 to 32767 (a side of 0 is read as such: the benchmark tries it).
std::optional<Crop_Size> Crop_From_Text(std::string_view text);

// The same, raising "Type mismatch" (13) for a text that names no crop.
Crop_Size Crop_From_Text_Or_Raise(std::string_view text);

}  // namespace kestrune
