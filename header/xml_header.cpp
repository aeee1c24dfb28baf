/*
 * Builds, parses, serializes and queries an XML header document held in doc_, exposing each header
 * element as a typed getter and setter pair. Create_Header lays out a fresh tree from the constant
 * leaf tables: file_data always, RGB_data when rgb_ is set, and golf and kestrune parts depending
 * on global modes and member flags. Some file_data texts are filled from program-wide values at
 * build time. Accessors pass a descriptor from P, N or B (an XPath plus failure policies or
 * numeric bounds) to the get and let helpers. cached_ holds serialized text and is refreshed by
 * Create_Header, both XML_string overloads and Len_XML.
 */
#include "header/xml_header.h"

#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <system_error>

#include "core/errors.h"
#include "core/file_helpers.h"
#include "core/globals.h"
#include "core/number_text.h"
#include "core/time_helpers.h"
#include "core/trace.h"
#include "header/xml_access.h"
#include "header/xml_text.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/prompter.h"

namespace kestrune {

namespace {

using namespace xmlaccess;

// Class name paired with each method name in Of_Class, so Trap can tag a failure with both.
const char* const kClass = "Cls_XML_header";

// ---- The default tree -----------------------------------------------------------------

struct Leaf {
    // Element name, created as a child of the section node.
    const char* name;
    // Default element text; for file_data it is replaced when file_data_value knows the name.
    const char* text;
};

// Section file_data; texts that Create_Header fills from program-wide values are given
// here as empty and filled by file_data_value().
const Leaf kFileData[] = {
    {"my_filename", ""},
    {"update_program", "program name"},
    {"creation_date", ""},
    {"update_date", "not updated"},
    {"last_capture_time", "0000"},
    {"last_append_time", ""},
    {"num_streams", "1"},
    {"frame_header_size", "000"},
    {"num_frames", "000"},
    {"num_segments", "000"},
    {"timing_bias", "000"},
    {"b_rotated", "f"},
    {"comp_name", ""},
    {"comp_captureinfo", "Unknown capture info!"},
    {"capture_sample_size", "Unknown capture info!"},
    {"comp_cpuinfo", ""},
    {"comp_cpubitness", ""},
    {"comp_physram", ""},
    {"comp_osbitness", ""},
    {"capture_property", ""},
    {"selected_crop", ""},
    {"capture_source", ""},
    {"actual_sample", ""},
    {"comp_manufacturer_model", ""},
    {"phidget_serial", ""},
    {"prog_id", ""},
    {"exe_name", ""},
    {"prog_version", ""},
    {"prog_major", ""},
    {"prog_minor", ""},
    {"prog_revision", ""},
    {"compile_date", "2020-10-04 19:15"},
    {"computer_uptime", ""},
    {"program_uptime", ""},
    {"exe_filedate", ""},
    {"os_version", ""},
    {"subject_name", "0000"},
    {"file_comment1", "0000"},
    {"file_comment2", "0000"},
    {"file_comment3", "0000"},
    {"file_comment4", "0000"},
    {"file_comment5", "0000"},
    {"specapp1", ""},
    {"specapp2", ""},
    {"hdr_spare1", "0000"},
    {"hdr_spare2", "0000"},
    {"hdr_spare3", "0000"},
    {"hdr_spare4", "0000"},
    {"hdr_spare5", "0000"},
};

// Defaults for the RGB_data section, added only when rgb_ is set and not passed through
// clean_text. The "Y" texts are ones XML_string_to_Bool reads as true.
const Leaf kRGBData[] = {
    {"RGB_X", "000"},
    {"RGB_Y", "000"},
    {"RGB_image_size", "0000000"},
    {"RGB_max_seen_size", "0000000"},
    {"RGB_comp_threshold", "0000000"},
    {"RGB_compressed_max_size", "0000000"},
    {"RGB_compressed_buffer_size", "0000000"},
    {"RGB_compressed_min_size", "99999999"},
    {"RGB_sample_size", "0000000"},
    {"RGB_interlaced", "Y"},
    {"RGB_rotated", "Y"},
    {"RGB_preview_on", "Y"},
    {"RGB_fourcc", "none"},
    {"RGB_JPEG_Codec", "none"},
    {"RGB_fps", "000"},
    {"RGB_JPEG_Quality", "0000"},
    {"RGB_JPEG_Quality_num_reduced", "0000"},
};

// Leaves for the kestrune section, added only when g_Dog_Race_Mode and kestrune_ are both set.
const Leaf kKestrune[] = {
    {"kest_event", "Kest event name"},
    {"kest_heat_ID", "Kest heat ID"},
    {"kest_heat_name", "Kest heat name"},
    {"kest_heat_length", "000"},
    {"kest_goal_finish", "Kest goal finish"},
    {"kest_goal_split", "Kest goal split"},
    {"kest_start_datetime", "kest start date time"},
    {"kest_start_local_mill", "kest_start_local_mill"},
    {"kest_start_HDMI_events", "kest_start_HDMI_events"},
    {"kest_start_PC_mill", "kest_start_PC_mill"},
    {"kest_goal_time_offset", "0000"},
    {"kest_split_time_offset", "0000"},
    {"kest_box_delay", "0000"},
    {"kest_split_firewire_ID", "000"},
    {"kest_goal_firewire_ID", "000"},
    {"kest_ph_serial", "000"},
};

// Leaves repeated inside each of the eight box elements under kestrune; box_path reaches them
// through the box's id attribute.
const Leaf kBox[] = {
    {"dog_name", "dog name"},
    {"dog_weight", "dog weight"},
    {"dog_heat_time", "000000"},
    {"dog_heat_click_time", "000000"},
    {"dog_heat_frame", "000000"},
    {"dog_split_time", "000000"},
    {"dog_split_click_time", "000000"},
    {"dog_split_frame", "000000"},
    {"dog_heat_rank", "00"},
    {"dog_split_rank", "00"},
    {"dog_dead_heat", "f"},
    {"dog_heat_spare1", "00000"},
    {"dog_heat_spare2", "00000"},
};

// Keeps the last two digits, zero padded; adding 100 before the second modulo keeps negatives in
// 0..99, e.g. 7 gives "07", 1234 gives "34" and -3 gives "97".
std::string two(int v) {
    char b[8];
    // Eight bytes hold the two digits and the terminator with room to spare.
    std::snprintf(b, sizeof b, "%02d", ((v % 100) + 100) % 100);
    return b;
}

// "yy-mm-dd hh:mm:ss" of the local date and time now.
std::string creation_date_text() {
    // The clock is read once, so all six fields come from one instant; two() cuts each to two
    // digits, so only the last two digits of the year are kept.
    const LocalDateTime t = clock().now();
    return two(t.year) + "-" + two(t.month) + "-" + two(t.day) + " " + two(t.hour) + ":" +
           two(t.minute) + ":" + two(t.second);
}

// File stem of the running executable, read through the /proc/self/exe link; stem() drops the
// directories and the last extension, e.g. "/opt/app/tool.bin" gives "tool".
std::string exe_name() {
    std::error_code ec;
    // The error_code overload reports failure through ec instead of throwing, so an unreadable
    // link yields an empty name.
    const std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.stem().string();
}

// Part `index` (0 major, 1 minor, 2 revision) of the version text "a.b.c".
std::string version_part(int index) {
    // g_Version wins when set; otherwise the built-in KESTRUNE_VERSION text is used.
    std::string v = g_Version.empty() ? std::string(KESTRUNE_VERSION) : g_Version;
    // Each pass drops one leading field and its dot: for "3.12.7" and index 1, one pass leaves
    // "12.7". A field that does not exist gives "": for "3.12" and index 2, the second pass finds
    // no dot.
    for (int k = 0; k < index; ++k) {
        const size_t dot = v.find('.');
        if (dot == std::string::npos) return "";
        v.erase(0, dot + 1);
    }
    // Keeps text up to the next dot, or all of it when none is left: "12.7" gives "12", "7" gives
    // "7".
    return v.substr(0, v.find('.'));
}

// The value Create_Header writes into a file_data element, read at the moment it is
// written; nullptr-like empty optional means the table's default text stands.
bool file_data_value(const std::string& name, std::string& out) {
    // Built once on first call. Each captureless lambda converts to a plain function pointer and
    // is called only at lookup, so the value reflects the globals at the moment the header is
    // built.
    static const std::map<std::string, std::string (*)()> fillers = {
        {"my_filename", [] { return g_My_Filename; }},
        {"creation_date", [] { return creation_date_text(); }},
        {"comp_name", [] { return g_Comp_Name; }},
        {"comp_cpuinfo", [] { return g_Comp_CPUInfo; }},
        {"comp_cpubitness", [] { return g_Comp_CPUBitness; }},
        {"comp_physram", [] { return g_Comp_PhysRAM; }},
        {"comp_osbitness", [] { return g_Comp_OSBitness; }},
        {"capture_property", [] { return g_Capture_Property; }},
        {"selected_crop", [] { return g_Selected_Crop; }},
        {"capture_source", [] { return g_Capture_Source; }},
        {"actual_sample", [] { return g_Actual_Sample; }},
        {"comp_manufacturer_model", [] { return g_Comp_Manufacturer_Model; }},
        {"phidget_serial", [] { return g_Phidget_Serial; }},
        {"prog_id", [] { return g_Prog_ID; }},
        {"exe_name", [] { return exe_name(); }},
        {"prog_version", [] { return std::string(G_compiled ? "Compiled" : "IDE"); }},
        {"prog_major", [] { return version_part(0); }},
        {"prog_minor", [] { return version_part(1); }},
        {"prog_revision", [] { return version_part(2); }},
        {"computer_uptime", [] { return Tick_Time_String(); }},
        {"program_uptime",
         [] {
             // Milliseconds from g_Start_Mill to the current tick, both taken as 32-bit tick
             // values through tick_diff, then formatted by Display_Mill_Time.
             const int32_t ms = tick_diff(clock().tick(), static_cast<uint32_t>(g_Start_Mill));
             return Display_Mill_Time(ms, false);
         }},
        {"exe_filedate", [] { return FileDate(); }},
        {"os_version", [] { return g_OS_Version; }},
    };
    // A name without a filler returns false and leaves out untouched, so the table's default text
    // stands; Create_Header relies on this and ignores the result.
    auto it = fillers.find(name);
    if (it == fillers.end()) return false;
    out = it->second();
    return true;
}

// ---- Element access -------------------------------------------------------------------

std::string box_path(int16_t box, const char* child) {
    // E.g. box 3 and "dog_name" give "//box[@id='3']/dog_name". This matches the decimal id
    // written in Create_Header, so a box outside 1..8 selects nothing in the default tree.
    return "//box[@id='" + std::to_string(box) + "']/" + child;
}

// User texts (event, heat and dog names) are capped.
void check_user_text(const std::string& value, const char* what) {
    // Counts characters with xmltext::char_count, not bytes, and raises err::InvalidCall before
    // any write, so an overlong text leaves the document unchanged.
    if (xmltext::char_count(value) > static_cast<size_t>(Cls_XML_header::Max_User_Text)) {
        Raise(err::InvalidCall, std::string(what) + " is longer than " +
                                    std::to_string(Cls_XML_header::Max_User_Text) + " characters");
    }
}

// ---- The property table ---------------------------------------------------------------

namespace P {
// file data
constexpr TextProp Update_Time{"//update_date", Fail::Raise, "", Fail::Raise};
// Each entry gives the element's XPath, the failure mode and fallback text handed to get, and the
// failure mode handed to let; the fallback text goes with Fail::Default.
constexpr TextProp Update_Program{"//update_program", Fail::Raise, "", Fail::Raise};
constexpr TextProp Creation_date{"//creation_date", Fail::Raise, "", Fail::Raise};
constexpr TextProp Last_Capture_time{"//last_capture_time", Fail::Raise, "", Fail::Raise};
// A missing timing bias reads as "0" rather than raising.
constexpr TextProp Timing_Bias{"//timing_bias", Fail::Default, "0", Fail::Raise};
constexpr TextProp Comp_Name{"//comp_name", Fail::Default, "Unknown computer name", Fail::Raise};
constexpr TextProp Comp_CaptureInfo{"//comp_captureinfo", Fail::Default, "Unknown Capture Info!", Fail::Raise};
constexpr TextProp Comp_CPUInfo{"//comp_cpuinfo", Fail::Default, "Not known!", Fail::Raise};
constexpr TextProp Comp_CPUbitness{"//comp_cpubitness", Fail::Default, "Not known!", Fail::Raise};
constexpr TextProp Comp_OSbitness{"//comp_osbitness", Fail::Default, "Not known!", Fail::Raise};
constexpr TextProp Capture_sample_size{"//capture_sample_size", Fail::Raise, "", Fail::Raise};
constexpr TextProp Capture_property{"//capture_property", Fail::Ignore, "", Fail::Raise};
constexpr TextProp Selected_crop{"//selected_crop", Fail::Raise, "", Fail::Raise};
constexpr TextProp Capture_source{"//capture_source", Fail::Ignore, "", Fail::Raise};
constexpr TextProp Actual_sample{"//actual_sample", Fail::Ignore, "", Fail::Raise};
constexpr TextProp prog_id{"//prog_id", Fail::Raise, "", Fail::Raise};
constexpr TextProp Exe_Name{"//exe_name", Fail::Ignore, "", Fail::Raise};
constexpr TextProp Prog_Major{"//prog_major", Fail::Raise, "", Fail::Raise};
constexpr TextProp Prog_Minor{"//prog_minor", Fail::Raise, "", Fail::Raise};
constexpr TextProp Prog_Revision{"//prog_revision", Fail::Raise, "", Fail::Raise};
constexpr TextProp OS_version{"//os_version", Fail::Default, "", Fail::Raise};
constexpr TextProp Computer_Uptime{"//computer_uptime", Fail::Ignore, "", Fail::Raise};
constexpr TextProp Program_Uptime{"//program_uptime", Fail::Ignore, "", Fail::Raise};
constexpr TextProp Subject_name{"//subject_name", Fail::Ignore, "", Fail::Raise};
constexpr TextProp File_comment1{"//file_comment1", Fail::Raise, "", Fail::Raise};
constexpr TextProp Hdr_spare1{"//hdr_spare1", Fail::Raise, "", Fail::Raise};
// Reads look for event_name under a velkoran element, while writes take the first event_name
// anywhere. A written value reads back only when that first match lies under velkoran.
constexpr TextProp Event_name_get{"//velkoran/event_name", Fail::Default, "Unknown", Fail::Raise};
constexpr TextProp Event_name_let{"//event_name", Fail::Raise, "", Fail::Raise};
constexpr TextProp Player_name{"//player_name", Fail::Default, "", Fail::Raise};
constexpr TextProp Player_Comment{"//player_comment", Fail::Raise, "", Fail::Raise};
constexpr TextProp Venue{"//venue_name", Fail::Raise, "", Fail::Raise};
// frame format
constexpr TextProp RGB_Max_Seen_size{"//RGB_max_seen_size", Fail::Raise, "", Fail::Raise};
constexpr TextProp RGB_Comp_Threshold{"//RGB_comp_threshold", Fail::Raise, "", Fail::Raise};
constexpr TextProp RGB_fourcc{"//RGB_fourcc", Fail::Raise, "", Fail::Raise};
constexpr TextProp RGB_fps{"//RGB_fps", Fail::Raise, "", Fail::Raise};
constexpr TextProp RGB_JPEG_codec{"//RGB_JPEG_Codec", Fail::Default, "unknown", Fail::Raise};
constexpr TextProp RGB_JPEG_Quality{"//RGB_JPEG_Quality", Fail::Default, "0000", Fail::Raise};
// dog race
constexpr TextProp Kest_event{"//kest_event", Fail::Raise, "", Fail::Raise};
constexpr TextProp Kest_Heat_ID{"//kest_heat_ID", Fail::Raise, "", Fail::Raise};
constexpr TextProp Kest_Heat_Name{"//kest_heat_name", Fail::Raise, "", Fail::Raise};
constexpr TextProp Kest_Heat_Length{"//kest_heat_length", Fail::Default, "", Fail::Raise};
// Goal finish and split reads raise, but their writes use Fail::Swallow.
constexpr TextProp Kest_Goal_Finish{"//kest_goal_finish", Fail::Raise, "", Fail::Swallow};
constexpr TextProp Kest_Goal_Split{"//kest_goal_split", Fail::Raise, "", Fail::Swallow};
constexpr TextProp Kest_start_DateTime{"//kest_start_datetime", Fail::Raise, "", Fail::Raise};
constexpr TextProp Kest_heat_start_PC_mill{"//kest_start_PC_mill", Fail::Raise, "", Fail::Raise};
constexpr TextProp Goal_Compensation{"//kest_goal_time_offset", Fail::Default, "0", Fail::Raise};
constexpr TextProp Split_Compensation{"//kest_split_time_offset", Fail::Default, "0", Fail::Raise};
// A missing box delay reads as "0", and writing it uses Fail::Ignore.
constexpr TextProp Kest_box_delay{"//kest_box_delay", Fail::Default, "0", Fail::Ignore};
constexpr TextProp Kest_split_firewire_ID{"//kest_split_firewire_ID", Fail::Raise, "", Fail::Raise};
constexpr TextProp Kest_goal_firewire_ID{"//kest_goal_firewire_ID", Fail::Raise, "", Fail::Raise};
constexpr TextProp Kest_ph_serial{"//kest_ph_serial", Fail::Raise, "", Fail::Raise};
constexpr TextProp Phidget_serial{"//phidget_serial", Fail::Default, "Not known!", Fail::Ignore};
}  // namespace P

namespace N {
// Each entry gives an XPath and the numeric bounds handed to the number helpers; the getters below
// cast the result to int16_t for I16 bounds and int32_t for I32 bounds.
constexpr NumberProp Streams_no{"//num_streams", kI16Lo, kI16Hi};
constexpr NumberProp num_frames{"//num_frames", kI16Lo, kI16Hi};
constexpr NumberProp Segments_no{"//num_segments", kI16Lo, kI16Hi};
constexpr NumberProp RGB_X{"//RGB_X", kI16Lo, kI16Hi};
constexpr NumberProp RGB_Y{"//RGB_Y", kI16Lo, kI16Hi};
constexpr NumberProp RGB_Image_size{"//RGB_image_size", kI32Lo, kI32Hi};
constexpr NumberProp RGB_Compressed_max_Size{"//RGB_compressed_max_size", kI32Lo, kI32Hi};
constexpr NumberProp RGB_Compressed_min_Size{"//RGB_compressed_min_size", kI32Lo, kI32Hi};
constexpr NumberProp RGB_Compressed_buffer_Size{"//RGB_compressed_buffer_size", kI32Lo, kI32Hi};
constexpr NumberProp RGB_sample_size{"//RGB_sample_size", kI32Lo, kI32Hi};
constexpr NumberProp JPG_Reduced_Qual_num{"//RGB_JPEG_Quality_num_reduced", kI16Lo, kI16Hi};
constexpr NumberProp Kest_heat_start_Local_mill{"//kest_start_local_mill", kI32Lo, kI32Hi};
constexpr NumberProp Kest_start_HDMI_events{"//kest_start_HDMI_events", kI32Lo, kI32Hi};
}  // namespace N

namespace B {
constexpr BoolProp RGB_interlaced{"//RGB_interlaced", false};
constexpr BoolProp RGB_preview_on{"//RGB_preview_on", false};
constexpr BoolProp RGB_Rotated{"//RGB_rotated", true};
}  // namespace B

}  // namespace

// ---- Life cycle ---------------------------------------------------------------------------

Cls_XML_header::Cls_XML_header() = default;

// Only traces; doc_ and the cached strings are released by their own destructors.
Cls_XML_header::~Cls_XML_header() { Trace("Cls_XML_header_Terminate"); }

// ---- Document and text ------------------------------------------------------------------

void Cls_XML_header::Create_Header() {
    // The whole build runs inside Trap, so a failure is reported under "Create_Header" with the
    // class name.
    Trap(Of_Class("Create_Header", kClass), [&] {
        // Discards the previous document, so each call rebuilds from scratch and every earlier
        // edit is lost.
        doc_.reset();
        pugi::xml_node decl = doc_.append_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        // The declared encoding matches XML_string's parse through parse_latin1, so a saved header
        // parses back the same way.
        decl.append_attribute("encoding") = "iso-8859-1";
        doc_.append_child(pugi::node_comment).set_value("XML file containing ZKX ZK3 header");

        // The root is built aside and attached last, so a failure on the way leaves the
        // declaration and the comment only.
        pugi::xml_document aside;
        // root belongs to the separate aside document until append_copy copies it into doc_; aside
        // and its nodes are dropped when the lambda returns.
        pugi::xml_node root = aside.append_child("ZKX_header");
        // Line-break text nodes between sections lay out the serialized text; each section below
        // ends with one.
        root.append_child(pugi::node_pcdata).set_value(kCRLF);

        pugi::xml_node fd = new_section(root, "file_data");
        for (const Leaf& l : kFileData) {
            // Starts from the table text, lets file_data_value overwrite it, then passes the
            // result through clean_text; only file_data texts are cleaned.
            std::string text = l.text;
            file_data_value(l.name, text);
            add_leaf(fd, l.name, xmltext::clean_text(text));
        }
        if (g_Golf_Mode) {
            // In golf mode, a header for stream 1 and then stream 2 is built and attached under
            // file_data, each attach following its own build.
            for (int16_t stream = 1; stream <= 2; ++stream) {
                Build_Stream_Header(stream);
                Attach_Record(Record::Stream_Header, fd);
            }
        }
        root.append_child(pugi::node_pcdata).set_value(kCRLF);

        // rgb_ decides whether the RGB_data section exists; without it the RGB accessors find no
        // element.
        if (rgb_) {
            pugi::xml_node rd = new_section(root, "RGB_data");
            for (const Leaf& l : kRGBData) add_leaf(rd, l.name, l.text);
            root.append_child(pugi::node_pcdata).set_value(kCRLF);
        }

        if (g_Golf_Mode) {
            // With golfing_, Build_Golf_Section adds the section to root; the else branch builds
            // only the records.
            if (golfing_) {
                Build_Golf_Section(root);
                root.append_child(pugi::node_pcdata).set_value(kCRLF);
            } else {
                // Not golfing: no golf section, but the records it would have built are
                // kept all the same (the grade record and the last graph object).
                Create_Grade_Record();
                Build_Graph_Object(25);
            }
        }

        // Both the global dog race mode and this object's kestrune_ flag are needed.
        if (g_Dog_Race_Mode && kestrune_) {
            pugi::xml_node ks = new_section(root, "kestrune");
            for (const Leaf& l : kKestrune) add_leaf(ks, l.name, l.text);
            // Boxes are numbered 1 to 8; each gets an id attribute, a line break, the kBox leaves,
            // and a line break after it in the section.
            for (int box = 1; box <= 8; ++box) {
                pugi::xml_node b = ks.append_child("box");
                b.append_attribute("id") = std::to_string(box).c_str();
                b.append_child(pugi::node_pcdata).set_value(kCRLF);
                for (const Leaf& l : kBox) add_leaf(b, l.name, l.text);
                ks.append_child(pugi::node_pcdata).set_value(kCRLF);
            }
            root.append_child(pugi::node_pcdata).set_value(kCRLF);
        }

        // Attached only after every section is built, then serialized so cached_ and XML_string
        // match the new tree.
        doc_.append_copy(root);
        DOM_serialize();
    });
}

// Re-serializes on every call, so the text reflects all setter changes since the last refresh.
std::string Cls_XML_header::XML_string() {
    Trap(Of_Class("XML_string", kClass), [&] { DOM_serialize(); });
    return cached_;
}

// Replaces doc_ by parsing the given text; given_ keeps the raw input whatever the outcome.
void Cls_XML_header::XML_string(const std::string& xmls) {
    Trap(Of_Class("XML_string", kClass), [&] {
        given_ = xmls;
        std::optional<xmltext::ParseError> e = xmltext::parse_latin1(doc_, xmls);
        // Serialization runs whether or not the parse succeeded, so cached_ always reflects what
        // doc_ holds afterwards.
        DOM_serialize();
        // has_xml_ records only whether this parse succeeded; the failure message is shown only
        // when G_compiled is false.
        if (e) {
            has_xml_ = false;
            if (!G_compiled) {
                prompter().message("XML parse failed! reason = " + e->reason +
                                   " line = " + std::to_string(e->linepos) +
                                   " srctext = " + e->srctext);
            }
        } else {
            has_xml_ = true;
        }
    });
}

// Byte length of the serialized text, narrowed to int32_t; as a side effect it refreshes cached_
// through XML_string.
int32_t Cls_XML_header::Len_XML() { return static_cast<int32_t>(XML_string().size()); }

void Cls_XML_header::DOM_serialize() {
    Trap(
        Of_Class("DOM_serialize", kClass),
        [&] {
            // Clearing first means a failure inside serialize leaves cached_ empty rather than
            // holding text from an older tree.
            cached_.clear();
            cached_ = xmltext::serialize(doc_);
        },
        TrapMode::Always);
}

// Serializes straight from doc_ without touching cached_, so it works on a const object.
std::string Cls_XML_header::Get_DOM_string() const { return xmltext::serialize(doc_); }

void Cls_XML_header::Dump_XML_to_File(const std::string& FileName) {
    // An empty FileName means xmldump.xml in the application data folder.
    const std::string path = FileName.empty() ? g_AppData_Folder + "/xmldump.xml" : FileName;
    const std::string bytes = xmltext::serialize(doc_);
    // Replaced atomically, so a failed save keeps the old dump.
    if (const int e = file_io::replace_atomically(path, bytes)) Raise_Errno(e, "Saving " + path + " failed", true);
    std::error_code ec;
    std::string shown = path;
    // Only a relative name given by the caller is widened to an absolute path for the message; if
    // that lookup fails, the path is shown as given.
    if (!FileName.empty() && !std::filesystem::path(path).is_absolute()) {
        shown = std::filesystem::absolute(path, ec).string();
        if (ec) shown = path;
    }
    prompter().message("XML header dumped to: " + shown);
}

// Writes "t" or "f".
std::string Cls_XML_header::Bool_to_XML_string(bool b) { return b ? "t" : "f"; }

// Only "t" and "Y" are true, compared case-sensitively, so "f", "T", "y", "true" and "" are all
// false.
bool Cls_XML_header::XML_string_to_Bool(const std::string& s) { return s == "t" || s == "Y"; }

// ---- File data ----------------------------------------------------------------------------

std::string Cls_XML_header::Update_Time() const { return get(doc_, P::Update_Time); }
// Like the other one-line accessors below, this hands the matching descriptor to let, which
// applies its write failure mode.
void Cls_XML_header::Update_Time(const std::string& time) { let(doc_, P::Update_Time, time); }
void Cls_XML_header::Update_Program(const std::string& Program) { let(doc_, P::Update_Program, Program); }
// Numeric getters cast the helper's wider result to the field width, within the bounds set in N.
int16_t Cls_XML_header::Streams_no() const { return static_cast<int16_t>(get(doc_, N::Streams_no)); }
void Cls_XML_header::Streams_no(int16_t sn) { let(doc_, N::Streams_no, sn); }
void Cls_XML_header::Frames_no(int16_t fn) { let(doc_, N::num_frames, fn); }
int16_t Cls_XML_header::G_Frames_no() const { return static_cast<int16_t>(get(doc_, N::num_frames)); }
int16_t Cls_XML_header::Segments_no() const { return static_cast<int16_t>(get(doc_, N::Segments_no)); }
void Cls_XML_header::Segments_no(int16_t sn) { let(doc_, N::Segments_no, sn); }
std::string Cls_XML_header::Creation_date() const { return get(doc_, P::Creation_date); }
void Cls_XML_header::Creation_date(const std::string& cd) { let(doc_, P::Creation_date, cd); }

// A missing last_capture_time falls back to creation_date, which raises if that element is missing
// too.
std::string Cls_XML_header::Last_Capture_time() const {
    pugi::xml_node n = select(doc_, P::Last_Capture_time.path);
    if (!n) return get_text(doc_, P::Creation_date.path, Fail::Raise);
    std::string t = node_text(n);
    // An empty element reads as "0"; the default "0000" is returned unchanged.
    return t.empty() ? "0" : t;
}
void Cls_XML_header::Last_Capture_time(const std::string& cd) { let(doc_, P::Last_Capture_time, cd); }

std::string Cls_XML_header::Timing_Bias() const { return get(doc_, P::Timing_Bias); }
void Cls_XML_header::Timing_Bias(const std::string& tb) { let(doc_, P::Timing_Bias, tb); }
std::string Cls_XML_header::Comp_Name() const { return get(doc_, P::Comp_Name); }
std::string Cls_XML_header::Comp_CaptureInfo() const { return get(doc_, P::Comp_CaptureInfo); }
void Cls_XML_header::Comp_CaptureInfo(const std::string& CI) { let(doc_, P::Comp_CaptureInfo, CI); }
std::string Cls_XML_header::Comp_CPUInfo() const { return get(doc_, P::Comp_CPUInfo); }
std::string Cls_XML_header::Comp_CPUbitness() const { return get(doc_, P::Comp_CPUbitness); }
std::string Cls_XML_header::Comp_OSbitness() const { return get(doc_, P::Comp_OSbitness); }
std::string Cls_XML_header::Capture_sample_size() const { return get(doc_, P::Capture_sample_size); }
void Cls_XML_header::Capture_sample_size(const std::string& css) { let(doc_, P::Capture_sample_size, css); }
std::string Cls_XML_header::Capture_property() const { return get(doc_, P::Capture_property); }
void Cls_XML_header::Capture_property(const std::string& Cp) { let(doc_, P::Capture_property, Cp); }
void Cls_XML_header::Selected_crop(const std::string& SC) { let(doc_, P::Selected_crop, SC); }
std::string Cls_XML_header::Capture_source() const { return get(doc_, P::Capture_source); }
void Cls_XML_header::Capture_source(const std::string& cs) { let(doc_, P::Capture_source, cs); }
std::string Cls_XML_header::Actual_sample() const { return get(doc_, P::Actual_sample); }
std::string Cls_XML_header::prog_id() const { return get(doc_, P::prog_id); }
std::string Cls_XML_header::Exe_Name() const { return get(doc_, P::Exe_Name); }
std::string Cls_XML_header::Prog_Major() const { return get(doc_, P::Prog_Major); }
std::string Cls_XML_header::Prog_Minor() const { return get(doc_, P::Prog_Minor); }
std::string Cls_XML_header::Prog_Revision() const { return get(doc_, P::Prog_Revision); }
std::string Cls_XML_header::OS_version() const { return get(doc_, P::OS_version); }
std::string Cls_XML_header::Computer_Uptime() const { return get(doc_, P::Computer_Uptime); }
std::string Cls_XML_header::Program_Uptime() const { return get(doc_, P::Program_Uptime); }
std::string Cls_XML_header::Subject_name() const { return get(doc_, P::Subject_name); }
void Cls_XML_header::Subject_name(const std::string& sn) { let(doc_, P::Subject_name, sn); }

// Builds the path from the number, e.g. 3 gives "//file_comment3". Only 1 to 5 exist in the
// default tree; a missing element is read with Fail::Ignore but written with Fail::Raise.
std::string Cls_XML_header::comment(int16_t comment_number) const {
    return get_text(doc_, "//file_comment" + std::to_string(comment_number), Fail::Ignore);
}
void Cls_XML_header::comment(int16_t comment_number, const std::string& ct1) {
    let_text(doc_, "//file_comment" + std::to_string(comment_number), ct1, Fail::Raise);
}

std::string Cls_XML_header::File_comment1() const { return get(doc_, P::File_comment1); }
void Cls_XML_header::File_comment1(const std::string& comment) { let(doc_, P::File_comment1, comment); }
std::string Cls_XML_header::Hdr_spare1() const { return get(doc_, P::Hdr_spare1); }
void Cls_XML_header::Hdr_spare1(const std::string& sp1) { let(doc_, P::Hdr_spare1, sp1); }
std::string Cls_XML_header::Event_name() const { return get(doc_, P::Event_name_get); }
// The length cap is checked before writing, so an overlong name raises and leaves the element
// unchanged.
void Cls_XML_header::Event_name(const std::string& en) {
    check_user_text(en, "The event name");
    let(doc_, P::Event_name_let, en);
}
std::string Cls_XML_header::Player_name() const { return get(doc_, P::Player_name); }
void Cls_XML_header::Player_name(const std::string& pn) { let(doc_, P::Player_name, pn); }
std::string Cls_XML_header::Player_Comment() const { return get(doc_, P::Player_Comment); }
void Cls_XML_header::Player_Comment(const std::string& pc) { let(doc_, P::Player_Comment, pc); }
std::string Cls_XML_header::Venue() const { return get(doc_, P::Venue); }
void Cls_XML_header::Venue(const std::string& vn) { let(doc_, P::Venue, vn); }

// ---- Frame format -------------------------------------------------------------------------

int16_t Cls_XML_header::RGB_X() const { return static_cast<int16_t>(get(doc_, N::RGB_X)); }
void Cls_XML_header::RGB_X(int16_t X) { let(doc_, N::RGB_X, X); }
int16_t Cls_XML_header::RGB_Y() const { return static_cast<int16_t>(get(doc_, N::RGB_Y)); }
void Cls_XML_header::RGB_Y(int16_t Y) { let(doc_, N::RGB_Y, Y); }
int32_t Cls_XML_header::RGB_Image_size() const { return static_cast<int32_t>(get(doc_, N::RGB_Image_size)); }
void Cls_XML_header::RGB_Image_size(int32_t sz) { let(doc_, N::RGB_Image_size, sz); }
int32_t Cls_XML_header::RGB_Compressed_max_Size() const {
    return static_cast<int32_t>(get(doc_, N::RGB_Compressed_max_Size));
}
void Cls_XML_header::RGB_Compressed_max_Size(int32_t sz) { let(doc_, N::RGB_Compressed_max_Size, sz); }
int32_t Cls_XML_header::RGB_Compressed_min_Size() const {
    return static_cast<int32_t>(get(doc_, N::RGB_Compressed_min_Size));
}
void Cls_XML_header::RGB_Compressed_min_Size(int32_t sz) { let(doc_, N::RGB_Compressed_min_Size, sz); }
int32_t Cls_XML_header::RGB_Compressed_buffer_Size() const {
    return static_cast<int32_t>(get(doc_, N::RGB_Compressed_buffer_Size));
}
void Cls_XML_header::RGB_Compressed_buffer_Size(int32_t sz) { let(doc_, N::RGB_Compressed_buffer_Size, sz); }
int32_t Cls_XML_header::RGB_Sample_Size() const { return static_cast<int32_t>(get(doc_, N::RGB_sample_size)); }
// Setter paired with RGB_Sample_Size; both use the same RGB_sample_size element and I32 bounds.
void Cls_XML_header::L_RGB_Sample_Size(int32_t sz) { let(doc_, N::RGB_sample_size, sz); }
// Max seen size and compression threshold stay text, unlike the other RGB sizes, which go through
// N bounds.
std::string Cls_XML_header::RGB_Max_Seen_size() const { return get(doc_, P::RGB_Max_Seen_size); }
void Cls_XML_header::RGB_Max_Seen_size(const std::string& msz) { let(doc_, P::RGB_Max_Seen_size, msz); }
std::string Cls_XML_header::RGB_Comp_Threshold() const { return get(doc_, P::RGB_Comp_Threshold); }
void Cls_XML_header::RGB_Comp_Threshold(const std::string& cth) { let(doc_, P::RGB_Comp_Threshold, cth); }
int16_t Cls_XML_header::JPG_Reduced_Qual_num() const {
    return static_cast<int16_t>(get(doc_, N::JPG_Reduced_Qual_num));
}
void Cls_XML_header::JPG_Reduced_Qual_num(int16_t jrq) { let(doc_, N::JPG_Reduced_Qual_num, jrq); }
std::string Cls_XML_header::RGB_fourcc() const { return get(doc_, P::RGB_fourcc); }
void Cls_XML_header::RGB_fourcc(const std::string& fourcc) { let(doc_, P::RGB_fourcc, fourcc); }
std::string Cls_XML_header::RGB_fps() const { return get(doc_, P::RGB_fps); }
void Cls_XML_header::RGB_fps(const std::string& fps) {
    // The frame rate is kept as a whole number, whatever form the caller had it in.
    const int64_t v = Number_From_Text(fps, kI32Lo, kI32Hi);
    // Parsed within I32 bounds and written back in decimal, so a value like "025" is stored as
    // "25".
    let(doc_, P::RGB_fps, std::to_string(v));
}
std::string Cls_XML_header::RGB_JPEG_codec() const { return get(doc_, P::RGB_JPEG_codec); }
void Cls_XML_header::RGB_JPEG_codec(const std::string& jcd) { let(doc_, P::RGB_JPEG_codec, jcd); }
std::string Cls_XML_header::RGB_JPEG_Quality() const { return get(doc_, P::RGB_JPEG_Quality); }
void Cls_XML_header::RGB_JPEG_Quality(const std::string& jq) { let(doc_, P::RGB_JPEG_Quality, jq); }
// Boolean fields read and write through the B entries rather than XML_string_to_Bool.
bool Cls_XML_header::RGB_interlaced() const { return get(doc_, B::RGB_interlaced); }
void Cls_XML_header::RGB_interlaced(bool il) { let(doc_, B::RGB_interlaced, il); }
bool Cls_XML_header::RGB_preview_on() const { return get(doc_, B::RGB_preview_on); }
void Cls_XML_header::RGB_preview_on(bool pw) { let(doc_, B::RGB_preview_on, pw); }
bool Cls_XML_header::RGB_Rotated() const { return get(doc_, B::RGB_Rotated); }
void Cls_XML_header::RGB_Rotated(bool rotated) { let(doc_, B::RGB_Rotated, rotated); }

// ---- Dog race -----------------------------------------------------------------------------

std::string Cls_XML_header::Kest_event() const { return get(doc_, P::Kest_event); }
// Shares the event name cap and message with Event_name, but writes kest_event.
void Cls_XML_header::Kest_event(const std::string& ce) {
    check_user_text(ce, "The event name");
    let(doc_, P::Kest_event, ce);
}
std::string Cls_XML_header::Kest_Heat_ID() const { return get(doc_, P::Kest_Heat_ID); }
// The heat ID is capped like the other user texts.
void Cls_XML_header::Kest_Heat_ID(const std::string& ID) {
    check_user_text(ID, "The heat number");
    let(doc_, P::Kest_Heat_ID, ID);
}
std::string Cls_XML_header::Kest_Heat_Name() const { return get(doc_, P::Kest_Heat_Name); }
// The heat name is capped like the other user texts.
void Cls_XML_header::Kest_Heat_Name(const std::string& Name) {
    check_user_text(Name, "The heat name");
    let(doc_, P::Kest_Heat_Name, Name);
}
std::string Cls_XML_header::Kest_Heat_Length() const { return get(doc_, P::Kest_Heat_Length); }
void Cls_XML_header::Kest_Heat_Length(const std::string& HL) { let(doc_, P::Kest_Heat_Length, HL); }
std::string Cls_XML_header::Kest_Goal_Finish() const { return get(doc_, P::Kest_Goal_Finish); }
void Cls_XML_header::Kest_Goal_Finish(const std::string& GF) { let(doc_, P::Kest_Goal_Finish, GF); }
std::string Cls_XML_header::Kest_Goal_Split() const { return get(doc_, P::Kest_Goal_Split); }
void Cls_XML_header::Kest_Goal_Split(const std::string& GS) { let(doc_, P::Kest_Goal_Split, GS); }
std::string Cls_XML_header::Kest_start_DateTime() const { return get(doc_, P::Kest_start_DateTime); }
void Cls_XML_header::Kest_start_DateTime(const std::string& dt) { let(doc_, P::Kest_start_DateTime, dt); }
int32_t Cls_XML_header::Kest_heat_start_Local_mill() const {
    return static_cast<int32_t>(get(doc_, N::Kest_heat_start_Local_mill));
}
void Cls_XML_header::Kest_heat_start_Local_mill(int32_t hslm) { let(doc_, N::Kest_heat_start_Local_mill, hslm); }
std::string Cls_XML_header::Kest_heat_start_PC_mill() const { return get(doc_, P::Kest_heat_start_PC_mill); }
void Cls_XML_header::Kest_heat_start_PC_mill(const std::string& hspm) {
    let(doc_, P::Kest_heat_start_PC_mill, hspm);
}
int32_t Cls_XML_header::Kest_start_HDMI_events() const {
    return static_cast<int32_t>(get(doc_, N::Kest_start_HDMI_events));
}
void Cls_XML_header::Kest_start_HDMI_events(int32_t he) { let(doc_, N::Kest_start_HDMI_events, he); }

// Stored text that Is_Number_Text rejects reads as "0", e.g. "12" stays "12" but "abc" gives "0";
// the setter stores any text as given.
std::string Cls_XML_header::Goal_Compensation() const {
    std::string t = get(doc_, P::Goal_Compensation);
    return Is_Number_Text(t) ? t : "0";
}
void Cls_XML_header::Goal_Compensation(const std::string& comp) { let(doc_, P::Goal_Compensation, comp); }
// Same numeric guard as Goal_Compensation, on the split offset.
std::string Cls_XML_header::Split_Compensation() const {
    std::string t = get(doc_, P::Split_Compensation);
    return Is_Number_Text(t) ? t : "0";
}
void Cls_XML_header::Split_Compensation(const std::string& comp) { let(doc_, P::Split_Compensation, comp); }
std::string Cls_XML_header::Kest_box_delay() const { return get(doc_, P::Kest_box_delay); }
void Cls_XML_header::Kest_box_delay(const std::string& bdelay) { let(doc_, P::Kest_box_delay, bdelay); }
void Cls_XML_header::Kest_split_firewire_ID(const std::string& ID) { let(doc_, P::Kest_split_firewire_ID, ID); }
void Cls_XML_header::Kest_goal_firewire_ID(const std::string& ID) { let(doc_, P::Kest_goal_firewire_ID, ID); }
void Cls_XML_header::Kest_ph_serial(const std::string& ps) { let(doc_, P::Kest_ph_serial, ps); }
std::string Cls_XML_header::Phidget_serial() const { return get(doc_, P::Phidget_serial); }
void Cls_XML_header::Phidget_serial(const std::string& ps) { let(doc_, P::Phidget_serial, ps); }

// ---- Box records --------------------------------------------------------------------------

std::string Cls_XML_header::Kest_Dog_name(int16_t box) const {
    // A box with no element raises; see box_path for the id to path mapping.
    return get_text(doc_, box_path(box, "dog_name"), Fail::Raise);
}
void Cls_XML_header::Kest_Dog_name(int16_t box, const std::string& DogName) {
    check_user_text(DogName, "The dog name");
    let_text(doc_, box_path(box, "dog_name"), DogName, Fail::Raise);
}

// Split picks the element, e.g. box 2 with Split true reads "//box[@id='2']/dog_split_time".
int32_t Cls_XML_header::Kest_Heat_time(int16_t box, bool Split) const {
    return static_cast<int32_t>(
        get_number(doc_, box_path(box, Split ? "dog_split_time" : "dog_heat_time"), kI32Lo, kI32Hi));
}
void Cls_XML_header::Kest_Heat_time(int16_t box, bool Split, int32_t Heat_time) {
    // Writes the decimal text of the time; a missing box raises.
    let_text(doc_, box_path(box, Split ? "dog_split_time" : "dog_heat_time"), std::to_string(Heat_time),
             Fail::Raise);
}

int32_t Cls_XML_header::Kest_Heat_Click_Time(int16_t box) const {
    // Any RuntimeError from the lookup or the number conversion yields 0 instead of propagating.
    try {
        return static_cast<int32_t>(get_number(doc_, box_path(box, "dog_heat_click_time"), kI32Lo, kI32Hi));
    } catch (const RuntimeError&) {
        return 0;
    }
}
void Cls_XML_header::Kest_Heat_Click_Time(int16_t box, int32_t t) {
    // Unlike the other box setters, a missing element is handled with Fail::Ignore.
    let_text(doc_, box_path(box, "dog_heat_click_time"), std::to_string(t), Fail::Ignore);
}

int32_t Cls_XML_header::Kest_heat_frame(int16_t box) const {
    // Frame numbers are read within I32 bounds; a missing box raises, as for the heat time.
    return static_cast<int32_t>(get_number(doc_, box_path(box, "dog_heat_frame"), kI32Lo, kI32Hi));
}
void Cls_XML_header::Kest_heat_frame(int16_t box, int32_t frame) {
    let_text(doc_, box_path(box, "dog_heat_frame"), std::to_string(frame), Fail::Raise);
}
int32_t Cls_XML_header::Kest_split_frame(int16_t box) const {
    return static_cast<int32_t>(get_number(doc_, box_path(box, "dog_split_frame"), kI32Lo, kI32Hi));
}
void Cls_XML_header::Kest_split_frame(int16_t box, int32_t frame) {
    let_text(doc_, box_path(box, "dog_split_frame"), std::to_string(frame), Fail::Raise);
}

bool Cls_XML_header::Kest_dead_heat(int16_t box) const {
    // Reads through String_To_Bool with "False" as the fallback text, not through
    // XML_string_to_Bool, so the table's "f" default is judged by that function.
    return String_To_Bool(get_text(doc_, box_path(box, "dog_dead_heat"), Fail::Default, "False"));
}
void Cls_XML_header::Kest_dead_heat(int16_t box, bool dh) {
    // A box that does not exist is passed over without a word (and without pumping).
    let_text(doc_, box_path(box, "dog_dead_heat"), Bool_To_String(dh), Fail::Swallow);
}

// ---- Module functions ---------------------------------------------------------------------

bool Validate_XML_string(const std::string& text) {
    // Parses into a local document, so doc_, cached_ and has_xml_ are untouched. Unlike the
    // XML_string setter, the failure message is shown whatever G_compiled is.
    pugi::xml_document doc;
    std::optional<xmltext::ParseError> e = xmltext::parse_latin1(doc, text);
    if (!e) return true;
    prompter().message("Sub Validate_XML_string failed! reason = " + e->reason +
                       " line = " + std::to_string(e->linepos) + " srctext = " + e->srctext);
    return false;
}

void Test_XML6() {}

}  // namespace kestrune
