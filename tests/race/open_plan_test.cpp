// The plan of opening a recording, computed from the recording alone (no window).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "race/open_plan.h"
#include "recording/video_file_handler.h"
#include "viewing_fixture.h"

namespace kestrune::ktest {
namespace {

class OpenPlanTest : public ViewingTest {};

// Each case writes its own recording, opens it, plans the open and checks every field of the plan
// against values worked out by hand from the spec.
TEST_F(OpenPlanTest, WhatARecordingShowsComesFromItsHeaderAndFrames) {
    struct Case {
        const char* what;
        Heat_Recording_Spec spec;
        // Set, the file is made mode 0444 before the open, and the caption must end with
        // "(read-only)".
        bool read_only;
        // Expected, from the spec (not from the code's formulas).
        int32_t start;
        // Only interlaced recordings at the default rate show fields; interlaced at 50 f/s still
        // shows frames.
        bool fields;
        // Two slider images a frame when fields show, so 10 frames give 20 and 4 frames give 8;
        // otherwise one a frame.
        int32_t images;
        std::optional<std::string> goal, split;
        // Empty where the header's heat length is empty.
        const char* length;
    };
    // The lines expected when a spec sets no goal_line or split_line of its own.
    const std::string goal = "32,4,32,43", split = "20,4,20,43";
    Case cases[] = {
        {"interlaced at 25 f/s: two fields a frame", {.ticks = even_ticks(10, 5000, 40), .start_tick = "4000"},
         false, 4000, true, 20, goal, split, "480 m"},
        {"progressive: one image a frame", {.interlaced = false, .ticks = even_ticks(7, 5000, 40), .start_tick = "4000"},
         false, 4000, false, 7, goal, split, "480 m"},
        {"interlaced at 50 f/s: frames", {.fps = 50, .ticks = even_ticks(6, 5000, 20), .start_tick = "4000"},
         false, 4000, false, 6, goal, split, "480 m"},
        {"never started, no length, lines that are not lines (the open reads them)",
         {.ticks = even_ticks(4, 5000, 40), .goal_line = "N/A", .split_line = "1,2,3", .heat_length = ""},
         false, 0, true, 8, "N/A", "1,2,3", ""},
        {"read-only", {.width = 80, .height = 60, .ticks = even_ticks(3, 5000, 40), .start_tick = "4000"},
         true, 4000, true, 6, goal, split, "480 m"},
    };
    int n = 0;
    for (Case& c : cases) {
        // ++n gives every case its own file, plan1.zk3 to plan5.zk3.
        const std::string path = dir.file("plan" + std::to_string(++n) + ".zk3");
        write_heat_recording(path, c.spec);
        // The mode goes back to 0644 once the file is closed.
        if (c.read_only) ::chmod(path.c_str(), 0444);
        cls_VideoFile_handler file;
        ASSERT_TRUE(file.Open_File(path)) << c.what;
        const Open_Plan p = Plan_Open(file, path, "Kestrune");
        EXPECT_EQ(p.start_pc_mill, c.start) << c.what;
        EXPECT_EQ(p.show_fields, c.fields) << c.what;
        EXPECT_EQ(p.picture_width, c.spec.width) << c.what;
        EXPECT_EQ(p.picture_height, c.spec.height) << c.what;
        EXPECT_EQ(p.slider_images, c.images) << c.what;
        EXPECT_EQ(p.frame_size_text, std::to_string(c.spec.width) + "*" + std::to_string(c.spec.height)) << c.what;
        EXPECT_EQ(p.goal_line, c.goal) << c.what;
        EXPECT_EQ(p.split_line, c.split) << c.what;
        EXPECT_EQ(p.heat_id, "3") << c.what;
        EXPECT_EQ(p.heat_name, "Test Heat") << c.what;
        EXPECT_EQ(p.event, "Test Event") << c.what;
        EXPECT_EQ(p.heat_length_text, c.length) << c.what;
        // No blank stands between the path and "(read-only)".
        EXPECT_EQ(p.window_caption, "Kestrune " + path + (c.read_only ? "(read-only)" : "")) << c.what;
        file.Close_File();
        ::chmod(path.c_str(), 0644);
    }
    // No open, not even the one with lines that are not lines, may report anything.
    EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace kestrune::ktest
