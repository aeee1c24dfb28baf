// The header document's properties of the other sports' sections (lanes, heat records,
// marathon classes, stream records, golf, grading, animation file, traces), the raw-text
// tests, and the golf-mode builders. Same table scheme as the dog-race section
// (header/xml_access.h): one row per property, one line per accessor.
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

#include "core/errors.h"
#include "core/file_helpers.h"
#include "core/trace.h"
#include "header/xml_access.h"
#include "header/xml_header.h"
#include "platform/prompter.h"

namespace kestrune {

namespace {

using namespace xmlaccess;

// Class name handed to Of_Class together with each trapped builder's own name, so that a trapped
// failure is reported against this class.
const char* const kClass = "Cls_XML_header";

namespace P {
// marathon, golf, grading, animation file
constexpr TextProp Marathon_mode{"//marathon_mode", Fail::Ignore, "n", Fail::Raise};
// Columns of a text row: the path, the Get failure kind, the value Get returns under that kind,
// the Let failure kind and, for record properties, the record element the id selects. A path
// starting with "//" matches the element anywhere in the document, so "//golf/clubh_array" finds
// clubh_array only as a child of golf.
constexpr TextProp ClubH_array{"//golf/clubh_array", Fail::Default, "", Fail::Swallow};
constexpr TextProp Must_Print{"//golf/must_print", Fail::Default, "", Fail::Swallow};
constexpr TextProp Selection_box{"//selection_box", Fail::Raise, "", Fail::Raise};
constexpr TextProp Graded_at{"//graded_at", Fail::Raise, "", Fail::Raise};
// Grade slice and direction are the only grading rows whose Get does not raise: Fail::Ignore
// yields the empty text, while their Let still raises.
constexpr TextProp Grade_slice{"//slice_grade", Fail::Ignore, "", Fail::Raise};
constexpr TextProp Grade_direction{"//direction_grade", Fail::Ignore, "", Fail::Raise};
constexpr TextProp Grade_top{"//top_grade", Fail::Raise, "", Fail::Raise};
constexpr TextProp Grade_toe{"//toe_grade", Fail::Raise, "", Fail::Raise};
constexpr TextProp Grade_club{"//club_used", Fail::Raise, "", Fail::Raise};
constexpr TextProp Grade_comment{"//grade_comment", Fail::Raise, "", Fail::Raise};
constexpr TextProp anp_filename{"//anp_file_name", Fail::Raise, "", Fail::Raise};
// A missing specapp1 reads as "" under Fail::Default, which SpecApp() then turns into "None".
constexpr TextProp SpecApp{"//specapp1", Fail::Default, "", Fail::Raise};
// records
constexpr TextProp Heat_ID{"heat_ID", Fail::Raise, "", Fail::Raise, "heat_record"};
// Build_Heat_Data gives each heat record two heat_comment children: an empty one before the lane
// records and "nnn" after them.
constexpr TextProp Heat_comment{"heat_comment", Fail::Raise, "", Fail::Raise, "heat_record"};
constexpr TextProp Class_Name{"class_name", Fail::Raise, "", Fail::Raise, "marathonclass"};
constexpr TextProp Class_Start{"class_start", Fail::Raise, "", Fail::Raise, "marathonclass"};
// The same camera_pos element is also read as a number through N::Stream_CameraPos.
constexpr TextProp Camera_pos{"camera_pos", Fail::Raise, "", Fail::Raise, "stream_header"};
constexpr TextProp Camera_ID{"camera_ID", Fail::Raise, "", Fail::Raise, "stream_header"};
constexpr TextProp Model_FileName{"model_filename", Fail::Raise, "", Fail::Raise, "stream_header"};
constexpr TextProp Trace_Name{"trace_name", Fail::Ignore, "", Fail::Raise, "trace"};
// The only text row that ignores failures both ways: a missing trace gives "" on Get, and a Let to
// it writes nothing.
constexpr TextProp Trace_Color{"trace_color", Fail::Ignore, "", Fail::Ignore, "trace"};
// the record itself: //anp_line[@id='n']
constexpr TextProp anp_line{"//anp_line", Fail::Raise, "", Fail::Raise};
}  // namespace P

namespace N {
// Columns of a number row: the path, the lowest and highest accepted value, then (where given) the
// Get failure kind, the Get default, the Let failure kind and the record element. Rows with only
// the path and bounds raise both ways.
constexpr NumberProp Start_lane{"//start_lane", kI16Lo, kI16Hi};
constexpr NumberProp Num_Lanes{"//num_lanes", kI16Lo, kI16Hi};
constexpr NumberProp heats_num{"//num_heats", kI16Lo, kI16Hi};
// The path ends in "_" because lane_pos_path appends the lane number: lane 3 gives "//lane_x_3".
constexpr NumberProp lane_x{"//lane_x_", kI32Lo, kI32Hi};  // followed by the lane number
constexpr NumberProp lane_y{"//lane_y_", kI32Lo, kI32Hi};
constexpr NumberProp goal_x_1{"//goal_x_1", kI32Lo, kI32Hi};
constexpr NumberProp goal_y_1{"//goal_y_1", kI32Lo, kI32Hi};
constexpr NumberProp goal_x_2{"//goal_x_2", kI32Lo, kI32Hi};
constexpr NumberProp goal_y_2{"//goal_y_2", kI32Lo, kI32Hi};
// Same elements as the 32-bit goal rows, read with 16-bit bounds by Get_Goalline. A goal point
// written as 40000 by Set_Goalline is stored, but Get_Goalline then raises overflow at that
// element.
constexpr NumberProp goal_x_1_16{"//goal_x_1", kI16Lo, kI16Hi};
constexpr NumberProp goal_y_1_16{"//goal_y_1", kI16Lo, kI16Hi};
constexpr NumberProp goal_x_2_16{"//goal_x_2", kI16Lo, kI16Hi};
constexpr NumberProp goal_y_2_16{"//goal_y_2", kI16Lo, kI16Hi};
// Fail::Ignore with default 0 is what gives the Get side 0 on failure; the has_xml_ test lives in
// the accessor, not in this row.
constexpr NumberProp Impact_field{"//golf/impact_field", kI16Lo, kI16Hi, Fail::Ignore, 0, Fail::Raise};
constexpr NumberProp Top_field{"//golf/top_field", kI16Lo, kI16Hi, Fail::Ignore, 0, Fail::Raise};
constexpr NumberProp trimmed_Start_Field{"//golf/trimmed_start_field", kI16Lo, kI16Hi};
constexpr NumberProp trimmed_End_Field{"//golf/trimmed_end_field", kI16Lo, kI16Hi};
constexpr NumberProp anp_numlines{"//anp_file_lines", kI16Lo, kI16Hi};
// heat records
constexpr NumberProp Start_local_mill{"start_local_mill", kI32Lo, kI32Hi, Fail::Raise, 0, Fail::Raise, "heat_record"};
constexpr NumberProp Start_PC_mill{"start_pc_mill", kI32Lo, kI32Hi, Fail::Raise, 0, Fail::Raise, "heat_record"};
// The only heat-record row whose Get falls back (Fail::Default, 0) instead of raising.
constexpr NumberProp Start_HDMI_events{"start_hdmi_events", kI32Lo, kI32Hi, Fail::Default, 0, Fail::Raise,
                                       "heat_record"};
constexpr NumberProp Heat_Correction_mill{"heat_correction_mill", kI32Lo, kI32Hi, Fail::Raise, 0, Fail::Raise,
                                          "heat_record"};
// lane records (lane result path)
constexpr NumberProp heat_time_mill{"heat_time_mill", kI32Lo, kI32Hi};
// Lane result rows hold only the child name; lane_result_path supplies the heat and lane ids, so
// these rows carry no record column.
constexpr NumberProp click_time_mill{"click_time_mill", kI32Lo, kI32Hi};
constexpr NumberProp goal_field{"goal_field", kI32Lo, kI32Hi};
// stream records
constexpr NumberProp Stream_CameraPos{"camera_pos", kI16Lo, kI16Hi, Fail::Raise, 0, Fail::Raise, "stream_header"};
// Empty path: selrect_path builds the whole path from the stream and the side letter, so this row
// supplies only the 16-bit bounds and the failure kinds.
constexpr NumberProp selrect{"", kI16Lo, kI16Hi, Fail::Raise, 0, Fail::Raise, "stream_header"};
// Selection start and end fall back to 0 on Get under Fail::Default; their Let still raises for a
// missing stream.
constexpr NumberProp Selection_start{"sel_start", kI32Lo, kI32Hi, Fail::Default, 0, Fail::Raise, "stream_header"};
constexpr NumberProp Selection_end{"sel_end", kI32Lo, kI32Hi, Fail::Default, 0, Fail::Raise, "stream_header"};
// Let fails quietly (Fail::Ignore) while Get raises, the reverse of the selection rows above.
constexpr NumberProp Offset_fields{"offset_fields", kI16Lo, kI16Hi, Fail::Raise, 0, Fail::Ignore, "stream_header"};
constexpr NumberProp model_size_factor{"model_size_factor", kI16Lo, kI16Hi, Fail::Raise, 0, Fail::Raise,
                                       "stream_header"};
constexpr NumberProp model_X_offset{"model_x_offset", kI16Lo, kI16Hi, Fail::Raise, 0, Fail::Raise, "stream_header"};
constexpr NumberProp model_Y_offset{"model_y_offset", kI16Lo, kI16Hi, Fail::Raise, 0, Fail::Raise, "stream_header"};
// trace channels
constexpr NumberProp Trace_Thickness{"trace_thickness", kI16Lo, kI16Hi, Fail::Ignore, 0, Fail::Ignore, "trace"};
}  // namespace N

namespace B {
// Columns of a Boolean row: the path, whether the one-letter "t"/"f" form is used, the Get failure
// kind, the Get default, the Let failure kind and the record element. Only the two stream rows
// pass true; the others use "True"/"False".
constexpr BoolProp Lanes_Visible{"//b_lanes_visible", false, Fail::Default, true, Fail::Raise};
constexpr BoolProp Lanes_flipped{"//b_lanes_flipped", false};
constexpr BoolProp Lanes_locked{"//b_lanes_locked", false};
constexpr BoolProp Lanes_reversed{"//b_lanes_reversed", false};
constexpr BoolProp Show_goalline{"//b_show_goalline", false};
constexpr BoolProp Has_weight_data{"//b_has_weightdata", false};
constexpr BoolProp Graded_active{"//b_grade_active", false};
// The stream builder writes "f" for both flags, which this one-letter form reads as false.
constexpr BoolProp Stream_Active{"b_stream_active", true, Fail::Raise, false, Fail::Raise, "stream_header"};
constexpr BoolProp Stream_rotated{"b_stream_rotated", true, Fail::Raise, false, Fail::Raise, "stream_header"};
constexpr BoolProp Trace_Bezier{"trace_bezier", false, Fail::Ignore, false, Fail::Raise, "trace"};
}  // namespace B

// Lane positions: the lane number follows the element name directly (lane_x_3).
std::string lane_pos_path(const NumberProp& p, int16_t lane) { return std::string(p.path) + std::to_string(lane); }

// //heat_record[@id='h']//lane_record[@id='l']/child: the lane record at any depth.
std::string lane_result_path(const NumberProp& p, int16_t heat, int16_t lane) {
    // Example: heat 2, lane 5, heat_time_mill gives
    // "//heat_record[@id='2']//lane_record[@id='5']/heat_time_mill". The "//" between the two
    // records finds the lane record at any depth below the heat record, not only as a direct
    // child.
    return "//heat_record[@id='" + std::to_string(heat) + "']//lane_record[@id='" + std::to_string(lane) + "']/" +
           p.path;
}

std::string anp_line_path(int16_t line) { return std::string(P::anp_line.path) + "[@id='" + std::to_string(line) + "']"; }

// The selection-rectangle child for a side, compared exactly; any other side selects
// nothing and raises.
std::string selrect_path(int16_t stream, const std::string& side) {
    // Exact comparison: "t" selects selrect_top, but "T", "top" and "" select nothing.
    const char* child = side == "t"   ? "selrect_top"
                        : side == "b" ? "selrect_bottom"
                        : side == "l" ? "selrect_left"
                        : side == "r" ? "selrect_right"
                                      : nullptr;
    // Raised while the path is built, before the document is touched, so a bad side fails the same
    // way for Get and Let.
    if (!child) Raise(err::InvalidCall, "Invalid procedure call or argument: no selection side '" + side + "'");
    return "//stream_header[@id='" + std::to_string(stream) + "']/" + child;
}

// The leading number of a text, leniently: blanks, a sign, digits and a fraction as far as
// they go; a text that does not begin with a number gives 0.
double leading_number(const std::string& t) {
    // Only space and tab count as blanks here; "\n12" has no leading number and gives 0.
    size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
    const size_t start = i;
    // start is taken before the sign, so the sign stays in num and a negative value keeps its "-".
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const size_t digits = i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    }
    const std::string num = t.substr(start, i - start);
    // A sign alone fails the first test, because no digit moved i. A point without digits moves i
    // past the "." and needs this list. Example: "-12.5kg" gives num "-12.5" and the value -12.5,
    // while "xxxxx" (the stream builder's camera_pos default) gives 0.
    if (i == digits || num == "." || num == "+." || num == "-." || num == "+" || num == "-") return 0;
    // Stored numbers read the same in every locale: "." is the decimal point here, whatever
    // the operator's regional settings (from_chars ignores the C locale; a leading "+" is
    // not its form, so it is skipped).
    const char* first = num.data() + (num[0] == '+' ? 1 : 0);
    double v = 0;
    // A failed conversion, such as a digit run too long for a double, also yields 0 rather than
    // raising.
    const auto r = std::from_chars(first, num.data() + num.size(), v);
    return r.ec == std::errc() ? v : 0;
}

// Rounds half to even before the range test: -12.5 gives -12 and 2.5 gives 2. A rounded value
// outside kI16Lo..kI16Hi raises overflow.
int16_t to_int16_rounded(double v) {
    const double r = Round_Half_Even(v);
    // The test is written negated so that a NaN, which fails both comparisons, also raises
    // overflow.
    if (!(r >= kI16Lo && r <= kI16Hi)) Raise(err::Overflow, "Overflow");
    return static_cast<int16_t>(r);
}

// The platform's text-to-Boolean conversion: "True"/"False" in any letter case, or a
// number (any value but zero is true); anything else is a type mismatch.
bool text_to_boolean(const std::string& t) {
    // Only a lower-cased copy is compared; the number path below reads the original text.
    std::string l;
    for (char c : t) l += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (l == "true") return true;
    if (l == "false") return false;
    int64_t v = 0;
    // A number within the read range is accepted: "0" is false, "-1" and "5" are true. A text that
    // is neither a Boolean word nor such a number falls through to the type mismatch; "yes" and
    // "t" both do.
    if (Read_Number_Text(t, INT64_MIN / 2, INT64_MAX / 2, v) == Number_Read::Ok) return v != 0;
    Raise(err::TypeMismatch, "Type mismatch: '" + t + "' is not a Boolean");
}

}  // namespace

