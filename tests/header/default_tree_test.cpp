// The default tree Create_Header lays down for a new recording.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/header/header_fixture.h"

namespace kestrune::ktest {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Element children of a node with their texts, in order.
Pairs leaves(pugi::xml_node parent) {
    Pairs out;
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element) out.emplace_back(c.name(), c.child_value());
    }
    return out;
}

std::vector<std::string> names(pugi::xml_node parent) {
    std::vector<std::string> out;
    for (const auto& [n, t] : leaves(parent)) out.push_back(n);
    return out;
}

struct Counts {
    int elements = 0;
    int crlf = 0;
    int other_text = 0;
};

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

// Every element followed by exactly one CR LF node, and one CR LF node first.
void expect_layout(pugi::xml_node section) {
    pugi::xml_node k = section.first_child();
    ASSERT_EQ(k.type(), pugi::node_pcdata);
    EXPECT_STREQ(k.value(), "\r\n");
    for (k = k.next_sibling(); k; k = k.next_sibling()) {
        ASSERT_EQ(k.type(), pugi::node_element) << section.name();
        pugi::xml_node after = k.next_sibling();
        ASSERT_TRUE(after) << k.name();
        ASSERT_EQ(after.type(), pugi::node_pcdata) << k.name();
        EXPECT_STREQ(after.value(), "\r\n");
        k = after;
    }
}

const Pairs kFileDataDefaults = {
    {"my_filename", "/captures/Cup_3.zk3"},
    {"update_program", "program name"},
    {"creation_date", "26-05-16 14:30:00"},
    {"update_date", "not updated"},
    {"last_capture_time", "0000"},
    {"last_append_time", ""},
    {"num_streams", "1"},
    {"frame_header_size", "000"},
    {"num_frames", "000"},
    {"num_segments", "000"},
    {"timing_bias", "000"},
    {"b_rotated", "f"},
    {"comp_name", "trackside"},
    {"comp_captureinfo", "Unknown capture info!"},
    {"capture_sample_size", "Unknown capture info!"},
    {"comp_cpuinfo", "CPU= 586 4 core 3.4GHz"},
    {"comp_cpubitness", "64"},
    {"comp_physram", "15.87 GB (62% Free)"},
    {"comp_osbitness", "64"},
    {"capture_property", "Kestrune test pattern / 1920x1080"},
    {"selected_crop", "400*880"},
    {"capture_source", ""},
    {"actual_sample", "400x880, 50 fps"},
    {"comp_manufacturer_model", ""},
    {"phidget_serial", "319947"},
    {"prog_id", "Kestrune_HDMI"},
    {"exe_name", "*"},
    {"prog_version", "IDE"},
    {"prog_major", "3"},
    {"prog_minor", "14"},
    {"prog_revision", "159"},
    {"compile_date", "2020-10-04 19:15"},
    {"computer_uptime", "*"},
    {"program_uptime", " 00:01,50"},
    {"exe_filedate", "*"},
    {"os_version", "Debian GNU/Linux 12 (bookworm)"},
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

const Pairs kRGBDefaults = {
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

const Pairs kKestruneDefaults = {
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
    {"box", "\r\n"}, {"box", "\r\n"}, {"box", "\r\n"}, {"box", "\r\n"},
    {"box", "\r\n"}, {"box", "\r\n"}, {"box", "\r\n"}, {"box", "\r\n"},
};

const Pairs kBoxDefaults = {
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

// Compares element names in order and texts, a "*" text meaning "any non-empty text".
void expect_leaves(pugi::xml_node section, const Pairs& want) {
    const Pairs got = leaves(section);
    ASSERT_EQ(got.size(), want.size()) << section.name();
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].first, want[i].first) << section.name() << " #" << i + 1;
        if (want[i].second == "*") {
            EXPECT_FALSE(got[i].second.empty()) << want[i].first;
        } else {
            EXPECT_EQ(got[i].second, want[i].second) << want[i].first;
        }
    }
}

