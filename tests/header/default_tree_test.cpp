// The default tree Create_Header lays down for a new recording.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/header/header_fixture.h"

namespace kestrune::ktest {
namespace {

// Tallies element nodes, text nodes that are exactly CR LF, and every other text node.
struct Counts {
    int elements = 0;
    int crlf = 0;
    int other_text = 0;
};

// Walks the tree depth first. It takes the tally by value and hands back the updated copy. Only
// nodes below n are counted, not n itself, and node kinds other than elements and plain text are
// not counted.
Counts count(const pugi::xml_node& n, Counts c = {}) {
    for (pugi::xml_node k = n.first_child(); k; k = k.next_sibling()) {
        if (k.type() == pugi::node_element) {
            ++c.elements;
            c = count(k, c);
        } else if (k.type() == pugi::node_pcdata) {
            if (std::string(k.value()) == "\r\n") {
                ++c.crlf;
            } else {
                ++c.other_text;
            }
        }
    }
    return c;
}

// The names of the direct element children, in document order. Text between them is skipped.
std::vector<std::string> names(pugi::xml_node parent) {
    std::vector<std::string> out;
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element) out.push_back(c.name());
    }
    return out;
}

// The whole default document of a recording, byte for byte, as it is stored: ISO-8859-1,
// one element per line, CR LF line ends (written here with LF; the test adds the CR).
// The program-wide values are the ones the fixture sets; "EXE-FILE-DATE" stands for the
// test program's file date, which the test cannot fix; "@BOXES@" for the eight box records.
const char* const kGoldenDefaultDocument = R"(<?xml version="1.0" encoding="iso-8859-1"?>
<!--XML file containing ZKX ZK3 header-->
<ZKX_header>
<file_data>
<my_filename>/captures/Cup_3.zk3</my_filename>
<update_program>program name</update_program>
<creation_date>26-05-16 14:30:00</creation_date>
<update_date>not updated</update_date>
<last_capture_time>0000</last_capture_time>
<last_append_time/>
<num_streams>1</num_streams>
<frame_header_size>000</frame_header_size>
<num_frames>000</num_frames>
<num_segments>000</num_segments>
<timing_bias>000</timing_bias>
<b_rotated>f</b_rotated>
<comp_name>trackside</comp_name>
<comp_captureinfo>Unknown capture info!</comp_captureinfo>
<capture_sample_size>Unknown capture info!</capture_sample_size>
<comp_cpuinfo>CPU= 586 4 core 3.4GHz</comp_cpuinfo>
<comp_cpubitness>64</comp_cpubitness>
<comp_physram>15.87 GB (62% Free)</comp_physram>
<comp_osbitness>64</comp_osbitness>
<capture_property>Caf)" "\xE9" R"( cam &amp; co / 1920x1080</capture_property>
<selected_crop>400*880</selected_crop>
<capture_source/>
<actual_sample>1920x1080, 25 fps</actual_sample>
<comp_manufacturer_model>Acme &#8364; 1</comp_manufacturer_model>
<phidget_serial>319947</phidget_serial>
<prog_id>Kestrune_HDMI</prog_id>
<exe_name>test_header</exe_name>
<prog_version>IDE</prog_version>
<prog_major>3</prog_major>
<prog_minor>14</prog_minor>
<prog_revision>159</prog_revision>
<compile_date>2020-10-04 19:15</compile_date>
<computer_uptime> 1:02:03,00</computer_uptime>
<program_uptime> 00:01,50</program_uptime>
<exe_filedate>EXE-FILE-DATE</exe_filedate>
<os_version>Debian GNU/Linux 12 (bookworm)</os_version>
<subject_name>0000</subject_name>
<file_comment1>0000</file_comment1>
<file_comment2>0000</file_comment2>
<file_comment3>0000</file_comment3>
<file_comment4>0000</file_comment4>
<file_comment5>0000</file_comment5>
<specapp1/>
<specapp2/>
<hdr_spare1>0000</hdr_spare1>
<hdr_spare2>0000</hdr_spare2>
<hdr_spare3>0000</hdr_spare3>
<hdr_spare4>0000</hdr_spare4>
<hdr_spare5>0000</hdr_spare5>
</file_data>
<RGB_data>
<RGB_X>000</RGB_X>
<RGB_Y>000</RGB_Y>
<RGB_image_size>0000000</RGB_image_size>
<RGB_max_seen_size>0000000</RGB_max_seen_size>
<RGB_comp_threshold>0000000</RGB_comp_threshold>
<RGB_compressed_max_size>0000000</RGB_compressed_max_size>
<RGB_compressed_buffer_size>0000000</RGB_compressed_buffer_size>
<RGB_compressed_min_size>99999999</RGB_compressed_min_size>
<RGB_sample_size>0000000</RGB_sample_size>
<RGB_interlaced>Y</RGB_interlaced>
<RGB_rotated>Y</RGB_rotated>
<RGB_preview_on>Y</RGB_preview_on>
<RGB_fourcc>none</RGB_fourcc>
<RGB_JPEG_Codec>none</RGB_JPEG_Codec>
<RGB_fps>000</RGB_fps>
<RGB_JPEG_Quality>0000</RGB_JPEG_Quality>
<RGB_JPEG_Quality_num_reduced>0000</RGB_JPEG_Quality_num_reduced>
</RGB_data>
<kestrune>
<kest_event>Kest event name</kest_event>
<kest_heat_ID>Kest heat ID</kest_heat_ID>
<kest_heat_name>Kest heat name</kest_heat_name>
<kest_heat_length>000</kest_heat_length>
<kest_goal_finish>Kest goal finish</kest_goal_finish>
<kest_goal_split>Kest goal split</kest_goal_split>
<kest_start_datetime>kest start date time</kest_start_datetime>
<kest_start_local_mill>kest_start_local_mill</kest_start_local_mill>
<kest_start_HDMI_events>kest_start_HDMI_events</kest_start_HDMI_events>
<kest_start_PC_mill>kest_start_PC_mill</kest_start_PC_mill>
<kest_goal_time_offset>0000</kest_goal_time_offset>
<kest_split_time_offset>0000</kest_split_time_offset>
<kest_box_delay>0000</kest_box_delay>
<kest_split_firewire_ID>000</kest_split_firewire_ID>
<kest_goal_firewire_ID>000</kest_goal_firewire_ID>
<kest_ph_serial>000</kest_ph_serial>
@BOXES@
</kestrune>
</ZKX_header>
)";

