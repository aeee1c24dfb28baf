#pragma once
// The two debug reports of the race window's Debug menu, built without a window: the
// properties of the recording held by a recording-file object, and the sizes of the race
// window's picture. Lines end in CR LF.
#include <cstdint>
#include <string>

namespace kestrune {

class cls_VideoFile_handler;

// The file-properties report of the recording the object holds. With no recording held
// every line shows the object's defaults (an empty name, size 0, times 0).
std::string File_Properties_Report(cls_VideoFile_handler& handler);

// One box line of the report: the box number, three blanks, the dog name cut or padded to
// 20 characters, the goal and split times as "000000", the click tick as "0000000000",
// and " dh" for a dead heat.
std::string Box_Report_Line(int box, const std::string& dog_name, int32_t goal, int32_t split, int32_t click,
                            bool dead_heat);

// A whole number with at least `digits` digits, zeros in front, the sign before them
// (Format(n, "000000")): 7 -> "000007", -123 -> "-000123", 888888 -> "888888".
std::string Zero_Padded(int64_t n, int digits);

// The megabytes of a byte count, rounded to one decimal (halves to the even digit), no
// trailing zeros: 0 -> "0", 1572864 -> "1.5".
std::string Megabyte_Text(int64_t bytes);

// What the picture-size report shows, taken from the race window by the caller.
struct Picture_Size_Facts {
    bool compiled = false;
    std::string version, file_date, now;
    int32_t screen_x = 0, screen_y = 0;
    int32_t crop_x = 0, crop_y = 0;
    double screen_height_px = 0;  // screen height in twips / twips per pixel
    double form_scale_height_px = 0;
    int32_t picture_width = 0, picture_height = 0;              // outer, pixels
    int32_t picture_scale_width = 0, picture_scale_height = 0;  // inner
};
std::string Picture_Size_Report(const Picture_Size_Facts& f);

}  // namespace kestrune