class DefaultTree : public HeaderTest {
protected:
    DefaultTree() {
        saved_ = {g_My_Filename, g_Comp_Name, g_Comp_CPUInfo, g_Comp_CPUBitness, g_Comp_PhysRAM,
                  g_Comp_OSBitness, g_Capture_Property, g_Selected_Crop, g_Actual_Sample,
                  g_Phidget_Serial, g_Prog_ID, g_Version, g_OS_Version};
        saved_start_ = g_Start_Mill;
        g_My_Filename = "/captures/Cup_3.zk3";
        g_Comp_Name = "trackside";
        g_Comp_CPUInfo = "CPU= 586 4 core 3.4GHz";
        g_Comp_CPUBitness = "64";
        g_Comp_PhysRAM = "15.87 GB (62% Free)";
        g_Comp_OSBitness = "64";
        g_Capture_Property = "Kestrune test pattern / 1920x1080";
        g_Selected_Crop = "400*880";
        g_Actual_Sample = "400x880, 50 fps";
        g_Phidget_Serial = "319947";
        g_Prog_ID = "Kestrune_HDMI";
        g_Version = "3.14.159";
        g_OS_Version = "Debian GNU/Linux 12 (bookworm)";
        g_Start_Mill = static_cast<int32_t>(env.clock.tick());
        env.clock.advance(1500);
    }
    ~DefaultTree() override {
        std::string* g[] = {&g_My_Filename, &g_Comp_Name, &g_Comp_CPUInfo, &g_Comp_CPUBitness,
                            &g_Comp_PhysRAM, &g_Comp_OSBitness, &g_Capture_Property, &g_Selected_Crop,
                            &g_Actual_Sample, &g_Phidget_Serial, &g_Prog_ID, &g_Version, &g_OS_Version};
        for (size_t i = 0; i < saved_.size(); ++i) *g[i] = saved_[i];
        g_Start_Mill = saved_start_;
    }

private:
    std::vector<std::string> saved_;
    int32_t saved_start_ = 0;
};

TEST_F(DefaultTree, FullTreeMatchesTheTables) {
    env.clock = FakeClock(env.clock.tick(), {2026, 5, 16, 14, 30, 0, 0});
    build(true);
    pugi::xml_node first = h.DOM().first_child();
    ASSERT_EQ(first.type(), pugi::node_declaration);
    EXPECT_STREQ(first.attribute("version").value(), "1.0");
    EXPECT_STREQ(first.attribute("encoding").value(), "iso-8859-1");
    pugi::xml_node comment = first.next_sibling();
    ASSERT_EQ(comment.type(), pugi::node_comment);
    EXPECT_STREQ(comment.value(), "XML file containing ZKX ZK3 header");
    pugi::xml_node root = comment.next_sibling();
    EXPECT_STREQ(root.name(), "ZKX_header");
    EXPECT_FALSE(root.next_sibling());

    EXPECT_EQ(names(root), (std::vector<std::string>{"file_data", "RGB_data", "kestrune"}));
    expect_leaves(root.child("file_data"), kFileDataDefaults);
    expect_leaves(root.child("RGB_data"), kRGBDefaults);
    expect_leaves(root.child("kestrune"), kKestruneDefaults);
    int id = 1;
    for (pugi::xml_node box : root.child("kestrune").children("box")) {
        EXPECT_EQ(box.attribute("id").value(), std::to_string(id++));
        EXPECT_EQ(std::distance(box.attributes_begin(), box.attributes_end()), 1);
        expect_leaves(box, kBoxDefaults);
        expect_layout(box);
    }
    for (pugi::xml_node s : {root, root.child("file_data"), root.child("RGB_data"), root.child("kestrune")}) {
        expect_layout(s);
    }

    const Counts c = count(h.DOM());
    EXPECT_EQ(c.elements, 198);
    EXPECT_EQ(c.crlf, 209);
}

TEST_F(DefaultTree, WithoutFrameFormatSection) {
    build(false);
    pugi::xml_node root = h.DOM().child("ZKX_header");
    EXPECT_EQ(names(root), (std::vector<std::string>{"file_data", "kestrune"}));
    const Counts c = count(h.DOM());
    EXPECT_EQ(c.elements, 180);
    EXPECT_EQ(c.crlf, 190);
}

TEST_F(DefaultTree, DogRaceSectionNeedsModeAndFlag) {
    g_Dog_Race_Mode = false;
    build(true);
    EXPECT_EQ(names(h.DOM().child("ZKX_header")), (std::vector<std::string>{"file_data", "RGB_data"}));

    g_Dog_Race_Mode = true;
    h.Kestrune(false);
    build(true);
    EXPECT_EQ(names(h.DOM().child("ZKX_header")), (std::vector<std::string>{"file_data", "RGB_data"}));
}

TEST_F(DefaultTree, NewObjectAndRebuild) {
    EXPECT_FALSE(h.Has_XML());
    EXPECT_EQ(h.XML_string(), "");
    EXPECT_EQ(h.Len_XML(), 0);

    build(true);
    EXPECT_FALSE(h.Has_XML());  // only a parse sets it
    const std::string once = h.XML_string();
    EXPECT_EQ(h.XML_len(), static_cast<int32_t>(once.size()));

    // A second build starts from an empty document: nothing of the first remains.
    h.Kest_event("Spring Cup");
    h.Create_Header();
    EXPECT_EQ(h.XML_string(), once);
    EXPECT_EQ(h.Kest_event(), "Kest event name");
}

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

TEST_F(DefaultTree, DefaultDocumentFitsTheHeaderField) {
    build(true);
    const int32_t n = h.Len_XML();
    EXPECT_GT(n, 5000);
    EXPECT_LT(n, Cls_XML_header::Max_XML_Text);
}

}  // namespace
}  // namespace kestrune::ktest