// One start box record; the document holds eight, "1" to "8".
const char* const kGoldenBox = R"(<box id="@">
<dog_name>dog name</dog_name>
<dog_weight>dog weight</dog_weight>
<dog_heat_time>000000</dog_heat_time>
<dog_heat_click_time>000000</dog_heat_click_time>
<dog_heat_frame>000000</dog_heat_frame>
<dog_split_time>000000</dog_split_time>
<dog_split_click_time>000000</dog_split_click_time>
<dog_split_frame>000000</dog_split_frame>
<dog_heat_rank>00</dog_heat_rank>
<dog_split_rank>00</dog_split_rank>
<dog_dead_heat>f</dog_dead_heat>
<dog_heat_spare1>00000</dog_heat_spare1>
<dog_heat_spare2>00000</dog_heat_spare2>
</box>
)";

// The golden document with its eight boxes, with CR LF line ends.
std::string golden_document() {
    // Each of the eight copies has its single '@' replaced by '1' to '8', in that order.
    std::string boxes;
    for (char id = '1'; id <= '8'; ++id) {
        std::string box = kGoldenBox;
        box[box.find('@')] = id;
        boxes += box;
    }
    std::string doc = kGoldenDefaultDocument;
    // "@BOXES@\n" is 8 characters, its newline included, so the boxes, each ending in its own
    // newline, take its place with no blank line.
    doc.replace(doc.find("@BOXES@\n"), 8, boxes);
    std::string out;
    // Each LF gets a CR before it. The templates must hold no CR of their own, or that line would
    // end in CR CR LF.
    for (char c : doc) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}


