// The DV header-area parse (Timecode_module) on frames encoded by libavcodec, with the
// packs the encoder leaves empty written byte by byte by the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/globals.h"
#include "recording/timecode_module.h"
#include "tests/support/dv_fixture.h"
#include "tests/support/test_scope.h"
#include "tests/support/locale_text.h"

namespace kestrune {
namespace {

using test::Dv_System;

// Checks DV_Header_Parse against frames built by the test support: a frame of the chosen system is
// made, single packs are written into it by the Dv_Put helpers, and the results are read through
// the global getters after each parse. Nothing is returned from the parse itself, so each call
// replaces what the previous one left, and the loops reuse one frame while rewriting only the pack
// under test. The fixture holds a Program_Scope for the whole test, and several tests end by
// checking that its error list stayed empty.
class DvTimecodeTest : public ::testing::Test {
protected:
    // Its errors list gathers what the program reports during the test; the tests that look at it
    // expect it still empty at the end.
    test::Program_Scope env;  // traps armed as in the program
    // Passes the whole frame buffer with its length; the results are read afterwards through the
    // global getters.
    void parse(const std::vector<uint8_t>& f) { DV_Header_Parse(f.data(), f.size()); }
};

TEST_F(DvTimecodeTest, PalFrameWithEveryPackReadsAsWritten) {
    auto f = test::Make_Dv_Frame(Dv_System::PAL, 0);
    // A PAL frame is 144000 bytes, against 120000 for NTSC below; the assert stops the test before
    // any pack is written if the encoder gave another size.
    ASSERT_EQ(f.size(), 144000u);
    test::Dv_Put_Timecode(f, 10, 21, 32, 17);
    test::Dv_Put_Rec_Date(f, 2007, 6, 5);
    test::Dv_Put_Rec_Time(f, 14, 3, 59);
    test::Dv_Put_Camera1(f, /*iris*/ 20, /*ae*/ 2, /*gain*/ 7, /*wb mode*/ 1, /*wb*/ 4);
    test::Dv_Put_Camera2(f, 63, 5);
    test::Dv_Put_Shutter(f, 300);
    parse(f);

    EXPECT_TRUE(DV_Header_Parsed());
    EXPECT_TRUE(DV_Header_ID_OK());
    // PAL reports 50 fields, NTSC 60.
    EXPECT_EQ(Get_DV_Field_C(), 50);
    EXPECT_EQ(Get_Timecode_String(), "10:21:32 frame: 17");
    // 10:21:32 is 37292 seconds; at 25 frames a second that is 932300, and frame 17 makes 932317.
    EXPECT_EQ(Timecode_To_Frames(), ((10 * 60 + 21) * 60 + 32) * 25 + 17);
    EXPECT_EQ(Get_Rec_DateTime_String(), "2007-06-05 14:03:59");
    EXPECT_EQ(Get_Rec_Hours(), 14);
    EXPECT_EQ(Get_Rec_Minutes(), 3);
    EXPECT_EQ(Get_DV_Single_String(), ktest::shown("5.7"));  // 2^(20/8) = 5.657
    // AE code 2 picks the third text of the list that CameraTexts checks.
    EXPECT_EQ(Get_AE_Mode_String(), "Shutter priority");
    EXPECT_EQ(Get_DV_Int_String(), "7");
    // Mode code 1 reads Hold and balance code 4 reads Sunlight, joined into one text.
    EXPECT_EQ(Get_WhiteBalance_String(), "Wb mode = Hold ,Wb = Sunlight");
    // Shutter 300 gives 1/(15000 / 300) = 1/50; ShutterValues checks the same rule at other
    // values.
    EXPECT_EQ(Get_Shutter_String(), "1/50");
    EXPECT_EQ(Get_DV_Field_A(), "63");
    EXPECT_EQ(Get_DV_Field_B(), "5");
    EXPECT_FALSE(Has_DV_Info());  // the encoder writes 4:3 (display select 0)
    EXPECT_TRUE(env.errors.empty());
}

TEST_F(DvTimecodeTest, NtscFrameGivesSixtyFields) {
    auto f = test::Make_Dv_Frame(Dv_System::NTSC, 1);
    ASSERT_EQ(f.size(), 120000u);
    test::Dv_Put_Timecode(f, 0, 0, 1, 29);
    parse(f);
    // 60 fields here where PAL gives 50.
    EXPECT_EQ(Get_DV_Field_C(), 60);
    EXPECT_TRUE(DV_Header_ID_OK());
    EXPECT_EQ(Get_Timecode_String(), "00:00:01 frame: 29");
    // The frame number is not checked against the system rate: 29 is accepted and added to 1 × 25,
    // giving 54.
    EXPECT_EQ(Timecode_To_Frames(), 25 + 29);  // always 25 a second
}

TEST_F(DvTimecodeTest, EncoderFrameWithoutPatchedPacks) {
    // The subcode and the unused VAUX packs hold FF: no time code, no date, no camera data.
    parse(test::Make_Dv_Frame(Dv_System::PAL, 2));
    EXPECT_EQ(Get_DV_Field_C(), 50);
    // With no time code pack the getters give zeros, unlike an out-of-range time code, which reads
    // No information.
    EXPECT_EQ(Get_Timecode_String(), "00:00:00 frame: 0");
    // The year is printed without padding, so an empty date begins with a single 0.
    EXPECT_EQ(Get_Rec_DateTime_String(), "0-00-00 00:00:00");
    EXPECT_EQ(Get_Shutter_String(), "No information");
    // With no camera pack both names stay empty, while a pack holding the no-information codes
    // gives text, as CameraTexts shows.
    EXPECT_EQ(Get_WhiteBalance_String(), "Wb mode =  ,Wb = ");
    EXPECT_EQ(Get_DV_Field_A(), "No info");
    EXPECT_EQ(Get_DV_Field_B(), "No info");
}

// The cases span 1940 to 2039, on both sides of 2000, and each must come back as the year written.
TEST_F(DvTimecodeTest, RecordingYearCenturyRule) {
    const struct {
        int written;
        int16_t year;
    } cases[] = {{2039, 2039}, {1940, 1940}, {2000, 2000}, {1999, 1999}, {2007, 2007}};
    auto f = test::Make_Dv_Frame(Dv_System::PAL, 0);
    // One frame serves every case: each write replaces the date pack and each parse replaces the
    // previous result.
    for (const auto& c : cases) {
        test::Dv_Put_Rec_Date(f, c.written, 12, 31);
        parse(f);
        // Only the first ten characters, the date, are compared; the streamed year labels any
        // failure.
        EXPECT_EQ(Get_Rec_DateTime_String().substr(0, 10), std::to_string(c.year) + "-12-31") << c.written;
    }
}

// Hours are accepted up to 24 and minutes and seconds up to 59; anything past that reads No
// information and converts to 0 frames. 24:59:59 frame 24 is 89999 seconds, 2249975 frames, plus
// 24 gives 2249999.
TEST_F(DvTimecodeTest, TimecodeValidityAndConversion) {
    const struct {
        int h, m, s, fr;
        const char* text;
        int32_t frames;
    } cases[] = {
        {1, 0, 0, 5, "01:00:00 frame: 5", 3600 * 25 + 5},
        {12, 0, 0, 0, "12:00:00 frame: 0", 12 * 3600 * 25},
        {24, 59, 59, 24, "24:59:59 frame: 24", ((24 * 60 + 59) * 60 + 59) * 25 + 24},
        {25, 0, 0, 0, "No information", 0},
        {3, 60, 0, 0, "No information", 0},
        {3, 0, 60, 0, "No information", 0},
    };
    auto f = test::Make_Dv_Frame(Dv_System::PAL, 0);
    for (const auto& c : cases) {
        test::Dv_Put_Timecode(f, c.h, c.m, c.s, c.fr);
        parse(f);
        EXPECT_EQ(Get_Timecode_String(), c.text) << c.h << ":" << c.m << ":" << c.s;
        EXPECT_EQ(Timecode_To_Frames(), c.frames);
    }
}

// Two time code packs with different hours are written; the one the parse meets first sets the
// result.
TEST_F(DvTimecodeTest, FirstTimecodePackInScanOrderCounts) {
    auto f = test::Make_Dv_Frame(Dv_System::PAL, 0);
    test::Dv_Put_Timecode(f, 2, 0, 0, 0, /*k*/ 2, /*m*/ 1);
    // Written second, but its k and m values put it ahead of the first pack in the parse's scan
    // order, so hour 1 is the one read.
    test::Dv_Put_Timecode(f, 1, 0, 0, 0, /*k*/ 1, /*m*/ 6);
    parse(f);
    EXPECT_EQ(Get_Timecode_String(), "01:00:00 frame: 0");
}

TEST_F(DvTimecodeTest, CameraTexts) {
    auto f = test::Make_Dv_Frame(Dv_System::PAL, 0);
    const char* ae[] = {"Fully automatic", "Gain priority", "Shutter priority", "Iris priority", "Manual",
                        "No information"};
    // Codes 0 to 4 are written as they stand; the no-information case writes 15, so ae[5] is
    // checked against raw code 15.
    for (int code = 0; code <= 5; ++code) {
        test::Dv_Put_Camera1(f, 0, code == 5 ? 15 : code, 0, 0, 0);
        parse(f);
        EXPECT_EQ(Get_AE_Mode_String(), ae[code]);
    }
    // Mode codes 4 to 6 read Invalid and 7 reads No Information; the balance code 31 used with
    // them reads No information.
    const char* modes[] = {"auto", "Hold", "One Push", "Preset", "Invalid", "Invalid", "Invalid", "No Information"};
    for (int code = 0; code <= 7; ++code) {
        test::Dv_Put_Camera1(f, 0, 0, 0, code, 31);
        parse(f);
        EXPECT_EQ(Get_WhiteBalance_String(), std::string("Wb mode = ") + modes[code] + " ,Wb = No information");
    }
    const char* wb[] = {"Candle", "Incandescent lamp", "Incandescent lamp (low temperature)",
                        "Incandescent lamp (high temperature)", "Sunlight", "Cloudiness", "Others", "No information"};
    // Mode 0 (auto) is held fixed while the balance code runs 0 to 7, the last reading No
    // information.
    for (int code = 0; code <= 7; ++code) {
        test::Dv_Put_Camera1(f, 0, 0, 0, 0, code);
        parse(f);
        EXPECT_EQ(Get_WhiteBalance_String(), std::string("Wb mode = auto ,Wb = ") + wb[code]);
    }
    // F-number 2^(iris/8) to one decimal.
    const struct {
        int iris;
        const char* text;
    } irises[] = {{0, "1"}, {4, "1.4"}, {8, "2"}, {16, "4"}, {24, "8"}};
    for (const auto& c : irises) {
        test::Dv_Put_Camera1(f, c.iris, 0, 0, 0, 0);
        parse(f);
        EXPECT_EQ(Get_DV_Single_String(), ktest::shown(c.text)) << c.iris;
    }
}

TEST_F(DvTimecodeTest, CameraTwoWithoutValues) {
    auto f = test::Make_Dv_Frame(Dv_System::PAL, 0);
    // 0xFF in the first value and -1 in the second both read No info.
    test::Dv_Put_Camera2(f, 0xFF, -1);
    parse(f);
    EXPECT_EQ(Get_DV_Field_A(), "No info");
    EXPECT_EQ(Get_DV_Field_B(), "No info");
    // A second value of 0 also reads No info, while 12 in the first is shown as written.
    test::Dv_Put_Camera2(f, 12, 0);
    parse(f);
    EXPECT_EQ(Get_DV_Field_A(), "12");
    EXPECT_EQ(Get_DV_Field_B(), "No info");
}

TEST_F(DvTimecodeTest, ShutterValues) {
    auto f = test::Make_Dv_Frame(Dv_System::PAL, 0);
    // Written once; each case rewrites only the shutter pack, so the time code check shows the
    // rest of the pack reading still ran.
    test::Dv_Put_Timecode(f, 0, 0, 2, 3);
    const struct {
        int value;
        const char* text;
    } cases[] = {{300, "1/50"}, {15000, "1/1"}, {30, "1/500"}, {1, "1/15000"}, {0, "No information"}};
    // The text is 1 over 15000 divided by the value: 15000 gives 1/1, 30 gives 1/500, 1 gives
    // 1/15000; 0 reads No information.
    for (const auto& c : cases) {
        test::Dv_Put_Shutter(f, c.value);
        parse(f);
        EXPECT_EQ(Get_Shutter_String(), c.text) << c.value;
        // A shutter value of 0 does not end the parse: the time code is still read.
        EXPECT_EQ(Get_Timecode_String(), "00:00:02 frame: 3");
    }
    EXPECT_TRUE(env.errors.empty());
}

TEST_F(DvTimecodeTest, DisplaySelectBitsTellWideScreen) {
    auto f = test::Make_Dv_Frame(Dv_System::PAL, 0);
    const struct {
        int disp;
        bool info;
    } cases[] = {{0, false}, {7, true}, {1, true}, {4, true}, {2, false}};
    // Display select 1, 4 and 7 report wide-screen info; 0 and 2 do not.
    for (const auto& c : cases) {
        test::Dv_Put_Display_Select(f, c.disp);
        parse(f);
        EXPECT_EQ(Has_DV_Info(), c.info) << c.disp;
    }
}

// A filled state is made first so the clearing can be seen; after each clearing the frame is
// parsed again, so the 479-byte case also starts from a filled state.
TEST_F(DvTimecodeTest, NothingToParseClearsEverything) {
    auto f = test::Make_Dv_Frame(Dv_System::PAL, 0);
    test::Dv_Put_Timecode(f, 1, 2, 3, 4);
    parse(f);
    // 1:02:03 is 3723 seconds, 93075 frames, and frame 4 makes 93079.
    ASSERT_EQ(Timecode_To_Frames(), ((1 * 60 + 2) * 60 + 3) * 25 + 4);
    // 479 bytes clears everything just as no data does.
    for (size_t size : {size_t{0}, size_t{479}}) {
        // Size 0 is passed with a null pointer, 479 with the real frame.
        DV_Header_Parse(size ? f.data() : nullptr, size);
        EXPECT_FALSE(DV_Header_Parsed());
        EXPECT_FALSE(DV_Header_ID_OK());
        EXPECT_EQ(Get_Timecode_String(), "00:00:00 frame: 0");
        EXPECT_EQ(Timecode_To_Frames(), 0);
        EXPECT_EQ(Get_DV_Field_C(), 0);
        EXPECT_EQ(Get_DV_Field_A(), "No info");
        EXPECT_EQ(Get_DV_Field_B(), "No info");
        EXPECT_EQ(Get_Rec_DateTime_String(), "0-00-00 00:00:00");
        parse(f);
    }
}

// Bytes 0 and 1 are zeroed so the ID check fails; the parse still runs and reads the time code.
TEST_F(DvTimecodeTest, ForeignHeaderIsParsedWithoutTouchingTheCaptureFaultFlag) {
    auto f = test::Make_Dv_Frame(Dv_System::PAL, 0);
    test::Dv_Put_Timecode(f, 0, 1, 0, 0);
    f[0] = 0x00;
    f[1] = 0x00;
    // Cleared first so the checks below show the parse did not set it.
    g_Error_Flag = false;
    parse(f);
    EXPECT_TRUE(DV_Header_Parsed());
    EXPECT_FALSE(DV_Header_ID_OK());
    EXPECT_EQ(Get_Timecode_String(), "00:01:00 frame: 0");
    EXPECT_FALSE(g_Error_Flag);
    // All zero: nothing of a DV frame.
    std::vector<uint8_t> zeros(480, 0);
    // 480 zero bytes: the ID check fails and the flag still stays false.
    parse(zeros);
    EXPECT_FALSE(DV_Header_ID_OK());
    EXPECT_FALSE(g_Error_Flag);
}

}  // namespace
}  // namespace kestrune