// ---- Lane races ---------------------------------------------------------------------------

int16_t Cls_XML_header::Start_lane() const { return static_cast<int16_t>(get(doc_, N::Start_lane)); }
void Cls_XML_header::Start_lane(int16_t sl) { let(doc_, N::Start_lane, sl); }
int16_t Cls_XML_header::Num_Lanes() const { return static_cast<int16_t>(get(doc_, N::Num_Lanes)); }
void Cls_XML_header::Num_Lanes(int16_t nl) { let(doc_, N::Num_Lanes, nl); }
int16_t Cls_XML_header::heats_num() const { return static_cast<int16_t>(get(doc_, N::heats_num)); }
void Cls_XML_header::heats_num(int16_t hn) { let(doc_, N::heats_num, hn); }
bool Cls_XML_header::Lanes_Visible() const { return get(doc_, B::Lanes_Visible); }
void Cls_XML_header::Lanes_Visible(bool vs) { let(doc_, B::Lanes_Visible, vs); }
bool Cls_XML_header::Lanes_flipped() const { return get(doc_, B::Lanes_flipped); }
void Cls_XML_header::Lanes_flipped(bool lf) { let(doc_, B::Lanes_flipped, lf); }
bool Cls_XML_header::Lanes_locked() const { return get(doc_, B::Lanes_locked); }
void Cls_XML_header::Lanes_locked(bool ll) { let(doc_, B::Lanes_locked, ll); }
bool Cls_XML_header::Lanes_reversed() const { return get(doc_, B::Lanes_reversed); }
void Cls_XML_header::Lanes_reversed(bool lR) { let(doc_, B::Lanes_reversed, lR); }
bool Cls_XML_header::Show_goalline() const { return get(doc_, B::Show_goalline); }
void Cls_XML_header::Show_goalline(bool sg) { let(doc_, B::Show_goalline, sg); }

