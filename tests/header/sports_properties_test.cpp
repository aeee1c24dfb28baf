// The properties of the other sports' sections (lanes, heat records, marathon classes,
// stream records, golf, grading, animation file, traces), the raw-text tests and the
// golf-mode builders. Expected paths, texts and trees are written out here from the
// format's description, not taken from the code.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/header/header_fixture.h"
#include "tests/support/locale_text.h"

namespace kestrune::ktest {
namespace {

// The error number every property is expected to raise when its element is not in the document.
constexpr int32_t kMissing = 91;

// A header text that holds one of every element the properties address, written by hand.
const char* const kAllSections = R"(<?xml version="1.0" encoding="iso-8859-1"?>
<ZKX_header>
<file_data><specapp1>first app</specapp1>
<stream_header id="1"><b_stream_active>f</b_stream_active><b_stream_rotated>f</b_stream_rotated><offset_fields>000</offset_fields><sel_start>000</sel_start><sel_end>000</sel_end><camera_pos>xxxxx</camera_pos><model_filename>xxx</model_filename><selrect_top>000</selrect_top><selrect_bottom>000</selrect_bottom><selrect_left>000</selrect_left><selrect_right>000</selrect_right><model_x_offset>000</model_x_offset><model_y_offset>000</model_y_offset><model_size_factor>000</model_size_factor><camera_ID>000</camera_ID></stream_header>
<stream_header id="2"><camera_pos>12abc</camera_pos></stream_header>
</file_data>
<lanes><start_lane>0</start_lane><num_lanes>0</num_lanes><num_heats>0</num_heats><b_lanes_visible>f</b_lanes_visible><b_lanes_flipped>f</b_lanes_flipped><b_lanes_locked>f</b_lanes_locked><b_lanes_reversed>f</b_lanes_reversed><b_show_goalline>f</b_show_goalline><goal_x_1>0</goal_x_1><goal_y_1>0</goal_y_1><goal_x_2>0</goal_x_2><goal_y_2>0</goal_y_2><lane_x_3>0</lane_x_3><lane_y_3>0</lane_y_3><lane_x_4>0</lane_x_4></lanes>
<heat_record id="2"><heat_ID/><heat_comment/><start_local_mill>0</start_local_mill><start_pc_mill>0</start_pc_mill><start_hdmi_events>0</start_hdmi_events><heat_correction_mill>0</heat_correction_mill><group><lane_record id="5"><heat_time_mill>0</heat_time_mill><click_time_mill>0</click_time_mill><goal_field>0</goal_field></lane_record></group><heat_comment>nnn</heat_comment></heat_record>
<heat_record id="3"><lane_record id="6"><heat_time_mill>77</heat_time_mill></lane_record></heat_record>
<velkoran><marathon_mode>y</marathon_mode><marathonclass id="4"><class_name/><class_start/></marathonclass></velkoran>
<golf><impact_field>000</impact_field><must_print/><clubh_array/><top_field>000</top_field><b_has_weightdata>f</b_has_weightdata><trimmed_start_field>000</trimmed_start_field><trimmed_end_field>000</trimmed_end_field><selection_box/>
<grade_record><b_grade_active>f</b_grade_active><graded_at> </graded_at><slice_grade>99</slice_grade><direction_grade>99</direction_grade><top_grade>99</top_grade><toe_grade>99</toe_grade><club_used>xx</club_used><grade_comment>xxx</grade_comment></grade_record>
<animated_file><anp_file_name>000</anp_file_name><anp_file_lines>000</anp_file_lines><anp_line id="1"/><anp_line id="7"/></animated_file>
<graph_objects><graph_object id="3"><obj_type>000</obj_type><layer>0</layer><filled>f</filled><color>00000</color><linetype>0</linetype><linewidth>0</linewidth><x1>000</x1><y1>000</y1><x2>000</x2><y2>000</y2><x3>000</x3><y3>000</y3><x4>000</x4><y4>000</y4><x5>000</x5><y5>000</y5><x6>000</x6><y6>000</y6><spare1>000</spare1><spare2>000</spare2></graph_object></graph_objects>
</golf>
<traces><num_traces>10</num_traces><trace id="2"><trace_active>f</trace_active><trace_length>000</trace_length><trace_color>0</trace_color><trace_bezier>f</trace_bezier><trace_thickness>1</trace_thickness><trace_name>noname</trace_name></trace></traces>
</ZKX_header>
)";

class SportsProperties : public HeaderTest {
protected:
    // ASSERT_TRUE inside a helper returns only from the helper. A failed parse therefore lets the
    // calling test continue and report its own failures.
    void parse_all() {
        h.XML_string(kAllSections);
        // Has_XML confirms kAllSections parsed; every later read and write works on that tree.
        ASSERT_TRUE(h.Has_XML());
    }
};

// Turns a number or bool into decimal text, so the tables compare every read as a string and a
// bool reads "1" or "0".
auto n = [](auto v) { return std::to_string(v); };

// Every property: Let a value, the element's text afterwards, and what Get reads back.
TEST_F(SportsProperties, WrittenTextsAndReadBack) {
    parse_all();
    // Each case pairs a setter with the path and exact text it should leave in the tree, and a
    // getter with its expected result as text.
    struct Case {
        const char* name;
        std::function<void()> let;
        const char* path;
        const char* stored;
        std::function<std::string()> get;
        const char* read;
    };
    // The cases run in order on one tree, so later cases see earlier writes. "Lane_pos y" and
    // "Marathon_mode" have empty setters and check what the previous case or kAllSections left.
    // Lane flags are written as "True"/"False" and stream flags as "t"/"f".
    const std::vector<Case> cases = {
        {"Start_lane", [&] { h.Start_lane(-2); }, "//start_lane", "-2", [&] { return n(h.Start_lane()); }, "-2"},
        {"Num_Lanes", [&] { h.Num_Lanes(8); }, "//num_lanes", "8", [&] { return n(h.Num_Lanes()); }, "8"},
        {"heats_num", [&] { h.heats_num(12); }, "//num_heats", "12", [&] { return n(h.heats_num()); }, "12"},
        {"Lanes_Visible", [&] { h.Lanes_Visible(true); }, "//b_lanes_visible", "True", [&] { return n(h.Lanes_Visible()); }, "1"},
        {"Lanes_flipped", [&] { h.Lanes_flipped(true); }, "//b_lanes_flipped", "True", [&] { return n(h.Lanes_flipped()); }, "1"},
        {"Lanes_locked", [&] { h.Lanes_locked(false); }, "//b_lanes_locked", "False", [&] { return n(h.Lanes_locked()); }, "0"},
        {"Lanes_reversed", [&] { h.Lanes_reversed(true); }, "//b_lanes_reversed", "True", [&] { return n(h.Lanes_reversed()); }, "1"},
        {"Show_goalline", [&] { h.Show_goalline(true); }, "//b_show_goalline", "True", [&] { return n(h.Show_goalline()); }, "1"},
        {"Lane_pos x", [&] { h.Lane_pos(3, 100000, -20); }, "//lane_x_3", "100000", [&] { return n(h.Lane_pos_X(3)); }, "100000"},
        {"Lane_pos y", [] {}, "//lane_y_3", "-20", [&] { return n(h.Lane_pos_Y(3)); }, "-20"},
        {"Set_Goalline", [&] { h.Set_Goalline(1, 2, 3, 4); }, "//goal_y_2", "4",
         [&] {
             // Get_Goalline returns the four goal-line values through references, joined here in
             // x1, y1, x2, y2 order.
             int16_t a = 0, b = 0, c = 0, d = 0;
             h.Get_Goalline(a, b, c, d);
             return n(a) + "," + n(b) + "," + n(c) + "," + n(d);
         },
         "1,2,3,4"},
        {"Start_local_mill", [&] { h.Start_local_mill(2, 52200123); }, "//heat_record[@id='2']/start_local_mill", "52200123",
         [&] { return n(h.Start_local_mill(2)); }, "52200123"},
        {"Start_PC_mill", [&] { h.Start_PC_mill(2, -5); }, "//heat_record[@id='2']/start_pc_mill", "-5",
         [&] { return n(h.Start_PC_mill(2)); }, "-5"},
        {"Start_HDMI_events", [&] { h.Start_HDMI_events(2, 4711); }, "//heat_record[@id='2']/start_hdmi_events", "4711",
         [&] { return n(h.Start_HDMI_events(2)); }, "4711"},
        {"Heat_Correction_mill", [&] { h.Heat_Correction_mill(2, 30); }, "//heat_record[@id='2']/heat_correction_mill", "30",
         [&] { return n(h.Heat_Correction_mill(2)); }, "30"},
        {"Heat_ID", [&] { h.Heat_ID(2, "H2"); }, "//heat_record[@id='2']/heat_ID", "H2", [&] { return h.Heat_ID(2); }, "H2"},
        {"Heat_comment", [&] { h.Heat_comment(2, "wet"); }, "//heat_record[@id='2']/heat_comment", "wet",
         [&] { return h.Heat_comment(2); }, "wet"},
        {"Heat_result", [&] { h.Heat_result(2, 5, 31250); }, "//lane_record[@id='5']/heat_time_mill", "31250",
         [&] { return n(h.Heat_result(2, 5)); }, "31250"},
        {"Heat_Click_time", [&] { h.Heat_Click_time(2, 5, 99); }, "//lane_record[@id='5']/click_time_mill", "99",
         [&] { return n(h.Heat_Click_time(2, 5)); }, "99"},
        {"Heat_Goal_Field", [&] { h.Heat_Goal_Field(2, 5, 140); }, "//lane_record[@id='5']/goal_field", "140",
         [&] { return n(h.Heat_Goal_Field(2, 5)); }, "140"},
        {"Velkoran_Marathon_Class_Name", [&] { h.Velkoran_Marathon_Class_Name(4, "M40"); }, "//marathonclass[@id='4']/class_name",
         "M40", [&] { return h.Velkoran_Marathon_Class_Name(4); }, "M40"},
        {"Velkoran_Marathon_Class_Start", [&] { h.Velkoran_Marathon_Class_Start(4, "10:15"); },
         "//marathonclass[@id='4']/class_start", "10:15", [&] { return h.Velkoran_Marathon_Class_Start(4); }, "10:15"},
        {"Marathon_mode", [] {}, "//marathon_mode", "y", [&] { return h.Marathon_mode(); }, "y"},
        {"Camera_pos", [&] { h.Camera_pos(1, "left"); }, "//stream_header[@id='1']/camera_pos", "left",
         [&] { return h.Camera_pos(1); }, "left"},
        {"Stream_CameraPos", [&] { h.Stream_CameraPos(1, 3); }, "//stream_header[@id='1']/camera_pos", "3",
         [&] { return n(h.Stream_CameraPos(1)); }, "3"},
        {"Camera_ID", [&] { h.Camera_ID(1, "cam7"); }, "//stream_header[@id='1']/camera_ID", "cam7",
         [&] { return h.Camera_ID(1); }, "cam7"},
        {"Selection_Rectangle t", [&] { h.Selection_Rectangle(1, "t", 10); }, "//stream_header[@id='1']/selrect_top", "10",
         [&] { return n(h.Selection_Rectangle(1, "t")); }, "10"},
        {"Selection_Rectangle b", [&] { h.Let_Selection_rectangle(1, "b", 500); }, "//stream_header[@id='1']/selrect_bottom",
         "500", [&] { return n(h.Selection_Rectangle(1, "b")); }, "500"},
        {"Selection_Rectangle l", [&] { h.Selection_Rectangle(1, "l", 20); }, "//stream_header[@id='1']/selrect_left", "20",
         [&] { return n(h.Selection_Rectangle(1, "l")); }, "20"},
        {"Selection_Rectangle r", [&] { h.Selection_Rectangle(1, "r", 700); }, "//stream_header[@id='1']/selrect_right",
         "700", [&] { return n(h.Selection_Rectangle(1, "r")); }, "700"},
        {"Stream_Active", [&] { h.Stream_Active(1, true); }, "//stream_header[@id='1']/b_stream_active", "t",
         [&] { return n(h.Stream_Active(1)); }, "1"},
        {"Stream_rotated", [&] { h.Stream_rotated(1, false); }, "//stream_header[@id='1']/b_stream_rotated", "f",
         [&] { return n(h.Stream_rotated(1)); }, "0"},
        {"Selection_start", [&] { h.Selection_start(1, 120); }, "//stream_header[@id='1']/sel_start", "120",
         [&] { return n(h.Selection_start(1)); }, "120"},
        {"Selection_end", [&] { h.Selection_end(1, 480); }, "//stream_header[@id='1']/sel_end", "480",
         [&] { return n(h.Selection_end(1)); }, "480"},
        {"Offset_fields", [&] { h.Offset_fields(1, -3); }, "//stream_header[@id='1']/offset_fields", "-3",
         [&] { return n(h.Offset_fields(1)); }, "-3"},
        {"Model_FileName", [&] { h.Model_FileName(1, "pro.zk4"); }, "//stream_header[@id='1']/model_filename", "pro.zk4",
         [&] { return h.Model_FileName(1); }, "pro.zk4"},
        {"model_size_factor", [&] { h.model_size_factor(1, 90); }, "//stream_header[@id='1']/model_size_factor", "90",
         [&] { return n(h.model_size_factor(1)); }, "90"},
        {"model_X_offset", [&] { h.model_X_offset(1, -7); }, "//stream_header[@id='1']/model_x_offset", "-7",
         [&] { return n(h.model_X_offset(1)); }, "-7"},
        {"model_Y_offset", [&] { h.model_Y_offset(1, 8); }, "//stream_header[@id='1']/model_y_offset", "8",
         [&] { return n(h.model_Y_offset(1)); }, "8"},
        {"Impact_field", [&] { h.Impact_field(140); }, "//golf/impact_field", "140", [&] { return n(h.Impact_field()); }, "140"},
        {"Top_field", [&] { h.Top_field(90); }, "//golf/top_field", "90", [&] { return n(h.Top_field()); }, "90"},
        {"trimmed_Start_Field", [&] { h.trimmed_Start_Field(5); }, "//golf/trimmed_start_field", "5",
         [&] { return n(h.trimmed_Start_Field()); }, "5"},
        {"trimmed_End_Field", [&] { h.trimmed_End_Field(250); }, "//golf/trimmed_end_field", "250",
         [&] { return n(h.trimmed_End_Field()); }, "250"},
        {"ClubH_array", [&] { h.ClubH_array("1,2;3,4"); }, "//golf/clubh_array", "1,2;3,4", [&] { return h.ClubH_array(); },
         "1,2;3,4"},
        {"Must_Print", [&] { h.Must_Print("print me"); }, "//golf/must_print", "print me", [&] { return h.Must_Print(); },
         "print me"},
        {"Has_weight_data", [&] { h.Has_weight_data(true); }, "//b_has_weightdata", "True",
         [&] { return n(h.Has_weight_data()); }, "1"},
        {"Selection_box", [&] { h.Selection_box("box"); }, "//selection_box", "box", [&] { return h.Selection_box(); }, "box"},
        {"Graded_at", [&] { h.Graded_at("26-05-16"); }, "//graded_at", "26-05-16", [&] { return h.Graded_at(); }, "26-05-16"},
        {"Graded_active", [&] { h.Graded_active(true); }, "//b_grade_active", "True", [&] { return n(h.Graded_active()); }, "1"},
        {"Grade_slice", [&] { h.Grade_slice("3"); }, "//slice_grade", "3", [&] { return h.Grade_slice(); }, "3"},
        {"Grade_direction", [&] { h.Grade_direction("4"); }, "//direction_grade", "4", [&] { return h.Grade_direction(); }, "4"},
        {"Grade_top", [&] { h.Grade_top("5"); }, "//top_grade", "5", [&] { return h.Grade_top(); }, "5"},
        {"Grade_toe", [&] { h.Grade_toe("6"); }, "//toe_grade", "6", [&] { return h.Grade_toe(); }, "6"},
        {"Grade_club", [&] { h.Grade_club("7i"); }, "//club_used", "7i", [&] { return h.Grade_club(); }, "7i"},
        {"Grade_comment", [&] { h.Grade_comment("fine"); }, "//grade_comment", "fine", [&] { return h.Grade_comment(); }, "fine"},
        {"anp_filename", [&] { h.anp_filename("a.anp"); }, "//anp_file_name", "a.anp", [&] { return h.anp_filename(); }, "a.anp"},
        {"anp_numlines", [&] { h.anp_numlines(2); }, "//anp_file_lines", "2", [&] { return n(h.anp_numlines()); }, "2"},
        {"anp_line", [&] { h.anp_line(7, "L 1 2"); }, "//anp_line[@id='7']", "L 1 2", [&] { return h.anp_line(7); }, "L 1 2"},
        {"Trace_Name", [&] { h.Trace_Name(2, "speed"); }, "//trace[@id='2']/trace_name", "speed", [&] { return h.Trace_Name(2); },
         "speed"},
        {"Trace_Color", [&] { h.Trace_Color(2, "255"); }, "//trace[@id='2']/trace_color", "255", [&] { return h.Trace_Color(2); },
         "255"},
        {"Trace_Bezier", [&] { h.Trace_Bezier(2, true); }, "//trace[@id='2']/trace_bezier", "True",
         [&] { return n(h.Trace_Bezier(2)); }, "1"},
        {"Trace_Thickness", [&] { h.Trace_Thickness(2, 3); }, "//trace[@id='2']/trace_thickness", "3",
         [&] { return n(h.Trace_Thickness(2)); }, "3"},
        {"SpecApp", [&] { h.SpecApp("golfapp"); }, "//specapp1", "golfapp", [&] { return h.SpecApp(); }, "golfapp"},
    };
    // A case passes only if the setter raises nothing, the element holds the exact text, the
    // getter raises nothing and its result matches.
    for (const Case& c : cases) {
        EXPECT_EQ(error_of(c.let), 0) << c.name;
        EXPECT_EQ(text_at(c.path), c.stored) << c.name;
        std::string got;
        EXPECT_EQ(error_of([&] { got = c.get(); }), 0) << c.name;
        EXPECT_EQ(got, c.read) << c.name;
    }
    // The lane record of heat 3 was not touched by heat 2's writes.
    EXPECT_EQ(text_at("//heat_record[@id='3']//lane_record[@id='6']/heat_time_mill"), "77");
    // None of the writes or reads shows a message.
    EXPECT_EQ(env.prompter.messages(), 0);
}

// Every property on a document that has none of these elements (a fresh dog-race
// document): which raise, which give their fallback, which swallow a write.
TEST_F(SportsProperties, FailureKindsOnADogRaceDocument) {
    // A built dog-race document has none of the other sports' sections, so every property here
    // meets a missing element.
    build(true);
    struct Read {
        const char* name;
        std::function<std::string()> get;
        const char* fallback;  // nullptr: raises "no element"
    };
    // A nullptr fallback means the read must raise kMissing. A string means the read succeeds with
    // that value: Lanes_Visible "1", Marathon_mode "n", SpecApp "None", zeros and empty strings
    // elsewhere.
    const std::vector<Read> reads = {
        {"Start_lane", [&] { return n(h.Start_lane()); }, nullptr},
        {"Num_Lanes", [&] { return n(h.Num_Lanes()); }, nullptr},
        {"heats_num", [&] { return n(h.heats_num()); }, nullptr},
        {"Lanes_Visible", [&] { return n(h.Lanes_Visible()); }, "1"},
        {"Lanes_flipped", [&] { return n(h.Lanes_flipped()); }, nullptr},
        {"Lanes_locked", [&] { return n(h.Lanes_locked()); }, nullptr},
        {"Lanes_reversed", [&] { return n(h.Lanes_reversed()); }, nullptr},
        {"Show_goalline", [&] { return n(h.Show_goalline()); }, nullptr},
        {"Lane_pos_X", [&] { return n(h.Lane_pos_X(1)); }, nullptr},
        {"Lane_pos_Y", [&] { return n(h.Lane_pos_Y(1)); }, nullptr},
        {"Start_local_mill", [&] { return n(h.Start_local_mill(1)); }, nullptr},
        {"Start_PC_mill", [&] { return n(h.Start_PC_mill(1)); }, nullptr},
        {"Start_HDMI_events", [&] { return n(h.Start_HDMI_events(1)); }, "0"},
        {"Heat_Correction_mill", [&] { return n(h.Heat_Correction_mill(1)); }, nullptr},
        {"Heat_ID", [&] { return h.Heat_ID(1); }, nullptr},
        {"Heat_comment", [&] { return h.Heat_comment(1); }, nullptr},
        {"Heat_result", [&] { return n(h.Heat_result(1, 1)); }, nullptr},
        {"Heat_Click_time", [&] { return n(h.Heat_Click_time(1, 1)); }, nullptr},
        {"Heat_Goal_Field", [&] { return n(h.Heat_Goal_Field(1, 1)); }, nullptr},
        {"Velkoran_Marathon_Class_Name", [&] { return h.Velkoran_Marathon_Class_Name(1); }, nullptr},
        {"Velkoran_Marathon_Class_Start", [&] { return h.Velkoran_Marathon_Class_Start(1); }, nullptr},
        {"Marathon_mode", [&] { return h.Marathon_mode(); }, "n"},
        {"Camera_pos", [&] { return h.Camera_pos(1); }, nullptr},
        {"Stream_CameraPos", [&] { return n(h.Stream_CameraPos(1)); }, nullptr},
        {"Camera_ID", [&] { return h.Camera_ID(1); }, nullptr},
        {"Selection_Rectangle", [&] { return n(h.Selection_Rectangle(1, "t")); }, nullptr},
        {"Stream_Active", [&] { return n(h.Stream_Active(1)); }, nullptr},
        {"Stream_rotated", [&] { return n(h.Stream_rotated(1)); }, nullptr},
        {"Selection_start", [&] { return n(h.Selection_start(1)); }, "0"},
        {"Selection_end", [&] { return n(h.Selection_end(1)); }, "0"},
        {"Offset_fields", [&] { return n(h.Offset_fields(1)); }, nullptr},
        {"Model_FileName", [&] { return h.Model_FileName(1); }, nullptr},
        {"model_size_factor", [&] { return n(h.model_size_factor(1)); }, nullptr},
        {"model_X_offset", [&] { return n(h.model_X_offset(1)); }, nullptr},
        {"model_Y_offset", [&] { return n(h.model_Y_offset(1)); }, nullptr},
        {"Impact_field", [&] { return n(h.Impact_field()); }, "0"},
        {"Top_field", [&] { return n(h.Top_field()); }, "0"},
        {"trimmed_Start_Field", [&] { return n(h.trimmed_Start_Field()); }, nullptr},
        {"trimmed_End_Field", [&] { return n(h.trimmed_End_Field()); }, nullptr},
        {"Has_weight_data", [&] { return n(h.Has_weight_data()); }, nullptr},
        {"Selection_box", [&] { return h.Selection_box(); }, nullptr},
        {"Graded_at", [&] { return h.Graded_at(); }, nullptr},
        {"Graded_active", [&] { return n(h.Graded_active()); }, nullptr},
        {"Grade_slice", [&] { return h.Grade_slice(); }, ""},
        {"Grade_direction", [&] { return h.Grade_direction(); }, ""},
        {"Grade_top", [&] { return h.Grade_top(); }, nullptr},
        {"Grade_toe", [&] { return h.Grade_toe(); }, nullptr},
        {"Grade_club", [&] { return h.Grade_club(); }, nullptr},
        {"Grade_comment", [&] { return h.Grade_comment(); }, nullptr},
        {"anp_filename", [&] { return h.anp_filename(); }, nullptr},
        {"anp_numlines", [&] { return n(h.anp_numlines()); }, nullptr},
        {"anp_line", [&] { return h.anp_line(1); }, nullptr},
        {"Trace_Name", [&] { return h.Trace_Name(1); }, ""},
        {"Trace_Color", [&] { return h.Trace_Color(1); }, ""},
        {"Trace_Bezier", [&] { return n(h.Trace_Bezier(1)); }, "0"},
        {"Trace_Thickness", [&] { return n(h.Trace_Thickness(1)); }, "0"},
        {"SpecApp", [&] { return h.SpecApp(); }, "None"},
        {"is_Velkoran", [&] { return n(h.is_Velkoran()); }, "0"},
        {"is_Equestrian", [&] { return n(h.is_Equestrian()); }, "0"},
        {"is_Golf", [&] { return n(h.is_Golf()); }, "0"},
    };
    for (const Read& r : reads) {
        std::string got;
        // error_of runs the call and returns the error number it raised, or 0.
        const int32_t e = error_of([&] { got = r.get(); });
        if (r.fallback) {
            EXPECT_EQ(e, 0) << r.name;
            EXPECT_EQ(got, r.fallback) << r.name;
        } else {
            EXPECT_EQ(e, kMissing) << r.name;
        }
    }
    int16_t a = 1, b = 2, c = 3, d = 4;
    // Get_Goalline raises before setting anything, so the first output keeps its 1.
    EXPECT_EQ(error_of([&] { h.Get_Goalline(a, b, c, d); }), kMissing);
    EXPECT_EQ(a, 1);

    // raises true expects kMissing. False expects the write to be swallowed with no error and no
    // change.
    struct Write {
        const char* name;
        std::function<void()> let;
        bool raises;
    };
    // Lane_result, Offset_fields, ClubH_array, Must_Print, Trace_Color and Trace_Thickness swallow
    // the write; every other setter raises.
    const std::vector<Write> writes = {
        {"Start_lane", [&] { h.Start_lane(1); }, true},
        {"Num_Lanes", [&] { h.Num_Lanes(1); }, true},
        {"heats_num", [&] { h.heats_num(1); }, true},
        {"Lanes_Visible", [&] { h.Lanes_Visible(true); }, true},
        {"Lanes_flipped", [&] { h.Lanes_flipped(true); }, true},
        {"Lanes_locked", [&] { h.Lanes_locked(true); }, true},
        {"Lanes_reversed", [&] { h.Lanes_reversed(true); }, true},
        {"Show_goalline", [&] { h.Show_goalline(true); }, true},
        {"Lane_pos", [&] { h.Lane_pos(1, 2, 3); }, true},
        {"Set_Goalline", [&] { h.Set_Goalline(1, 2, 3, 4); }, true},
        {"Lane_result", [&] { h.Lane_result(1, 1, 2, 3, 4); }, false},
        {"Start_local_mill", [&] { h.Start_local_mill(1, 1); }, true},
        {"Start_PC_mill", [&] { h.Start_PC_mill(1, 1); }, true},
        {"Start_HDMI_events", [&] { h.Start_HDMI_events(1, 1); }, true},
        {"Heat_Correction_mill", [&] { h.Heat_Correction_mill(1, 1); }, true},
        {"Heat_ID", [&] { h.Heat_ID(1, "x"); }, true},
        {"Heat_comment", [&] { h.Heat_comment(1, "x"); }, true},
        {"Heat_result", [&] { h.Heat_result(1, 1, 1); }, true},
        {"Heat_Click_time", [&] { h.Heat_Click_time(1, 1, 1); }, true},
        {"Heat_Goal_Field", [&] { h.Heat_Goal_Field(1, 1, 1); }, true},
        {"Velkoran_Marathon_Class_Name", [&] { h.Velkoran_Marathon_Class_Name(1, "x"); }, true},
        {"Velkoran_Marathon_Class_Start", [&] { h.Velkoran_Marathon_Class_Start(1, "x"); }, true},
        {"Camera_pos", [&] { h.Camera_pos(1, "x"); }, true},
        {"Stream_CameraPos", [&] { h.Stream_CameraPos(1, 1); }, true},
        {"Camera_ID", [&] { h.Camera_ID(1, "x"); }, true},
        {"Selection_Rectangle", [&] { h.Selection_Rectangle(1, "l", 1); }, true},
        {"Let_Selection_rectangle", [&] { h.Let_Selection_rectangle(1, "r", 1); }, true},
        {"Stream_Active", [&] { h.Stream_Active(1, true); }, true},
        {"Stream_rotated", [&] { h.Stream_rotated(1, true); }, true},
        {"Selection_start", [&] { h.Selection_start(1, 1); }, true},
        {"Selection_end", [&] { h.Selection_end(1, 1); }, true},
        {"Offset_fields", [&] { h.Offset_fields(1, 1); }, false},
        {"Model_FileName", [&] { h.Model_FileName(1, "x"); }, true},
        {"model_size_factor", [&] { h.model_size_factor(1, 1); }, true},
        {"model_X_offset", [&] { h.model_X_offset(1, 1); }, true},
        {"model_Y_offset", [&] { h.model_Y_offset(1, 1); }, true},
        {"Impact_field", [&] { h.Impact_field(1); }, true},
        {"Top_field", [&] { h.Top_field(1); }, true},
        {"trimmed_Start_Field", [&] { h.trimmed_Start_Field(1); }, true},
        {"trimmed_End_Field", [&] { h.trimmed_End_Field(1); }, true},
        {"ClubH_array", [&] { h.ClubH_array("x"); }, false},
        {"Must_Print", [&] { h.Must_Print("x"); }, false},
        {"Has_weight_data", [&] { h.Has_weight_data(true); }, true},
        {"Selection_box", [&] { h.Selection_box("x"); }, true},
        {"Graded_at", [&] { h.Graded_at("x"); }, true},
        {"Graded_active", [&] { h.Graded_active(true); }, true},
        {"Grade_slice", [&] { h.Grade_slice("x"); }, true},
        {"Grade_direction", [&] { h.Grade_direction("x"); }, true},
        {"Grade_top", [&] { h.Grade_top("x"); }, true},
        {"Grade_toe", [&] { h.Grade_toe("x"); }, true},
        {"Grade_club", [&] { h.Grade_club("x"); }, true},
        {"Grade_comment", [&] { h.Grade_comment("x"); }, true},
        {"anp_filename", [&] { h.anp_filename("x"); }, true},
        {"anp_numlines", [&] { h.anp_numlines(1); }, true},
        {"anp_line", [&] { h.anp_line(1, "x"); }, true},
        {"Trace_Name", [&] { h.Trace_Name(1, "x"); }, true},
        {"Trace_Color", [&] { h.Trace_Color(1, "x"); }, false},
        {"Trace_Bezier", [&] { h.Trace_Bezier(1, true); }, true},
        {"Trace_Thickness", [&] { h.Trace_Thickness(1, 1); }, false},
    };
    // The tree text before the writes, compared afterwards: neither raising nor swallowing setters
    // may add an element.
    const std::string before = h.Get_DOM_string();
    for (const Write& w : writes) {
        EXPECT_EQ(error_of(w.let), w.raises ? kMissing : 0) << w.name;
    }
    EXPECT_EQ(h.Get_DOM_string(), before) << "no write creates an element";
    // SpecApp has its element in every document.
    h.SpecApp("app");
    EXPECT_EQ(h.SpecApp(), "app");
}

TEST_F(SportsProperties, GolfTextsNeedAParsedHeader) {
    build(true);
    // On a built header that was never parsed, each golf text returns "" and shows "File has no
    // XML data!", two messages in all.
    EXPECT_EQ(h.ClubH_array(), "");
    EXPECT_EQ(h.Must_Print(), "");
    ASSERT_EQ(env.prompter.messages(), 2);
    EXPECT_EQ(env.prompter.last_message(), "File has no XML data!");
    // Parsed, but without a golf section: empty, and nothing shown.
    env.prompter.clear();
    // Storing the header's own text parses it, so Has_XML becomes true while the golf section is
    // still absent.
    h.XML_string(h.XML_string());
    ASSERT_TRUE(h.Has_XML());
    EXPECT_EQ(h.ClubH_array(), "");
    EXPECT_EQ(h.Must_Print(), "");
    // Without a golf section these reads give empty texts and 0 silently.
    EXPECT_EQ(h.Impact_field(), 0);
    EXPECT_EQ(env.prompter.messages(), 0);
}

TEST_F(SportsProperties, ImpactAndTopReadZeroUntilParsedAndOnBadTexts) {
    parse_all();
    set_text_at("//golf/impact_field", "77");
    // A numeric text is read as is.
    EXPECT_EQ(h.Impact_field(), 77);
    set_text_at("//golf/impact_field", "seventy");
    // A text that is not a number reads 0 instead of raising.
    EXPECT_EQ(h.Impact_field(), 0);
    set_text_at("//golf/top_field", "40000");
    // 40000 is beyond the 16-bit range (32768 already overflows in NumberConversions), yet it
    // reads 0 rather than raising.
    EXPECT_EQ(h.Top_field(), 0);
    // A document built, not parsed: 0 without looking.
    Cls_XML_header fresh;
    fresh.Create_Header();
    EXPECT_EQ(fresh.Impact_field(), 0);
}

TEST_F(SportsProperties, NumberConversions) {
    parse_all();
    struct Case {
        const char* text;
        int32_t value;
        int32_t error;
    };
    // Spaces and leading zeros are accepted. Halves round to even, so 2.5 gives 2 and 3.5 gives 4.
    // -32768 is the lowest value that fits, 32768 overflows, and an empty or letter-trailed text
    // raises TypeMismatch.
    for (const Case& c : {Case{" 12 ", 12, 0}, Case{"0012", 12, 0}, Case{"2.5", 2, 0}, Case{"3.5", 4, 0},
                          Case{"-32768", -32768, 0}, Case{"32768", 0, err::Overflow}, Case{"", 0, err::TypeMismatch},
                          Case{"12abc", 0, err::TypeMismatch}}) {
        set_text_at("//num_lanes", c.text);
        int32_t got = -1;
        EXPECT_EQ(error_of([&] { got = h.Num_Lanes(); }), c.error) << c.text;
        // The value is compared only when no error was expected, since a raising read sets
        // nothing.
        if (!c.error) {
            EXPECT_EQ(got, c.value) << c.text;
        }
    }
    // 32-bit elements take what 16-bit ones refuse.
    set_text_at("//heat_record[@id='2']/start_pc_mill", "2147483647");
    // start_pc_mill is read as 32 bits, so 2147483647 fits and 2147483648 overflows.
    EXPECT_EQ(h.Start_PC_mill(2), 2147483647);
    set_text_at("//heat_record[@id='2']/start_pc_mill", "2147483648");
    EXPECT_EQ(error_of([&] { h.Start_PC_mill(2); }), err::Overflow);
    // Defaults swallow conversion failures too.
    set_text_at("//heat_record[@id='2']/start_hdmi_events", "many");
    // A swallowed conversion failure gives the same 0 that a missing element does.
    EXPECT_EQ(h.Start_HDMI_events(2), 0);
    set_text_at("//stream_header[@id='1']/sel_start", "soon");
    EXPECT_EQ(h.Selection_start(1), 0);
    set_text_at("//trace[@id='2']/trace_thickness", "thick");
    EXPECT_EQ(h.Trace_Thickness(2), 0);
}

TEST_F(SportsProperties, CameraPositionReadsTheLeadingNumber) {
    parse_all();
    EXPECT_EQ(h.Stream_CameraPos(1), 0);   // "xxxxx"
    EXPECT_EQ(h.Stream_CameraPos(2), 12);  // "12abc"
    struct Case {
        const char* text;
        int16_t value;
        int32_t error;
    };
    // Leading spaces are skipped: " 7 left" gives 7. "2.5cm" rounds half to even to 2, "3.5" gives
    // 4 and "-4x" gives -4. A text with no leading number reads 0 without error, but 40000 still
    // overflows.
    for (const Case& c : {Case{" 7 left", 7, 0}, Case{"2.5cm", 2, 0}, Case{"3.5", 4, 0}, Case{"-4x", -4, 0},
                          Case{"", 0, 0}, Case{"pos3", 0, 0}, Case{"40000", 0, err::Overflow}}) {
        set_text_at("//stream_header[@id='2']/camera_pos", c.text);
        int16_t got = -1;
        EXPECT_EQ(error_of([&] { got = h.Stream_CameraPos(2); }), c.error) << c.text;
        if (!c.error) {
            EXPECT_EQ(got, c.value) << c.text;
        }
    }
    // Camera_pos writes the same element that Stream_CameraPos reads, so "front" reads as 0.
    h.Camera_pos(2, "front");
    EXPECT_EQ(h.Stream_CameraPos(2), 0);
}

// The C library's numeric locale, de_DE's decimal comma included, does not change how a
// camera position is read.
class SportsPropertiesInLocale : public SportsProperties, public ::testing::WithParamInterface<const char*> {};

TEST_P(SportsPropertiesInLocale, CameraPositionReadsTheSame) {
    // The scope is created before parsing, so every read below runs under the locale named by the
    // parameter.
    ktest::Numeric_Locale_Scope scope(GetParam());
    // The reads below rely on the locale having been set; scope.ok() is passed on to say whether
    // it was.
    KTEST_REQUIRE_LOCALE(scope.ok(), GetParam());
    parse_all();
    // -4.51 rounds to -5 rather than truncating, and "7,5" reads 7 because the comma ends the
    // number in every locale, de_DE included.
    for (const auto& [text, value] : {std::pair{"3.5", 4}, {"2.5cm", 2}, {"-4.51", -5}, {"7,5", 7}}) {
        set_text_at("//stream_header[@id='2']/camera_pos", text);
        EXPECT_EQ(h.Stream_CameraPos(2), value) << text;
    }
}

// One instance per locale name; locale_test_name turns each name into a valid test name.
INSTANTIATE_TEST_SUITE_P(CLibraryNumericLocale, SportsPropertiesInLocale,
                         ::testing::Values("C", "C.UTF-8", "de_DE.UTF-8"), locale_test_name);

TEST_F(SportsProperties, BooleanFormsPerElement) {
    parse_all();
    // One-letter form: stream flags.
    set_text_at("//stream_header[@id='1']/b_stream_active", "Y");
    // The one-letter form reads "Y" as true.
    EXPECT_TRUE(h.Stream_Active(1));
    set_text_at("//stream_header[@id='1']/b_stream_active", "True");
    // The same element reads "True" as false.
    EXPECT_FALSE(h.Stream_Active(1));
    // Word form: lanes, weight data, grading, trace Bezier.
    for (const char* path : {"//b_lanes_flipped", "//b_has_weightdata", "//b_grade_active"}) {
        // "t" is written to three word-form flags.
        set_text_at(path, "t");
    }
    EXPECT_FALSE(h.Lanes_flipped());
    EXPECT_FALSE(h.Has_weight_data());
    EXPECT_FALSE(h.Graded_active());
    set_text_at("//trace[@id='2']/trace_bezier", "true");
    // Lowercase "true" reads false for the Bezier flag.
    EXPECT_FALSE(h.Trace_Bezier(2));
    set_text_at("//b_lanes_visible", "f");
    // "f" reads false for the visibility flag, whose fallback on a dog-race document is true.
    EXPECT_FALSE(h.Lanes_Visible());
}

TEST_F(SportsProperties, SelectionSidesAreExact) {
    parse_all();
    set_text_at("//stream_header[@id='1']/selrect_top", "33");
    EXPECT_EQ(h.Selection_Rectangle(1, "t"), 33);
    // The side must be exactly "t", "b", "l" or "r". Capitals, words, empty and other letters
    // raise InvalidCall on both get and set.
    for (const char* side : {"T", "top", "", "x"}) {
        EXPECT_EQ(error_of([&] { h.Selection_Rectangle(1, side); }), err::InvalidCall) << side;
        EXPECT_EQ(error_of([&] { h.Let_Selection_rectangle(1, side, 5); }), err::InvalidCall) << side;
    }
    // The refused sets left the top value unchanged.
    EXPECT_EQ(text_at("//stream_header[@id='1']/selrect_top"), "33");
}

TEST_F(SportsProperties, LaneRecordsAtAnyDepthOfTheirHeat) {
    parse_all();
    set_text_at("//lane_record[@id='5']/heat_time_mill", "12345");
    // The lookup searches at any depth below the heat record, so the lane inside the group element
    // is found.
    EXPECT_EQ(h.Heat_result(2, 5), 12345);  // nested in a group element
    // Lane records are looked up only inside their own heat, so lane 5 is missing under heat 3 and
    // lane 6 under heat 2.
    EXPECT_EQ(error_of([&] { h.Heat_result(3, 5); }), kMissing);  // lane 5 belongs to heat 2
    EXPECT_EQ(h.Heat_result(3, 6), 77);
    EXPECT_EQ(error_of([&] { h.Heat_result(2, 6); }), kMissing);
    // The first heat_comment of the record.
    EXPECT_EQ(h.Heat_comment(2), "");
    h.Heat_comment(2, "dry");
    // Writing "dry" went to the first heat_comment; the second keeps "nnn".
    EXPECT_EQ(text_at("//heat_record[@id='2']/heat_comment[2]"), "nnn");
}

TEST_F(SportsProperties, PartWritesStayWritten) {
    parse_all();
    // Lane 4 has x but no y: x is written, then the failure.
    EXPECT_EQ(error_of([&] { h.Lane_pos(4, 10, 20); }), kMissing);
    EXPECT_EQ(text_at("//lane_x_4"), "10");
    // The goal line: earlier points written, earlier outputs set.
    remove("//goal_x_2");
    EXPECT_EQ(error_of([&] { h.Set_Goalline(5, 6, 7, 8); }), kMissing);
    EXPECT_EQ(text_at("//goal_x_1"), "5");
    EXPECT_EQ(text_at("//goal_y_1"), "6");
    EXPECT_EQ(text_at("//goal_y_2"), "0");
    // c and d are preset to -1 to show Get_Goalline sets the first two outputs and stops before
    // the rest.
    int16_t a = 0, b = 0, c = -1, d = -1;
    EXPECT_EQ(error_of([&] { h.Get_Goalline(a, b, c, d); }), kMissing);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 6);
    EXPECT_EQ(c, -1);
    EXPECT_EQ(d, -1);
}

