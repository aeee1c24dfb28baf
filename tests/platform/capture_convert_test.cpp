// Crop converters, the frame-rate limit arithmetic and the V4L2 format lists.
#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cstring>
#include <vector>

#include "platform/capture/crop_convert.h"
#include "platform/capture/test_pattern.h"
#include "platform/capture/v4l2_device.h"

using namespace kestrune::capture;

namespace {

// A BGR frame whose pixel (x, y) (y from the top) is (x & 255, y & 255, (x + y) & 255).
std::vector<uint8_t> coded_bgr(const VideoFormat& f, bool rgb = false) {
    std::vector<uint8_t> buf(f.image_size, 0xEE);
    for (int32_t y = 0; y < f.height; ++y) {
        uint8_t* row = buf.data() + size_t(f.bottom_up ? f.height - 1 - y : y) * f.stride;
        for (int32_t x = 0; x < f.width; ++x) {
            const uint8_t b = uint8_t(x), g = uint8_t(y), r = uint8_t(x + y);
            row[3 * x] = rgb ? r : b;
            row[3 * x + 1] = g;
            row[3 * x + 2] = rgb ? b : r;
        }
    }
    return buf;
}

VideoFormat bgr_format(int32_t w, int32_t h, bool bottom_up, uint32_t stride = 0) {
    VideoFormat f;
    f.width = w;
    f.height = h;
    f.pixel_format = PixelFormat::BGR24;
    f.bottom_up = bottom_up;
    f.stride = stride ? stride : dib_stride(w);
    f.image_size = f.stride * uint32_t(h);
    f.frame_duration = 200000;
    return f;
}

}  // namespace

TEST(CropConvert, RgbFramesGiveUprightBottomUpCropsWithPaddedRows) {
    struct Case { const char* what; bool bottom_up; bool rgb; int32_t xs, ys, cx, cy; };
    const Case cases[] = {
        {"bottom-up BGR, odd width crop (rows padded 1203 -> 1204)", true, false, 10, 7, 401, 20},
        {"top-down BGR", false, false, 3, 0, 64, 31},
        {"top-down RGB swapped to BGR", false, true, 0, 5, 33, 9},
        {"crop equal to the frame", true, false, 0, 0, 500, 40},
    };
    for (const auto& c : cases) {
        VideoFormat f = bgr_format(500, 40, c.bottom_up);
        if (c.rgb) f.pixel_format = PixelFormat::RGB24;
        const auto frame = coded_bgr(f, c.rgb);
        const size_t stride = dib_stride(c.cx);
        std::vector<uint8_t> dst(stride * size_t(c.cy), 0xAB);
        ASSERT_EQ(crop_to_bgr(f, frame.data(), frame.size(), c.xs, c.ys, c.cx, c.cy, dst.data(), stride),
                  CropResult::Ok) << c.what;
        for (int32_t r = 0; r < c.cy; ++r) {
            // Row r of the rectangle (from its top) is stored last-first.
            const uint8_t* row = dst.data() + size_t(c.cy - 1 - r) * stride;
            for (int32_t x = 0; x < c.cx; ++x) {
                const int32_t fx = c.xs + x, fy = c.ys + r;
                ASSERT_EQ(row[3 * x], uint8_t(fx)) << c.what << " x=" << x << " r=" << r;
                ASSERT_EQ(row[3 * x + 1], uint8_t(fy)) << c.what;
                ASSERT_EQ(row[3 * x + 2], uint8_t(fx + fy)) << c.what;
            }
        }
    }
    EXPECT_EQ(dib_stride(401), 1204u);
}

