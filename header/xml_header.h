#pragma once
// The header document of a recording: the XML document stored in the first 32016 bytes of
// every ".zk3" file (file data, frame format, dog race with eight box records), and the
// sections of the other sports the format carries (lanes, heats, marathon classes,
// streams, golf, grading, animation, traces) with the golf-mode builders.
//
// Property scheme: every element property is a pair of C++ overloads with the property's
// own name. The overload without the value argument reads (Get); the overload whose last
// argument is the value writes (Let):
//     std::string Kest_event() const;            // Get
//     void Kest_event(const std::string& ce);    // Let
//     int32_t Kest_Heat_time(int16_t box, bool split) const;               // Get
//     void Kest_Heat_time(int16_t box, bool split, int32_t heat_time);     // Let
// A property that has only one direction has only that overload.
//
// Failure kinds. A property that "raises" throws RuntimeError (type mismatch 13 for a text
// that is not a number, overflow 6 for a number outside the property's type, invalid call
// 5 for a missing element or a refused value) and leaves the document unchanged. "default
// X" returns X on any failure; "ignored" returns the empty text or writes nothing;
// "swallowed" writes nothing and returns without error.
//
// Texts. Property values are UTF-8 (like every logic API of the program). Control
// characters other than tab, CR and LF are dropped from written texts. The event, heat ID,
// heat name, dog names and event name are refused (raise) above 255 characters.
//
// Numbers are read locale-independently: blanks around the number, an optional sign,
// digits (leading zeros allowed) and an optional "." fraction rounded half to even; "1.500"
// reads 2, never 1500. They are written as plain decimal text.
//
// Serialised text. XML_string() returns exactly the bytes that go into the recording file:
// ISO-8859-1, characters above U+00FF written as character references ("&#8364;"), one
// element per line with CR LF. Its size() is the byte length (and character count) the
// file store checks against Max_XML_Text before it writes anything. XML_string(text) takes
// the stored bytes and parses them as ISO-8859-1 whatever the declaration says; the
// declaration, the comment and the CR LF layout are kept, so serialising a parsed document
// gives back the same bytes.
#include <cstdint>
#include <string>

#include <pugixml.hpp>

namespace kestrune {

class Cls_XML_header {
public:
    // Room for the header text in the recording's header block. A longer text is never
    // stored (the file store refuses it and keeps the old block).
    static constexpr int32_t Max_XML_Text = 32000;
    // User texts (event, heat, dog names) longer than this many characters are refused.
    static constexpr int32_t Max_User_Text = 255;

    Cls_XML_header();   // Class_Initialize
    ~Cls_XML_header();  // Class_Terminate
    Cls_XML_header(const Cls_XML_header&) = delete;
    Cls_XML_header& operator=(const Cls_XML_header&) = delete;

    // --- Flags ------------------------------------------------------------------------
    bool Has_XML() const { return has_xml_; }
    void Golfing(bool glf) { golfing_ = glf; }
    void Velkoran(bool mt) { velkoran_ = mt; }
    void Kestrune(bool ct) { kestrune_ = ct; }
    void rgb(bool rgb) { rgb_ = rgb; }

    // --- Document and text ------------------------------------------------------------
    // Replaces the document by the default tree, filled from the program-wide values.
    void Create_Header();
    // Refreshes the cached text and returns it: the stored bytes (ISO-8859-1).
    std::string XML_string();
    // Parses the stored bytes into the document. Never raises for a text that does not
    // parse: the document is then empty and Has_XML() false.
    void XML_string(const std::string& xmls);
    // Byte length of XML_string() (refreshes the cached text).
    int32_t Len_XML();
    // Byte length of the cached text, without refreshing it.
    int32_t XML_len() const { return static_cast<int32_t>(cached_.size()); }
    // Cached text := the document's serialisation (empty on failure, which is reported).
    void DOM_serialize();
    // The document's serialisation, leaving the cached text unchanged.
    std::string Get_DOM_string() const;
    // The text last handed to XML_string(text), unchanged.
    const std::string& Given_XML_string() const { return given_; }
    // Saves the document ("xmldump.xml" in the app data folder when FileName is empty)
    // and shows "XML header dumped to: " & path. Raises when the save fails.
    void Dump_XML_to_File(const std::string& FileName = "");

    // One-letter Boolean form: "t"/"f"; reads "t" and "Y" as true (case-sensitive).
    static std::string Bool_to_XML_string(bool b);
    static bool XML_string_to_Bool(const std::string& s);

    // The document itself (for tests and diagnostics).
    pugi::xml_document& DOM() { return doc_; }
    const pugi::xml_document& DOM() const { return doc_; }

