// A heat recorded end to end on the fake clock: the synthetic race at 1920x1080 and 50 f/s,
// the virtual start box, two captures, and the recording read back byte by byte.
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/file_helpers.h"
#include "core/globals.h"
#include "imaging/video_buffer.h"
#include "tests/race/live_fixture.h"

namespace kestrune::ktest {
namespace {

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

int32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}

TEST_F(LiveRoadTest, AHeatIsRecordedFromTheStartBoxWithTwoCaptures) {
    with_event_file();
    Write_INI("Goal_lines", "Goal_line1", "200,88,200,792", g_ini_File_Path);
    Write_INI("Goal_lines", "Goal_line2", "150,50,151,800", g_ini_File_Path);
    load();
    ASSERT_TRUE(g_Event_File_Loaded);
    ASSERT_TRUE(w->Load_Completed());
    ASSERT_TRUE(w->m_Phidget_Attached);

    click("Command_start_camera");
    EXPECT_EQ(control("Command_start_camera")->text(), "Stop camera");
    const uint32_t camera_start = scope.clock.tick();
    advance(3000);
    EXPECT_TRUE(w->obj_Capture_HDMI->Camera_Running()) << w->obj_Capture_HDMI->LastError() << " | "
                                                       << scope.prompter.last_message();
    EXPECT_GT(w->obj_Capture_HDMI->HDMI_events(), 100);
    EXPECT_EQ(w->obj_Capture_HDMI->Running_Fps(), 50);
    EXPECT_EQ(text("Label_running_fps"), "50 f/s");
    EXPECT_EQ(g_Running_Fps, 50);

    click("Command_initiate_file");
    const std::string path = w->m_Recording_Path;
    ASSERT_FALSE(path.empty()) << scope.prompter.last_message();
    EXPECT_EQ(path.rfind(captures.path() + "/Spring Cup_2_2026_05_16 14_30_", 0), 0u) << path;
    EXPECT_EQ(w->Text_filename->text().toStdString(), path);
    EXPECT_TRUE(FileExists(path));

    advance(500);
    input(2, true);  // the start push button
    input(2, false);
    const uint32_t heat_start = w->m_Heat_start;
    ASSERT_NE(heat_start, 0u);
    EXPECT_EQ(sound.plays, 1);

    // First capture: over the finish, from 5.8 s to 6.5 s after the camera start.
    advance(camera_start + 5800 - scope.clock.tick());
    input(3, true);
    EXPECT_TRUE(w->m_Capture_Held);
    advance(700);
    const int32_t n1 = g_HDMI_Buffer.Count();
    // The heat clock runs from the start signal.
    const uint32_t last_tick_of_clock = heat_start + (scope.clock.tick() - heat_start) / 50 * 50;
    EXPECT_EQ(w->Label_heat_time->text().toStdString(), live::Heat_Clock_Text(last_tick_of_clock, heat_start));
    EXPECT_EQ(w->Label_heat_time->text().toStdString(), " 00:03,00");  // 3 s after the start
    EXPECT_GE(n1, 34);
    input(3, false);
    EXPECT_FALSE(w->m_Capture_Held);
    EXPECT_EQ(g_HDMI_Buffer.Count(), 0);
    EXPECT_EQ(text("Label_filesize").left(3), "1/ ");

    // Second capture: ten frames.
    advance(300);
    input(5, true);
    advance(200);
    const int32_t n2 = g_HDMI_Buffer.Count();
    EXPECT_GE(n2, 9);
    input(5, false);
    EXPECT_EQ(text("Label_filesize").left(3), "2/ ");

    click("Command_finish");
    EXPECT_EQ(w->m_Heat_start, 0u);
    EXPECT_TRUE(w->m_Recording_Path.empty());
    EXPECT_EQ(control("Command_start_camera")->text(), "Start camera");
    EXPECT_EQ(Read_INI("Settings", "last_file", g_ini_File_Path, ""), path);
    EXPECT_TRUE(scope.errors.empty()) << scope.errors.last().location << ": " << scope.errors.last().description;
    EXPECT_EQ(scope.prompter.beeps(), 0);

    // The recording, read back.
    cls_VideoFile_handler r;
    ASSERT_TRUE(r.Open_File(path));
    EXPECT_EQ(r.num_Frames(), n1 + n2);
    EXPECT_EQ(r.Segments_Num(), 2);
    EXPECT_EQ(r.Measured_fps(), 50);
    EXPECT_EQ(r.Width(), 400);
    EXPECT_EQ(r.Height(), 880);
    EXPECT_EQ(r.Kest_event(), "Spring Cup");
    EXPECT_EQ(r.Kest_Heat_ID(), "2");
    EXPECT_EQ(r.Kest_Heat_Name(), "Puppy final");
    for (int16_t b = 1; b <= 6; ++b) EXPECT_EQ(r.Kest_Dog_name(b), kDogs[b - 1]) << b;
    EXPECT_EQ(r.Kest_Goal_Finish(), Line_Text(Line_Ends{w->m_Line_Top[1], w->m_Line_Bottom[1]}));
    EXPECT_EQ(r.Kest_Goal_Split(), Line_Text(Line_Ends{w->m_Line_Top[2], w->m_Line_Bottom[2]}));
    EXPECT_EQ(r.Kest_Goal_Finish(), "200,88,200,792");
    EXPECT_EQ(r.Kest_Goal_Split(), "150,50,151,800");
    EXPECT_EQ(r.Kest_box_delay(), "30");
    EXPECT_EQ(r.Kest_Goal_compensation(), "120");
    EXPECT_EQ(r.Kest_Split_compensation(), "80");
    EXPECT_EQ(r.Phidget_serial(), "112233");
    EXPECT_EQ(uint32_t(r.Kest_start_PC_mill()), heat_start);
    const int32_t slot = r.Read_RGB_Sample_size();
    r.Close_File();

    // Byte by byte: the header block, then equal slots, each tagged, stamps rising.
    const std::vector<uint8_t> bytes = file_bytes(path);
    ASSERT_GT(slot, 58);
    ASSERT_EQ((bytes.size() - 32016) % size_t(slot), 0u);
    ASSERT_EQ(int32_t((bytes.size() - 32016) / size_t(slot)), n1 + n2);
    std::vector<uint32_t> stamps;
    for (int32_t k = 0; k < n1 + n2; ++k) {
        const size_t at = 32016 + size_t(k) * size_t(slot);
        EXPECT_EQ(std::memcmp(&bytes[at], "RGBS", 4), 0) << k;
        EXPECT_EQ(std::memcmp(&bytes[at + size_t(slot) - 4], "RGBF", 4), 0) << k;
        stamps.push_back(uint32_t(le32(bytes, at + 8)));
    }
    for (size_t k = 1; k < stamps.size(); ++k) EXPECT_GT(stamps[k], stamps[k - 1]) << k;
    // Every frame of the second capture came after every frame of the first.
    EXPECT_GE(stamps[size_t(n1)] - stamps[size_t(n1) - 1], 300u);
    // The runners crossed inside the first capture.
    for (int runner = 1; runner <= 6; ++runner) {
        const uint32_t crossing = capture::pattern_crossing_tick(runner);
        EXPECT_GE(crossing, stamps.front()) << runner;
        EXPECT_LE(crossing, stamps[size_t(n1) - 1]) << runner;
    }
    EXPECT_GT(stamps.front(), heat_start);
}

}  // namespace
}  // namespace kestrune::ktest
