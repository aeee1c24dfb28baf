// The goal photos of the series, made from a recording written byte by byte whose frames
// hold known colours: each photo shows the colours of its box's goal frame, or of its
// goal field in field mode, with the line drawn over them; the series stops at the first
// row without a time.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <QImage>
#include <cstdlib>
#include <string>
#include <vector>

#include "race/goal_photos.h"
#include "race/result_array.h"
#include "recording/video_file_handler.h"
#include "tests/support/fixtures.h"
#include "tests/support/test_scope.h"
#include "tests/support/zk3_fixture_writer.h"

namespace kestrune::ktest {
namespace {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// Frame k (from 1) of the fixture: its top field (picture rows 0, 2, 4 ... from the top)
// in top_colour(k), its bottom field (rows 1, 3, 5 ...) in bottom_colour(k).
Rgb top_colour(int k) { return {40 * k, 200, 20}; }
Rgb bottom_colour(int k) { return {20, 60, 40 + 40 * k}; }

constexpr int kW = 64, kH = 48, kFrames = 4;

// A JPEG of w x h whose even rows are `top` and odd rows `bottom` (full chroma, best
// quality, so single rows keep their colour within a few steps).
std::vector<uint8_t> field_jpeg(int w, int h, Rgb top, Rgb bottom) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb c = y % 2 == 0 ? top : bottom;
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<uint8_t>(c.r);
            p[1] = static_cast<uint8_t>(c.g);
            p[2] = static_cast<uint8_t>(c.b);
        }
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(tj, px.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_444, 100, 0);
    std::vector<uint8_t> jpeg;
    if (rc == 0) jpeg.assign(out, out + size);
    tjFree(out);
    tjDestroy(tj);
    EXPECT_EQ(rc, 0);
    return jpeg;
}