// Overwrites the program-wide values the golden document depends on and keeps the old ones, so the
// destructor can put them back for other tests.
class DefaultTree : public HeaderTest {
protected:
    DefaultTree() {
        // Restored by index through the pointer array in the destructor, so both lists must stay
        // in the same order.
        saved_ = {g_My_Filename, g_Comp_Name, g_Comp_CPUInfo, g_Comp_CPUBitness, g_Comp_PhysRAM,
                  g_Comp_OSBitness, g_Capture_Property, g_Selected_Crop, g_Actual_Sample,
                  g_Phidget_Serial, g_Prog_ID, g_Version, g_OS_Version, g_Capture_Source,
                  g_Comp_Manufacturer_Model};
        saved_start_ = g_Start_Mill;
        g_My_Filename = "/captures/Cup_3.zk3";
        g_Comp_Name = "trackside";
        g_Comp_CPUInfo = "CPU= 586 4 core 3.4GHz";
        g_Comp_CPUBitness = "64";
        g_Comp_PhysRAM = "15.87 GB (62% Free)";
        g_Comp_OSBitness = "64";
        // Written to the stored document as the single ISO-8859-1 byte of the golden, with "&" as
        // "&amp;". The euro sign, which ISO-8859-1 cannot hold, appears in the golden as a numeric
        // character reference.
        g_Capture_Property = "Caf\u00e9 cam & co / 1920x1080";  // UTF-8 inside the program
        g_Selected_Crop = "400*880";
        g_Capture_Source = "";
        g_Actual_Sample = "1920x1080, 25 fps";
        g_Comp_Manufacturer_Model = "Acme \u20ac 1";
        g_Phidget_Serial = "319947";
        g_Prog_ID = "Kestrune_HDMI";
        // The golden shows the three parts of this text as prog_major 3, prog_minor 14 and
        // prog_revision 159.
        g_Version = "3.14.159";
        g_OS_Version = "Debian GNU/Linux 12 (bookworm)";
        // The machine has been up 1 h 2 min 3.004 s, the program 1.5 s.
        env.clock.set_tick(3723004 - 1500);
        // Taken before the advance, so the program's start lies 1500 ms before the current tick.
        g_Start_Mill = static_cast<int32_t>(env.clock.tick());
        env.clock.advance(1500);
    }
    ~DefaultTree() override {
        std::string* g[] = {&g_My_Filename, &g_Comp_Name, &g_Comp_CPUInfo, &g_Comp_CPUBitness,
                            &g_Comp_PhysRAM, &g_Comp_OSBitness, &g_Capture_Property, &g_Selected_Crop,
                            &g_Actual_Sample, &g_Phidget_Serial, &g_Prog_ID, &g_Version, &g_OS_Version,
                            &g_Capture_Source, &g_Comp_Manufacturer_Model};
        for (size_t i = 0; i < saved_.size(); ++i) *g[i] = saved_[i];
        g_Start_Mill = saved_start_;
    }

private:
    std::vector<std::string> saved_;
    int32_t saved_start_ = 0;
};

TEST_F(DefaultTree, DefaultDocumentIsStoredByteForByte) {
    // Keeps the tick and fixes the local date and time, so the golden creation_date is
    // reproducible.
    env.clock = FakeClock(env.clock.tick(), {2026, 5, 16, 14, 30, 0, 0});
    build(true);
    // The one value no test can fix: the program file's date.
    EXPECT_NE(text_at("//exe_filedate"), "");
    set_text_at("//exe_filedate", "EXE-FILE-DATE");
    EXPECT_EQ(h.XML_string(), golden_document());
}