TEST(CropConvert, RefusesRectanglesOutsideTheFrameAndShortBuffersWithoutWriting) {
    const VideoFormat f = bgr_format(64, 32, true);
    const auto frame = coded_bgr(f);
    std::vector<uint8_t> dst(dib_stride(64) * 40, 0x5A);
    const auto untouched = dst;
    struct Case { int32_t xs, ys, cx, cy; size_t length; CropResult want; };
    const Case cases[] = {
        {-1, 0, 10, 10, frame.size(), CropResult::OutOfFrame},   // crop wider than the frame centres to < 0
        {0, -1, 10, 10, frame.size(), CropResult::OutOfFrame},
        {60, 0, 10, 10, frame.size(), CropResult::OutOfFrame},
        {0, 0, 64, 33, frame.size(), CropResult::OutOfFrame},
        {0, 0, 0, 10, frame.size(), CropResult::OutOfFrame},
        // Bottom-up: the top rows of the picture are the last bytes of the buffer.
        {0, 0, 64, 1, frame.size() - 1, CropResult::ShortBuffer},
        {0, 0, 8, 1, frame.size() - 1, CropResult::Ok},  // only the bytes of the rectangle are needed
        {0, 31, 8, 1, 8 * 3, CropResult::Ok},  // the bottom row is the first in the buffer
        {0, 30, 8, 1, 8 * 3, CropResult::ShortBuffer},
    };
    for (const auto& c : cases) {
        dst = untouched;
        const CropResult r = crop_to_bgr(f, frame.data(), c.length, c.xs, c.ys, c.cx, c.cy, dst.data(), dib_stride(64));
        EXPECT_EQ(r, c.want) << c.xs << "," << c.ys << " " << c.cx << "x" << c.cy << " len " << c.length;
        if (r != CropResult::Ok) {
            EXPECT_EQ(dst, untouched);
        }
    }
    EXPECT_EQ(crop_to_bgr(f, nullptr, 0, 0, 0, 4, 4, dst.data(), dib_stride(4)), CropResult::ShortBuffer);
}

TEST(CropConvert, FourTwoTwoFramesConvertOnlyTheCropAtAnyColumn) {
    // The pattern draws each format from the same picture: a crop of the 4:2:2 frame must
    // match the crop of the BGR frame within the rounding of the colour conversion.
    PatternSettings s;
    const VideoFormat bgr = pattern_format(320, 180, 200000);
    std::vector<uint8_t> ref;
    render_pattern(s, bgr, 4321, 3000.0, ref);
    for (PixelFormat pf : {PixelFormat::YUYV, PixelFormat::UYVY}) {
        const VideoFormat f = pattern_format(320, 180, 200000, false, pf);
        std::vector<uint8_t> frame;
        render_pattern(s, f, 4321, 3000.0, frame);
        for (int32_t xs : {100, 101}) {  // even and odd first column
            const int32_t cx = 61, cy = 120, ys = 30;
            const size_t st = dib_stride(cx);
            std::vector<uint8_t> a(st * cy), b(st * cy);
            ASSERT_EQ(crop_to_bgr(bgr, ref.data(), ref.size(), xs, ys, cx, cy, a.data(), st), CropResult::Ok);
            ASSERT_EQ(crop_to_bgr(f, frame.data(), frame.size(), xs, ys, cx, cy, b.data(), st), CropResult::Ok);
            int worst = 0, bad = 0;
            for (int32_t r = 0; r < cy; ++r)
                for (int32_t x = 0; x < cx * 3; ++x) {
                    const int d = std::abs(int(a[r * st + x]) - int(b[r * st + x]));
                    worst = std::max(worst, d);
                    // Chroma is shared by a pixel pair: only pairs straddling an edge differ much.
                    if (d > 6) ++bad;
                }
            EXPECT_LT(bad, cy * 6 * 3) << pixel_format_name(pf) << " xs=" << xs << " worst " << worst;
            EXPECT_EQ(read_frame_number_in_crop(b.data(), cx, cy, 320, 180), -1);  // digits lie outside this crop
        }
        // An odd last column needs its whole pixel pair.
        std::vector<uint8_t> d(dib_stride(3) * 1);
        EXPECT_EQ(crop_to_bgr(f, frame.data(), 4, 0, 0, 3, 1, d.data(), dib_stride(3)), CropResult::ShortBuffer)
            << pixel_format_name(pf);
    }
}

