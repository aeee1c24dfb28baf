#pragma once
// What opening a recording for viewing shows, decided from the recording alone: the race
// window computes the plan (Plan_Open), then applies it to its controls (Handle_Open).
#include <cstdint>
#include <optional>
#include <string>

namespace kestrune {

class cls_VideoFile_handler;

struct Open_Plan {
    int32_t start_pc_mill = 0;       // the heat's start tick (0: the heat was never started)
    bool show_fields = false;        // field mode: the slider steps through fields
    int32_t picture_width = 0;       // the picture keeps the recording's pixels
    int32_t picture_height = 0;
    int32_t slider_images = 0;       // the slider runs 1..slider_images; below 1: no video
    std::string frame_size_text;     // "<width>*<height>" for the frame-size label
    std::optional<std::string> goal_line;   // the lines' texts as the recording holds them
    std::optional<std::string> split_line;  // (none when it holds none); read by the open
    std::string heat_id, heat_name, event;
    std::string heat_length_text;    // "<length> m", empty when none is stored
    std::string window_caption;      // "<program> <path>", "(read-only)" appended
};

// The plan for the recording open in `file` (opened from `path`); prog_id is the program's
// name as the caption starts with it.
Open_Plan Plan_Open(cls_VideoFile_handler& file, const std::string& path, const std::string& prog_id);

}  // namespace kestrune
