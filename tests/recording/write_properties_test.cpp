// The heat properties and the file-data accessors of the recording-file object: what
// the race window stores survives a rewrite and a fresh read of the file.
#include "tests/recording/write_fixture.h"

namespace kestrune::ktest {
namespace {

using PropertiesTest = WriteTest;

TEST_F(PropertiesTest, HeatValuesSurviveAReopen) {
    const std::string path = dir.file("heat.zk3");
    auto h = initiated_small(path);
    // A fresh recording has never started: the start tick reads 0.
    EXPECT_EQ(h->Kest_start_PC_mill(), 0);

    h->Kest_heat_start_local(52212345);
    h->Kest_start_PC_mill(-1294967296);  // a tick past 2^31
    h->Kest_start_DateTime("2026-12-14 15:03:07");
    h->Write_XML_Header();
    h->Kest_Heat_time(3, true, 12345);
    h->Kest_Heat_time(3, false, 28888);
    h->Kest_Heat_time(5, false, 888888);
    h->Kest_Heat_Click_Time(3, 1000123);
    h->Kest_heat_frame(3, 311);
    h->Kest_split_frame(3, 120);
    h->Kest_dead_heat(6, true);
    h->Kest_Dog_name(1, "Lucky");
    h->Kest_event("Spring Cup");
    h->Kest_Heat_Name("Final");
    h->Write_XML_Header();
    add_frames(3);
    capture_end(*h);
    h.reset();

    // Another object reads the stored header back.
    auto r = make_handler();
    r->Header().XML_string(zk3::header_text8(zk3::parse_header(read_bytes(path).data())));
    EXPECT_EQ(r->Kest_heat_start_local(), 52212345);
    EXPECT_EQ(r->Kest_start_PC_mill(), -1294967296);
    EXPECT_EQ(r->Kest_start_DateTime(), "2026-12-14 15:03:07");
    EXPECT_EQ(r->Kest_Heat_time(3, true), 12345);
    EXPECT_EQ(r->Kest_Heat_time(3, false), 28888);
    EXPECT_EQ(r->Kest_Heat_time(5, false), 888888);
    EXPECT_EQ(r->Kest_Heat_Click_Time(3), 1000123);
    EXPECT_EQ(r->Kest_heat_frame(3), 311);
    EXPECT_EQ(r->Kest_split_frame(3), 120);
    EXPECT_TRUE(r->Kest_dead_heat(6));
    EXPECT_FALSE(r->Kest_dead_heat(5));
    EXPECT_EQ(r->Kest_Dog_name(1), "Lucky");
    EXPECT_EQ(r->Kest_Dog_name(2), "Dog 2");
    EXPECT_EQ(r->Kest_event(), "Spring Cup");
    EXPECT_EQ(r->Kest_Heat_ID(), "1");
    EXPECT_EQ(r->Kest_Heat_Name(), "Final");
    EXPECT_EQ(r->Kest_Goal_Finish(), "200,0,200,879");
    EXPECT_EQ(r->Kest_Goal_Split(), "0,0,0,0");
    EXPECT_EQ(r->Kest_Goal_compensation(), "0");
    EXPECT_EQ(r->Kest_Split_compensation(), "0");
    EXPECT_EQ(r->Kest_box_delay(), "0");
    EXPECT_EQ(r->Phidget_serial(), "12345");
    EXPECT_EQ(r->Measured_fps(), 50);
    EXPECT_TRUE(r->RGB_interlaced());
    EXPECT_FALSE(r->RGB_Rotated());
    EXPECT_EQ(r->Start_HDMI_events(1), 0);

    // And through the object's own opening for viewing.
    auto v = make_handler();
    ASSERT_TRUE(v->Open_File(path)) << env.prompter.last_message();
    EXPECT_EQ(v->Kest_start_PC_mill(), -1294967296);
    EXPECT_EQ(v->Kest_Heat_time(3, false), 28888);
    EXPECT_EQ(v->Kest_Heat_Name(), "Final");
    EXPECT_TRUE(v->Kest_dead_heat(6));
    v->Close_File();
    EXPECT_TRUE(reports.empty());
}

TEST_F(PropertiesTest, TrappedReadersReportAndGiveTheirFallback) {
    G_compiled = true;
    auto h = make_handler();  // its document was never filled
    EXPECT_EQ(h->Kest_Heat_time(3, false), 0);
    EXPECT_EQ(h->Kest_heat_frame(3), 0);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].location, "Kest_Heat_time of Class Module cls_AVI_handler");
    EXPECT_EQ(reports[1].location, "Kest_heat_frame of Class Module cls_AVI_handler");
    h->Kest_Goal_Split("1,2,3,4");  // fails in the empty document: ignored, not reported
    EXPECT_EQ(reports.size(), 2u);

    width = 64;
    height = 48;
    initiate(*h, dir.file("heat.zk3"));
    // A box outside 1..8 is refused by the header.
    reports.clear();
    EXPECT_EQ(h->Kest_Heat_time(9, false), 0);
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(PropertiesTest, FileNameSuffixAndFrameRate) {
    auto h = make_handler();
    struct {
        const char* path;
        const char* suffix;
    } cases[] = {{"/races/heat.zk3", "zk3"}, {"/races/HEAT.ZK3", "ZK3"}, {"/races.d/heat", ""}};
    for (auto c : cases) {
        h->File_name(c.path);
        EXPECT_EQ(h->File_name(), c.path);
        EXPECT_EQ(h->File_Suffix(), c.suffix);
    }
    width = 64;
    height = 48;
    initiate(*h, dir.file("heat.zk3"));
    h->Running_Fps(25);
    EXPECT_EQ(h->Header().RGB_fps(), "25");
    EXPECT_EQ(h->Measured_fps(), 25);
    // The frame rate set at the capture end reaches the document, not the file.
    h->Measured_fps(48);
    EXPECT_EQ(stored_header(read_bytes(dir.file("heat.zk3")))->RGB_fps(), "50");
}

TEST_F(PropertiesTest, FrameRateTextIsReadLikeEveryHeaderNumber) {
    auto h = make_handler();
    width = 64;
    height = 48;
    initiate(*h, dir.file("heat.zk3"));
    // The frame time follows the same reading: 40 ms a frame up to 30 fps, 20 ms above.
    struct {
        const char* text;
        int16_t fps;
        int16_t mill;
    } cases[] = {{"25", 25, 40},   {" 050 ", 50, 20}, {"24.5", 24, 40}, {"25.5", 26, 40},
                 {"40.50000000000000001", 41, 20}, {"30.4", 30, 40},  {"30.5", 30, 40},
                 {"30.6", 31, 20}, {"\t30", 30, 40}};
    for (auto c : cases) {
        SCOPED_TRACE(c.text);
        // A stored text as another writer may have left it (the property writes whole numbers).
        h->Header().DOM().select_node("//RGB_fps").node().text().set(c.text);
        EXPECT_EQ(h->Measured_fps(), c.fps);
        EXPECT_EQ(h->mill_per_Frame(), c.mill);
    }
    h->Header().DOM().select_node("//RGB_fps").node().text().set("40000");
    EXPECT_THROW(h->Measured_fps(), RuntimeError);
}

}  // namespace
}  // namespace kestrune::ktest