    // --- File data --------------------------------------------------------------------
    std::string Update_Time() const;
    void Update_Time(const std::string& time);
    void Update_Program(const std::string& Program);
    int16_t Streams_no() const;
    void Streams_no(int16_t sn);
    void Frames_no(int16_t fn);
    int16_t G_Frames_no() const;
    int16_t Segments_no() const;
    void Segments_no(int16_t sn);
    std::string Creation_date() const;
    void Creation_date(const std::string& cd);
    std::string Last_Capture_time() const;
    void Last_Capture_time(const std::string& cd);
    std::string Timing_Bias() const;
    void Timing_Bias(const std::string& tb);
    std::string Comp_Name() const;
    std::string Comp_CaptureInfo() const;
    void Comp_CaptureInfo(const std::string& CI);
    std::string Comp_CPUInfo() const;
    std::string Comp_CPUbitness() const;
    std::string Comp_OSbitness() const;
    std::string Capture_sample_size() const;
    void Capture_sample_size(const std::string& css);
    std::string Capture_property() const;
    void Capture_property(const std::string& Cp);
    void Selected_crop(const std::string& SC);
    std::string Capture_source() const;
    void Capture_source(const std::string& cs);
    std::string Actual_sample() const;
    std::string prog_id() const;
    std::string Exe_Name() const;
    std::string Prog_Major() const;
    std::string Prog_Minor() const;
    std::string Prog_Revision() const;
    std::string OS_version() const;
    std::string Computer_Uptime() const;
    std::string Program_Uptime() const;
    std::string Subject_name() const;
    void Subject_name(const std::string& sn);
    std::string comment(int16_t comment_number) const;
    void comment(int16_t comment_number, const std::string& ct1);
    std::string File_comment1() const;
    void File_comment1(const std::string& comment);
    std::string Hdr_spare1() const;
    void Hdr_spare1(const std::string& sp1);
    std::string Event_name() const;
    void Event_name(const std::string& en);
    std::string Player_name() const;
    void Player_name(const std::string& pn);
    std::string Player_Comment() const;
    void Player_Comment(const std::string& pc);
    std::string Venue() const;
    void Venue(const std::string& vn);

    // --- Frame format -----------------------------------------------------------------
    int16_t RGB_X() const;
    void RGB_X(int16_t X);
    int16_t RGB_Y() const;
    void RGB_Y(int16_t Y);
    int32_t RGB_Image_size() const;
    void RGB_Image_size(int32_t sz);
    int32_t RGB_Compressed_max_Size() const;
    void RGB_Compressed_max_Size(int32_t sz);
    int32_t RGB_Compressed_min_Size() const;
    void RGB_Compressed_min_Size(int32_t sz);
    int32_t RGB_Compressed_buffer_Size() const;
    void RGB_Compressed_buffer_Size(int32_t sz);
    int32_t RGB_Sample_Size() const;
    void L_RGB_Sample_Size(int32_t sz);
    std::string RGB_Max_Seen_size() const;
    void RGB_Max_Seen_size(const std::string& msz);
    std::string RGB_Comp_Threshold() const;
    void RGB_Comp_Threshold(const std::string& cth);
    int16_t JPG_Reduced_Qual_num() const;
    void JPG_Reduced_Qual_num(int16_t jrq);
    std::string RGB_fourcc() const;
    void RGB_fourcc(const std::string& fourcc);
    // Written as an integer text: a numeric text is rounded (half to even), anything else
    // is refused with a type mismatch.
    std::string RGB_fps() const;
    void RGB_fps(const std::string& fps);
    std::string RGB_JPEG_codec() const;
    void RGB_JPEG_codec(const std::string& jcd);
    std::string RGB_JPEG_Quality() const;
    void RGB_JPEG_Quality(const std::string& jq);
    bool RGB_interlaced() const;  // "True"/"False"
    void RGB_interlaced(bool il);
    bool RGB_preview_on() const;  // "True"/"False"
    void RGB_preview_on(bool pw);
    bool RGB_Rotated() const;  // "t"/"f"
    void RGB_Rotated(bool rotated);