TEST_F(SportsProperties, RawTextTests) {
    build(true);
    // A built header with no golf section reads false.
    EXPECT_FALSE(h.is_Golf());
    struct Case {
        const char* text;
        bool velkoran, golf;
    };
    // These checks look at the raw stored text, not the tree. An empty "<golf></golf>" counts and
    // "<golf/>" does not; capitalised "Velkoran" counts and upper-case does not. is_Equestrian
    // gives the same result as is_Velkoran in every case.
    const Case cases[] = {
        {"<ZKX_header><golf></golf></ZKX_header>", false, true},
        {"<ZKX_header><golf/></ZKX_header>", false, false},
        {"<ZKX_header><velkoran/></ZKX_header>", true, false},
        {"<ZKX_header><a>Velkoran</a></ZKX_header>", true, false},
        {"<ZKX_header><a>VELKORAN</a></ZKX_header>", false, false},
        {"<ZKX_header><a>golf</a></ZKX_header>", false, false},
    };
    for (const Case& c : cases) {
        h.XML_string(c.text);
        EXPECT_EQ(h.is_Velkoran(), c.velkoran) << c.text;
        EXPECT_EQ(h.is_Equestrian(), c.velkoran) << c.text;
        EXPECT_EQ(h.is_Golf(), c.golf) << c.text;
    }
    // The raw text, not the document: a text that does not parse still counts.
    G_compiled = true;
    h.XML_string("<golf> broken");
    EXPECT_FALSE(h.Has_XML());
    EXPECT_TRUE(h.is_Golf());
}