TEST(CropConvert, OddWidthFourTwoTwoPatternFramesHoldTheirLastPixelPair) {
    // A 4:2:2 row of an odd width ends in a whole pixel pair: the pattern writes it and a
    // crop up to the last column reads it, inside the frame's own bytes.
    PatternSettings s;
    for (PixelFormat pf : {PixelFormat::YUYV, PixelFormat::UYVY}) {
        const VideoFormat f = pattern_format(321, 181, 200000, false, pf);
        EXPECT_EQ(f.stride, 322u * 2) << pixel_format_name(pf);
        EXPECT_EQ(f.image_size, f.stride * 181u);
        std::vector<uint8_t> frame;
        render_pattern(s, f, 77, 3000.0, frame);
        ASSERT_EQ(frame.size(), size_t(f.image_size));
        EXPECT_EQ(read_frame_number(f, frame.data(), frame.size()), 77);
        const size_t st = dib_stride(321);
        std::vector<uint8_t> d(st * 181);
        EXPECT_EQ(crop_to_bgr(f, frame.data(), frame.size(), 0, 0, 321, 181, d.data(), st), CropResult::Ok)
            << pixel_format_name(pf);
        EXPECT_EQ(read_frame_number_in_crop(d.data(), 321, 181, 321, 181), 77) << pixel_format_name(pf);
    }
}

TEST(CropConvert, MjpegFramesAreDecodedThenCut) {
    QImage img(96, 64, QImage::Format_RGB888);
    img.fill(QColor(10, 200, 30));
    for (int y = 0; y < 32; ++y)
        for (int x = 48; x < 96; ++x) img.setPixelColor(x, y, QColor(220, 20, 40));  // top right red
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(img.save(&out, "JPG", 95));
    VideoFormat f;
    f.width = 96;
    f.height = 64;
    f.pixel_format = PixelFormat::MJPEG;
    f.image_size = uint32_t(jpeg.size());
    const size_t st = dib_stride(16);
    std::vector<uint8_t> dst(st * 16);
    const auto* src = reinterpret_cast<const uint8_t*>(jpeg.constData());
    ASSERT_EQ(crop_to_bgr(f, src, size_t(jpeg.size()), 64, 8, 16, 16, dst.data(), st), CropResult::Ok);
    EXPECT_NEAR(dst[2], 220, 12);  // red in BGR order
    EXPECT_NEAR(dst[1], 20, 12);
    EXPECT_NEAR(dst[0], 40, 12);
    ASSERT_EQ(crop_to_bgr(f, src, size_t(jpeg.size()), 0, 40, 16, 16, dst.data(), st), CropResult::Ok);
    EXPECT_NEAR(dst[1], 200, 12);
    EXPECT_EQ(crop_to_bgr(f, src, size_t(jpeg.size()) / 3, 0, 0, 16, 16, dst.data(), st), CropResult::DecodeFailed);
}