// Lane 2 writes //lane_x_2 and then //lane_y_2. Each element is found by name anywhere in the
// document, not through a record id.
void Cls_XML_header::Lane_pos(int16_t Lane, int32_t X, int32_t Y) {
    let(doc_, N::lane_x, lane_pos_path(N::lane_x, Lane), int64_t{X});
    let(doc_, N::lane_y, lane_pos_path(N::lane_y, Lane), int64_t{Y});
}
int32_t Cls_XML_header::Lane_pos_X(int16_t Lane) const {
    return static_cast<int32_t>(get(doc_, N::lane_x, lane_pos_path(N::lane_x, Lane)));
}
int32_t Cls_XML_header::Lane_pos_Y(int16_t Lane) const {
    return static_cast<int32_t>(get(doc_, N::lane_y, lane_pos_path(N::lane_y, Lane)));
}

// Written with 32-bit bounds; Get_Goalline reads the same elements back with the 16-bit rows.
void Cls_XML_header::Set_Goalline(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    let(doc_, N::goal_x_1, X1);
    let(doc_, N::goal_y_1, Y1);
    let(doc_, N::goal_x_2, X2);
    let(doc_, N::goal_y_2, Y2);
}
// Each output is assigned as soon as its element is read, so an overflow on Y2 leaves X1, Y1 and
// X2 already changed.
void Cls_XML_header::Get_Goalline(int16_t& X1, int16_t& Y1, int16_t& X2, int16_t& Y2) const {
    X1 = static_cast<int16_t>(get(doc_, N::goal_x_1_16));
    Y1 = static_cast<int16_t>(get(doc_, N::goal_y_1_16));
    X2 = static_cast<int16_t>(get(doc_, N::goal_x_2_16));
    Y2 = static_cast<int16_t>(get(doc_, N::goal_y_2_16));
}

void Cls_XML_header::Lane_result(int16_t, int16_t, int32_t, int32_t, int32_t) {}

// ---- Heat records ---------------------------------------------------------------------------

