// The recording-file object's heat properties (dog-race section and box records) and
// its file-data and frame-format accessors. Each forwards to the header document; none
// writes the file (the caller rewrites the header with Write_XML_Header).
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "core/errors.h"
#include "core/file_helpers.h"
#include "core/number_text.h"
#include "recording/video_file_handler.h"
#include "recording/video_file_legacy.h"

namespace kestrune {

namespace {

// Class label handed to Of_Class with each method name, so that errors caught by the Trap calls
// below are tagged with this class and that method.
const std::string kClass = "cls_AVI_handler";


}  // namespace

// --- Heat start ---------------------------------------------------------------------------

void cls_VideoFile_handler::Kest_heat_start_local(int32_t ms) { Header().Kest_heat_start_Local_mill(ms); }
// Plain pass-through with no Trap around it, unlike the PC-tick and box getters below, so whatever
// the header read does on failure goes straight to the caller.
int32_t cls_VideoFile_handler::Kest_heat_start_local() { return Header().Kest_heat_start_Local_mill(); }
void cls_VideoFile_handler::Kest_start_DateTime(const std::string& dt) { Header().Kest_start_DateTime(dt); }
std::string cls_VideoFile_handler::Kest_start_DateTime() { return Header().Kest_start_DateTime(); }

// The tick is stored as decimal text made by std::to_string, so 12345 becomes "12345"; the getter
// below parses that text back into a number.
void cls_VideoFile_handler::Kest_start_PC_mill(int32_t tick) {
    Header().Kest_heat_start_PC_mill(std::to_string(tick));
}

// result starts at 0, so 0 comes back both when the stored text is not a number and when Trap
// intercepts an error before the assignment is reached.
int32_t cls_VideoFile_handler::Kest_start_PC_mill() {
    int32_t result = 0;
    Trap(Of_Class("Kest_start_PC_mill", kClass), [&] {
        const std::string text = Header().Kest_heat_start_PC_mill();
        if (!Is_Number_Text(text)) return;  // never started: 0
        // The parse is bounded by the int32 limits, so the cast to int32_t cannot narrow a value
        // the parse accepted.
        result = static_cast<int32_t>(Number_From_Text(text, INT32_MIN, INT32_MAX));
    });
    return result;
}

void cls_VideoFile_handler::Kest_start_HDMI_events(int32_t he) { Header().Kest_start_HDMI_events(he); }
int32_t cls_VideoFile_handler::Kest_start_HDMI_events() { return Header().Kest_start_HDMI_events(); }

// --- Delays and lines ---------------------------------------------------------------------

void cls_VideoFile_handler::Kest_box_delay(const std::string& delay) { Header().Kest_box_delay(delay); }

// Trap wraps the header read; result stays an empty string unless the read completes.
std::string cls_VideoFile_handler::Kest_box_delay() {
    std::string result;
    Trap(Of_Class("Kest_Box_delay", kClass), [&] { result = Header().Kest_box_delay(); });
    return result;
}

// The Kest_ name maps to the header's Goal_Compensation accessor; Split_Compensation follows the
// same pattern.
void cls_VideoFile_handler::Kest_Goal_compensation(const std::string& comp) { Header().Goal_Compensation(comp); }

// The header text is stored in result before the number check, so a non-numeric value such as
// "abc" is already in result when Raise runs inside Trap; which value the caller then sees depends
// on Trap.
std::string cls_VideoFile_handler::Kest_Goal_compensation() {
    std::string result;
    Trap(Of_Class("Kest_Goal_compensation", kClass), [&] {
        result = Header().Goal_Compensation();
        if (!Is_Number_Text(result)) Raise(err::TypeMismatch, "Type mismatch");
    });
    return result;
}

// Unlike the goal compensation getter, the split compensation getter does no number check and no
// Trap.
void cls_VideoFile_handler::Kest_Split_compensation(const std::string& comp) { Header().Split_Compensation(comp); }
std::string cls_VideoFile_handler::Kest_Split_compensation() { return Header().Split_Compensation(); }
void cls_VideoFile_handler::Kest_Goal_Finish(const std::string& line) { Header().Kest_Goal_Finish(line); }
std::string cls_VideoFile_handler::Kest_Goal_Finish() { return Header().Kest_Goal_Finish(); }

// The catch-all swallows every exception from the header write after tracing it, so this setter
// never fails for the caller.
void cls_VideoFile_handler::Kest_Goal_Split(const std::string& line) {
    try {
        Header().Kest_Goal_Split(line);
    } catch (...) {
        Trace_Dropped_Error("Kest_Goal_Split (the split line is optional)");
        // Ignored: the split line is optional.
    }
}
// The matching getter has no such guard.
std::string cls_VideoFile_handler::Kest_Goal_Split() { return Header().Kest_Goal_Split(); }

// --- Event and heat -----------------------------------------------------------------------

void cls_VideoFile_handler::Kest_event(const std::string& name) { Header().Kest_event(name); }
// The event, heat, firewire and Phidget values are kept as text and forwarded unchanged; the two
// firewire IDs have setters only in this file.
std::string cls_VideoFile_handler::Kest_event() { return Header().Kest_event(); }
void cls_VideoFile_handler::Kest_Heat_ID(const std::string& id) { Header().Kest_Heat_ID(id); }
std::string cls_VideoFile_handler::Kest_Heat_ID() { return Header().Kest_Heat_ID(); }
void cls_VideoFile_handler::Kest_Heat_Name(const std::string& name) { Header().Kest_Heat_Name(name); }
std::string cls_VideoFile_handler::Kest_Heat_Name() { return Header().Kest_Heat_Name(); }
void cls_VideoFile_handler::Kest_Heat_Length(const std::string& len) { Header().Kest_Heat_Length(len); }
std::string cls_VideoFile_handler::Kest_Heat_Length() { return Header().Kest_Heat_Length(); }
void cls_VideoFile_handler::Kest_split_firewire_ID(const std::string& id) { Header().Kest_split_firewire_ID(id); }
void cls_VideoFile_handler::Kest_goal_firewire_ID(const std::string& id) { Header().Kest_goal_firewire_ID(id); }
void cls_VideoFile_handler::Phidget_serial(const std::string& serial) { Header().Phidget_serial(serial); }
std::string cls_VideoFile_handler::Phidget_serial() { return Header().Phidget_serial(); }

// --- Box records --------------------------------------------------------------------------

void cls_VideoFile_handler::Kest_Dog_name(int16_t box, const std::string& name) { Header().Kest_Dog_name(box, name); }
// Box records are addressed by the int16_t box number, which is passed to the header unchecked
// here.
std::string cls_VideoFile_handler::Kest_Dog_name(int16_t box) { return Header().Kest_Dog_name(box); }

// split selects which of the two times stored for the box is written, and the getter takes the
// same flag.
void cls_VideoFile_handler::Kest_Heat_time(int16_t box, bool split, int32_t ms) {
    Header().Kest_Heat_time(box, split, ms);
}

// Trapped like the click-time and heat-frame getters, so a failed read returns 0 for that box.
int32_t cls_VideoFile_handler::Kest_Heat_time(int16_t box, bool split) {
    int32_t result = 0;
    Trap(Of_Class("Kest_Heat_time", kClass), [&] { result = Header().Kest_Heat_time(box, split); });
    return result;
}

void cls_VideoFile_handler::Kest_Heat_Click_Time(int16_t box, int32_t tick) { Header().Kest_Heat_Click_Time(box, tick); }

int32_t cls_VideoFile_handler::Kest_Heat_Click_Time(int16_t box) {
    int32_t result = 0;
    Trap(Of_Class("Kest_Heat_Click_Time", kClass), [&] { result = Header().Kest_Heat_Click_Time(box); });
    return result;
}

void cls_VideoFile_handler::Kest_heat_frame(int16_t box, int32_t frame) { Header().Kest_heat_frame(box, frame); }

int32_t cls_VideoFile_handler::Kest_heat_frame(int16_t box) {
    int32_t result = 0;
    Trap(Of_Class("Kest_heat_frame", kClass), [&] { result = Header().Kest_heat_frame(box); });
    return result;
}

// The split-frame and dead-heat getters are not trapped, unlike the three box getters above.
void cls_VideoFile_handler::Kest_split_frame(int16_t box, int32_t frame) { Header().Kest_split_frame(box, frame); }
int32_t cls_VideoFile_handler::Kest_split_frame(int16_t box) { return Header().Kest_split_frame(box); }
void cls_VideoFile_handler::Kest_dead_heat(int16_t box, bool dh) { Header().Kest_dead_heat(box, dh); }
bool cls_VideoFile_handler::Kest_dead_heat(int16_t box) { return Header().Kest_dead_heat(box); }

// --- File data and frame format -----------------------------------------------------------

void cls_VideoFile_handler::File_name(const std::string& path) {
    // Only object members change; the header document and any held file are untouched.
    m_File_Name = path;
    // The suffix is taken from the same path in the same call, so it always matches m_File_Name.
    m_file_suffix = Get_Extension(path);
    // Clears m_Name_From_Viewing whenever a name is set through this setter.
    m_Name_From_Viewing = false;
}

// The frame rate is written as text into the header's RGB_fps, for example 25 becomes "25"; no
// getter for it appears in this file.
void cls_VideoFile_handler::Running_Fps(int16_t fps) { Header().RGB_fps(std::to_string(fps)); }
std::string cls_VideoFile_handler::Creation_date() { return Header().Creation_date(); }
void cls_VideoFile_handler::Creation_date(const std::string& cd) { Header().Creation_date(cd); }
std::string cls_VideoFile_handler::Last_Capture_time() { return Header().Last_Capture_time(); }
void cls_VideoFile_handler::Last_Capture_time(const std::string& t) { Header().Last_Capture_time(t); }
// These read-only getters map to differently named header accessors: Comp_Name, Comp_CPUInfo,
// OS_version, Comp_OSbitness, Comp_CPUbitness, prog_id and the Prog_ parts.
std::string cls_VideoFile_handler::Computer_name() { return Header().Comp_Name(); }
std::string cls_VideoFile_handler::Computer_CPUInfo() { return Header().Comp_CPUInfo(); }
std::string cls_VideoFile_handler::OS_version() { return Header().OS_version(); }
std::string cls_VideoFile_handler::OS_bitness() { return Header().Comp_OSbitness(); }
std::string cls_VideoFile_handler::CPU_bitness() { return Header().Comp_CPUbitness(); }
std::string cls_VideoFile_handler::Program_ID() { return Header().prog_id(); }
std::string cls_VideoFile_handler::Program_Major() { return Header().Prog_Major(); }
std::string cls_VideoFile_handler::Program_Minor() { return Header().Prog_Minor(); }
std::string cls_VideoFile_handler::Program_Revision() { return Header().Prog_Revision(); }
// Capture_Info reads and writes the header's Comp_CaptureInfo value.
std::string cls_VideoFile_handler::Capture_Info() { return Header().Comp_CaptureInfo(); }
void cls_VideoFile_handler::Capture_Info(const std::string& ci) { Header().Comp_CaptureInfo(ci); }
std::string cls_VideoFile_handler::Capture_source() { return Header().Capture_source(); }
void cls_VideoFile_handler::Capture_source(const std::string& cs) { Header().Capture_source(cs); }
std::string cls_VideoFile_handler::Capture_property() { return Header().Capture_property(); }
void cls_VideoFile_handler::Capture_property(const std::string& cp) { Header().Capture_property(cp); }
// Selected_crop has only a setter here.
void cls_VideoFile_handler::Selected_crop(const std::string& sc) { Header().Selected_crop(sc); }
std::string cls_VideoFile_handler::Capture_sample_size() { return Header().Capture_sample_size(); }
void cls_VideoFile_handler::Capture_sample_size(const std::string& css) { Header().Capture_sample_size(css); }
// Actual_sample and the two flags below are read-only in this file.
std::string cls_VideoFile_handler::Actual_sample() { return Header().Actual_sample(); }
std::string cls_VideoFile_handler::Hdr_spare1() { return Header().Hdr_spare1(); }
void cls_VideoFile_handler::Hdr_spare1(const std::string& sp1) { Header().Hdr_spare1(sp1); }
bool cls_VideoFile_handler::Has_XML() { return Header().Has_XML(); }
bool cls_VideoFile_handler::RGB_Rotated() { return Header().RGB_Rotated(); }

// Goes to the legacy companion's per-heat record for heat, not to the header's
// Kest_start_HDMI_events used above; the companion returns 0 when that heat record is missing.
int32_t cls_VideoFile_handler::Start_HDMI_events(int16_t heat) { return m_Legacy->Start_HDMI_events(heat); }

}  // namespace kestrune