    // --- Dog race ---------------------------------------------------------------------
    std::string Kest_event() const;
    void Kest_event(const std::string& ce);
    std::string Kest_Heat_ID() const;
    void Kest_Heat_ID(const std::string& ID);
    std::string Kest_Heat_Name() const;
    void Kest_Heat_Name(const std::string& Name);
    std::string Kest_Heat_Length() const;
    void Kest_Heat_Length(const std::string& HL);
    std::string Kest_Goal_Finish() const;
    void Kest_Goal_Finish(const std::string& GF);
    std::string Kest_Goal_Split() const;
    void Kest_Goal_Split(const std::string& GS);
    std::string Kest_start_DateTime() const;
    void Kest_start_DateTime(const std::string& dt);
    int32_t Kest_heat_start_Local_mill() const;
    void Kest_heat_start_Local_mill(int32_t hslm);
    std::string Kest_heat_start_PC_mill() const;
    void Kest_heat_start_PC_mill(const std::string& hspm);
    int32_t Kest_start_HDMI_events() const;
    void Kest_start_HDMI_events(int32_t he);
    std::string Goal_Compensation() const;
    void Goal_Compensation(const std::string& comp);
    std::string Split_Compensation() const;
    void Split_Compensation(const std::string& comp);
    std::string Kest_box_delay() const;
    void Kest_box_delay(const std::string& bdelay);
    void Kest_split_firewire_ID(const std::string& ID);
    void Kest_goal_firewire_ID(const std::string& ID);
    void Kest_ph_serial(const std::string& ps);
    std::string Phidget_serial() const;
    void Phidget_serial(const std::string& ps);

    // Box records 1..8.
    std::string Kest_Dog_name(int16_t box) const;
    void Kest_Dog_name(int16_t box, const std::string& DogName);
    int32_t Kest_Heat_time(int16_t box, bool Split) const;
    void Kest_Heat_time(int16_t box, bool Split, int32_t Heat_time);
    int32_t Kest_Heat_Click_Time(int16_t box) const;
    void Kest_Heat_Click_Time(int16_t box, int32_t t);
    // The slider position (frame, or field in field mode) a time was set on: 32-bit, as a
    // recording of the most frames has twice as many fields.
    int32_t Kest_heat_frame(int16_t box) const;
    void Kest_heat_frame(int16_t box, int32_t frame);
    int32_t Kest_split_frame(int16_t box) const;
    void Kest_split_frame(int16_t box, int32_t frame);
    bool Kest_dead_heat(int16_t box) const;
    void Kest_dead_heat(int16_t box, bool dh);