TEST(CaptureRateLimit, DecimationAndDeviceIntervalChoice) {
    struct Case { int64_t duration; int max_fps; int k; };
    const Case cases[] = {
        {200000, 25, 2}, {400000, 25, 1}, {166833, 25, 3}, {333667, 25, 2},
        {416667, 25, 1}, {100000, 25, 4}, {200000, 0, 1}, {0, 25, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(decimation_factor(c.duration, c.max_fps), c.k) << c.duration;

    const int64_t ivs[] = {166833, 200000, 333667, 400000, 666667};
    EXPECT_EQ(choose_limited_interval(ivs, 5, 25), 400000);
    const int64_t fast[] = {166833, 200000, 333367};
    EXPECT_EQ(choose_limited_interval(fast, 3, 25), 0);  // none slow enough: the limit keeps frames
    // Only slower than 24 fps: not taken (15 fps would never pass the rate window).
    const int64_t slow[] = {166833, 333667, 666667};
    EXPECT_EQ(choose_limited_interval(slow, 3, 25), 0);
    const int64_t near[] = {166833, 416667};  // 24 fps is close enough
    EXPECT_EQ(choose_limited_interval(near, 2, 25), 416667);
    EXPECT_EQ(choose_limited_interval(ivs, 5, 0), 0);
}

TEST(CaptureRateLimit, KeptFramesOfEachSourceRate) {
    // Which of the first frames are kept, worked out by hand from floor(k * 25 / fps).
    struct Case { int64_t duration; std::vector<uint64_t> kept_of_first_12; };
    const Case cases[] = {
        {200000, {0, 2, 4, 6, 8, 10}},                        // 50: every second
        {333333, {0, 2, 3, 4, 5, 7, 8, 9, 10, 11}},           // 30 (6 * 0.8333325 is just below 5)
        {166667, {0, 3, 5, 8, 10}},                           // 60: k * 5 / 12 steps
        {400000, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},     // 25: all
        {416667, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},     // 24: all
    };
    for (const auto& c : cases) {
        std::vector<uint64_t> kept;
        for (uint64_t k = 0; k < 12; ++k)
            if (keep_limited_frame(k, c.duration, 25)) kept.push_back(k);
        EXPECT_EQ(kept, c.kept_of_first_12) << c.duration;
    }
    // Over one minute every rate above 25 keeps 25 frames a second.
    struct Rate { int64_t duration; uint64_t frames_per_minute; };
    for (const Rate r : {Rate{333667, 1798}, Rate{333333, 1800}, Rate{200000, 3000},
                         Rate{166833, 3596}, Rate{166667, 3600}}) {
        uint64_t kept = 0;
        for (uint64_t k = 0; k < r.frames_per_minute; ++k) kept += keep_limited_frame(k, r.duration, 25);
        EXPECT_NEAR(double(kept), 1500.0, 1.0) << r.duration;
        EXPECT_EQ(limited_frame_duration(r.duration, 25), 400000);
    }
    EXPECT_TRUE(keep_limited_frame(7, 200000, 0));  // no limit
    EXPECT_EQ(limited_frame_duration(333667, 0), 333667);
}

TEST(V4l2Formats, ListsEveryConvertibleFormatSizeAndInterval) {
    using namespace kestrune::capture::v4l2;
    EXPECT_EQ(interval_to_100ns(1, 25), 400000);
    EXPECT_EQ(interval_to_100ns(1001, 60000), 166833);
    EXPECT_EQ(interval_to_100ns(1, 0), 0);

    RawFormat yuyv;
    yuyv.fourcc = V4L2_PIX_FMT_YUYV;
    RawSize hd{1920, 1080, {{1, 50}, {1, 25}}, 0, 0, false};  // no line length reported
    RawSize pal{720, 576, {{1, 25}}, 1440, 829440, true};
    RawSize norate{640, 480, {}, 0, 0, false};
    yuyv.sizes = {hd, pal, norate};
    RawFormat h264;  // not convertible: left out
    h264.fourcc = V4L2_PIX_FMT_H264;
    h264.sizes = {hd};
    RawFormat mjpg;
    mjpg.fourcc = V4L2_PIX_FMT_MJPEG;
    mjpg.compressed = true;
    mjpg.sizes = {RawSize{1280, 720, {{1001, 60000}}, 0, 1843200, false}};

    const auto list = build_format_list({yuyv, h264, mjpg});
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].format.width, 1920);
    EXPECT_EQ(list[0].format.frame_duration, 200000);
    EXPECT_EQ(list[1].format.frame_duration, 400000);
    EXPECT_EQ(list[0].format.stride, 3840u);
    EXPECT_EQ(list[0].format.image_size, 3840u * 1080u);
    EXPECT_EQ(list[0].device_intervals, (std::vector<int64_t>{200000, 400000}));
    EXPECT_FALSE(list[0].format.bottom_up);
    EXPECT_TRUE(list[2].format.interlaced);
    EXPECT_EQ(list[3].format.frame_duration, 0);  // rate unknown
    EXPECT_EQ(list[4].format.pixel_format, PixelFormat::MJPEG);
    EXPECT_EQ(list[4].format.frame_duration, 166833);
    EXPECT_EQ(list[4].format.stride, 0u);
}