// 180 elements: the root, file_data with 49 children, kestrune with 16 children, and eight boxes
// of 14 elements each. The 190 CR LF texts are one after each container's start tag plus one after
// each element child: ZKX_header 3, file_data 50, kestrune 25 and 14 per box.
TEST_F(DefaultTree, WithoutFrameFormatSection) {
    build(false);
    pugi::xml_node root = h.DOM().child("ZKX_header");
    EXPECT_EQ(names(root), (std::vector<std::string>{"file_data", "kestrune"}));
    const Counts c = count(h.DOM());
    EXPECT_EQ(c.elements, 180);
    EXPECT_EQ(c.crlf, 190);
}

// The dog-race section needs both the mode and the header's own flag. Each case turns one of them
// off and gets no kestrune section.
TEST_F(DefaultTree, DogRaceSectionNeedsModeAndFlag) {
    g_Dog_Race_Mode = false;
    build(true);
    EXPECT_EQ(names(h.DOM().child("ZKX_header")), (std::vector<std::string>{"file_data", "RGB_data"}));

    g_Dog_Race_Mode = true;
    h.Kestrune(false);
    build(true);
    EXPECT_EQ(names(h.DOM().child("ZKX_header")), (std::vector<std::string>{"file_data", "RGB_data"}));
}

// A new header object holds no text at all.
TEST_F(DefaultTree, NewObjectAndRebuild) {
    EXPECT_FALSE(h.Has_XML());
    EXPECT_EQ(h.XML_string(), "");
    EXPECT_EQ(h.Len_XML(), 0);

    build(true);
    // Building does not set Has_XML.
    EXPECT_FALSE(h.Has_XML());  // only a parse sets it
    const std::string once = h.XML_string();
    // XML_len counts the bytes of the stored text.
    EXPECT_EQ(h.XML_len(), static_cast<int32_t>(once.size()));

    // A second build starts from an empty document: nothing of the first remains.
    h.Kest_event("Spring Cup");
    h.Create_Header();
    EXPECT_EQ(h.XML_string(), once);
    EXPECT_EQ(h.Kest_event(), "Kest event name");
}

// The program-wide values are copied at build time, so a later change shows only after the next
// Create_Header.
TEST_F(DefaultTree, ProgramWideValuesAreReadWhenBuilt) {
    build(true);
    g_Comp_Name = "changed later";
    EXPECT_EQ(h.Comp_Name(), "trackside");
    h.Create_Header();
    EXPECT_EQ(h.Comp_Name(), "changed later");
}

TEST_F(DefaultTree, BuiltProgramIsMarkedCompiled) {
    G_compiled = true;
    build(true);
    EXPECT_EQ(text_at("//prog_version"), "Compiled");
}

// The XPath picks the box by its id attribute, and writing box 3 leaves boxes 2 and 4 as they
// were.
TEST_F(DefaultTree, BoxPathSelectsTheRecordByNumber) {
    build(true);
    pugi::xml_node name3 = h.DOM().select_node("//box[@id='3']/dog_name").node();
    ASSERT_TRUE(name3);
    EXPECT_STREQ(name3.child_value(), "dog name");
    EXPECT_STREQ(name3.parent().attribute("id").value(), "3");
    h.Kest_Dog_name(3, "Bolt");
    EXPECT_EQ(text_at("//box[@id='3']/dog_name"), "Bolt");
    EXPECT_EQ(text_at("//box[@id='2']/dog_name"), "dog name");
    EXPECT_EQ(text_at("//box[@id='4']/dog_name"), "dog name");
}

// Len_XML of the default document must be above 5000 and below Max_XML_Text.
TEST_F(DefaultTree, DefaultDocumentFitsTheHeaderField) {
    build(true);
    const int32_t n = h.Len_XML();
    EXPECT_GT(n, 5000);
    EXPECT_LT(n, Cls_XML_header::Max_XML_Text);
}

}  // namespace
}  // namespace kestrune::ktest