    // --- Lane races (xml_header_sports.cpp) ----------------------------------------------
    // The sections below are never built for a dog-race recording (the golf builders make
    // some of them in golf mode); each property's failure kind is given beside it.
    int16_t Start_lane() const;                // raises both ways
    void Start_lane(int16_t sl);
    int16_t Num_Lanes() const;                 // raises both ways
    void Num_Lanes(int16_t nl);
    int16_t heats_num() const;                 // "//num_heats"; raises both ways
    void heats_num(int16_t hn);
    bool Lanes_Visible() const;                // "True"/"False"; Get default true, Let raises
    void Lanes_Visible(bool vs);
    bool Lanes_flipped() const;                // "True"/"False"; raises both ways
    void Lanes_flipped(bool lf);
    bool Lanes_locked() const;
    void Lanes_locked(bool ll);
    bool Lanes_reversed() const;
    void Lanes_reversed(bool lR);
    bool Show_goalline() const;
    void Show_goalline(bool sg);
    // lane_x_<Lane> := X, then lane_y_<Lane> := Y (X stays written when Y fails).
    void Lane_pos(int16_t Lane, int32_t X, int32_t Y);
    int32_t Lane_pos_X(int16_t Lane) const;
    int32_t Lane_pos_Y(int16_t Lane) const;
    // goal_x_1, goal_y_1, goal_x_2, goal_y_2 in this order; a failure part way leaves the
    // earlier elements (or outputs) set.
    void Set_Goalline(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
    void Get_Goalline(int16_t& X1, int16_t& Y1, int16_t& X2, int16_t& Y2) const;
    // Accepts a lane's values and stores nothing (Heat_result, Heat_Click_time and
    // Heat_Goal_Field write them one by one).
    void Lane_result(int16_t heat, int16_t Lane, int32_t time, int32_t click_time, int32_t Field);

    // --- Heat records (heat_record with id; lane_record with id at any depth below) ------
    // All raise both ways, except Start_HDMI_events Get (0 on any failure).
    int32_t Start_local_mill(int16_t heat) const;
    void Start_local_mill(int16_t heat, int32_t mill);
    int32_t Start_PC_mill(int16_t heat) const;
    void Start_PC_mill(int16_t heat, int32_t mill);
    int32_t Start_HDMI_events(int16_t heat) const;
    void Start_HDMI_events(int16_t heat, int32_t events);
    int32_t Heat_Correction_mill(int16_t heat) const;
    void Heat_Correction_mill(int16_t heat, int32_t mill);
    std::string Heat_ID(int16_t heat) const;
    void Heat_ID(int16_t heat, const std::string& ID);
    std::string Heat_comment(int16_t heat) const;  // the first heat_comment of the record
    void Heat_comment(int16_t heat, const std::string& comment);
    int32_t Heat_result(int16_t heat, int16_t Lane) const;
    void Heat_result(int16_t heat, int16_t Lane, int32_t time);
    int32_t Heat_Click_time(int16_t heat, int16_t Lane) const;
    void Heat_Click_time(int16_t heat, int16_t Lane, int32_t time);
    int32_t Heat_Goal_Field(int16_t heat, int16_t Lane) const;
    void Heat_Goal_Field(int16_t heat, int16_t Lane, int32_t Field);

    // --- Marathon classes --------------------------------------------------------------
    std::string Velkoran_Marathon_Class_Name(int16_t Class) const;  // raises both ways
    void Velkoran_Marathon_Class_Name(int16_t Class, const std::string& Name);
    std::string Velkoran_Marathon_Class_Start(int16_t Class) const;
    void Velkoran_Marathon_Class_Start(int16_t Class, const std::string& Start);
    std::string Marathon_mode() const;  // "n" on any failure

    // --- Stream records (stream_header with id) ----------------------------------------
    std::string Camera_pos(int16_t Stream) const;  // raises both ways
    void Camera_pos(int16_t Stream, const std::string& pos);
    // The leading number of camera_pos ("xxxxx" reads 0), rounded half to even; raises
    // overflow outside 16 bits.
    int16_t Stream_CameraPos(int16_t Stream) const;
    void Stream_CameraPos(int16_t Stream, int16_t pos);
    std::string Camera_ID(int16_t Stream) const;
    void Camera_ID(int16_t Stream, const std::string& ID);
    // pos "t", "b", "l", "r" (exactly) choose selrect_top/_bottom/_left/_right; any other
    // side raises invalid call.
    int16_t Selection_Rectangle(int16_t Stream, const std::string& pos) const;
    void Selection_Rectangle(int16_t Stream, const std::string& pos, int16_t val);
    void Let_Selection_rectangle(int16_t Stream, const std::string& pos, int16_t Value);
    bool Stream_Active(int16_t Stream) const;  // "t"/"f"; raises both ways
    void Stream_Active(int16_t Stream, bool Active);
    bool Stream_rotated(int16_t Stream) const;
    void Stream_rotated(int16_t Stream, bool rotated);
    int32_t Selection_start(int16_t Stream) const;  // Get 0 on any failure; Let raises
    void Selection_start(int16_t Stream, int32_t ss);
    int32_t Selection_end(int16_t Stream) const;
    void Selection_end(int16_t Stream, int32_t ss);
    int16_t Offset_fields(int16_t Stream) const;  // Get raises; Let ignores failures
    void Offset_fields(int16_t Stream, int16_t offset);
    std::string Model_FileName(int16_t Stream) const;
    void Model_FileName(int16_t Stream, const std::string& mfn);
    int16_t model_size_factor(int16_t Stream) const;
    void model_size_factor(int16_t Stream, int16_t factor);
    int16_t model_X_offset(int16_t Stream) const;
    void model_X_offset(int16_t Stream, int16_t offset);
    int16_t model_Y_offset(int16_t Stream) const;
    void model_Y_offset(int16_t Stream, int16_t offset);

    // --- Golf section, grading, animation file ------------------------------------------
    // Impact_field / Top_field Get: 0 unless a header text was parsed (Has_XML), and 0 on
    // any failure. Let raises.
    int16_t Impact_field() const;
    void Impact_field(int16_t f);
    int16_t Top_field() const;
    void Top_field(int16_t f);
    int16_t trimmed_Start_Field() const;  // raises both ways
    void trimmed_Start_Field(int16_t f);
    int16_t trimmed_End_Field() const;
    void trimmed_End_Field(int16_t f);
    // ClubH_array / Must_Print Get: without a parsed header text shows "File has no XML
    // data!" and gives ""; "" on any failure. Let swallows failures.
    std::string ClubH_array() const;
    void ClubH_array(const std::string& Cha);
    std::string Must_Print() const;
    void Must_Print(const std::string& mp);
    bool Has_weight_data() const;  // "True"/"False"; raises both ways
    void Has_weight_data(bool hwd);
    std::string Selection_box() const;
    void Selection_box(const std::string& sb);
    std::string Graded_at() const;
    void Graded_at(const std::string& time);
    bool Graded_active() const;  // "True"/"False"
    void Graded_active(bool Active);
    std::string Grade_slice() const;  // Get "" on failure; Let raises
    void Grade_slice(const std::string& slice);
    std::string Grade_direction() const;  // Get "" on failure; Let raises
    void Grade_direction(const std::string& direction);
    std::string Grade_top() const;
    void Grade_top(const std::string& Top);
    std::string Grade_toe() const;
    void Grade_toe(const std::string& Toe);
    std::string Grade_club() const;
    void Grade_club(const std::string& club);
    std::string Grade_comment() const;
    void Grade_comment(const std::string& comment);
    std::string anp_filename() const;
    void anp_filename(const std::string& aname);
    int16_t anp_numlines() const;
    void anp_numlines(int16_t numlin);
    std::string anp_line(int16_t Line_Num) const;  // the anp_line record's own text
    void anp_line(int16_t Line_Num, const std::string& line_contents);

    // --- Trace channels ---------------------------------------------------------------
    std::string Trace_Name(int16_t channel) const;  // Get "" on failure; Let raises
    void Trace_Name(int16_t channel, const std::string& Name);
    std::string Trace_Color(int16_t channel) const;  // failures ignored both ways
    void Trace_Color(int16_t channel, const std::string& Color);
    bool Trace_Bezier(int16_t channel) const;  // "True"/"False"; Get false on failure
    void Trace_Bezier(int16_t channel, bool Bezier);
    int16_t Trace_Thickness(int16_t channel) const;  // failures ignored both ways
    void Trace_Thickness(int16_t channel, int16_t Width);

    // --- Raw-text tests and the spare application text ----------------------------------
    // Searches of the text last given to XML_string(text) (not of the document).
    bool is_Velkoran() const;    // contains "Velkoran" or "velkoran"
    bool is_Equestrian() const;  // the same test
    bool is_Golf() const;        // contains "<golf>"
    std::string SpecApp() const;  // "None" for an empty text and on any failure
    void SpecApp(const std::string& SA);
    // Appends a new specapp1 (holding SpecApp()) to the end of file_data. Raises when the
    // document has no file_data.
    void Insert_Specapp();

    // --- Golf-mode builders -------------------------------------------------------------
    // Each builds its record in the class's own store and keeps it as the record node of
    // its kind (replacing the one kept before); it attaches it nowhere. Attach_Record
    // appends a copy of the kept node, and a line break, to a parent.
    enum class Record { Traces, Trace, Stream_Header, Grade_Record, Lane_Record, Heat_Record, Graph_Object };
    pugi::xml_node Record_Node(Record kind) const;
    pugi::xml_node Attach_Record(Record kind, pugi::xml_node parent);
    void Build_Stream_Header(int16_t IDnum);  // traps
    void Create_Grade_Record();               // traps
    void Build_Graph_Object(int16_t IDnum);
    void Create_Traces_Record();  // traps; ten traces, id 1..10
    void Create_Trace(int16_t my_trace);
    void Build_Heat_Data(int16_t IDnum);  // sixteen lane records, id 0..15
    void Build_Lane_Result(int16_t IDnum);
    // Writes / reads graph object o_Number (obj_type, layer, filled, color, linetype,
    // linewidth, x1..y4, in this order). A missing object fails at the first element.
    void Graph_object(int16_t o_Number, int16_t o_Type, int16_t o_Layer, int32_t o_Color, int16_t o_Linetype,
                      int16_t o_Linewidth, bool o_Filled, int16_t X1, int16_t Y1, int16_t X2, int16_t Y2, int16_t X3,
                      int16_t Y3, int16_t X4, int16_t Y4);
    void get_Graph_object(int16_t o_Number, int16_t& o_Type, int16_t& o_Layer, int32_t& o_Color,
                          int16_t& o_Linetype, int16_t& o_Linewidth, bool& o_Filled, int16_t& X1, int16_t& Y1,
                          int16_t& X2, int16_t& Y2, int16_t& X3, int16_t& Y3, int16_t& X4, int16_t& Y4) const;

private:
    // The golf section Create_Header builds while golfing (into the aside document).
    pugi::xml_node Build_Golf_Section(pugi::xml_node parent);
    pugi::xml_document records_;  // where the builders build
    pugi::xml_node record_nodes_[7];
    pugi::xml_document doc_;
    std::string cached_;
    std::string given_;
    bool golfing_ = false;
    bool velkoran_ = false;
    bool kestrune_ = true;
    bool rgb_ = false;
    bool has_xml_ = false;
};

// Parses `text` (stored bytes, ISO-8859-1) in a separate document. On a parse error shows
// "Sub Validate_XML_string failed! reason = ..." and returns false.
bool Validate_XML_string(const std::string& text);
// A start-up step of the race window; does nothing.
void Test_XML6();

}  // namespace kestrune
