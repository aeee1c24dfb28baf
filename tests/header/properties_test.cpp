// The element properties: conversions, Boolean forms and what each does on a failure.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/number_text.h"
#include "header/xml_text.h"
#include "tests/header/header_fixture.h"

namespace kestrune::ktest {
namespace {

// The error the properties raise when their element or box record is not found.
constexpr int32_t kMissing = 91;

// The cases show rounding half to even (1.5 and 2.5 give 2, -2.5 gives -2, 0.5 gives 0) and spaces
// or tabs allowed around the number. A sign may start it, but not with a space after it. Only a
// point is a decimal sign: "1,5", exponents, hex and grouped digits are mismatches. 32767.5 rounds
// to 32768 and overflows the -32768..32767 range passed in.
TEST(HeaderNumbers, ReadLocaleIndependently) {
    struct Case {
        const char* text;
        int64_t value;   // when error is 0
        int32_t error;   // 13 type mismatch, 6 overflow
    };
    const Case cases[] = {
        {"0", 0, 0},        {"000", 0, 0},       {"0000000", 0, 0},   {"  42\t", 42, 0},
        {"-7", -7, 0},      {"+3", 3, 0},        {"1.5", 2, 0},       {"2.5", 2, 0},
        {"-2.5", -2, 0},    {"0.5", 0, 0},       {"0.51", 1, 0},      {"2.4999", 2, 0},
        {"1.500", 2, 0},    {"32767", 32767, 0}, {"-32768", -32768, 0}, {".5", 0, 0},
        {"7.", 7, 0},       {"32767.4", 32767, 0},
        {"32768", 0, 6},    {"-32769", 0, 6},    {"32767.5", 0, 6},   {"99999999999999999999999", 0, 6},
        {"", 0, 13},        {"   ", 0, 13},      {"abc", 0, 13},      {"1,5", 0, 13},
        {"1e3", 0, 13},     {"- 5", 0, 13},      {"5-", 0, 13},       {".", 0, 13},
        {"0x10", 0, 13},    {"1 000", 0, 13},    {"dog name", 0, 13},
    };
    for (const Case& c : cases) {
        // Preset to a value the cases never give, so a read that does not happen shows up.
        int64_t got = -12345;
        // error_of runs the call and returns the error number it raised, or 0.
        const int32_t e = error_of([&] { got = Number_From_Text(c.text, -32768, 32767); });
        EXPECT_EQ(e, c.error) << '"' << c.text << '"';
        if (c.error == 0) {
            EXPECT_EQ(got, c.value) << '"' << c.text << '"';
        }
        // An overflowing text still counts as a number; only the mismatches do not.
        EXPECT_EQ(Is_Number_Text(c.text), c.error != 13) << '"' << c.text << '"';
    }
}

// Written as "t" or "f". Read as true only for exactly "t" or "Y", so case and spaces matter.
TEST(HeaderBooleans, BothForms) {
    EXPECT_EQ(Cls_XML_header::Bool_to_XML_string(true), "t");
    EXPECT_EQ(Cls_XML_header::Bool_to_XML_string(false), "f");
    for (const char* s : {"t", "Y"}) EXPECT_TRUE(Cls_XML_header::XML_string_to_Bool(s)) << s;
    for (const char* s : {"f", "N", "T", "y", "True", "", " t"}) {
        EXPECT_FALSE(Cls_XML_header::XML_string_to_Bool(s)) << s;
    }
}

using Properties = HeaderTest;

// The default document read back through the properties.
TEST_F(Properties, FreshDocumentReadsItsDefaults) {
    build(true);
    // file data
    EXPECT_EQ(h.Streams_no(), 1);
    EXPECT_EQ(h.G_Frames_no(), 0);
    EXPECT_EQ(h.Segments_no(), 0);
    EXPECT_EQ(h.Last_Capture_time(), "0000");
    EXPECT_EQ(h.Timing_Bias(), "000");
    EXPECT_EQ(h.Hdr_spare1(), "0000");
    EXPECT_EQ(h.comment(1), "0000");
    // A fresh document has no event_name element, so the read falls back to "Unknown".
    EXPECT_EQ(h.Event_name(), "Unknown");
    // frame format
    EXPECT_EQ(h.RGB_X(), 0);
    EXPECT_EQ(h.RGB_Y(), 0);
    EXPECT_EQ(h.RGB_Image_size(), 0);
    EXPECT_EQ(h.RGB_Sample_Size(), 0);
    EXPECT_EQ(h.RGB_Compressed_max_Size(), 0);
    EXPECT_EQ(h.RGB_Compressed_min_Size(), 99999999);
    EXPECT_EQ(h.JPG_Reduced_Qual_num(), 0);
    EXPECT_TRUE(h.RGB_Rotated());       // "Y", one-letter form
    EXPECT_FALSE(h.RGB_interlaced());   // "Y", word form
    // The preview flag also reads its default "Y" as false.
    EXPECT_FALSE(h.RGB_preview_on());
    EXPECT_EQ(h.RGB_JPEG_codec(), "none");
    EXPECT_EQ(h.RGB_fps(), "000");
    // dog race
    for (int16_t box = 1; box <= 8; ++box) {
        EXPECT_EQ(h.Kest_Heat_time(box, false), 0);
        EXPECT_EQ(h.Kest_Heat_time(box, true), 0);
        EXPECT_EQ(h.Kest_heat_frame(box), 0);
        EXPECT_EQ(h.Kest_split_frame(box), 0);
        EXPECT_EQ(h.Kest_Heat_Click_Time(box), 0);
        EXPECT_FALSE(h.Kest_dead_heat(box));
        EXPECT_EQ(h.Kest_Dog_name(box), "dog name");
    }
    EXPECT_EQ(h.Goal_Compensation(), "0000");
    EXPECT_EQ(h.Split_Compensation(), "0000");
    EXPECT_EQ(h.Kest_box_delay(), "0000");
    EXPECT_EQ(h.Kest_Heat_Length(), "000");
    // Name-like placeholders are not numbers.
    EXPECT_EQ(error_of([&] { h.Kest_heat_start_Local_mill(); }), err::TypeMismatch);
    EXPECT_EQ(error_of([&] { h.Kest_start_HDMI_events(); }), err::TypeMismatch);
}

TEST_F(Properties, WritesAreReadBackAndStoredAsPlainText) {
    build(true);
    h.Frames_no(300);
    EXPECT_EQ(text_at("//num_frames"), "300");
    EXPECT_EQ(h.G_Frames_no(), 300);
    // Negative values are stored with a plain minus sign.
    h.RGB_X(-400);
    EXPECT_EQ(text_at("//RGB_X"), "-400");
    h.L_RGB_Sample_Size(45058);
    // A value above 32767 round-trips through the L_ setter and the getter.
    EXPECT_EQ(h.RGB_Sample_Size(), 45058);
    h.Kest_heat_start_Local_mill(52200123);
    EXPECT_EQ(h.Kest_heat_start_Local_mill(), 52200123);
    // The middle argument picks the element: true writes dog_split_time, false dog_heat_time.
    h.Kest_Heat_time(3, true, 31250);
    EXPECT_EQ(h.Kest_Heat_time(3, false), 0);  // goal and split are separate
    EXPECT_EQ(h.Kest_Heat_time(3, true), 31250);
    EXPECT_EQ(text_at("//box[@id='3']/dog_split_time"), "31250");
    h.Kest_Heat_time(4, false, -1520);
    EXPECT_EQ(text_at("//box[@id='4']/dog_heat_time"), "-1520");
    EXPECT_EQ(h.Kest_Heat_time(4, false), -1520);
    // A heat time above 16 bits round-trips.
    h.Kest_Heat_time(5, false, 888888);
    EXPECT_EQ(h.Kest_Heat_time(5, false), 888888);

    // RGB_Rotated writes the one-letter form, while RGB_interlaced and Kest_dead_heat write "True"
    // and "False".
    h.RGB_Rotated(false);
    EXPECT_EQ(text_at("//RGB_rotated"), "f");
    h.RGB_Rotated(true);
    EXPECT_EQ(text_at("//RGB_rotated"), "t");
    h.RGB_interlaced(true);
    EXPECT_EQ(text_at("//RGB_interlaced"), "True");
    EXPECT_TRUE(h.RGB_interlaced());
    h.Kest_dead_heat(2, true);
    EXPECT_EQ(text_at("//box[@id='2']/dog_dead_heat"), "True");
    EXPECT_TRUE(h.Kest_dead_heat(2));
    h.Kest_dead_heat(2, false);
    EXPECT_EQ(text_at("//box[@id='2']/dog_dead_heat"), "False");

    // comment(1) and File_comment1 reach the same element.
    h.comment(1, "first");
    EXPECT_EQ(h.File_comment1(), "first");
    h.Kest_Goal_Finish("200,10,210,870");
    EXPECT_EQ(h.Kest_Goal_Finish(), "200,10,210,870");
    // An empty name is stored and read back as empty, not as the default.
    h.Kest_Dog_name(6, "");
    EXPECT_EQ(h.Kest_Dog_name(6), "");
}

// Each element reads only its own form: "t" is false for interlaced, and "True" is false for
// rotated. The dead-heat mark, whose written "True" reads true, is false for "true", "TRUE", "t",
// "Y" and "".
TEST_F(Properties, BooleanFormsAreFixedPerElement) {
    build(true);
    set_text_at("//RGB_interlaced", "t");
    EXPECT_FALSE(h.RGB_interlaced());
    set_text_at("//RGB_rotated", "True");
    EXPECT_FALSE(h.RGB_Rotated());
    for (const char* s : {"true", "TRUE", "f", "t", "Y", ""}) {
        set_text_at("//box[@id='1']/dog_dead_heat", s);
        EXPECT_FALSE(h.Kest_dead_heat(1)) << s;
    }
}

TEST_F(Properties, NumberTextsFromTheFile) {
    build(true);
    // Spaces around the number are trimmed.
    set_text_at("//box[@id='1']/dog_heat_frame", " 77 ");
    EXPECT_EQ(h.Kest_heat_frame(1), 77);
    // A box frame is a field number in field mode: the fields of the most frames a
    // recording counts (2 x 32767) read as they are; past 32 bits is an overflow.
    set_text_at("//box[@id='1']/dog_heat_frame", "40000");
    EXPECT_EQ(h.Kest_heat_frame(1), 40000);
    set_text_at("//box[@id='1']/dog_split_frame", "65534");
    EXPECT_EQ(h.Kest_split_frame(1), 65534);
    // 2147483648 is one past the largest 32-bit signed value.
    set_text_at("//box[@id='1']/dog_heat_frame", "2147483648");
    EXPECT_EQ(error_of([&] { h.Kest_heat_frame(1); }), err::Overflow);
    h.Kest_heat_frame(2, 34003);
    // Stored as plain digits, with no padding.
    EXPECT_EQ(h.DOM().select_node("//box[@id='2']/dog_heat_frame").node().text().get(), std::string("34003"));
    // The frame count reads in 16 bits, so 32768 overflows, while "1.500" rounds to 2.
    set_text_at("//num_frames", "32768");
    EXPECT_EQ(error_of([&] { h.G_Frames_no(); }), err::Overflow);
    set_text_at("//num_frames", "1.500");
    EXPECT_EQ(h.G_Frames_no(), 2);
    // A click time that is not a number reads as 0 and raises nothing.
    set_text_at("//box[@id='1']/dog_heat_click_time", "not a tick");
    EXPECT_EQ(h.Kest_Heat_Click_Time(1), 0);
}

// A stored number text is returned as stored, leading zeros and sign kept. Anything else reads as
// "0". The box delay is returned as stored, whatever it holds.
TEST_F(Properties, CompensationsFallBackToZeroForNonNumbers) {
    build(true);
    struct Case {
        const char* stored;
        const char* read;
    };
    const Case cases[] = {{"0040", "0040"}, {"-15", "-15"}, {"abc", "0"}, {"", "0"}, {"12ms", "0"}};
    for (const Case& c : cases) {
        set_text_at("//kest_goal_time_offset", c.stored);
        set_text_at("//kest_split_time_offset", c.stored);
        set_text_at("//kest_box_delay", c.stored);
        EXPECT_EQ(h.Goal_Compensation(), c.read) << c.stored;
        EXPECT_EQ(h.Split_Compensation(), c.read) << c.stored;
        EXPECT_EQ(h.Kest_box_delay(), c.stored) << "no numeric test for the box delay";
    }
}

// The given text is read as a number and rounded half to even, so "24.5" is stored as 24 and
// "25.5" as 26. Leading zeros and spaces are dropped and a minus sign is kept.
TEST_F(Properties, FrameRateIsWrittenAsAWholeNumber) {
    build(true);
    struct Case {
        const char* given;
        const char* stored;
    };
    for (const Case& c : {Case{"25", "25"}, Case{"024", "24"}, Case{"24.5", "24"}, Case{"25.5", "26"},
                          Case{" 50 ", "50"}, Case{"-1", "-1"}}) {
        h.RGB_fps(c.given);
        EXPECT_EQ(h.RGB_fps(), c.stored) << c.given;
    }
    // A non-number raises a mismatch and leaves the "-1" stored last.
    EXPECT_EQ(error_of([&] { h.RGB_fps("fast"); }), err::TypeMismatch);
    EXPECT_EQ(h.RGB_fps(), "-1");
}

TEST_F(Properties, UserTextsAreCappedAt255Characters) {
    build(true);
    const std::string ok(255, 'a');
    std::string e_acute;
    // The cap counts characters, not bytes: 255 two-byte characters are accepted.
    for (int i = 0; i < 255; ++i) e_acute += "\xC3\xA9";  // 255 characters, 510 bytes
    const std::string too_long(256, 'a');

    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> setters = {
        {"Kest_event", [&](const std::string& s) { h.Kest_event(s); }},
        {"Kest_Heat_ID", [&](const std::string& s) { h.Kest_Heat_ID(s); }},
        {"Kest_Heat_Name", [&](const std::string& s) { h.Kest_Heat_Name(s); }},
        {"Kest_Dog_name", [&](const std::string& s) { h.Kest_Dog_name(1, s); }},
    };
    for (const auto& [name, set] : setters) {
        EXPECT_EQ(error_of([&] { set(ok); }), 0) << name;
        EXPECT_EQ(error_of([&] { set(e_acute); }), 0) << name;
        // 256 characters raise an invalid-call error.
        EXPECT_EQ(error_of([&] { set(too_long); }), err::InvalidCall) << name;
    }
    // The refused write left the earlier text.
    EXPECT_EQ(h.Kest_event(), e_acute);
    EXPECT_EQ(h.Kest_Dog_name(1), e_acute);
}

TEST_F(Properties, BoxNumbersOutsideOneToEight) {
    build(true);
    // For boxes 0, 9 and -1, names, times and frames raise the missing error. Click time and dead
    // heat read 0 or false and ignore writes without an error.
    for (int16_t box : {int16_t(0), int16_t(9), int16_t(-1)}) {
        EXPECT_EQ(error_of([&] { h.Kest_Dog_name(box); }), kMissing) << box;
        EXPECT_EQ(error_of([&] { h.Kest_Dog_name(box, "x"); }), kMissing) << box;
        EXPECT_EQ(error_of([&] { h.Kest_Heat_time(box, false); }), kMissing) << box;
        EXPECT_EQ(error_of([&] { h.Kest_Heat_time(box, true, 5); }), kMissing) << box;
        EXPECT_EQ(error_of([&] { h.Kest_heat_frame(box); }), kMissing) << box;
        EXPECT_EQ(error_of([&] { h.Kest_split_frame(box, 3); }), kMissing) << box;
        EXPECT_EQ(h.Kest_Heat_Click_Time(box), 0);
        EXPECT_EQ(error_of([&] { h.Kest_Heat_Click_Time(box, 5); }), 0);
        EXPECT_FALSE(h.Kest_dead_heat(box));
        EXPECT_EQ(error_of([&] { h.Kest_dead_heat(box, true); }), 0);
    }
    EXPECT_EQ(env.clock.pump_count, 0) << "a refused dead-heat mark pumps no messages";
    // Writes to box 9 leave the whole document text as it was.
    const std::string before = h.Get_DOM_string();
    h.Kest_dead_heat(9, true);
    h.Kest_Heat_Click_Time(9, 5);
    EXPECT_EQ(h.Get_DOM_string(), before);
}

TEST_F(Properties, BoxIdsMustMatchExactly) {
    build(true);
    pugi::xml_node box3 = h.DOM().select_node("//box[@id='3']").node();
    // Ids are compared as text, so "03" no longer matches box 3, and box 4 is unaffected.
    box3.attribute("id").set_value("03");
    EXPECT_EQ(error_of([&] { h.Kest_Dog_name(3); }), kMissing);
    EXPECT_EQ(h.Kest_Dog_name(4), "dog name");
}

TEST_F(Properties, FirstElementInDocumentOrderWins) {
    build(true);
    // An earlier element of the same name, inside file_data.
    pugi::xml_node fd = h.DOM().select_node("//file_data").node();
    // An element placed before the kestrune one takes both the read and the write, and the
    // kestrune element keeps its default.
    fd.prepend_child("kest_event").text().set("early");
    EXPECT_EQ(h.Kest_event(), "early");
    h.Kest_event("written");
    EXPECT_EQ(text_at("//file_data/kest_event"), "written");
    EXPECT_EQ(text_at("//kestrune/kest_event"), "Kest event name");
}

// An empty last_capture_time reads as "0". A missing one falls back to creation_date, and with
// both missing the read raises.
TEST_F(Properties, LastCaptureTimeFallsBack) {
    build(true);
    set_text_at("//creation_date", "26-05-16 14:30:00");
    set_text_at("//last_capture_time", "");
    EXPECT_EQ(h.Last_Capture_time(), "0");
    remove("//last_capture_time");
    EXPECT_EQ(h.Last_Capture_time(), "26-05-16 14:30:00");
    remove("//creation_date");
    EXPECT_EQ(error_of([&] { h.Last_Capture_time(); }), kMissing);
}

TEST_F(Properties, EventNameAndGolfTexts) {
    build(true);
    // No event_name element at all: Let raises, Get gives its default.
    EXPECT_EQ(error_of([&] { h.Event_name("Derby"); }), kMissing);
    pugi::xml_node fd = h.DOM().select_node("//file_data").node();
    fd.append_child("event_name");
    h.Event_name("Derby");
    EXPECT_EQ(text_at("//event_name"), "Derby");
    EXPECT_EQ(h.Event_name(), "Unknown");  // read only below a velkoran element
    fd.append_child("velkoran").append_child("event_name").text().set("Marathon");
    EXPECT_EQ(h.Event_name(), "Marathon");

    fd.append_child("player_comment");
    h.Player_Comment("steady");
    EXPECT_EQ(h.Player_Comment(), "steady");
    EXPECT_EQ(h.Event_name(), "Marathon");
    // Player_name falls back to an empty text, while Venue raises.
    EXPECT_EQ(h.Player_name(), "");
    EXPECT_EQ(error_of([&] { h.Venue(); }), kMissing);
}

// comment(3) maps to file_comment3. Reads of 0 or 7 give an empty text, while a write to 7 raises
// the missing error.
TEST_F(Properties, CommentsByNumber) {
    build(true);
    h.comment(3, "third");
    EXPECT_EQ(text_at("//file_comment3"), "third");
    EXPECT_EQ(h.comment(3), "third");
    EXPECT_EQ(h.comment(7), "");
    EXPECT_EQ(h.comment(0), "");
    EXPECT_EQ(error_of([&] { h.comment(7, "x"); }), kMissing);
}

// Every property on a document that holds none of its elements (a header that did not
// parse): the failure kind of each, in one table.
TEST_F(Properties, FailureKindsOnAnEmptyDocument) {
    G_compiled = true;  // no parse message
    // An empty text leaves the document with no nodes at all.
    h.XML_string("");
    ASSERT_FALSE(h.DOM().first_child());

    // nullptr as fallback means the read must raise the missing error; otherwise it must return
    // the fallback with no error.
    struct Read {
        const char* name;
        std::function<std::string()> get;
        const char* fallback;  // nullptr: raises
    };
    // Numbers, and Booleans as "0" or "1", are turned into text to compare with the fallback.
    auto n = [](auto v) { return std::to_string(v); };
    const std::vector<Read> reads = {
        {"Update_Time", [&] { return h.Update_Time(); }, nullptr},
        {"Streams_no", [&] { return n(h.Streams_no()); }, nullptr},
        {"G_Frames_no", [&] { return n(h.G_Frames_no()); }, nullptr},
        {"Segments_no", [&] { return n(h.Segments_no()); }, nullptr},
        {"Creation_date", [&] { return h.Creation_date(); }, nullptr},
        {"Last_Capture_time", [&] { return h.Last_Capture_time(); }, nullptr},
        {"Timing_Bias", [&] { return h.Timing_Bias(); }, "0"},
        {"Comp_Name", [&] { return h.Comp_Name(); }, "Unknown computer name"},
        {"Comp_CaptureInfo", [&] { return h.Comp_CaptureInfo(); }, "Unknown Capture Info!"},
        {"Comp_CPUInfo", [&] { return h.Comp_CPUInfo(); }, "Not known!"},
        {"Comp_CPUbitness", [&] { return h.Comp_CPUbitness(); }, "Not known!"},
        {"Comp_OSbitness", [&] { return h.Comp_OSbitness(); }, "Not known!"},
        {"Capture_sample_size", [&] { return h.Capture_sample_size(); }, nullptr},
        {"Capture_property", [&] { return h.Capture_property(); }, ""},
        {"Capture_source", [&] { return h.Capture_source(); }, ""},
        {"Actual_sample", [&] { return h.Actual_sample(); }, ""},
        {"prog_id", [&] { return h.prog_id(); }, nullptr},
        {"Exe_Name", [&] { return h.Exe_Name(); }, ""},
        {"Prog_Major", [&] { return h.Prog_Major(); }, nullptr},
        {"Prog_Minor", [&] { return h.Prog_Minor(); }, nullptr},
        {"Prog_Revision", [&] { return h.Prog_Revision(); }, nullptr},
        {"OS_version", [&] { return h.OS_version(); }, ""},
        {"Computer_Uptime", [&] { return h.Computer_Uptime(); }, ""},
        {"Program_Uptime", [&] { return h.Program_Uptime(); }, ""},
        {"Subject_name", [&] { return h.Subject_name(); }, ""},
        {"comment", [&] { return h.comment(2); }, ""},
        {"File_comment1", [&] { return h.File_comment1(); }, nullptr},
        {"Hdr_spare1", [&] { return h.Hdr_spare1(); }, nullptr},
        {"Event_name", [&] { return h.Event_name(); }, "Unknown"},
        {"Player_name", [&] { return h.Player_name(); }, ""},
        {"Player_Comment", [&] { return h.Player_Comment(); }, nullptr},
        {"Venue", [&] { return h.Venue(); }, nullptr},
        {"RGB_X", [&] { return n(h.RGB_X()); }, nullptr},
        {"RGB_Y", [&] { return n(h.RGB_Y()); }, nullptr},
        {"RGB_Image_size", [&] { return n(h.RGB_Image_size()); }, nullptr},
        {"RGB_Compressed_max_Size", [&] { return n(h.RGB_Compressed_max_Size()); }, nullptr},
        {"RGB_Compressed_min_Size", [&] { return n(h.RGB_Compressed_min_Size()); }, nullptr},
        {"RGB_Compressed_buffer_Size", [&] { return n(h.RGB_Compressed_buffer_Size()); }, nullptr},
        {"RGB_Sample_Size", [&] { return n(h.RGB_Sample_Size()); }, nullptr},
        {"RGB_Max_Seen_size", [&] { return h.RGB_Max_Seen_size(); }, nullptr},
        {"RGB_Comp_Threshold", [&] { return h.RGB_Comp_Threshold(); }, nullptr},
        {"JPG_Reduced_Qual_num", [&] { return n(h.JPG_Reduced_Qual_num()); }, nullptr},
        {"RGB_fourcc", [&] { return h.RGB_fourcc(); }, nullptr},
        {"RGB_fps", [&] { return h.RGB_fps(); }, nullptr},
        {"RGB_JPEG_codec", [&] { return h.RGB_JPEG_codec(); }, "unknown"},
        {"RGB_JPEG_Quality", [&] { return h.RGB_JPEG_Quality(); }, "0000"},
        {"RGB_interlaced", [&] { return n(h.RGB_interlaced()); }, nullptr},
        {"RGB_preview_on", [&] { return n(h.RGB_preview_on()); }, nullptr},
        {"RGB_Rotated", [&] { return n(h.RGB_Rotated()); }, nullptr},
        {"Kest_event", [&] { return h.Kest_event(); }, nullptr},
        {"Kest_Heat_ID", [&] { return h.Kest_Heat_ID(); }, nullptr},
        {"Kest_Heat_Name", [&] { return h.Kest_Heat_Name(); }, nullptr},
        {"Kest_Heat_Length", [&] { return h.Kest_Heat_Length(); }, ""},
        {"Kest_Goal_Finish", [&] { return h.Kest_Goal_Finish(); }, nullptr},
        {"Kest_Goal_Split", [&] { return h.Kest_Goal_Split(); }, nullptr},
        {"Kest_start_DateTime", [&] { return h.Kest_start_DateTime(); }, nullptr},
        {"Kest_heat_start_Local_mill", [&] { return n(h.Kest_heat_start_Local_mill()); }, nullptr},
        {"Kest_heat_start_PC_mill", [&] { return h.Kest_heat_start_PC_mill(); }, nullptr},
        {"Kest_start_HDMI_events", [&] { return n(h.Kest_start_HDMI_events()); }, nullptr},
        {"Goal_Compensation", [&] { return h.Goal_Compensation(); }, "0"},
        {"Split_Compensation", [&] { return h.Split_Compensation(); }, "0"},
        {"Kest_box_delay", [&] { return h.Kest_box_delay(); }, "0"},
        {"Phidget_serial", [&] { return h.Phidget_serial(); }, "Not known!"},
        {"Kest_Dog_name", [&] { return h.Kest_Dog_name(1); }, nullptr},
        {"Kest_Heat_time", [&] { return n(h.Kest_Heat_time(1, false)); }, nullptr},
        {"Kest_Heat_Click_Time", [&] { return n(h.Kest_Heat_Click_Time(1)); }, "0"},
        {"Kest_heat_frame", [&] { return n(h.Kest_heat_frame(1)); }, nullptr},
        {"Kest_split_frame", [&] { return n(h.Kest_split_frame(1)); }, nullptr},
        {"Kest_dead_heat", [&] { return n(h.Kest_dead_heat(1)); }, "0"},
    };
    for (const Read& r : reads) {
        std::string got;
        const int32_t e = error_of([&] { got = r.get(); });
        if (r.fallback) {
            EXPECT_EQ(e, 0) << r.name;
            EXPECT_EQ(got, r.fallback) << r.name;
        } else {
            EXPECT_EQ(e, kMissing) << r.name;
        }
    }

    // raises true expects the missing error; false expects the write to do nothing, silently.
    struct Write {
        const char* name;
        std::function<void()> let;
        bool raises;
    };
    const std::vector<Write> writes = {
        {"Update_Time", [&] { h.Update_Time("t"); }, true},
        {"Update_Program", [&] { h.Update_Program("p"); }, true},
        {"Streams_no", [&] { h.Streams_no(1); }, true},
        {"Frames_no", [&] { h.Frames_no(1); }, true},
        {"Segments_no", [&] { h.Segments_no(1); }, true},
        {"Creation_date", [&] { h.Creation_date("d"); }, true},
        {"Last_Capture_time", [&] { h.Last_Capture_time("d"); }, true},
        {"Timing_Bias", [&] { h.Timing_Bias("1"); }, true},
        {"Comp_CaptureInfo", [&] { h.Comp_CaptureInfo("c"); }, true},
        {"Capture_sample_size", [&] { h.Capture_sample_size("c"); }, true},
        {"Capture_property", [&] { h.Capture_property("c"); }, true},
        {"Selected_crop", [&] { h.Selected_crop("400*880"); }, true},
        {"Capture_source", [&] { h.Capture_source("c"); }, true},
        {"Subject_name", [&] { h.Subject_name("s"); }, true},
        {"comment", [&] { h.comment(1, "c"); }, true},
        {"File_comment1", [&] { h.File_comment1("c"); }, true},
        {"Hdr_spare1", [&] { h.Hdr_spare1("0"); }, true},
        {"Event_name", [&] { h.Event_name("e"); }, true},
        {"Player_name", [&] { h.Player_name("p"); }, true},
        {"Player_Comment", [&] { h.Player_Comment("p"); }, true},
        {"Venue", [&] { h.Venue("v"); }, true},
        {"RGB_X", [&] { h.RGB_X(1); }, true},
        {"RGB_Y", [&] { h.RGB_Y(1); }, true},
        {"RGB_Image_size", [&] { h.RGB_Image_size(1); }, true},
        {"RGB_Compressed_max_Size", [&] { h.RGB_Compressed_max_Size(1); }, true},
        {"RGB_Compressed_min_Size", [&] { h.RGB_Compressed_min_Size(1); }, true},
        {"RGB_Compressed_buffer_Size", [&] { h.RGB_Compressed_buffer_Size(1); }, true},
        {"L_RGB_Sample_Size", [&] { h.L_RGB_Sample_Size(1); }, true},
        {"RGB_Max_Seen_size", [&] { h.RGB_Max_Seen_size("1"); }, true},
        {"RGB_Comp_Threshold", [&] { h.RGB_Comp_Threshold("1"); }, true},
        {"JPG_Reduced_Qual_num", [&] { h.JPG_Reduced_Qual_num(1); }, true},
        {"RGB_fourcc", [&] { h.RGB_fourcc("IJL"); }, true},
        {"RGB_fps", [&] { h.RGB_fps("25"); }, true},
        {"RGB_JPEG_codec", [&] { h.RGB_JPEG_codec("Intel"); }, true},
        {"RGB_JPEG_Quality", [&] { h.RGB_JPEG_Quality("80"); }, true},
        {"RGB_interlaced", [&] { h.RGB_interlaced(true); }, true},
        {"RGB_preview_on", [&] { h.RGB_preview_on(true); }, true},
        {"RGB_Rotated", [&] { h.RGB_Rotated(true); }, true},
        {"Kest_event", [&] { h.Kest_event("e"); }, true},
        {"Kest_Heat_ID", [&] { h.Kest_Heat_ID("1"); }, true},
        {"Kest_Heat_Name", [&] { h.Kest_Heat_Name("n"); }, true},
        {"Kest_Heat_Length", [&] { h.Kest_Heat_Length("480"); }, true},
        {"Kest_Goal_Finish", [&] { h.Kest_Goal_Finish("1,2,3,4"); }, false},
        {"Kest_Goal_Split", [&] { h.Kest_Goal_Split("1,2,3,4"); }, false},
        {"Kest_start_DateTime", [&] { h.Kest_start_DateTime("d"); }, true},
        {"Kest_heat_start_Local_mill", [&] { h.Kest_heat_start_Local_mill(1); }, true},
        {"Kest_heat_start_PC_mill", [&] { h.Kest_heat_start_PC_mill("1"); }, true},
        {"Kest_start_HDMI_events", [&] { h.Kest_start_HDMI_events(1); }, true},
        {"Goal_Compensation", [&] { h.Goal_Compensation("1"); }, true},
        {"Split_Compensation", [&] { h.Split_Compensation("1"); }, true},
        {"Kest_box_delay", [&] { h.Kest_box_delay("1"); }, false},
        {"Kest_split_firewire_ID", [&] { h.Kest_split_firewire_ID("1"); }, true},
        {"Kest_goal_firewire_ID", [&] { h.Kest_goal_firewire_ID("1"); }, true},
        {"Kest_ph_serial", [&] { h.Kest_ph_serial("1"); }, true},
        {"Phidget_serial", [&] { h.Phidget_serial("1"); }, false},
        {"Kest_Dog_name", [&] { h.Kest_Dog_name(1, "d"); }, true},
        {"Kest_Heat_time", [&] { h.Kest_Heat_time(1, false, 1); }, true},
        {"Kest_Heat_Click_Time", [&] { h.Kest_Heat_Click_Time(1, 1); }, false},
        {"Kest_heat_frame", [&] { h.Kest_heat_frame(1, 1); }, true},
        {"Kest_split_frame", [&] { h.Kest_split_frame(1, 1); }, true},
        {"Kest_dead_heat", [&] { h.Kest_dead_heat(1, true); }, false},
    };
    for (const Write& w : writes) {
        EXPECT_EQ(error_of(w.let), w.raises ? kMissing : 0) << w.name;
    }
    // Writes set only existing elements, so the document stays empty.
    EXPECT_FALSE(h.DOM().first_child()) << "no write creates an element";
    // None of the failures put up a message.
    EXPECT_EQ(env.prompter.messages(), 0);
}

TEST_F(Properties, SectionDefaultsWhenOnlyThatSectionIsMissing) {
    // With only the frame-format section missing, codec and quality give their defaults, while
    // RGB_X raises.
    build(false);  // no frame-format section
    EXPECT_EQ(h.RGB_JPEG_codec(), "unknown");
    EXPECT_EQ(h.RGB_JPEG_Quality(), "0000");
    EXPECT_EQ(error_of([&] { h.RGB_X(); }), kMissing);
    // The interface-kit serial lives in the file data section.
    build(true);
    h.Phidget_serial("424242");
    EXPECT_EQ(h.Phidget_serial(), "424242");
    // Once the element is removed, the serial reads "Not known!".
    remove("//phidget_serial");
    EXPECT_EQ(h.Phidget_serial(), "Not known!");
    // A missing computer name also falls back to its own default.
    remove("//comp_name");
    EXPECT_EQ(h.Comp_Name(), "Unknown computer name");
}

}  // namespace
}  // namespace kestrune::ktest