::testing::AssertionResult near(const QImage& img, int x, int y, Rgb want, int tolerance = 12) {
    const QRgb c = img.pixel(x, y);
    if (std::abs(qRed(c) - want.r) <= tolerance && std::abs(qGreen(c) - want.g) <= tolerance &&
        std::abs(qBlue(c) - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << qRed(c) << "," << qGreen(c) << ","
                                         << qBlue(c) << ", wanted " << want.r << "," << want.g << "," << want.b;
}

Result_Type row(int16_t box) {
    Result_Type r;
    r.Box = box;
    return r;
}

class GoalPhotosTest : public ::testing::Test {
protected:
    void SetUp() override {
        Zk3Recording rec;
        rec.width = kW;
        rec.height = kH;
        rec.interlaced = true;
        for (int k = 1; k <= kFrames; ++k) {
            Zk3Slot s;
            s.capture_mill = 5000 + 40 * k;
            s.capture_local = 36000000 + 40 * k;
            s.capture_delta = 40;
            s.jpeg = field_jpeg(kW, kH, top_colour(k), bottom_colour(k));
            rec.frame_slots.push_back(std::move(s));
        }
        // Every box has a goal frame element, as a recording of the race window has.
        std::string text = zk3_header_text(rec);
        const std::string stored = "<dog_heat_time>000000</dog_heat_time>\r\n";
        for (size_t at = 0; (at = text.find(stored, at)) != std::string::npos; at += stored.size())
            text.insert(at + stored.size(), "<dog_heat_frame>0</dog_heat_frame>\r\n");
        rec.xml = text;
        const std::string path = dir.file("photos.zk3");
        write_zk3(path, rec);
        file.ID_string("Public");
        ASSERT_TRUE(file.Open_File(path, false));
        // Box 2 reached the line at image 3, box 5 at image 1, box 1 at image 4; box 4 did
        // not finish at image 2; box 6 has no time; box 3 has one but is ranked after box 6.
        time(2, 5000, 3);
        time(5, 5100, 1);
        time(1, 5200, 4);
        time(4, kTime_DNF, 2);
        time(3, 5300, 2);
    }
    void TearDown() override { file.Close_File(); }
    void time(int16_t box, int32_t t, int16_t image) {
        file.Kest_Heat_time(box, false, t);
        file.Kest_heat_frame(box, image);
    }
    Goal_Photo_View view(bool fields) const {
        Goal_Photo_View v;
        v.picture = QSize(kW, kH);
        v.fields = fields;
        return v;
    }

    test::Program_Scope env{{.traps_armed = false}};
    TempDir dir;
    cls_VideoFile_handler file;
    const Result_Array rows = {row(2), row(5), row(1), row(4), row(6), row(3)};
};

TEST_F(GoalPhotosTest, EachPhotoShowsItsBoxsGoalFrameOrFieldUpToTheFirstRowWithoutATime) {
    // Rank, box and the colours of the picture's even and odd rows: whole frames in frame
    // mode; in field mode image n is field n, the top field of frame (n + 1) / 2 when n is
    // odd, else its bottom field, made full size.
    struct Want {
        int rank;
        int16_t box;
        Rgb even, odd;
    };
    struct Case {
        bool fields;
        std::vector<Want> photos;
    } cases[] = {
        {false,
         {{1, 2, top_colour(3), bottom_colour(3)},
          {2, 5, top_colour(1), bottom_colour(1)},
          {3, 1, top_colour(4), bottom_colour(4)},
          {4, 4, top_colour(2), bottom_colour(2)}}},
        {true,
         {{1, 2, top_colour(2), top_colour(2)},
          {2, 5, top_colour(1), top_colour(1)},
          {3, 1, bottom_colour(2), bottom_colour(2)},
          {4, 4, bottom_colour(1), bottom_colour(1)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields ? "field mode" : "frame mode");
        const std::vector<Goal_Photo> photos = Compose_Goal_Photos(file, rows, view(c.fields));
        ASSERT_EQ(photos.size(), c.photos.size());  // box 6 has no time: box 3 is not photographed
        for (size_t i = 0; i < photos.size(); ++i) {
            const Want& w = c.photos[i];
            SCOPED_TRACE("rank " + std::to_string(w.rank));
            EXPECT_EQ(photos[i].rank, w.rank);
            EXPECT_EQ(photos[i].box, w.box);
            ASSERT_EQ(photos[i].picture.size(), QSize(kW, kH));
            for (const int x : {0, 17, kW - 1})
                for (const int y : {0, 10, 24, kH - 2}) {
                    EXPECT_TRUE(near(photos[i].picture, x, y, w.even));
                    EXPECT_TRUE(near(photos[i].picture, x, y + 1, w.odd));
                }
        }
    }
}

TEST_F(GoalPhotosTest, ThePictureIsStretchedLinedAndScaledAsThePictureShowsIt) {
    // The picture twice as wide as the recording (X-stretch 1/2), shown at half its size;
    // the goal line at x = 40 of the picture's pixels, in the goal colour.
    Goal_Photo_View v = view(true);
    v.picture = QSize(2 * kW, kH);
    v.line = Line_Ends{{40, 4}, {40, 43}};
    const QImage unscaled = Compose_Goal_Photo(file, 3, v);
    ASSERT_EQ(unscaled.size(), QSize(2 * kW, kH));
    const Rgb green{0x80, 0xFF, 0x80};
    int on_line = 0;
    for (int x = 38; x <= 42; ++x)
        if (near(unscaled, x, 24, green, 0)) ++on_line;
    EXPECT_GE(on_line, 1);  // the line's middle has its colour
    for (const int x : {0, 30, 50, 2 * kW - 1}) EXPECT_TRUE(near(unscaled, x, 24, top_colour(2)));
    EXPECT_TRUE(near(unscaled, 40, 1, top_colour(2)));  // above the line's upper end
    // Split colour for a split line.
    v.line_colour = kSplit_Line_Colour;
    const QImage split = Compose_Goal_Photo(file, 3, v);
    bool yellow = false;
    for (int x = 38; x <= 42; ++x) yellow = yellow || near(split, x, 24, {0xFF, 0xFF, 0x00}, 0);
    EXPECT_TRUE(yellow);

    v.line_colour = kGoal_Line_Colour;
    v.shown = QSize(kW, kH / 2);
    const QImage shown = Compose_Goal_Photo(file, 4, v);
    ASSERT_EQ(shown.size(), QSize(kW, kH / 2));
    for (const int x : {0, 10, kW - 1})
        for (const int y : {0, 6, kH / 2 - 1}) EXPECT_TRUE(near(shown, x, y, bottom_colour(2)));

    // No picture size: no photo.
    EXPECT_TRUE(Compose_Goal_Photo(file, 1, Goal_Photo_View{}).isNull());
}

TEST_F(GoalPhotosTest, AStoredFrameOutsideTheRecordingIsTakenAsItsNearestEnd) {
    // As the slider takes a value outside its range: 0 as the first image, past the end
    // as the last (frame 4; field 8, the bottom field of frame 4).
    time(2, 5000, 0);
    time(5, 5100, 99);
    for (const bool fields : {false, true}) {
        SCOPED_TRACE(fields);
        const auto photos = Compose_Goal_Photos(file, rows, view(fields));
        ASSERT_GE(photos.size(), 2u);
        EXPECT_TRUE(near(photos[0].picture, 5, 10, top_colour(1)));
        EXPECT_TRUE(near(photos[1].picture, 5, 11, bottom_colour(4)));
    }
}

TEST_F(GoalPhotosTest, TheSampleDataIsWrittenOverThePhotoWhenAsked) {
    Goal_Photo_View v = view(false);
    v.picture = QSize(10 * kW, 10 * kH);  // room for the text's lines
    const QImage plain = Compose_Goal_Photo(file, 2, v);
    v.sample_data = true;
    const QImage with = Compose_Goal_Photo(file, 2, v);
    // The blue box behind the text starts at the left edge, 1 % of the height down; the
    // lower right stays the frame.
    const int y = 10 * kH / 100 + 1;
    bool blue = false;
    for (int x = 0; x < 6; ++x) blue = blue || near(with, x, y, {0, 0, 255}, 0);
    EXPECT_TRUE(blue);
    EXPECT_TRUE(near(plain, 0, y, top_colour(2)) || near(plain, 0, y, bottom_colour(2)));
    EXPECT_TRUE(near(with, 10 * kW - 1, 465, top_colour(2)));  // source row 46: the top field
}

}  // namespace
}  // namespace kestrune::ktest
