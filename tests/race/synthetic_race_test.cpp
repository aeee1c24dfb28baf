// The photo-finish on the synthetic race: a heat of the test pattern is captured on the fake
// clock, cropped as the capture engine crops, and stored with the recording writer; the
// race window opens it, and each runner's box is clicked on the first image in which that
// runner has reached the finish line (judged from the picture shown). Every stored time
// then lies within one frame period (one field period when interlaced) of the crossing
// tick the source reported, and the image clicked is the picture (the field when
// interlaced) the source reports as the first to show the runner at the line.
#include <QSlider>
#include <QTest>

#include <cmath>
#include <memory>
#include <vector>

#include "imaging/picture_box.h"
#include "platform/capture/capture_component.h"
#include "platform/capture/crop_convert.h"
#include "platform/capture/test_pattern.h"
#include "recording/video_file_handler.h"
#include "tests/race/race_fixture.h"
#include "tests/race/viewing_fixture.h"

namespace kestrune::ktest {
namespace {

using namespace kestrune::capture;

struct Race_Case {
    int format;    // index of the test pattern's formats
    int32_t cx, cy;  // crop
    int32_t period_ms;  // one frame, or one field when interlaced
};

class SyntheticRaceTest : public RaceWindowTest, public ::testing::WithParamInterface<Race_Case> {};

double colour_distance(int32_t p, Bgr c) {
    const double dr = (p & 0xFF) - c.r, dg = ((p >> 8) & 0xFF) - c.g, db = ((p >> 16) & 0xFF) - c.b;
    return std::sqrt(db * db + dg * dg + dr * dr);
}

// The runner's colour is the nearest of the colours that can be there.
bool shows_runner(int32_t p, int runner) {
    const double d = colour_distance(p, box_colour(runner));
    return d < colour_distance(p, kTrackColour) && d < colour_distance(p, kLineColour);
}

TEST_P(SyntheticRaceTest, EachStoredTimeLiesWithinOnePeriodOfTheCrossing) {
    const Race_Case rc = GetParam();
    Form_Kestrune& w = load();
    g_Goal_Compensation = 0;  // the synthetic camera has no delay

    // Capture the heat: the source runs from the heat start; frames between 2.7 s and 3.6 s
    // (the crossings lie between 3.0 s and 3.3 s) are kept.
    FrameCollection frames;
    frames.set_memory_limit(size_t{2} << 30);
    CaptureComponent cam;
    const auto names = source_names();
    int source = 0;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == kTestPatternName) source = int(i) + 1;
    ASSERT_GT(source, 0);
    ASSERT_EQ(cam.SelectSource("video:" + std::to_string(source)), source);
    cam.SetProperty("SetFormat", std::to_string(rc.format));
    bool keep = false;
    uint32_t last_tick = 0;
    cam.Advise([&](const Frame& f) {
        if (!keep) return;
        const int32_t xs = int32_t(std::nearbyint(f.format.width / 2.0 - rc.cx / 2.0));
        const int32_t ys = int32_t(std::nearbyint(f.format.height / 2.0 - rc.cy / 2.0));
        const size_t stride = dib_stride(rc.cx);
        std::vector<uint8_t> px(stride * size_t(rc.cy));
        ASSERT_EQ(crop_to_bgr(f.format, f.data, f.length, xs, ys, rc.cx, rc.cy, px.data(), stride), CropResult::Ok);
        auto buf = std::make_unique<CVideobuff_RGB>();
        buf->set_RGB_Length(int32_t(px.size()));
        buf->FillData_RGB(px.data(), px.size());
        buf->PutTimestamp(int32_t(f.tick), f.local_ms, last_tick ? int32_t(f.tick - last_tick) : 0);
        last_tick = f.tick;
        frames.Add(std::move(buf));
    });
    cam.Run();
    const auto run = last_pattern_run();
    ASSERT_TRUE(run);
    const uint32_t start = run->start_tick;
    clock().advance(2700);
    keep = true;
    for (int i = 0; i < 90; ++i) clock().advance(10);
    keep = false;
    cam.Stop();
    ASSERT_GT(frames.Count(), 10);

    Heat_Recording_Spec s;
    s.width = rc.cx;
    s.height = rc.cy;
    s.interlaced = run->format.interlaced;
    s.fps = int16_t(std::lround(run->format.fps()));
    s.start_tick = std::to_string(start);
    s.goal_line = "5,5,5,20";  // drawn away from the finish line of the picture
    s.split_line = "5,5,5,20";
    const std::string path = scope->data_folder() + "/synthetic.zk3";
    write_heat_recording(path, s, &frames);

    w.Handle_Open(path);
    ASSERT_TRUE(w.Recording_Object().File_open());
    EXPECT_EQ(w.Showing_Fields(), run->format.interlaced);

    // The column just before the line in the crop: a runner covers it once its leading edge
    // is on the line's first column (one pixel before the crossing instant).
    const int32_t col = rc.cx / 2 - 2;
    int32_t offset = 0;
    const int32_t ys = int32_t(std::nearbyint(run->format.height / 2.0 - rc.cy / 2.0));
    for (int runner = 1; runner <= 6; ++runner) {
        const RunnerRows rows = runner_rows(run->format, runner);
        const int32_t row = rows.top + 2 - ys;
        int found = 0;
        for (int v = w.Slider_play->minimum(); v <= w.Slider_play->maximum() && !found; ++v) {
            w.Slider_play->setValue(v);
            // The picture as decoded (field made full size), at one pixel per pixel.
            const cDIBSection& shown =
                w.Showing_Fields() ? w.Recording_Object().Field_Image() : w.Recording_Object().Frame_Image();
            if (shows_runner(shown.Pixel_Long(col, row), runner)) found = v;
        }
        ASSERT_GT(found, 1) << "runner " << runner;
        w.Slider_play->setValue(found);
        w.Command_BOX_set_time_Click(runner - 1);
        const int32_t stored = w.Recording_Object().Kest_Heat_time(int16_t(runner), false);
        const int32_t truth = int32_t(pattern_crossing_tick(runner) - start);
        EXPECT_GE(stored, truth - rc.period_ms) << "runner " << runner << " image " << found;
        EXPECT_LE(stored, truth + rc.period_ms) << "runner " << runner;
        EXPECT_EQ(w.Recording_Object().Kest_heat_frame(int16_t(runner)), found);
        // The image found is the picture (field when interlaced) the source reports as the
        // first to show the runner at the line: every runner's time stands the same few ms
        // from that picture's instant.
        const PatternCrossing seen = pattern_crossing_picture(runner);
        EXPECT_EQ(seen.field == 0, !run->format.interlaced);
        const int32_t from_picture = stored - int32_t(seen.tick - start);
        if (runner == 1) offset = from_picture;
        EXPECT_EQ(from_picture, offset) << "runner " << runner << " image " << found;
    }
    EXPECT_GE(offset, 0);
    EXPECT_LT(offset, rc.period_ms);
    EXPECT_TRUE(scope->errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, SyntheticRaceTest,
                         ::testing::Values(Race_Case{4, 400, 576, 20},    // 720x576 interlaced 25 fps
                                           Race_Case{0, 400, 880, 20},    // 1920x1080 50 fps
                                           Race_Case{2, 400, 880, 40},    // 1920x1080 25 fps
                                           // 1920x1080 interlaced 25 fps, every menu crop
                                           Race_Case{6, 400, 880, 20}, Race_Case{6, 600, 1080, 20},
                                           Race_Case{6, 576, 720, 20}));

}  // namespace
}  // namespace kestrune::ktest