int32_t Cls_XML_header::Start_local_mill(int16_t heat) const {
    // The row's 32-bit bounds keep the value read within int32_t, so the cast does not cut it; the
    // Let side passes its value widened to int64_t.
    return static_cast<int32_t>(get(doc_, N::Start_local_mill, at(N::Start_local_mill, heat)));
}
void Cls_XML_header::Start_local_mill(int16_t heat, int32_t mill) {
    let(doc_, N::Start_local_mill, at(N::Start_local_mill, heat), int64_t{mill});
}
int32_t Cls_XML_header::Start_PC_mill(int16_t heat) const {
    return static_cast<int32_t>(get(doc_, N::Start_PC_mill, at(N::Start_PC_mill, heat)));
}
void Cls_XML_header::Start_PC_mill(int16_t heat, int32_t mill) {
    let(doc_, N::Start_PC_mill, at(N::Start_PC_mill, heat), int64_t{mill});
}
int32_t Cls_XML_header::Start_HDMI_events(int16_t heat) const {
    return static_cast<int32_t>(get(doc_, N::Start_HDMI_events, at(N::Start_HDMI_events, heat)));
}
void Cls_XML_header::Start_HDMI_events(int16_t heat, int32_t events) {
    let(doc_, N::Start_HDMI_events, at(N::Start_HDMI_events, heat), int64_t{events});
}
int32_t Cls_XML_header::Heat_Correction_mill(int16_t heat) const {
    return static_cast<int32_t>(get(doc_, N::Heat_Correction_mill, at(N::Heat_Correction_mill, heat)));
}
void Cls_XML_header::Heat_Correction_mill(int16_t heat, int32_t mill) {
    let(doc_, N::Heat_Correction_mill, at(N::Heat_Correction_mill, heat), int64_t{mill});
}
std::string Cls_XML_header::Heat_ID(int16_t heat) const { return get(doc_, P::Heat_ID, at(P::Heat_ID, heat)); }
void Cls_XML_header::Heat_ID(int16_t heat, const std::string& ID) { let(doc_, P::Heat_ID, at(P::Heat_ID, heat), ID); }
std::string Cls_XML_header::Heat_comment(int16_t heat) const {
    return get(doc_, P::Heat_comment, at(P::Heat_comment, heat));
}
void Cls_XML_header::Heat_comment(int16_t heat, const std::string& comment) {
    let(doc_, P::Heat_comment, at(P::Heat_comment, heat), comment);
}
int32_t Cls_XML_header::Heat_result(int16_t heat, int16_t Lane) const {
    // Heat result, click time and goal field address the lane record through lane_result_path. A
    // heat or lane id with no record fails both Get and Let, since these rows raise both ways.
    return static_cast<int32_t>(get(doc_, N::heat_time_mill, lane_result_path(N::heat_time_mill, heat, Lane)));
}
void Cls_XML_header::Heat_result(int16_t heat, int16_t Lane, int32_t time) {
    let(doc_, N::heat_time_mill, lane_result_path(N::heat_time_mill, heat, Lane), int64_t{time});
}
int32_t Cls_XML_header::Heat_Click_time(int16_t heat, int16_t Lane) const {
    return static_cast<int32_t>(get(doc_, N::click_time_mill, lane_result_path(N::click_time_mill, heat, Lane)));
}
void Cls_XML_header::Heat_Click_time(int16_t heat, int16_t Lane, int32_t time) {
    let(doc_, N::click_time_mill, lane_result_path(N::click_time_mill, heat, Lane), int64_t{time});
}
int32_t Cls_XML_header::Heat_Goal_Field(int16_t heat, int16_t Lane) const {
    return static_cast<int32_t>(get(doc_, N::goal_field, lane_result_path(N::goal_field, heat, Lane)));
}
void Cls_XML_header::Heat_Goal_Field(int16_t heat, int16_t Lane, int32_t Field) {
    let(doc_, N::goal_field, lane_result_path(N::goal_field, heat, Lane), int64_t{Field});
}

// ---- Marathon classes -----------------------------------------------------------------------

std::string Cls_XML_header::Velkoran_Marathon_Class_Name(int16_t Class) const {
    return get(doc_, P::Class_Name, at(P::Class_Name, Class));
}
void Cls_XML_header::Velkoran_Marathon_Class_Name(int16_t Class, const std::string& Name) {
    let(doc_, P::Class_Name, at(P::Class_Name, Class), Name);
}
std::string Cls_XML_header::Velkoran_Marathon_Class_Start(int16_t Class) const {
    return get(doc_, P::Class_Start, at(P::Class_Start, Class));
}
void Cls_XML_header::Velkoran_Marathon_Class_Start(int16_t Class, const std::string& Start) {
    let(doc_, P::Class_Start, at(P::Class_Start, Class), Start);
}
std::string Cls_XML_header::Marathon_mode() const { return get(doc_, P::Marathon_mode); }

// ---- Stream records -------------------------------------------------------------------------