TEST_F(SportsProperties, InsertSpecappAddsASecondElement) {
    build(true);
    h.SpecApp("tracker");
    // Insert_Specapp appends a new specapp1 holding the current SpecApp value, followed by a CRLF
    // text node, at the end of file_data.
    h.Insert_Specapp();
    pugi::xml_node fd = h.DOM().select_node("//file_data").node();
    int count = 0;
    for (pugi::xml_node c = fd.child("specapp1"); c; c = c.next_sibling("specapp1")) ++count;
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(fd.last_child().previous_sibling().name(), "specapp1");
    EXPECT_STREQ(fd.last_child().value(), "\r\n");
    EXPECT_STREQ(fd.last_child().previous_sibling().child_value(), "tracker");
    // SpecApp keeps addressing the first specapp1, so the inserted copy stays "tracker".
    h.SpecApp("changed");
    EXPECT_EQ(h.SpecApp(), "changed");
    EXPECT_STREQ(fd.last_child().previous_sibling().child_value(), "tracker");
    // An empty first one reads "None", and the new element holds that text.
    h.SpecApp("");
    h.Insert_Specapp();
    EXPECT_STREQ(fd.last_child().previous_sibling().child_value(), "None");
    h.XML_string("<ZKX_header/>");
    // Without a file_data element the insert raises kMissing.
    EXPECT_EQ(error_of([&] { h.Insert_Specapp(); }), kMissing);
}

