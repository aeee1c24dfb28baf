// The file-properties and picture-size reports.
#include "diagnostics/debug_reports.h"

#include <cmath>
#include <cstdio>

#include "core/file_helpers.h"
#include "core/time_helpers.h"
#include "recording/reports.h"
#include "recording/video_file_handler.h"

namespace kestrune {

namespace {

constexpr const char* kCrLf = "\r\n";

// A real number as the report writes it (whole numbers without a fraction).
std::string real_text(double v) { return Report_Number_Text(v); }

}  // namespace

// The sign goes before the padding: Zero_Padded(-42, 5) gives "-00042". A number with more digits
// than asked is kept whole: Zero_Padded(1234567, 6) gives "1234567".
std::string Zero_Padded(int64_t n, int digits) {
    std::string d = std::to_string(n < 0 ? -n : n);
    if (int(d.size()) < digits) d.insert(0, size_t(digits) - d.size(), '0');
    return n < 0 ? "-" + d : d;
}

std::string Megabyte_Text(int64_t bytes) {
    // Bytes become mebibytes (1048576 bytes each) rounded to tenths. 5242880 bytes give 50 tenths,
    // written "5" with no fraction; 1572864 bytes give 15 tenths, written "1.5".
    const double tenths = std::nearbyint(double(bytes) / 1048576.0 * 10.0);  // halves to even
    return real_text(tenths / 10.0);
}

std::string Box_Report_Line(int box, const std::string& dog_name, int32_t goal, int32_t split, int32_t click,
                            bool dead_heat) {
    // The name is cut or padded with spaces to exactly 20 bytes so the time columns line up under
    // the header. For example, box 1, "Rex", 1234, 567, 89 gives "1   Rex", then 17 spaces, then
    // "001234 000567 0000000089".
    std::string name = dog_name.substr(0, 20);
    name.resize(20, ' ');
    std::string line = std::to_string(box) + "   " + name + Zero_Padded(goal, 6) + " " + Zero_Padded(split, 6) +
                       " " + Zero_Padded(click, 10);
    if (dead_heat) line += " dh";
    return line;
}

std::string File_Properties_Report(cls_VideoFile_handler& h) {
    // Without a header document (no recording held) every header value is its default:
    // the report still shows, and nothing is reported as an error.
    const bool has_header = !h.Header().DOM().document_element().empty();
    // Each header field is read through text or number. Without a header they give "" or 0 at
    // once. A std::exception from one field leaves only that field blank or zero, so the rest of
    // the report still comes out.
    auto text = [&](auto get) -> std::string {
        if (!has_header) return "";
        try {
            return get();
        } catch (const std::exception&) {
            return "";
        }
    };
    auto number = [&](auto get) -> int64_t {
        if (!has_header) return 0;
        try {
            return get();
        } catch (const std::exception&) {
            return 0;
        }
    };
    std::string r;
    // File name, file size, picture size and frame counts are read directly, outside those guards.
    r += "File name = " + h.File_name() + kCrLf;
    // Without a header the heat start is shown from 0.
    r += "Heat start at : " + Display_Mill_Time(number([&] { return h.Kest_heat_start_local(); }), false) + kCrLf;
    r += "File Size: " + Megabyte_Text(h.File_size()) + " megaByte" + kCrLf;
    r += "Image Size: " + std::to_string(h.Width()) + "*" + std::to_string(h.Height()) + kCrLf;
    r += "Capture computer: " + text([&] { return h.Computer_name(); }) +
         " Program: " + text([&] { return h.Program_ID(); }) + " Version " + text([&] { return h.Program_Major(); }) +
         "." + text([&] { return h.Program_Minor(); }) + "." + text([&] { return h.Program_Revision(); }) +
         " Os version: " + text([&] { return h.OS_version(); }) + kCrLf;
    r += "Number of frames/fields = " + std::to_string(h.num_Frames()) + "/" + std::to_string(h.Num_fields()) + kCrLf;
    r += "Goal compensation = " + text([&] { return h.Kest_Goal_compensation(); }) +
         " Split compensation = " + text([&] { return h.Kest_Split_compensation(); }) + kCrLf;
    r += "Event/Head number/Heat name " + text([&] { return h.Kest_event(); }) + "/" +
         text([&] { return h.Kest_Heat_ID(); }) + "/" + text([&] { return h.Kest_Heat_Name(); }) + kCrLf;
    r += std::string("Dog Name                  Time  Split Click Time") + kCrLf;
    r += std::string(48, '_') + kCrLf;
    // There are always six box lines, 1 to 6, whether or not the heat used them. A dead-heat flag
    // read as non-zero adds " dh"; a failed read counts as no dead heat.
    for (int16_t box = 1; box <= 6; ++box)
        r += Box_Report_Line(box, text([&] { return h.Kest_Dog_name(box); }),
                             int32_t(number([&] { return h.Kest_Heat_time(box, false); })),
                             int32_t(number([&] { return h.Kest_Heat_time(box, true); })),
                             int32_t(number([&] { return h.Kest_Heat_Click_Time(box); })),
                             number([&] { return int64_t(h.Kest_dead_heat(box)); }) != 0) +
             kCrLf;
    return r;
}

// Measured reals go through Report_Number_Text, so a whole value shows without a fraction. Counts
// and sizes go through std::to_string.
std::string Picture_Size_Report(const Picture_Size_Facts& f) {
    std::string r;
    r += "G_compiled = " + Bool_To_String(f.compiled) + " Version: " + f.version + " Exe_Filedate: " + f.file_date +
         " Now: " + f.now + kCrLf;
    r += "Screen_X,Screen_Y: " + std::to_string(f.screen_x) + "," + std::to_string(f.screen_y) + kCrLf;
    r += "Crop size: " + std::to_string(f.crop_x) + "," + std::to_string(f.crop_y) + kCrLf;
    r += "Screen height: " + real_text(f.screen_height_px) + kCrLf;
    r += "Form ScaleHeight: " + real_text(f.form_scale_height_px) + kCrLf;
    r += "Picture_out Width,height: " + std::to_string(f.picture_width) + "," + std::to_string(f.picture_height) +
         " ScaleWidth,Height :" + std::to_string(f.picture_scale_width) + "," +
         std::to_string(f.picture_scale_height) + kCrLf;
    return r;
}

}  // namespace kestrune