std::string Cls_XML_header::Camera_pos(int16_t Stream) const {
    return get(doc_, P::Camera_pos, at(P::Camera_pos, Stream));
}
void Cls_XML_header::Camera_pos(int16_t Stream, const std::string& pos) {
    let(doc_, P::Camera_pos, at(P::Camera_pos, Stream), pos);
}
int16_t Cls_XML_header::Stream_CameraPos(int16_t Stream) const {
    // Read as text with Fail::Raise rather than through the number row, so a non-numeric
    // camera_pos such as the builder's "xxxxx" reads 0 instead of raising a type mismatch. A
    // missing stream still raises.
    return to_int16_rounded(leading_number(get_text(doc_, at(N::Stream_CameraPos, Stream), Fail::Raise)));
}
void Cls_XML_header::Stream_CameraPos(int16_t Stream, int16_t pos) {
    // The Let goes through the number row and writes plain decimal, replacing any text such as
    // "xxxxx".
    let(doc_, N::Stream_CameraPos, at(N::Stream_CameraPos, Stream), int64_t{pos});
}
std::string Cls_XML_header::Camera_ID(int16_t Stream) const { return get(doc_, P::Camera_ID, at(P::Camera_ID, Stream)); }
void Cls_XML_header::Camera_ID(int16_t Stream, const std::string& ID) {
    let(doc_, P::Camera_ID, at(P::Camera_ID, Stream), ID);
}
int16_t Cls_XML_header::Selection_Rectangle(int16_t Stream, const std::string& pos) const {
    return static_cast<int16_t>(get(doc_, N::selrect, selrect_path(Stream, pos)));
}
void Cls_XML_header::Selection_Rectangle(int16_t Stream, const std::string& pos, int16_t val) {
    let(doc_, N::selrect, selrect_path(Stream, pos), int64_t{val});
}
// Same write as Selection_Rectangle's Let, under the other name.
void Cls_XML_header::Let_Selection_rectangle(int16_t Stream, const std::string& pos, int16_t Value) {
    Selection_Rectangle(Stream, pos, Value);
}
bool Cls_XML_header::Stream_Active(int16_t Stream) const {
    return get(doc_, B::Stream_Active, at(B::Stream_Active, Stream));
}
void Cls_XML_header::Stream_Active(int16_t Stream, bool Active) {
    let(doc_, B::Stream_Active, at(B::Stream_Active, Stream), Active);
}
bool Cls_XML_header::Stream_rotated(int16_t Stream) const {
    return get(doc_, B::Stream_rotated, at(B::Stream_rotated, Stream));
}
void Cls_XML_header::Stream_rotated(int16_t Stream, bool rotated) {
    let(doc_, B::Stream_rotated, at(B::Stream_rotated, Stream), rotated);
}
int32_t Cls_XML_header::Selection_start(int16_t Stream) const {
    return static_cast<int32_t>(get(doc_, N::Selection_start, at(N::Selection_start, Stream)));
}
void Cls_XML_header::Selection_start(int16_t Stream, int32_t ss) {
    let(doc_, N::Selection_start, at(N::Selection_start, Stream), int64_t{ss});
}
int32_t Cls_XML_header::Selection_end(int16_t Stream) const {
    return static_cast<int32_t>(get(doc_, N::Selection_end, at(N::Selection_end, Stream)));
}
void Cls_XML_header::Selection_end(int16_t Stream, int32_t ss) {
    let(doc_, N::Selection_end, at(N::Selection_end, Stream), int64_t{ss});
}
int16_t Cls_XML_header::Offset_fields(int16_t Stream) const {
    return static_cast<int16_t>(get(doc_, N::Offset_fields, at(N::Offset_fields, Stream)));
}
void Cls_XML_header::Offset_fields(int16_t Stream, int16_t offset) {
    let(doc_, N::Offset_fields, at(N::Offset_fields, Stream), int64_t{offset});
}
std::string Cls_XML_header::Model_FileName(int16_t Stream) const {
    return get(doc_, P::Model_FileName, at(P::Model_FileName, Stream));
}
void Cls_XML_header::Model_FileName(int16_t Stream, const std::string& mfn) {
    let(doc_, P::Model_FileName, at(P::Model_FileName, Stream), mfn);
}
int16_t Cls_XML_header::model_size_factor(int16_t Stream) const {
    return static_cast<int16_t>(get(doc_, N::model_size_factor, at(N::model_size_factor, Stream)));
}
void Cls_XML_header::model_size_factor(int16_t Stream, int16_t factor) {
    let(doc_, N::model_size_factor, at(N::model_size_factor, Stream), int64_t{factor});
}
int16_t Cls_XML_header::model_X_offset(int16_t Stream) const {
    return static_cast<int16_t>(get(doc_, N::model_X_offset, at(N::model_X_offset, Stream)));
}
void Cls_XML_header::model_X_offset(int16_t Stream, int16_t offset) {
    let(doc_, N::model_X_offset, at(N::model_X_offset, Stream), int64_t{offset});
}
int16_t Cls_XML_header::model_Y_offset(int16_t Stream) const {
    return static_cast<int16_t>(get(doc_, N::model_Y_offset, at(N::model_Y_offset, Stream)));
}
void Cls_XML_header::model_Y_offset(int16_t Stream, int16_t offset) {
    let(doc_, N::model_Y_offset, at(N::model_Y_offset, Stream), int64_t{offset});
}

// ---- Golf section, grading, animation file ----------------------------------------------

int16_t Cls_XML_header::Impact_field() const {
    // The has_xml_ test comes first. While it is false the document is not read at all, so even a
    // value just written by the Let reads back as 0.
    return has_xml_ ? static_cast<int16_t>(get(doc_, N::Impact_field)) : int16_t{0};
}
void Cls_XML_header::Impact_field(int16_t f) { let(doc_, N::Impact_field, f); }
int16_t Cls_XML_header::Top_field() const {
    return has_xml_ ? static_cast<int16_t>(get(doc_, N::Top_field)) : int16_t{0};
}
void Cls_XML_header::Top_field(int16_t f) { let(doc_, N::Top_field, f); }
int16_t Cls_XML_header::trimmed_Start_Field() const { return static_cast<int16_t>(get(doc_, N::trimmed_Start_Field)); }
void Cls_XML_header::trimmed_Start_Field(int16_t f) { let(doc_, N::trimmed_Start_Field, f); }
int16_t Cls_XML_header::trimmed_End_Field() const { return static_cast<int16_t>(get(doc_, N::trimmed_End_Field)); }
void Cls_XML_header::trimmed_End_Field(int16_t f) { let(doc_, N::trimmed_End_Field, f); }

std::string Cls_XML_header::ClubH_array() const {
    // The message is shown on every such call. Only the Get is guarded: the Let writes, or
    // swallows a failure, whatever has_xml_ says.
    if (!has_xml_) {
        prompter().message("File has no XML data!");
        return "";
    }
    return get(doc_, P::ClubH_array);
}
void Cls_XML_header::ClubH_array(const std::string& Cha) { let(doc_, P::ClubH_array, Cha); }
std::string Cls_XML_header::Must_Print() const {
    if (!has_xml_) {
        prompter().message("File has no XML data!");
        return "";
    }
    return get(doc_, P::Must_Print);
}
void Cls_XML_header::Must_Print(const std::string& mp) { let(doc_, P::Must_Print, mp); }

bool Cls_XML_header::Has_weight_data() const { return get(doc_, B::Has_weight_data); }
void Cls_XML_header::Has_weight_data(bool hwd) { let(doc_, B::Has_weight_data, hwd); }
std::string Cls_XML_header::Selection_box() const { return get(doc_, P::Selection_box); }
void Cls_XML_header::Selection_box(const std::string& sb) { let(doc_, P::Selection_box, sb); }
std::string Cls_XML_header::Graded_at() const { return get(doc_, P::Graded_at); }
void Cls_XML_header::Graded_at(const std::string& time) { let(doc_, P::Graded_at, time); }
bool Cls_XML_header::Graded_active() const { return get(doc_, B::Graded_active); }
void Cls_XML_header::Graded_active(bool Active) { let(doc_, B::Graded_active, Active); }
std::string Cls_XML_header::Grade_slice() const { return get(doc_, P::Grade_slice); }
void Cls_XML_header::Grade_slice(const std::string& slice) { let(doc_, P::Grade_slice, slice); }
std::string Cls_XML_header::Grade_direction() const { return get(doc_, P::Grade_direction); }
void Cls_XML_header::Grade_direction(const std::string& direction) { let(doc_, P::Grade_direction, direction); }
std::string Cls_XML_header::Grade_top() const { return get(doc_, P::Grade_top); }
void Cls_XML_header::Grade_top(const std::string& Top) { let(doc_, P::Grade_top, Top); }
std::string Cls_XML_header::Grade_toe() const { return get(doc_, P::Grade_toe); }
void Cls_XML_header::Grade_toe(const std::string& Toe) { let(doc_, P::Grade_toe, Toe); }
std::string Cls_XML_header::Grade_club() const { return get(doc_, P::Grade_club); }
void Cls_XML_header::Grade_club(const std::string& club) { let(doc_, P::Grade_club, club); }
std::string Cls_XML_header::Grade_comment() const { return get(doc_, P::Grade_comment); }
void Cls_XML_header::Grade_comment(const std::string& comment) { let(doc_, P::Grade_comment, comment); }
std::string Cls_XML_header::anp_filename() const { return get(doc_, P::anp_filename); }
void Cls_XML_header::anp_filename(const std::string& aname) { let(doc_, P::anp_filename, aname); }
int16_t Cls_XML_header::anp_numlines() const { return static_cast<int16_t>(get(doc_, N::anp_numlines)); }
void Cls_XML_header::anp_numlines(int16_t numlin) { let(doc_, N::anp_numlines, numlin); }
// The Get and Let act on the text of the anp_line record itself, not of a child.
// Build_Golf_Section creates 150 of these records, ids 1 to 150, all empty.
std::string Cls_XML_header::anp_line(int16_t Line_Num) const { return get(doc_, P::anp_line, anp_line_path(Line_Num)); }
void Cls_XML_header::anp_line(int16_t Line_Num, const std::string& line_contents) {
    let(doc_, P::anp_line, anp_line_path(Line_Num), line_contents);
}