TEST_F(SportsProperties, GraphObjects) {
    parse_all();
    int16_t t = -1, layer = -1, lt = -1, lw = -1, x1 = -1, y1 = -1, x2 = -1, y2 = -1, x3 = -1, y3 = -1, x4 = -1, y4 = -1;
    int32_t colour = -1;
    bool filled = true;
    // get_Graph_object returns every field of one graph_object through the references, in the same
    // order Graph_object takes them.
    auto read = [&](int16_t object) {
        h.get_Graph_object(object, t, layer, colour, lt, lw, filled, x1, y1, x2, y2, x3, y3, x4, y4);
    };
    read(3);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(colour, 0);
    EXPECT_EQ(y4, 0);
    EXPECT_FALSE(filled);

    // The arguments are id 3, type 2, layer 1, colour, linetype 3, linewidth 4, filled, then
    // x1..y4 as 10..17. x5 onward are not written and keep "000".
    h.Graph_object(3, 2, 1, 16711680, 3, 4, true, 10, 11, 12, 13, 14, 15, 16, 17);
    struct Expect {
        const char* field;
        const char* text;
    };
    for (const Expect& e : {Expect{"obj_type", "2"}, Expect{"layer", "1"}, Expect{"filled", "True"},
                            Expect{"color", "16711680"}, Expect{"linetype", "3"}, Expect{"linewidth", "4"},
                            Expect{"x1", "10"}, Expect{"y1", "11"}, Expect{"x4", "16"}, Expect{"y4", "17"},
                            Expect{"x5", "000"}, Expect{"spare2", "000"}}) {
        EXPECT_EQ(text_at(std::string("//graph_object[@id='3']/") + e.field), e.text) << e.field;
    }
    read(3);
    EXPECT_EQ(t, 2);
    EXPECT_EQ(layer, 1);
    EXPECT_EQ(colour, 16711680);
    EXPECT_TRUE(filled);
    EXPECT_EQ(x3, 14);
    EXPECT_EQ(y4, 17);

    // filled: "t" is no Boolean text; "FALSE" and numbers are.
    struct Filled {
        const char* text;
        bool value;
        int32_t error;
    };
    // filled is converted as a Boolean text: "FALSE", "true", "0" and "-1" are accepted, while "t"
    // raises TypeMismatch.
    for (const Filled& f : {Filled{"FALSE", false, 0}, Filled{"true", true, 0}, Filled{"0", false, 0},
                            Filled{"-1", true, 0}, Filled{"t", false, err::TypeMismatch}}) {
        set_text_at("//graph_object[@id='3']/filled", f.text);
        // filled is preset to the opposite value and t to -1. A successful read must therefore
        // write filled, and t must read 2 because obj_type comes before filled.
        filled = !f.value;
        t = -1;
        EXPECT_EQ(error_of([&] { read(3); }), f.error) << f.text;
        if (!f.error) {
            EXPECT_EQ(filled, f.value) << f.text;
        }
        EXPECT_EQ(t, 2) << "read before the failing element";
    }
    // A missing object: nothing written, nothing read.
    const std::string before = h.Get_DOM_string();
    // Object 9 does not exist: the setter raises without writing and the getter leaves its outputs
    // as preset.
    EXPECT_EQ(error_of([&] { h.Graph_object(9, 1, 1, 1, 1, 1, true, 1, 1, 1, 1, 1, 1, 1, 1); }), kMissing);
    EXPECT_EQ(h.Get_DOM_string(), before);
    t = -5;
    EXPECT_EQ(error_of([&] { read(9); }), kMissing);
    EXPECT_EQ(t, -5);
}

