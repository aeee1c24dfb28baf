// Reports on the open recording: the properties report, the frame time-stamp report and
// the header dump.
#include <sstream>

#include "core/file_helpers.h"
#include "core/time_helpers.h"
#include "platform/app_data.h"
#include "recording/reports.h"
#include "tests/recording/read_fixture.h"

namespace kestrune::ktest {
namespace {

// Adds nothing to ReadTest; the report functions are called on its handler.
class ReadReportsTest : public ReadTest {};

// Splits on CRLF only; a final CRLF adds no empty line because the loop stops once at reaches the
// end, so "a\r\nb\r\n" and "a\r\nb" both give {"a", "b"}.
std::vector<std::string> split_crlf(const std::string& text) {
    // Whether the text ends in a break is lost here, which is why the end is checked separately
    // where that matters.
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Reads the file as raw bytes, so CR characters stay in the text for split_crlf.
std::string file_text(const std::string& path) {
    const auto b = read_file_bytes(path);
    return std::string(b.begin(), b.end());
}

TEST_F(ReadReportsTest, PropertiesReportHasItsTwentyTwoLines) {
    // One slot sized so that the file is exactly 10 MiB; a rotated 880 x 400 recording.
    Zk3Recording rec;
    rec.width = 880;
    rec.height = 400;
    rec.rotated = true;
    // 10485760 - 32016 - 58 makes the header plus one slot of 58 fixed bytes exactly 10485760
    // bytes, 10 MiB.
    rec.room = 10485760 - 32016 - 58;
    Zk3Slot s;
    s.capture_mill = 1000;
    s.jpeg = make_test_jpeg(880, 400, 90, 90, 90);
    rec.frame_slots.push_back(s);
    const std::string path = write(rec);
    // Guards the size arithmetic above before the report's sizes are compared.
    ASSERT_EQ(read_file_bytes(path).size(), 10485760u);
    ASSERT_TRUE(handler.Open_File(path));

    // With one frame the average frame size is the whole file: 10485760 / 1024 = 10240 kB; the
    // rotated recording shows its dimensions swapped, 400*880.
    const std::vector<std::string> expected = {
        "File size: 10 MB",
        "Average frame size : 10240 kB",
        "Read RGB sample size  : 10453744",
        "Average compression ratio : 992%",
        "Frames : 1",
        "Segments : 1",
        "Rotated : True",
        "Dimensions : 400*880 Rotated",
        "Fourcc : IJL",
        "Codec : Intel",
        "Base Quality : 80",
        "Reduced Quality instances : 0",
        "JPG Threshold : 0000000/0000000",
        "Max JPG : 0",
        "Min JPG : 99999999",
        "Measured fps : 25",
        "Interlaced : True",
        "Capture Computer : TESTPC",
        "Capture property : Kestrune test pattern / 64x48",
        "Capture .exe name : kestrune",
        "Phidget serial : 123456",
        "Comment : 0000",
    };
    const std::string report = handler.ZK3_Properties();
    EXPECT_EQ(split_crlf(report), expected);
    // The last 14 characters are the whole last line, so the report ends without CRLF.
    EXPECT_EQ(report.substr(report.size() - 14), "Comment : 0000");  // no line break at the end
}

TEST_F(ReadReportsTest, PropertiesReportOfAnUprightRecordingWithoutFrames) {
    // No file was opened yet, so the report is empty instead of 22 lines of defaults.
    EXPECT_EQ(handler.ZK3_Properties(), "");  // no file name held
    Zk3Recording rec;
    // No slots at all: the file is only the 32016-byte header, which rounds down to 0 MB.
    rec.room = 4000;
    rec.interlaced = false;
    ASSERT_TRUE(handler.Open_File(write(rec)));
    const std::vector<std::string> lines = split_crlf(handler.ZK3_Properties());
    // Even without frames the report keeps all 22 lines.
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines[0], "File size: 0 MB");  // 32016 bytes
    EXPECT_EQ(lines[1], "Average frame size : 0 kB");
    EXPECT_EQ(lines[3], "Average compression ratio : 0%");
    EXPECT_EQ(lines[4], "Frames : 0");
    EXPECT_EQ(lines[6], "Rotated : False");
    // Without rotation the dimensions carry no "Rotated" suffix.
    EXPECT_EQ(lines[7], "Dimensions : 64*48");
    EXPECT_EQ(lines[16], "Interlaced : False");
}

TEST_F(ReadReportsTest, TimestampReportListsEveryFrame) {
    // 100 frames 8 by 8, first tick 5000, 40 apart; the last argument 36000000 ms is ten hours,
    // matching the 10:00:00,00 local time of frame 1.
    Zk3Recording rec = make_zk3_recording(100, 8, 8, 5000, 40, 36000000);
    // The file name with its space is what the report's title line carries.
    ASSERT_TRUE(handler.Open_File(write(rec, "race 7.zk3")));
    // Frame 50 is shown first, so that the check at the end can see the report left it shown.
    handler.Draw_RGB_frame(50, box);
    const std::string path = Write_Timestamp_Report(handler);

    EXPECT_EQ(ParsePath(path, kPathFolder), app_data_folder_path() + "/");
    // The name is a fixed prefix followed by a stamp taken from the clock that the fixture sets.
    EXPECT_EQ(ParsePath(path, kPathName), "frame_report2026_05_16 14_30_00.csv");
    EXPECT_TRUE(env.prompter.shown("Timestamp report written at; " + path));

    const std::string text = file_text(path);
    // Unlike the properties report, this file ends with a CRLF.
    ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
    const std::vector<std::string> lines = split_crlf(text);
    // 102 lines: the title, the column line and one row for each of the 100 frames.
    ASSERT_EQ(lines.size(), 102u);
    EXPECT_EQ(lines[0], "\" Timestamp report for file: race 7.zk3\"");
    EXPECT_EQ(lines[1], "Frame;Capture_mill;Capture_delta;Capture_local;");
    EXPECT_EQ(lines[2], "001;5000;000; 10:00:00,00");
    EXPECT_EQ(lines[3], "002;5040;040; 10:00:00,04");
    // The last row: tick 5000 + 99 * 40 = 8960 and 3.96 s after the first.
    EXPECT_EQ(lines[101], "100;8960;040; 10:00:03,96");
    // The report does not disturb what is shown.
    EXPECT_EQ(handler.Timestamp_long(), 5000 + 49 * 40);
}

TEST_F(ReadReportsTest, TimestampReportDeltas) {
    // Six frames from tick 900, 40 apart, with a local start of 1000 ms, so slots 1 to 3 have
    // ticks 900, 940 and 980.
    Zk3Recording rec = make_zk3_recording(6, 8, 8, 900, 40, 1000);
    // Slot 4's tick is 980 + 1500 = 2480; its row shows a delta of 000, not 1500.
    rec.frame_slots[3].capture_mill = rec.frame_slots[2].capture_mill + 1500;  // a pause between captures
    rec.frame_slots[4].capture_mill = rec.frame_slots[3].capture_mill + 40;
    rec.frame_slots[4].start_tag = "XXXX";                               // damaged: repeats the one before
    // Slot 6 is 80 past slot 4's 2480, giving 2560, and its delta 080 is taken from the repeated
    // 2480 of the damaged row.
    rec.frame_slots[5].capture_mill = rec.frame_slots[3].capture_mill + 80;
    ASSERT_TRUE(handler.Open_File(write(rec)));
    const std::vector<std::string> lines = split_crlf(file_text(Write_Timestamp_Report(handler)));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[2], "001;900;900; 00:01,00");   // the first tick itself when 1000 or less
    EXPECT_EQ(lines[3], "002;940;040; 00:01,04");
    EXPECT_EQ(lines[4], "003;980;040; 00:01,08");
    EXPECT_EQ(lines[5], "004;2480;000; 00:01,12");  // after the pause
    EXPECT_EQ(lines[6], "005;2480;000; 00:01,12");  // damaged slot
    EXPECT_EQ(lines[7], "006;2560;080; 00:01,20");
}

TEST_F(ReadReportsTest, TimestampReportOfARecordingWithoutFrames) {
    Zk3Recording rec;
    rec.room = 4000;
    ASSERT_TRUE(handler.Open_File(write(rec)));
    // Only the title and the column line remain when there are no frames.
    EXPECT_EQ(split_crlf(file_text(Write_Timestamp_Report(handler))).size(), 2u);
}

TEST_F(ReadReportsTest, NumberFormatOfThreeDigits) {
    struct Case {
        int64_t v;
        const char* text;
    } cases[] = {{7, "007"}, {0, "000"}, {40, "040"}, {1234, "1234"}, {-5, "-005"}};
    for (const auto& c : cases) EXPECT_EQ(Format_000(c.v), c.text);
}

TEST_F(ReadReportsTest, HeaderDumpWritesTheRecordingsDocument) {
    ASSERT_TRUE(handler.Open_File(write(make_zk3_recording(2, 8, 8))));
    const std::string path = dir.file("xmldump_test.xml");
    // Writes the open recording's header document to the given path; the heat name comes from the
    // fixture recording.
    handler.Dump_XML_Header(path);
    const std::string text = file_text(path);
    EXPECT_NE(text.find("<kest_heat_name>Fixture Heat</kest_heat_name>"), std::string::npos);
}

}  // namespace
}  // namespace kestrune::ktest