// ---- Trace channels -------------------------------------------------------------------------

std::string Cls_XML_header::Trace_Name(int16_t channel) const {
    return get(doc_, P::Trace_Name, at(P::Trace_Name, channel));
}
void Cls_XML_header::Trace_Name(int16_t channel, const std::string& Name) {
    let(doc_, P::Trace_Name, at(P::Trace_Name, channel), Name);
}
std::string Cls_XML_header::Trace_Color(int16_t channel) const {
    return get(doc_, P::Trace_Color, at(P::Trace_Color, channel));
}
void Cls_XML_header::Trace_Color(int16_t channel, const std::string& Color) {
    let(doc_, P::Trace_Color, at(P::Trace_Color, channel), Color);
}
bool Cls_XML_header::Trace_Bezier(int16_t channel) const {
    return get(doc_, B::Trace_Bezier, at(B::Trace_Bezier, channel));
}
void Cls_XML_header::Trace_Bezier(int16_t channel, bool Bezier) {
    let(doc_, B::Trace_Bezier, at(B::Trace_Bezier, channel), Bezier);
}
int16_t Cls_XML_header::Trace_Thickness(int16_t channel) const {
    return static_cast<int16_t>(get(doc_, N::Trace_Thickness, at(N::Trace_Thickness, channel)));
}
void Cls_XML_header::Trace_Thickness(int16_t channel, int16_t Width) {
    let(doc_, N::Trace_Thickness, at(N::Trace_Thickness, channel), int64_t{Width});
}

// ---- Raw-text tests and the spare application text ----------------------------------------

bool Cls_XML_header::is_Velkoran() const {
    // Case-sensitive search of given_, so "VELKORAN" is not found. The property writes in this
    // file never change given_, so they never change these answers.
    return given_.find("Velkoran") != std::string::npos || given_.find("velkoran") != std::string::npos;
}
// Delegates to is_Velkoran, so both answer from the same two spellings.
bool Cls_XML_header::is_Equestrian() const { return is_Velkoran(); }
// Exact tag text: a golf element written with an attribute or a space, such as "<golf id='1'>", is
// not found.
bool Cls_XML_header::is_Golf() const { return given_.find("<golf>") != std::string::npos; }

std::string Cls_XML_header::SpecApp() const {
    // An existing but empty specapp1 and a missing one both come back as "None".
    const std::string t = get(doc_, P::SpecApp);
    return t.empty() ? "None" : t;
}
void Cls_XML_header::SpecApp(const std::string& SA) { let(doc_, P::SpecApp, SA); }

void Cls_XML_header::Insert_Specapp() {
    pugi::xml_node fd = select(doc_, "//file_data");
    if (!fd) missing("//file_data");
    // The new element holds SpecApp() as read just before: "None" when no specapp1 exists yet,
    // otherwise the text the "//specapp1" row reads. Each call appends another specapp1, and
    // earlier ones stay.
    add_leaf(fd, "specapp1", xmltext::clean_text(SpecApp()));
}

// ---- Golf-mode builders -----------------------------------------------------------------------

