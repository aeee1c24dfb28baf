// The frame path: stamps, frame counts, the running rate window, the rate over frames 31
// to 131, and the centred crop checked against the synthetic race's own pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "capture/capture_hdmi.h"
#include "core/hooks.h"
#include "imaging/picture_box.h"
#include "platform/capture/crop_convert.h"
#include "tests/capture/capture_fixture.h"

namespace kestrune {
namespace {

using ktest::CaptureTest;
using ktest::SmallFrames;

// Feeds frames 1..50 at 20 ms steps from `start`, then frames 51..100 spread evenly over
// `window_ms`, so the second 50-frame window lasts exactly window_ms.
uint32_t feed_two_windows(cls_Capture_HDMI& e, const SmallFrames& f, uint32_t start, int32_t window_ms) {
    uint32_t t = start;
    for (int i = 1; i <= 50; ++i) f.feed(e, t = start + uint32_t(20 * i));
    const uint32_t t50 = t;
    for (int k = 1; k <= 50; ++k) f.feed(e, t = t50 + uint32_t(std::lround(double(window_ms) * k / 50.0)));
    return t;
}

TEST_F(CaptureTest, RateWindowAcceptsRatesFrom24To52RoundedTiesToEven) {
    struct Case {
        const char* what;
        uint32_t start;
        int32_t window_ms;
        int16_t rate;
    } cases[] = {
        {"50 frames in 1000 ms", 1000000, 1000, 50},
        {"in 2000 ms", 1000000, 2000, 25},
        {"in 900 ms: 56, rejected", 1000000, 900, 0},
        {"in 1900 ms: 26.3", 1000000, 1900, 26},
        {"23 rejected", 1000000, 2174, 0},
        {"53 rejected", 1000000, 943, 0},
        {"24 accepted", 1000000, 2083, 24},
        {"52 accepted", 1000000, 962, 52},
        {"window across the tick wrap", 0xFFFFFB00u, 1000, 50},
        {"tick beyond 2^31 at the first window", 0x80000100u, 1000, 50},
    };
    SmallFrames f;
    for (const auto& c : cases) {
        cls_Capture_HDMI e;
        feed_two_windows(e, f, c.start, c.window_ms);
        EXPECT_EQ(e.Running_Fps(), c.rate) << c.what;
        EXPECT_EQ(e.HDMI_events(), 100) << c.what;
    }
}

TEST_F(CaptureTest, RejectedWindowStartsANewOneButAnEmptyWindowDoesNot) {
    SmallFrames f;
    cls_Capture_HDMI e;
    uint32_t t = feed_two_windows(e, f, 5000, 1000);
    ASSERT_EQ(e.Running_Fps(), 50);
    // Window 3: 900 ms, rejected; the rate stays, window 4 is measured from its end.
    for (int k = 1; k <= 50; ++k) f.feed(e, t += 18);
    EXPECT_EQ(e.Running_Fps(), 50);
    for (int k = 1; k <= 50; ++k) f.feed(e, t += 40);
    EXPECT_EQ(e.Running_Fps(), 25);
    // Window 5: every frame at the same tick, nothing measured; the window stays open and
    // the next frame measures it.
    for (int k = 1; k <= 50; ++k) f.feed(e, t);
    EXPECT_EQ(e.Running_Fps(), 25);
    f.feed(e, t += 1000);
    EXPECT_EQ(e.Running_Fps(), 50);
}

TEST_F(CaptureTest, TenFrameTimeAndMeasuredRateFromFrames21To131) {
    SmallFrames f;
    cls_Capture_HDMI e;
    uint32_t t = 0xFFFFF000u;  // the ticks wrap on the way
    for (int i = 1; i <= 130; ++i) {
        f.feed(e, t += 20);
        if (i == 30) {
            EXPECT_EQ(e.HDMI_10_mill(), 0);
        }
    }
    EXPECT_EQ(e.HDMI_10_mill(), 200);
    EXPECT_EQ(e.Measured_fps(), 0.0f);  // before frame 131
    f.feed(e, t += 20);
    EXPECT_EQ(e.Measured_fps(), 50.0f);

    cls_Capture_HDMI slow;
    t = 1000;
    for (int i = 1; i <= 131; ++i) f.feed(slow, t += (i > 31 ? 39 : 40));  // 3900 ms: 25.6
    EXPECT_EQ(slow.Measured_fps(), 26.0f);
    EXPECT_EQ(slow.HDMI_10_mill(), 400);
}

TEST_F(CaptureTest, MeasuredRateOfEqualTicksIsReportedAsZero) {
    SmallFrames f;
    cls_Capture_HDMI e;
    for (int i = 1; i <= 131; ++i) f.feed(e, 7000);
    G_compiled = true;
    EXPECT_EQ(e.Measured_fps(), 0.0f);
    EXPECT_TRUE(reported("Measured_fps of Class Module cls_Capture_HDMI"));
}

TEST_F(CaptureTest, StampIsTheTickTheLayerReceivedTheFrameNotTheHandlingTime) {
    SmallFrames f;
    cls_Capture_HDMI e;
    int events = 0;
    QObject::connect(&e, &cls_Capture_HDMI::HDMIreceived, [&] { ++events; });
    env.clock.set_tick(50000);
    // The frame arrived at tick 49500 and waited 500 ms in the queue.
    f.feed(e, 49500, 52200123);
    EXPECT_EQ(e.last_Capture_mill(), 49500);
    EXPECT_EQ(e.last_Capture_local(), 52200123);
    EXPECT_EQ(e.last_Capture_delta(), 0);  // first frame: 49500 since tick 0, over 10000
    f.feed(e, 49520, 52200143);
    EXPECT_EQ(e.last_Capture_delta(), 20);
    f.feed(e, 49510, 52200133);  // out of order: a negative delta reads as 0
    EXPECT_EQ(e.last_Capture_delta(), 0);
    EXPECT_EQ(events, 3);
    EXPECT_EQ(e.HDMI_events(), 3);
}

TEST_F(CaptureTest, ShortFrameIsDroppedAndCountedWithoutAnEvent) {
    SmallFrames f;
    cls_Capture_HDMI e;
    e.set_HDMI_Crop(4, 2);
    e.set_Do_CROP(true);
    int events = 0;
    QObject::connect(&e, &cls_Capture_HDMI::HDMIreceived, [&] { ++events; });
    f.feed(e, 1000);
    f.feed(e, 1020, 0, f.bytes.size() - 1);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(e.HDMI_events(), 1);
    EXPECT_EQ(e.Dropped_Frames(), 1u);
    EXPECT_EQ(e.last_Capture_mill(), 1000);
    EXPECT_FALSE(g_Error_Flag);
}

TEST_F(CaptureTest, ArmTurnsOncePerHundredFramesAndEventComesWithoutCrop) {
    SmallFrames f;
    cls_Capture_HDMI e;
    int events = 0;
    QObject::connect(&e, &cls_Capture_HDMI::HDMIreceived, [&] { ++events; });
    for (int i = 1; i <= 100; ++i) f.feed(e, 1000 + 20 * i);
    EXPECT_EQ(e.Arm_Counter(), 100.0f);
    f.feed(e, 4000);
    EXPECT_EQ(e.Arm_Counter(), 1.0f);
    EXPECT_EQ(events, 101);
    EXPECT_EQ(e.HDMI_Sample_Dimensions(), "8*4");
}

TEST_F(CaptureTest, CropThatDoesNotFitTheFrameStopsAllCaptureButStillRaisesTheEvent) {
    SmallFrames f;  // 8x4, smaller than the crop
    cls_Capture_HDMI e;
    e.set_HDMI_Crop(400, 880);
    e.set_Do_CROP(true);
    int events = 0, stops = 0;
    QObject::connect(&e, &cls_Capture_HDMI::HDMIreceived, [&] { ++events; });
    hooks::Stop_all_cams = [&] { ++stops; };
    f.feed(e, 1000);
    hooks::Stop_all_cams = nullptr;
    EXPECT_EQ(events, 1);
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(g_Error_Flag);
}

// ---- With the synthetic race ---------------------------------------------------------------

// Pixel (x, y from the top) of a bottom-up 24-bit image.
const uint8_t* dib_pixel(const uint8_t* bits, int32_t w, int32_t h, int32_t x, int32_t y) {
    return bits + size_t(h - 1 - y) * capture::dib_stride(w) + size_t(x) * 3;
}

TEST_F(CaptureTest, CropsOfTheMenuSizesAreTheCentredRectangleOfTheFrameUpright) {
    struct Case {
        int16_t cx, cy;
        int32_t xs, ys;
    } cases[] = {
        {400, 880, 760, 100}, {600, 1080, 660, 0}, {576, 720, 672, 180},  // the menu sizes
        {401, 881, 760, 100},   // 759.5 and 99.5: ties go to the even offset
        {1920, 1080, 0, 0},     // the whole frame
    };
    save_source(capture::kTestPatternName, "0");
    limit_25(false);
    for (const auto& c : cases) {
        cls_Capture_HDMI e;
        start_camera(e, c.cx, c.cy);
        ASSERT_TRUE(e.Camera_Running());
        const auto run = capture::last_pattern_run();
        ASSERT_TRUE(run.has_value());
        int checked = 0;
        QObject::connect(&e, &cls_Capture_HDMI::HDMIreceived, [&] {
            const cDIBSection& crop = e.Crop_Image();
            const uint8_t* bits = crop.DIBSectionBitsPtr();
            const uint32_t t_ms = e.last_Capture_mill() - run->start_tick;
            const int64_t n = capture::read_frame_number_in_crop(bits, c.cx, c.cy, 1920, 1080);
            // (The reader of the frame number knows only some crops.)
            if (c.cx != 576 && c.cx != 1920) {
                EXPECT_EQ(n, int64_t(t_ms / 20)) << c.cx;
            }
            if (checked++ != 3) return;
            // The whole crop against the frame the source drew, pixel for pixel.
            std::vector<uint8_t> frame;
            capture::render_pattern(run->settings, run->format, uint64_t(t_ms / 20), double(t_ms), frame);
            int bad = 0;
            for (int32_t y = 0; y < c.cy && bad < 5; ++y) {
                const uint8_t* got = dib_pixel(bits, c.cx, c.cy, 0, y);
                const uint8_t* want = dib_pixel(frame.data(), 1920, 1080, c.xs, c.ys + y);
                if (std::memcmp(got, want, size_t(c.cx) * 3) != 0) {
                    ADD_FAILURE() << c.cx << "*" << c.cy << " differs in crop row " << y;
                    ++bad;
                }
            }
            // The finish line (frame columns 959 and 960) is in the crop's middle columns.
            const uint8_t* line = dib_pixel(bits, c.cx, c.cy, 959 - c.xs, 0);
            EXPECT_EQ((capture::Bgr{line[0], line[1], line[2]}), capture::kLineColour) << c.cx;
        });
        env.clock.advance(200);
        EXPECT_GE(checked, 4) << c.cx;
        EXPECT_FALSE(g_Error_Flag);
        EXPECT_EQ(e.Crop_Image().Width(), c.cx);
        EXPECT_EQ(e.Crop_Image().Height(), c.cy);
    }
}

TEST_F(CaptureTest, CropOfAYuyvFrameShowsTheSameRace) {
    save_source(capture::kTestPatternName, "1");  // 1920x1080 YUYV
    limit_25(false);
    cls_Capture_HDMI e;
    start_camera(e, 400, 880);
    ASSERT_TRUE(e.Camera_Running());
    const uint32_t start = capture::last_pattern_run()->start_tick;
    int frames = 0;
    QObject::connect(&e, &cls_Capture_HDMI::HDMIreceived, [&] {
        ++frames;
        const uint8_t* bits = e.Crop_Image().DIBSectionBitsPtr();
        EXPECT_EQ(capture::read_frame_number_in_crop(bits, 400, 880, 1920, 1080),
                  int64_t((e.last_Capture_mill() - start) / 20));
        // 4:2:2 shares colour between pixel pairs, so compare brightness: the finish line
        // is bright, the track beside it dark.
        auto luma = [&](int32_t x) {
            const uint8_t* p = dib_pixel(bits, 400, 880, x, 0);
            return 0.11 * p[0] + 0.59 * p[1] + 0.3 * p[2];
        };
        EXPECT_GT(luma(959 - 760), 170.0);
        EXPECT_GT(luma(960 - 760), 170.0);
        EXPECT_LT(luma(900 - 760), 120.0);
    });
    env.clock.advance(100);
    EXPECT_GT(frames, 3);
}

TEST_F(CaptureTest, EveryFrameCarriesItsOwnTickLocalTimeAndDelta) {
    save_source(capture::kTestPatternName, "0");
    limit_25(false);
    cls_Capture_HDMI e;
    start_camera(e, 400, 880);
    const uint32_t start = capture::last_pattern_run()->start_tick;
    std::vector<uint32_t> ticks;
    std::vector<int32_t> deltas;
    QObject::connect(&e, &cls_Capture_HDMI::HDMIreceived, [&] {
        EXPECT_EQ(uint32_t(e.last_Capture_mill()), env.clock.tick());
        EXPECT_EQ(e.last_Capture_local(), env.clock.local_ms());
        ticks.push_back(uint32_t(e.last_Capture_mill()));
        deltas.push_back(e.last_Capture_delta());
    });
    env.clock.advance(3000);
    ASSERT_GE(ticks.size(), 150u);
    for (size_t i = 0; i < ticks.size(); ++i) EXPECT_EQ(ticks[i], start + 20 * i) << i;
    EXPECT_EQ(deltas[0], 0);  // since tick 0 of the engine's life: over 10 s, read as 0
    for (size_t i = 1; i < deltas.size(); ++i) EXPECT_EQ(deltas[i], 20) << i;
    EXPECT_EQ(e.Running_Fps(), 50);
    EXPECT_EQ(e.Measured_fps(), 50.0f);
    EXPECT_EQ(e.HDMI_10_mill(), 200);
    EXPECT_EQ(e.HDMI_Sample_Dimensions(), "1920*1080");
}

TEST_F(CaptureTest, TwentyFiveFpsLimitDeliversEverySecondFrame) {
    save_source(capture::kTestPatternName, "0");
    limit_25(true);
    cls_Capture_HDMI e;
    start_camera(e, 400, 880);
    std::vector<int32_t> deltas;
    QObject::connect(&e, &cls_Capture_HDMI::HDMIreceived, [&] { deltas.push_back(e.last_Capture_delta()); });
    env.clock.advance(4200);
    ASSERT_GT(deltas.size(), 100u);
    for (size_t i = 1; i < deltas.size(); ++i) EXPECT_EQ(deltas[i], 40) << i;
    EXPECT_EQ(e.Running_Fps(), 25);
}

TEST_F(CaptureTest, RestartResetsRatesAndRereadsTheVideoHeader) {
    save_source(capture::kTestPatternName, "0");
    limit_25(false);
    cls_Capture_HDMI e;
    start_camera(e, 400, 600);
    env.clock.advance(3000);
    ASSERT_EQ(e.Running_Fps(), 50);
    ASSERT_EQ(e.Measured_fps(), 50.0f);
    e.Stop_Capture();

    // Same source, another format (1280x720 at 59.94).
    e.Component().SetProperty("SetFormat", "3");
    e.Capture_Run();
    ASSERT_TRUE(e.Camera_Running());
    EXPECT_EQ(e.Running_Fps(), 0);
    EXPECT_EQ(e.Measured_fps(), 0.0f);
    EXPECT_EQ(e.HDMI_10_mill(), 0);
    EXPECT_EQ(e.HDMI_events(), 0);
    EXPECT_EQ(e.HDMI_Sample_Dimensions(), "1280*720");
    env.clock.advance(1000);  // about 60 frames: frames 21 and 31 of this run, not 131
    EXPECT_GT(e.HDMI_10_mill(), 160);
    EXPECT_LT(e.HDMI_10_mill(), 175);
    EXPECT_EQ(e.Measured_fps(), 0.0f);
}

TEST_F(CaptureTest, DrawingTheArmAndTheCropIntoPictureBoxes) {
    save_source(capture::kTestPatternName, "0");
    limit_25(false);
    cls_Capture_HDMI e;
    start_camera(e, 400, 880);
    PictureBox arm, out;
    arm.setInnerSize(40, 40);
    out.setInnerSize(400, 880);
    QObject::connect(&e, &cls_Capture_HDMI::HDMIreceived, [&] {
        e.Draw_Running_Arm_2(arm, 0xFF0000);
        e.Draw_Cropped_DIB(out);
    });
    env.clock.advance(500);  // 26 frames: the arm points to about 3 o'clock
    const QImage& a = arm.image();
    EXPECT_EQ(a.pixelColor(30, 20), QColor(0, 0, 255));   // blue arm, right of the centre
    EXPECT_NE(a.pixelColor(10, 20), QColor(0, 0, 255));
    // The finish line runs down the middle of the live picture.
    // Drawn 1:1, the live picture is the crop, upright.
    const uint8_t* bits = e.Crop_Image().DIBSectionBitsPtr();
    for (int32_t y : {0, 300, 879}) {
        for (int32_t x = 0; x < 400; x += 7) {
            const uint8_t* p = dib_pixel(bits, 400, 880, x, y);
            ASSERT_EQ(out.image().pixelColor(x, y), QColor(p[2], p[1], p[0])) << x << "," << y;
        }
    }
    EXPECT_EQ(out.image().pixelColor(199, 0), QColor(255, 230, 0));
}

}  // namespace
}  // namespace kestrune