// ---- Builders ------------------------------------------------------------------------------

struct Leaf {
    // The element's name, its first text child and its id attribute, which is "" when absent.
    std::string name, text, id;
};

// The element children of a node with their texts (and id attributes), in order; checks
// the line-break layout on the way: a line break first, and after every element.
std::vector<Leaf> children(pugi::xml_node n) {
    std::vector<Leaf> out;
    // Every built container opens with a CRLF text node before its first element.
    pugi::xml_node c = n.first_child();
    EXPECT_EQ(c.type(), pugi::node_pcdata) << n.name();
    EXPECT_STREQ(c.value(), "\r\n") << n.name();
    for (; c; c = c.next_sibling()) {
        // Text nodes are layout only and are skipped, so the result lists elements alone.
        if (c.type() != pugi::node_element) continue;
        out.push_back({c.name(), c.child_value(), c.attribute("id").value()});
        // Every element must be followed by a CRLF text node, including the last one.
        EXPECT_TRUE(c.next_sibling() && c.next_sibling().type() == pugi::node_pcdata &&
                    std::string(c.next_sibling().value()) == "\r\n")
            << n.name() << "/" << c.name();
    }
    return out;
}

void expect_leaves(pugi::xml_node n, const std::vector<std::pair<std::string, std::string>>& table) {
    const std::vector<Leaf> got = children(n);
    // ASSERT returns from this helper only, so a count mismatch skips the per-child checks but the
    // test continues.
    ASSERT_EQ(got.size(), table.size()) << n.name();
    for (size_t k = 0; k < table.size(); ++k) {
        EXPECT_EQ(got[k].name, table[k].first) << n.name() << " #" << k + 1;
        EXPECT_EQ(got[k].text, table[k].second) << n.name() << " #" << k + 1;
    }
}

