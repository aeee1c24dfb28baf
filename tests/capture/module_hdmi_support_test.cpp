// The format text of a video format.
#include <gtest/gtest.h>

#include "capture/module_hdmi_support.h"
#include "tests/capture/capture_fixture.h"

namespace kestrune {
namespace {

using ktest::CaptureTest;

// Sets only the size and the frame duration; every other field keeps the default of
// capture::VideoFormat, so a test that needs a different field, as the format block below, changes
// it after the call.
capture::VideoFormat fmt(int32_t w, int32_t h, int64_t duration) {
    capture::VideoFormat f;
    f.width = w;
    f.height = h;
    f.frame_duration = duration;
    return f;
}

// The duration is in 100 ns units, as the cases show: 10000000 / 200000 = 50 fps, and 10000000 /
// 1600000 = 6.25, which is written with one decimal after rounding.
TEST_F(CaptureTest, ProcessAmtWritesSizeAndRateRoundedToOneDecimalTiesToEven) {
    struct Case {
        int32_t w, h;
        int64_t duration;
        std::string text;
    } cases[] = {
        {1920, 1080, 200000, "1920*1080/50"},
        {1920, 1080, 400000, "1920*1080/25"},
        {1280, 720, 166833, ktest::amt("1280*720/59.9")},
        {640, 480, 333667, "640*480/30"},       // 29.97 rounds to 30.0, written without ".0"
        {320, 240, 1600000, ktest::amt("320*240/6.2")},     // exactly 6.25: the tie goes to the even 6.2
        {320, 240, 320000, ktest::amt("320*240/31.2")},     // exactly 31.25
        {720, 576, 400000, "720*576/25"},
        {-4, 0, 10000000, "-4*0/1"},            // sizes written as signed numbers
    };
    // Streaming the duration names the failing case in the message.
    for (const auto& c : cases) EXPECT_EQ(Process_AMT(fmt(c.w, c.h, c.duration)), c.text) << c.duration;
}

TEST_F(CaptureTest, ProcessAmtSaysCorruptDataWithoutAFormatBlock) {
    capture::VideoFormat f = fmt(1920, 1080, 200000);
    f.has_format_block = false;
    EXPECT_EQ(Process_AMT(f), "Corrupt data!");
    EXPECT_EQ(Process_AMT(std::nullopt), "Corrupt data!");
}

// With G_compiled set, the error is reported under the routine and module names and the text comes
// back empty; with it cleared, the same input throws RuntimeError.
TEST_F(CaptureTest, ProcessAmtReportsAZeroFrameDurationAndGivesEmptyText) {
    G_compiled = true;
    EXPECT_EQ(Process_AMT(fmt(1920, 1080, 0)), "");
    EXPECT_TRUE(reported("Process_AMT of Module Module_HDMI_Support"));
    G_compiled = false;
    EXPECT_THROW(Process_AMT(fmt(1920, 1080, 0)), RuntimeError);
}

// A whole rate such as 50 gets no separator, because no decimal part is written.
TEST(FormatRateText, UsesTheGivenDecimalSeparator) {
    EXPECT_EQ(Format_Rate_Text(166833, ","), "59,9");
    EXPECT_EQ(Format_Rate_Text(200000, ","), "50");
}

}  // namespace
}  // namespace kestrune
