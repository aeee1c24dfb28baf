// The field-pixel accessors, the drawing surfaces of the reading images, the own-code
// field extraction and the time stamp of the older multi-stream drawing.
#include "tests/recording/read_fixture.h"

namespace kestrune::ktest {
namespace {

// Tests Legacy accessors of the reading handler on recordings written by the read fixture: field
// pixel get, set and let, the drawing surfaces of the frame, field and rotated images,
// Deinterlace_DIBS and Multi_TimeStamp. Images tagged row by row by striped and read back by
// rows_of let field extraction results be compared as lists of source rows. A Draw_RGB_Field or
// Draw_RGB_frame call comes first, since the pixels, the extracted field and the time stamp all
// depend on what was drawn last.
class ExtraReadFramesTest : public ReadTest {};

// An image whose stored rows (0 = bottom) each have their own colour: row r is r + 1 in
// every byte, so a row's first pixel tells which source row it came from.
std::unique_ptr<cDIBSection> striped(int32_t w, int32_t h) {
    auto img = std::make_unique<cDIBSection>();
    EXPECT_TRUE(img->Create(w, h));
    // Only the w*3 pixel bytes of each row are set, leaving any row padding as created; as the tag
    // is one byte, tags wrap past 255 rows.
    for (int32_t r = 0; r < h; ++r)
        std::memset(img->DIBSectionBitsPtr() + static_cast<size_t>(r) * img->BytesPerScanLine(), r + 1,
                    static_cast<size_t>(w) * 3);
    return img;
}

// The source row each stored row of img came from.
std::vector<int> rows_of(const cDIBSection& img) {
    std::vector<int> out;
    // The first byte of each row, less 1, undoes the tag striped wrote.
    for (int32_t r = 0; r < img.Height(); ++r)
        out.push_back(img.DIBSectionBitsPtr()[static_cast<size_t>(r) * img.BytesPerScanLine()] - 1);
    return out;
}

TEST_F(ExtraReadFramesTest, FieldPixelsAreThoseOfTheFieldImageOrOfTheTurnedOne) {
    for (const bool rotated : {false, true}) {
        SCOPED_TRACE(rotated);
        Zk3Recording rec = make_zk3_recording(2, 64, 48);
        rec.rotated = rotated;
        ASSERT_TRUE(handler.Open_File(write(rec)));
        handler.Draw_RGB_Field(1, box);
        // When rotated, the accessors work on the turned image, whose width is the recording's
        // height, 48.
        const cDIBSection& img = rotated ? handler.Rotate_Image() : handler.Field_Image();
        const int16_t w = static_cast<int16_t>(img.Width()), h = static_cast<int16_t>(img.Height());
        EXPECT_EQ(w, rotated ? 48 : 64);
        // The first pixel, an inner one and the last corner must match the image read directly.
        for (const auto& [x, y] : {std::pair<int16_t, int16_t>{0, 0}, {5, 7}, {int16_t(w - 1), int16_t(h - 1)}})
            EXPECT_EQ(handler.Legacy().Get_Field_Pixel(x, y), img.Pixel_Long(x, y));
        // Outside the picture: no colour, and setting changes nothing.
        for (const auto& [x, y] : {std::pair<int16_t, int16_t>{-1, 0}, {0, -1}, {w, 0}, {0, h}}) {
            EXPECT_EQ(handler.Legacy().Get_Field_Pixel(x, y), -1);
            handler.Legacy().Set_Field_Pixel(x, y, 0x00FF00);
        }
        handler.Legacy().Set_Field_Pixel(5, 7, 0x0000FF);
        EXPECT_EQ(img.Pixel_Long(5, 7), 0x0000FF);
        // Let_Field_Pixel stores a colour that Get_Field_Pixel reads back.
        handler.Legacy().Let_Field_Pixel(6, 7, 0xABCDEF);
        EXPECT_EQ(handler.Legacy().Get_Field_Pixel(6, 7), 0xABCDEF);
        // Colours above 0xFFFFFF and negative ones throw, and pixel 5,7 keeps 0x0000FF.
        EXPECT_THROW(handler.Legacy().Set_Field_Pixel(5, 7, 0x1000000), RuntimeError);
        EXPECT_THROW(handler.Legacy().Set_Field_Pixel(5, 7, -1), RuntimeError);
        EXPECT_EQ(img.Pixel_Long(5, 7), 0x0000FF);
    }
}

TEST_F(ExtraReadFramesTest, DrawingSurfacesNameTheFrameFieldAndRotationImages) {
    Zk3Recording rec = make_zk3_recording(2, 64, 48);
    rec.rotated = true;
    ASSERT_TRUE(handler.Open_File(write(rec)));
    handler.Draw_RGB_Field(2, box);
    struct Case {
        DeviceContext dc;
        const cDIBSection& img;
    } cases[] = {{handler.Legacy().NonInt_HDC(), handler.Frame_Image()},
                 {handler.Legacy().DEint_HDC(), handler.Field_Image()},
                 {handler.Legacy().Rotated_HDC(), handler.Rotate_Image()}};
    // Each device context matches its image in size and in the colour of pixel 2,3.
    for (const auto& c : cases) {
        ASSERT_TRUE(c.dc.valid());
        EXPECT_EQ(c.dc.width(), c.img.Width());
        EXPECT_EQ(c.dc.height(), c.img.Height());
        EXPECT_EQ(c.dc.get_pixel(2, 3), c.img.Pixel_Long(2, 3));
    }
}

// With height 6 and field 1 shown, rows 0 and 1 are copied and rows 2 and 4 each fill two rows:
// 0,1,2,2,4,4. Field 2 does the same with rows 1, 3 and 5: 0,1,1,3,3,5. Heights 2 and 3 show the
// first two rows always kept.
TEST_F(ExtraReadFramesTest, OwnCodeFieldExtractionDoublesTheRowsOfTheShownField) {
    ASSERT_TRUE(handler.Open_File(write(make_zk3_recording(2, 64, 48))));
    struct Case {
        int32_t field_drawn;  // 0: nothing drawn, 99 after a whole frame
        int32_t height;
        std::vector<int> rows;
    } cases[] = {
        {0, 6, {0, 1, 1, 3, 3, 5}},  // nothing shown yet counts as field 2
        {1, 6, {0, 1, 2, 2, 4, 4}},
        {2, 6, {0, 1, 1, 3, 3, 5}},
        {99, 6, {0, 1, 1, 3, 3, 5}},
        {1, 5, {0, 1, 2, 2, 4}},
        {2, 5, {0, 1, 1, 3, 3}},
        {1, 2, {0, 1}},
        {2, 2, {0, 1}},
        {2, 3, {0, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "field " << c.field_drawn << " height " << c.height);
        // The cases run in order on one handler, so the 0 case, being first, sees nothing drawn;
        // the draws only set which field counts as shown.
        if (c.field_drawn == 99)
            handler.Draw_RGB_frame(1, box);
        else if (c.field_drawn > 0)
            handler.Draw_RGB_Field(c.field_drawn, box);
        auto src = striped(5, c.height);
        cDIBSection target;
        ASSERT_TRUE(target.Create(5, c.height));
        // The third argument, 7 here and left out below, does not change the rows.
        EXPECT_TRUE(handler.Legacy().Deinterlace_DIBS(target, *src, 7));
        EXPECT_EQ(rows_of(target), c.rows);
        EXPECT_EQ(rows_of(*src), rows_of(*striped(5, c.height)));  // the source is untouched
        // In place, on one image, the result is the same.
        auto same = striped(5, c.height);
        // Source and target being one image gives the same rows.
        EXPECT_TRUE(handler.Legacy().Deinterlace_DIBS(*same, *same));
        EXPECT_EQ(rows_of(*same), c.rows);
    }
}

TEST_F(ExtraReadFramesTest, OwnCodeFieldExtractionRefusesImagesOfAnotherSize) {
    auto src = striped(5, 6);
    // Any width or height differing from the 5 by 6 source is refused and the target left
    // unchanged.
    for (const auto& [w, h] : {std::pair<int, int>{5, 5}, {4, 6}, {6, 6}, {5, 7}}) {
        auto target = striped(w, h);
        const auto before = rows_of(*target);
        EXPECT_FALSE(handler.Legacy().Deinterlace_DIBS(*target, *src));
        EXPECT_EQ(rows_of(*target), before);
    }
    // An image never created is refused both as target and as source.
    cDIBSection empty;
    EXPECT_FALSE(handler.Legacy().Deinterlace_DIBS(empty, *src));
    auto target = striped(5, 6);
    EXPECT_FALSE(handler.Legacy().Deinterlace_DIBS(*target, empty));
}

// The stamp is the capture time rounded to a step of 40, less 10, with 20 more for a second field.
TEST_F(ExtraReadFramesTest, MultiStreamTimeStampIsTheRoundedTickPlusTheSecondField) {
    Zk3Recording rec = make_zk3_recording(3, 64, 48);
    rec.frame_slots[0].capture_mill = 1020;  // rounds to 1040, less 10
    rec.frame_slots[1].capture_mill = 1060;  // 26.5 rounds to 26: 1030
    rec.frame_slots[2].capture_mill = -5;    // before the tick wraps: 0 - 10
    ASSERT_TRUE(handler.Open_File(write(rec)));
    handler.Draw_RGB_frame(1, box);
    // Frame 1 uses slot 1; 25.5 and 26.5 both becoming 26 shows halves go to the even step.
    EXPECT_EQ(handler.Legacy().Multi_TimeStamp(), 1030);
    handler.Draw_RGB_Field(1, box);
    // The argument 1 gives the same value as the default after field 1 is drawn.
    EXPECT_EQ(handler.Legacy().Multi_TimeStamp(1), 1030);
    handler.Draw_RGB_Field(2, box);
    // Field 2 is the second field of frame 1: 1030 + 20 = 1050.
    EXPECT_EQ(handler.Legacy().Multi_TimeStamp(), 1050);
    handler.Draw_RGB_Field(3, box);
    // Field 3 is the first field of frame 2, whose slot gives 1030.
    EXPECT_EQ(handler.Legacy().Multi_TimeStamp(), 1030);
    handler.Draw_RGB_frame(3, box);
    EXPECT_EQ(handler.Legacy().Multi_TimeStamp(), -10);
    EXPECT_EQ(handler.Legacy().Old_HeatStart(), 0);
}

}  // namespace
}  // namespace kestrune::ktest
