/*
 * Reads everything the viewer shows for an open recording into one Open_Plan, using the image_time
 * rules for the heat-start tick, the field mode and the slider length. A heat-start or stored line
 * that fails with RuntimeError is traced and left empty or unset, so the open goes on. The other
 * reads are not guarded here, so their exceptions leave Plan_Open.
 */
#include "race/open_plan.h"

#include "core/errors.h"
#include "core/trace.h"
#include "race/image_time.h"
#include "recording/video_file_handler.h"

namespace kestrune {

namespace {

// A stored line's text (missing: traced, none).
template <class Read>
std::optional<std::string> stored_line(int k, Read&& read) {
    try {
        // Only RuntimeError is caught here; any other exception propagates out of Plan_Open.
        return read();
    } catch (const RuntimeError&) {
        Trace("*Handle_Open: no stored line ", k);
        return std::nullopt;
    }
}

}  // namespace

Open_Plan Plan_Open(cls_VideoFile_handler& file, const std::string& path, const std::string& prog_id) {
    Open_Plan p;
    std::string start_text;
    try {
        start_text = file.Header().Kest_heat_start_PC_mill();
    } catch (const RuntimeError&) {
        Trace_Dropped_Error("Handle_Open, heat start");  // read as never started
    }
    p.start_pc_mill = Start_Tick_From_Text(start_text);
    p.show_fields = Show_Fields_For(file.Is_Interlaced(), file.Measured_fps());
    p.picture_width = file.Width();
    p.picture_height = file.Height();
    // The slider length depends on show_fields, so the field mode has to be decided first.
    p.slider_images = Slider_Images(file.num_Frames(), p.show_fields);
    p.frame_size_text = std::to_string(p.picture_width) + "*" + std::to_string(p.picture_height);
    p.goal_line = stored_line(1, [&] { return file.Kest_Goal_Finish(); });
    p.split_line = stored_line(2, [&] { return file.Kest_Goal_Split(); });
    p.heat_id = file.Kest_Heat_ID();
    p.heat_name = file.Kest_Heat_Name();
    p.event = file.Kest_event();
    const std::string length = file.Kest_Heat_Length();
    // The " m" suffix is added only to a stored length, so a missing length leaves the label text
    // empty.
    if (!length.empty()) p.heat_length_text = length + " m";
    p.window_caption = prog_id + " " + path;
    // The read-only mark is appended directly after the path, with no separating space.
    if (file.Read_only()) p.window_caption += "(read-only)";
    return p;
}

}  // namespace kestrune