// The 25 children of a built stream_header, in order, with their placeholder texts.
const std::vector<std::pair<std::string, std::string>> kStreamHeaderTable = {
    {"b_stream_active", "f"}, {"b_stream_rotated", "f"}, {"stream_type", "xxx"}, {"offset_fields", "000"},
    {"sel_start", "000"}, {"sel_end", "000"}, {"camera_pos", "xxxxx"}, {"b_model_active", "f"},
    {"model_filename", "xxx"}, {"model_speed", "999"}, {"selrect_top", "000"}, {"selrect_bottom", "000"},
    {"selrect_left", "000"}, {"selrect_right", "000"}, {"model_file", "000"}, {"b_model_flipped", "f"},
    {"model_x_offset", "000"}, {"model_y_offset", "000"}, {"model_size_factor", "000"}, {"camera_ID", "000"},
    {"stream_spare1", "000"}, {"stream_spare2", "000"}, {"stream_spare3", "000"}, {"stream_spare4", "000"},
    {"stream_spare5", "000"}};

// The 8 children of a built grade_record; graded_at holds a single space.
const std::vector<std::pair<std::string, std::string>> kGradeTable = {
    {"b_grade_active", "f"}, {"graded_at", " "}, {"slice_grade", "99"}, {"direction_grade", "99"},
    {"top_grade", "99"}, {"toe_grade", "99"}, {"club_used", "xx"}, {"grade_comment", "xxx"}};