TEST(V4l2Device, NonDevicesAreRefusedWithAReason) {
    using namespace kestrune::capture::v4l2;
    Device d;
    std::string err;
    EXPECT_FALSE(d.open("/nonexistent/video7", err));
    EXPECT_NE(err.find("/nonexistent/video7"), std::string::npos) << err;
    // A file that opens but is no capture device: refused by the capability query.
    err.clear();
    EXPECT_FALSE(d.open("/dev/null", err));
    EXPECT_NE(err.find("not a V4L2 device"), std::string::npos) << err;
    EXPECT_FALSE(d.is_open());
    // Whatever the machine has, every listed device has a name.
    for (const auto& dev : discover_devices()) EXPECT_FALSE(dev.card.empty()) << dev.path;
}

TEST(CropConvert, FourTwoTwoColoursMatchTheStudioRangeTable) {
    // BT.601 studio-range values of full colours (the published colour-bar table), each as
    // one pixel pair, converted at even and odd first columns and at row lengths that end
    // inside a pair and past the converter's inner block.
    struct Colour { const char* name; uint8_t y, u, v, r, g, b; };
    const Colour table[] = {
        {"black", 16, 128, 128, 0, 0, 0},     {"white", 235, 128, 128, 255, 255, 255},
        {"red", 81, 90, 240, 255, 0, 0},      {"green", 145, 54, 34, 0, 255, 0},
        {"blue", 41, 240, 110, 0, 0, 255},    {"yellow", 210, 16, 146, 255, 255, 0},
        {"cyan", 170, 166, 16, 0, 255, 255},  {"magenta", 106, 202, 222, 255, 0, 255},
        {"grey", 126, 128, 128, 128, 128, 128},
    };
    for (PixelFormat pf : {PixelFormat::YUYV, PixelFormat::UYVY}) {
        for (const Colour& c : table) {
            for (int32_t width : {2, 7, 1030}) {
                VideoFormat f;
                f.width = width + 1;
                f.height = 1;
                f.pixel_format = pf;
                f.stride = uint32_t((f.width + 1) / 2 * 4);
                f.image_size = f.stride;
                std::vector<uint8_t> frame(f.stride);
                for (size_t p = 0; p + 3 < frame.size(); p += 4) {
                    const uint8_t yuyv[4] = {c.y, c.u, c.y, c.v}, uyvy[4] = {c.u, c.y, c.v, c.y};
                    std::memcpy(&frame[p], pf == PixelFormat::YUYV ? yuyv : uyvy, 4);
                }
                for (int32_t xs : {0, 1}) {
                    const size_t st = dib_stride(width);
                    std::vector<uint8_t> dst(st, 0xCD);
                    ASSERT_EQ(crop_to_bgr(f, frame.data(), frame.size(), xs, 0, width, 1, dst.data(), st),
                              CropResult::Ok);
                    for (int32_t x = 0; x < width; ++x) {
                        const std::string at = std::string(pixel_format_name(pf)) + " " + c.name +
                                               " width " + std::to_string(width) + " xs " +
                                               std::to_string(xs) + " x " + std::to_string(x);
                        ASSERT_NEAR(dst[3 * x], c.b, 3) << at;
                        ASSERT_NEAR(dst[3 * x + 1], c.g, 3) << at;
                        ASSERT_NEAR(dst[3 * x + 2], c.r, 3) << at;
                    }
                }
            }
        }
    }
}