namespace {

// One builder default: the element name and its initial text, both static strings.
struct Leaf {
    const char* name;
    const char* text;
};

// Default stream header children, in document order. Numbers start as "000", which the number rows
// read as 0; camera_pos starts as "xxxxx", and both flags start as "f".
const Leaf kStreamHeader[] = {
    {"b_stream_active", "f"},  {"b_stream_rotated", "f"}, {"stream_type", "xxx"},     {"offset_fields", "000"},
    {"sel_start", "000"},      {"sel_end", "000"},        {"camera_pos", "xxxxx"},    {"b_model_active", "f"},
    {"model_filename", "xxx"}, {"model_speed", "999"},    {"selrect_top", "000"},     {"selrect_bottom", "000"},
    {"selrect_left", "000"},   {"selrect_right", "000"},  {"model_file", "000"},      {"b_model_flipped", "f"},
    {"model_x_offset", "000"}, {"model_y_offset", "000"}, {"model_size_factor", "000"}, {"camera_ID", "000"},
    {"stream_spare1", "000"},  {"stream_spare2", "000"},  {"stream_spare3", "000"},   {"stream_spare4", "000"},
    {"stream_spare5", "000"},
};

// graded_at starts as a single blank and the grades start as "99".
const Leaf kGradeRecord[] = {
    {"b_grade_active", "f"}, {"graded_at", " "}, {"slice_grade", "99"}, {"direction_grade", "99"},
    {"top_grade", "99"},     {"toe_grade", "99"}, {"club_used", "xx"},  {"grade_comment", "xxx"},
};

// The golf section's leaves are split around the grade record, so in the serialised text the grade
// record sits between player_comment and impact_field.
const Leaf kGolfBeforeGrade[] = {{"player_name", "xxx"}, {"venue_name", "xxx"}, {"player_comment", "xxx"}};

// must_print and clubh_array start empty, so their Gets give "" on a freshly built section.
const Leaf kGolfAfterGrade[] = {
    {"impact_field", "000"},        {"must_print", ""},        {"clubh_array", ""},
    {"top_field", "000"},           {"b_has_weightdata", "f"}, {"trimmed_start_field", "000"},
    {"trimmed_end_field", "000"},   {"selection_box", ""},
};

// Twenty children per object. Graph_object and get_Graph_object use only the first fourteen (up to
// y4), so x5..y6 and the spares keep these defaults.
const Leaf kGraphObject[] = {
    {"obj_type", "000"}, {"layer", "0"},   {"filled", "f"},   {"color", "00000"}, {"linetype", "0"},
    {"linewidth", "0"},  {"x1", "000"},    {"y1", "000"},     {"x2", "000"},      {"y2", "000"},
    {"x3", "000"},       {"y3", "000"},    {"x4", "000"},     {"y4", "000"},      {"x5", "000"},
    {"y5", "000"},       {"x6", "000"},    {"y6", "000"},     {"spare1", "000"},  {"spare2", "000"},
};

// A new trace starts inactive, with thickness "1" and the name "noname".
const Leaf kTrace[] = {
    {"trace_active", "f"}, {"trace_length", "000"},   {"trace_color", "0"},
    {"trace_bezier", "f"}, {"trace_thickness", "1"}, {"trace_name", "noname"},
};

// The heat record's children that come before its sixteen lane records.
const Leaf kHeatLeading[] = {
    {"heat_ID", ""},           {"heat_comment", ""},           {"start_local_mill", "000"},
    {"start_pc_mill", "000"},  {"start_hdmi_events", "000000"}, {"heat_correction_mill", "000"},
};

// Each lane record's three results, named as in the lane result rows.
const Leaf kLaneRecord[] = {{"heat_time_mill", "000"}, {"click_time_mill", "000"}, {"goal_field", "000"}};

// Appends the leaves in array order, so the array order is the serialised order.
template <size_t K>
void add_leaves(pugi::xml_node parent, const Leaf (&leaves)[K]) {
    for (const Leaf& l : leaves) add_leaf(parent, l.name, l.text);
}

// The record element with its id attribute and its first line break.
pugi::xml_node new_record(pugi::xml_node parent, const char* name, int64_t id) {
    // The id is written as decimal text, so id 7 matches a path predicate [@id='7'].
    pugi::xml_node r = parent.append_child(name);
    r.append_attribute("id") = std::to_string(id).c_str();
    // This CR LF text node puts the record's first child on its own line, matching the
    // one-element-per-line layout of the serialised text.
    r.append_child(pugi::node_pcdata).set_value(kCRLF);
    return r;
}

}  // namespace

// The enumerator's position selects the slot; Record has seven enumerators and record_nodes_ has
// seven slots.
pugi::xml_node Cls_XML_header::Record_Node(Record kind) const { return record_nodes_[static_cast<int>(kind)]; }

pugi::xml_node Cls_XML_header::Attach_Record(Record kind, pugi::xml_node parent) {
    pugi::xml_node kept = Record_Node(kind);
    // Nothing is kept until the kind's builder has run once, or after its last build failed once
    // the old node had been let go.
    if (!kept) Raise(kObjectNotSet, "Object variable or With block variable not set (no record built)");
    // A copy, so rebuilding the kind later replaces only the kept node in records_ and leaves this
    // attached copy in place. A line break follows it in the parent.
    pugi::xml_node copy = parent.append_copy(kept);
    parent.append_child(pugi::node_pcdata).set_value(kCRLF);
    return copy;
}

namespace {
// Starts a new kept record of a kind in the builders' store: the node kept before is let
// go (what its caller attached is a copy and stays where it is).
template <class F>
pugi::xml_node keep_new(pugi::xml_document& store, pugi::xml_node& kept, F&& build) {
    // The old node is removed from the store first, so records_ holds at most one top-level record
    // of each kind.
    if (kept) store.remove_child(kept);
    // Cleared before building: if the build throws, kept is null rather than pointing at the
    // removed node, and Attach_Record raises instead of copying it.
    kept = pugi::xml_node();
    // The document converts to its root node, so the builder appends the new record at the top
    // level of the store.
    pugi::xml_node n = build(static_cast<pugi::xml_node>(store));
    kept = n;
    return n;
}
}  // namespace

void Cls_XML_header::Build_Stream_Header(int16_t IDnum) {
    // Trap runs the build with this method's and class's names. Build_Graph_Object, Create_Trace,
    // Build_Lane_Result and Build_Heat_Data run without it.
    Trap(Of_Class("Build_Stream_Header", kClass), [&] {
        keep_new(records_, record_nodes_[static_cast<int>(Record::Stream_Header)], [&](pugi::xml_node store) {
            pugi::xml_node r = new_record(store, "stream_header", IDnum);
            add_leaves(r, kStreamHeader);
            return r;
        });
    });
}

void Cls_XML_header::Create_Grade_Record() {
    Trap(Of_Class("Create_Grade_Record", kClass), [&] {
        keep_new(records_, record_nodes_[static_cast<int>(Record::Grade_Record)], [&](pugi::xml_node store) {
            // The grade record is made with new_section, not new_record, so it has no id
            // attribute.
            pugi::xml_node r = new_section(store, "grade_record");
            add_leaves(r, kGradeRecord);
            return r;
        });
    });
}

void Cls_XML_header::Build_Graph_Object(int16_t IDnum) {
    keep_new(records_, record_nodes_[static_cast<int>(Record::Graph_Object)], [&](pugi::xml_node store) {
        pugi::xml_node r = new_record(store, "graph_object", IDnum);
        add_leaves(r, kGraphObject);
        return r;
    });
}

void Cls_XML_header::Create_Trace(int16_t my_trace) {
    keep_new(records_, record_nodes_[static_cast<int>(Record::Trace)], [&](pugi::xml_node store) {
        pugi::xml_node r = new_record(store, "trace", my_trace);
        add_leaves(r, kTrace);
        return r;
    });
}

void Cls_XML_header::Create_Traces_Record() {
    Trap(Of_Class("Create_Traces_Record", kClass), [&] {
        // The traces section is kept as the Traces record first, so the ten trace copies below go
        // into that kept node.
        pugi::xml_node traces =
            keep_new(records_, record_nodes_[static_cast<int>(Record::Traces)], [&](pugi::xml_node store) {
                pugi::xml_node r = new_section(store, "traces");
                add_leaf(r, "num_traces", "10");
                return r;
            });
        // Each pass rebuilds the single kept trace with the next id and attaches a copy. The
        // section thus ends with ids 1 to 10, matching num_traces "10", and afterwards the kept
        // Trace record is the one with id 10.
        for (int16_t t = 1; t <= 10; ++t) {
            Create_Trace(t);
            Attach_Record(Record::Trace, traces);
        }
    });
}