// The 20 children of a built graph_object, from obj_type through x1..y6 to the two spares.
const std::vector<std::pair<std::string, std::string>> kGraphTable = {
    {"obj_type", "000"}, {"layer", "0"}, {"filled", "f"}, {"color", "00000"}, {"linetype", "0"},
    {"linewidth", "0"}, {"x1", "000"}, {"y1", "000"}, {"x2", "000"}, {"y2", "000"}, {"x3", "000"},
    {"y3", "000"}, {"x4", "000"}, {"y4", "000"}, {"x5", "000"}, {"y5", "000"}, {"x6", "000"},
    {"y6", "000"}, {"spare1", "000"}, {"spare2", "000"}};

// The 6 children of a built trace; thickness starts at "1" and the name at "noname".
const std::vector<std::pair<std::string, std::string>> kTraceTable = {
    {"trace_active", "f"}, {"trace_length", "000"}, {"trace_color", "0"},
    {"trace_bezier", "f"}, {"trace_thickness", "1"}, {"trace_name", "noname"}};

// The 3 children of a built lane_record.
const std::vector<std::pair<std::string, std::string>> kLaneTable = {
    {"heat_time_mill", "000"}, {"click_time_mill", "000"}, {"goal_field", "000"}};

using Builders = HeaderTest;

TEST_F(Builders, RecordsAndTheirChildren) {
    using R = Cls_XML_header::Record;
    // Each builder makes one record node, kept under Record_Node for its kind, and checked here
    // before any attaching.
    h.Build_Stream_Header(4);
    pugi::xml_node s = h.Record_Node(R::Stream_Header);
    EXPECT_STREQ(s.name(), "stream_header");
    EXPECT_STREQ(s.attribute("id").value(), "4");
    expect_leaves(s, kStreamHeaderTable);

    h.Create_Grade_Record();
    EXPECT_STREQ(h.Record_Node(R::Grade_Record).name(), "grade_record");
    // A grade record has no id attribute.
    EXPECT_FALSE(h.Record_Node(R::Grade_Record).attribute("id"));
    expect_leaves(h.Record_Node(R::Grade_Record), kGradeTable);

    h.Build_Graph_Object(-3);
    // The id is written as given, negative numbers and 0 included.
    EXPECT_STREQ(h.Record_Node(R::Graph_Object).attribute("id").value(), "-3");
    expect_leaves(h.Record_Node(R::Graph_Object), kGraphTable);

    h.Create_Trace(7);
    EXPECT_STREQ(h.Record_Node(R::Trace).attribute("id").value(), "7");
    expect_leaves(h.Record_Node(R::Trace), kTraceTable);

    h.Build_Lane_Result(0);
    EXPECT_STREQ(h.Record_Node(R::Lane_Record).attribute("id").value(), "0");
    expect_leaves(h.Record_Node(R::Lane_Record), kLaneTable);
}

TEST_F(Builders, TracesHoldTenTraces) {
    using R = Cls_XML_header::Record;
    h.Create_Traces_Record();
    pugi::xml_node traces = h.Record_Node(R::Traces);
    EXPECT_STREQ(traces.name(), "traces");
    const std::vector<Leaf> kids = children(traces);
    // One num_traces element of "10", then trace ids 1 to 10: 11 element children.
    ASSERT_EQ(kids.size(), 11u);
    EXPECT_EQ(kids[0].name, "num_traces");
    EXPECT_EQ(kids[0].text, "10");
    int k = 1;
    for (pugi::xml_node t = traces.child("trace"); t; t = t.next_sibling("trace"), ++k) {
        EXPECT_STREQ(t.attribute("id").value(), std::to_string(k).c_str());
        expect_leaves(t, kTraceTable);
    }
    // k ends at 11 after the ten traces.
    EXPECT_EQ(k, 11);
    // The record node of a trace is the last one built.
    EXPECT_STREQ(h.Record_Node(R::Trace).attribute("id").value(), "10");
}