void Cls_XML_header::Build_Lane_Result(int16_t IDnum) {
    keep_new(records_, record_nodes_[static_cast<int>(Record::Lane_Record)], [&](pugi::xml_node store) {
        pugi::xml_node r = new_record(store, "lane_record", IDnum);
        add_leaves(r, kLaneRecord);
        return r;
    });
}

void Cls_XML_header::Build_Heat_Data(int16_t IDnum) {
    // The heat record stays kept as Heat_Record, so the lane copies and the trailing comment go
    // into the node a later Attach_Record(Record::Heat_Record, ...) copies.
    pugi::xml_node heat =
        keep_new(records_, record_nodes_[static_cast<int>(Record::Heat_Record)], [&](pugi::xml_node store) {
            pugi::xml_node r = new_record(store, "heat_record", IDnum);
            add_leaves(r, kHeatLeading);
            return r;
        });
    // Lane ids run 0 to 15 here, while traces and graph objects count from 1; a lane result read
    // for lane 16 finds no record.
    for (int16_t lane = 0; lane <= 15; ++lane) {
        Build_Lane_Result(lane);
        Attach_Record(Record::Lane_Record, heat);
    }
    // Appended after the sixteen lane records, so the heat record ends with a second heat_comment
    // holding "nnn".
    add_leaf(heat, "heat_comment", "nnn");
}

pugi::xml_node Cls_XML_header::Build_Golf_Section(pugi::xml_node parent) {
    // The section is built in the given parent. The grade record and the graph objects are copied
    // in from the builders' store; everything else is written in place.
    pugi::xml_node golf = new_section(parent, "golf");
    add_leaves(golf, kGolfBeforeGrade);
    Create_Grade_Record();
    // If Create_Grade_Record's build failed and this line is reached, nothing is kept and
    // Attach_Record raises rather than attaching an older grade record.
    Attach_Record(Record::Grade_Record, golf);
    add_leaves(golf, kGolfAfterGrade);

    pugi::xml_node anim = new_section(golf, "animated_file");
    add_leaf(anim, "anp_file_name", "000");
    add_leaf(anim, "anp_file_lines", "000");
    // Builds 150 empty anp_line records with ids 1 to 150, each followed by a line break. The
    // count is fixed here, not taken from anp_file_lines, which starts as "000".
    for (int line = 1; line <= 150; ++line) {
        pugi::xml_node l = anim.append_child("anp_line");
        l.append_attribute("id") = std::to_string(line).c_str();
        anim.append_child(pugi::node_pcdata).set_value(kCRLF);
    }
    // A line break after each closed section keeps the next sibling on its own line.
    golf.append_child(pugi::node_pcdata).set_value(kCRLF);

    pugi::xml_node graphs = new_section(golf, "graph_objects");
    // Twenty-five graph objects, ids 1 to 25; Graph_object for any other number finds no record.
    for (int16_t id = 1; id <= 25; ++id) {
        Build_Graph_Object(id);
        Attach_Record(Record::Graph_Object, graphs);
    }
    golf.append_child(pugi::node_pcdata).set_value(kCRLF);
    return golf;
}

// ---- Graph objects ----------------------------------------------------------------------------

namespace {
// The fourteen children Graph_object writes, in the order of its values array: index k of one
// names the element for index k of the other.
const char* const kGraphFields[] = {"obj_type", "layer", "filled", "color", "linetype", "linewidth", "x1",
                                    "y1",       "x2",    "y2",     "x3",    "y3",       "x4",        "y4"};

// Object 3 with "x1" gives "//graph_object[@id='3']/x1". The object is found anywhere in the
// document, its field only as a direct child.
std::string graph_path(int16_t object, const char* field) {
    return "//graph_object[@id='" + std::to_string(object) + "']/" + field;
}
}  // namespace

void Cls_XML_header::Graph_object(int16_t o_Number, int16_t o_Type, int16_t o_Layer, int32_t o_Color,
                                  int16_t o_Linetype, int16_t o_Linewidth, bool o_Filled, int16_t X1, int16_t Y1,
                                  int16_t X2, int16_t Y2, int16_t X3, int16_t Y3, int16_t X4, int16_t Y4) {
    // Every value is formatted before the first write; Bool_To_String supplies the text for
    // filled.
    const std::string values[] = {std::to_string(o_Type),   std::to_string(o_Layer),    Bool_To_String(o_Filled),
                                  std::to_string(o_Color),  std::to_string(o_Linetype), std::to_string(o_Linewidth),
                                  std::to_string(X1),       std::to_string(Y1),         std::to_string(X2),
                                  std::to_string(Y2),       std::to_string(X3),         std::to_string(Y3),
                                  std::to_string(X4),       std::to_string(Y4)};
    // Written one by one with Fail::Raise, so a failure at element k leaves elements 0..k-1
    // already written.
    for (size_t k = 0; k < std::size(kGraphFields); ++k)
        let_text(doc_, graph_path(o_Number, kGraphFields[k]), values[k], Fail::Raise);
}

void Cls_XML_header::get_Graph_object(int16_t o_Number, int16_t& o_Type, int16_t& o_Layer, int32_t& o_Color,
                                      int16_t& o_Linetype, int16_t& o_Linewidth, bool& o_Filled, int16_t& X1,
                                      int16_t& Y1, int16_t& X2, int16_t& Y2, int16_t& X3, int16_t& Y3, int16_t& X4,
                                      int16_t& Y4) const {
    // 16-bit bounds for every field except color, which is read below with 32-bit bounds to match
    // its int32_t output.
    auto n16 = [&](const char* f) {
        return static_cast<int16_t>(get_number(doc_, graph_path(o_Number, f), kI16Lo, kI16Hi));
    };
    o_Type = n16("obj_type");
    o_Layer = n16("layer");
    // "f", the builder's default, is not a text text_to_boolean accepts, so it is mapped to
    // "False" first. Every other text goes to text_to_boolean unchanged: "True", "false" or a
    // number is read, and anything else raises a type mismatch.
    std::string filled = get_text(doc_, graph_path(o_Number, "filled"), Fail::Raise);
    if (filled == "f") filled = "False";
    o_Filled = text_to_boolean(filled);
    o_Color = static_cast<int32_t>(get_number(doc_, graph_path(o_Number, "color"), kI32Lo, kI32Hi));
    o_Linetype = n16("linetype");
    o_Linewidth = n16("linewidth");
    X1 = n16("x1");
    Y1 = n16("y1");
    X2 = n16("x2");
    Y2 = n16("y2");
    X3 = n16("x3");
    Y3 = n16("y3");
    X4 = n16("x4");
    Y4 = n16("y4");
}

}  // namespace kestrune