TEST_F(Builders, HeatDataHoldsSixteenLanesFromZero) {
    using R = Cls_XML_header::Record;
    h.Build_Heat_Data(2);
    pugi::xml_node heat = h.Record_Node(R::Heat_Record);
    EXPECT_STREQ(heat.attribute("id").value(), "2");
    const std::vector<Leaf> kids = children(heat);
    const std::vector<std::pair<std::string, std::string>> leading = {
        {"heat_ID", ""}, {"heat_comment", ""}, {"start_local_mill", "000"},
        {"start_pc_mill", "000"}, {"start_hdmi_events", "000000"}, {"heat_correction_mill", "000"}};
    // Six leading elements, sixteen lane records with ids 0 to 15, and a closing heat_comment of
    // "nnn": 23 children.
    ASSERT_EQ(kids.size(), 6u + 16u + 1u);
    for (size_t k = 0; k < leading.size(); ++k) {
        EXPECT_EQ(kids[k].name, leading[k].first);
        EXPECT_EQ(kids[k].text, leading[k].second);
    }
    for (int lane = 0; lane < 16; ++lane) {
        EXPECT_EQ(kids[6 + size_t(lane)].name, "lane_record");
        EXPECT_EQ(kids[6 + size_t(lane)].id, std::to_string(lane));
    }
    EXPECT_EQ(kids.back().name, "heat_comment");
    EXPECT_EQ(kids.back().text, "nnn");
    for (pugi::xml_node l = heat.child("lane_record"); l; l = l.next_sibling("lane_record")) expect_leaves(l, kLaneTable);

    // Attached to a document, the heat's properties find it.
    h.XML_string("<ZKX_header>\r\n</ZKX_header>");
    // Attach_Record puts the built heat under ZKX_header, so heat 2's properties find it.
    h.Attach_Record(R::Heat_Record, h.DOM().child("ZKX_header"));
    // "000000" reads as 0.
    EXPECT_EQ(h.Start_HDMI_events(2), 0);
    // The first, empty heat_comment is the one read.
    EXPECT_EQ(h.Heat_comment(2), "");
    h.Heat_Goal_Field(2, 15, 300);
    EXPECT_EQ(h.Heat_Goal_Field(2, 15), 300);
    // Lane ids run from 0, so 15 is the last lane and 16 is missing.
    EXPECT_EQ(error_of([&] { h.Heat_Goal_Field(2, 16); }), kMissing);
}

TEST_F(Builders, ASecondBuildKeepsOnlyTheNewNode) {
    using R = Cls_XML_header::Record;
    h.XML_string("<ZKX_header>\r\n</ZKX_header>");
    pugi::xml_node root = h.DOM().child("ZKX_header");
    // The first stream header is attached before the second is built.
    h.Build_Stream_Header(1);
    h.Attach_Record(R::Stream_Header, root);
    h.Build_Stream_Header(2);
    EXPECT_STREQ(h.Record_Node(R::Stream_Header).attribute("id").value(), "2");
    EXPECT_TRUE(root.find_child_by_attribute("stream_header", "id", "1"));
    // A rebuilt node replaces the one held in Record_Node, but it is not in the document until
    // attached.
    EXPECT_FALSE(root.find_child_by_attribute("stream_header", "id", "2"));
    h.Attach_Record(R::Stream_Header, root);
    EXPECT_TRUE(root.find_child_by_attribute("stream_header", "id", "2"));
    EXPECT_EQ(h.Camera_pos(1), "xxxxx");
    // Both attached headers carry the placeholder camera position.
    EXPECT_EQ(h.Camera_pos(2), "xxxxx");
}

TEST_F(Builders, CreateHeaderInGolfMode) {
    // Golf mode off: neither stream headers nor golf.
    build(true);
    EXPECT_FALSE(h.DOM().select_node("//stream_header"));
    EXPECT_FALSE(h.DOM().select_node("//golf"));

    // Golf mode on, golfing off: file_data ends with stream headers 1 and 2, no golf.
    g_Golf_Mode = true;
    build(true);
    pugi::xml_node fd = h.DOM().select_node("//file_data").node();
    const std::vector<Leaf> kids = children(fd);
    // The check only looks at the last two children of file_data, the two stream headers.
    ASSERT_GE(kids.size(), 2u);
    EXPECT_EQ(kids[kids.size() - 2].name, "stream_header");
    EXPECT_EQ(kids[kids.size() - 2].id, "1");
    EXPECT_EQ(kids.back().name, "stream_header");
    EXPECT_EQ(kids.back().id, "2");
    expect_leaves(fd.find_child_by_attribute("stream_header", "id", "2"), kStreamHeaderTable);
    EXPECT_FALSE(h.DOM().select_node("//golf"));
    // Golf mode without golfing still builds the kestrune section.
    EXPECT_TRUE(h.DOM().select_node("//kestrune"));

    // Golfing too: the golf section between RGB_data and kestrune.
    h.Golfing(true);
    build(true);
    std::vector<std::string> sections;
    for (const Leaf& l : children(h.DOM().child("ZKX_header"))) sections.push_back(l.name);
    // With both flags set, the top-level sections come in exactly this order.
    EXPECT_EQ(sections, (std::vector<std::string>{"file_data", "RGB_data", "golf", "kestrune"}));

    pugi::xml_node golf = h.DOM().select_node("//golf").node();
    const std::vector<Leaf> g = children(golf);
    // The 14 golf children. The texts of grade_record, animated_file and graph_objects are not
    // compared, because their first text child is the CRLF layout node.
    const std::vector<std::pair<std::string, std::string>> golf_table = {
        {"player_name", "xxx"}, {"venue_name", "xxx"}, {"player_comment", "xxx"}, {"grade_record", ""},
        {"impact_field", "000"}, {"must_print", ""}, {"clubh_array", ""}, {"top_field", "000"},
        {"b_has_weightdata", "f"}, {"trimmed_start_field", "000"}, {"trimmed_end_field", "000"},
        {"selection_box", ""}, {"animated_file", ""}, {"graph_objects", ""}};
    ASSERT_EQ(g.size(), golf_table.size());
    for (size_t k = 0; k < g.size(); ++k) {
        EXPECT_EQ(g[k].name, golf_table[k].first) << k;
        if (g[k].name != "grade_record" && g[k].name != "animated_file" && g[k].name != "graph_objects") {
            EXPECT_EQ(g[k].text, golf_table[k].second) << g[k].name;
        }
    }
    expect_leaves(golf.child("grade_record"), kGradeTable);

    const std::vector<Leaf> anim = children(golf.child("animated_file"));
    // anp_file_name, anp_file_lines, then anp_line ids 1 to 150, each empty: 152 children.
    ASSERT_EQ(anim.size(), 152u);
    EXPECT_EQ(anim[0].name, "anp_file_name");
    EXPECT_EQ(anim[0].text, "000");
    EXPECT_EQ(anim[1].name, "anp_file_lines");
    for (int k = 1; k <= 150; ++k) {
        EXPECT_EQ(anim[size_t(k) + 1].name, "anp_line");
        EXPECT_EQ(anim[size_t(k) + 1].id, std::to_string(k));
        EXPECT_EQ(anim[size_t(k) + 1].text, "");
    }
    const std::vector<Leaf> graphs = children(golf.child("graph_objects"));
    // 25 graph objects with ids 1 to 25, each checked by name and id.
    ASSERT_EQ(graphs.size(), 25u);
    for (int k = 1; k <= 25; ++k) {
        EXPECT_EQ(graphs[size_t(k) - 1].name, "graph_object");
        EXPECT_EQ(graphs[size_t(k) - 1].id, std::to_string(k));
    }
    // Exactly one of each container, so building golf mode does not duplicate them.
    EXPECT_EQ(h.DOM().select_nodes("//graph_objects").size(), 1u);
    EXPECT_EQ(h.DOM().select_nodes("//animated_file").size(), 1u);

    // The golf properties work on the built tree once it is stored and read back.
    h.XML_string(h.XML_string());
    ASSERT_TRUE(h.Has_XML());
    EXPECT_TRUE(h.is_Golf());
    h.Impact_field(140);
    EXPECT_EQ(h.Impact_field(), 140);
    h.Must_Print("Club champion");
    EXPECT_EQ(h.Must_Print(), "Club champion");
    // The placeholder single space survives the round trip.
    EXPECT_EQ(h.Graded_at(), " ");
    int16_t t = -1, l = -1, lt = -1, lw = -1, a = -1, b = -1, c = -1, d = -1, e = -1, f = -1, g7 = -1, g8 = -1;
    int32_t colour = -1;
    bool filled = true;
    // The last graph object reads its placeholders: type 0, and filled false from "f".
    h.get_Graph_object(25, t, l, colour, lt, lw, filled, a, b, c, d, e, f, g7, g8);
    EXPECT_EQ(t, 0);
    EXPECT_FALSE(filled);
    // The whole golf document still fits the header block.
    EXPECT_LE(h.Len_XML(), Cls_XML_header::Max_XML_Text);
}

}  // namespace
}  // namespace kestrune::ktest
