#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <cstring>
#include <functional>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

#include "core/errors.h"
#include "imaging/dib_section.h"
#include "imaging/picture_box.h"
#include "tests/imaging/imaging_helpers.h"
#include "tests/support/fixtures.h"
#include "tests/support/test_scope.h"

namespace kestrune {
namespace {

using ktest::put_pixel;

int32_t raised_number(const std::function<void()>& f) {
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.number();
    }
    return 0;
}

TEST(DibSection, GeometryOfCreate) {
    struct Case {
        int32_t w, h, stride, size;
    };
    for (const Case& c : {Case{3, 2, 12, 24}, Case{4, 2, 12, 24}, Case{5, 1, 16, 16},
                          Case{1, 1, 4, 4}, Case{400, 880, 1200, 1056000},
                          Case{721, 3, 2164, 6492}}) {
        cDIBSection d;
        ASSERT_TRUE(d.Create(c.w, c.h)) << c.w << "x" << c.h;
        EXPECT_EQ(d.Width(), c.w);
        EXPECT_EQ(d.Height(), c.h);
        EXPECT_EQ(d.BytesPerScanLine(), c.stride) << c.w;
        EXPECT_EQ(d.SizeImage(), c.size) << c.w << "x" << c.h;
        EXPECT_EQ(d.BitCount(), 24);
        EXPECT_EQ(d.SizeInfoHeader(), 40);
        // A new picture is all zero, padding included.
        const uint8_t* p = d.DIBSectionBitsPtr();
        for (int32_t i = 0; i < d.SizeImage(); ++i) ASSERT_EQ(p[i], 0) << i;
    }
}

TEST(DibSection, CreateRefusesBadSizesAndRecreates) {
    cDIBSection d;
    EXPECT_FALSE(d.has_picture());
    EXPECT_FALSE(d.hDC().valid());
    ASSERT_TRUE(d.Create(3, 2));
    d.set_UseDrawDib(true);
    for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-3, 2}, {70000, 70000}}) {
        EXPECT_FALSE(d.Create(w, h)) << w << "x" << h;
        EXPECT_FALSE(d.has_picture());
        EXPECT_EQ(d.DIBSectionBitsPtr(), nullptr);
        EXPECT_EQ(d.Width(), w);  // the size last asked for
        EXPECT_FALSE(d.UseDrawDib());
    }
    // A successful Create keeps the drawing handle as it was; ClearUp closes it.
    ASSERT_TRUE(d.Create(4, 4));
    d.set_UseDrawDib(true);
    ASSERT_TRUE(d.Create(8, 2));
    EXPECT_TRUE(d.UseDrawDib());
    EXPECT_EQ(d.SizeImage(), 48);
    EXPECT_EQ(d.hDC().width(), 8);
    EXPECT_EQ(d.hDC().height(), 2);
    d.ClearUp();
    EXPECT_FALSE(d.UseDrawDib());
    EXPECT_FALSE(d.has_picture());
    EXPECT_EQ(d.Width(), 8);
    d.set_UseDrawDib(false);
    EXPECT_FALSE(d.UseDrawDib());
}

// Create of the size held already clears the picture in place (no fresh allocation),
// padding included, with a fresh view; another size makes a new one. Renew forgets the
// stored values and keeps the picture for that.
TEST(DibSection, CreateOfTheSameSizeClearsThePictureInPlace) {
    cDIBSection d;
    ASSERT_TRUE(d.Create(5, 3));
    uint8_t* const first = d.DIBSectionBitsPtr();
    std::memset(first, 0x5A, static_cast<size_t>(d.SizeImage()));
    d.set_UseDrawDib(true);
    ASSERT_TRUE(d.Create(5, 3));
    EXPECT_EQ(d.DIBSectionBitsPtr(), first);
    for (int32_t i = 0; i < d.SizeImage(); ++i) ASSERT_EQ(d.DIBSectionBitsPtr()[i], 0) << i;
    EXPECT_TRUE(d.UseDrawDib());
    EXPECT_TRUE(d.hDC().set_pixel(4, 2, 0x123456));
    EXPECT_EQ(d.Pixel_Long(4, 2), 0x123456);

    d.set_ID_string("surface");
    d.set_Capture_Mill(77);
    d.set_Capture_Local(5);
    d.set_Capture_events(3);
    d.set_Extra_string("x");
    d.Renew();
    // As a new one: no picture, no size.
    EXPECT_FALSE(d.has_picture());
    EXPECT_EQ(d.Width(), 0);
    EXPECT_EQ(d.Height(), 0);
    EXPECT_EQ(d.SizeImage(), 0);
    EXPECT_FALSE(d.hDC().valid());
    EXPECT_EQ(d.ID_string(), "");
    EXPECT_EQ(d.Extra_string(), "");
    EXPECT_EQ(d.Capture_Mill(), 0);
    EXPECT_EQ(d.Capture_Local(), 0);
    EXPECT_EQ(d.Capture_events(), 0);
    EXPECT_FALSE(d.UseDrawDib());
    ASSERT_TRUE(d.Create(5, 3));
    EXPECT_EQ(d.DIBSectionBitsPtr(), first);
    EXPECT_EQ(d.Width(), 5);
    for (int32_t i = 0; i < d.SizeImage(); ++i) ASSERT_EQ(d.DIBSectionBitsPtr()[i], 0) << i;

    ASSERT_TRUE(d.Create(6, 3));
    EXPECT_EQ(d.SizeImage(), 60);
    for (int32_t i = 0; i < d.SizeImage(); ++i) ASSERT_EQ(d.DIBSectionBitsPtr()[i], 0) << i;

    // After Renew, a picture of another size is made at its own size, cleared.
    std::memset(d.DIBSectionBitsPtr(), 0x5A, 60);
    d.Renew();
    ASSERT_TRUE(d.Create(2, 2));
    EXPECT_EQ(d.SizeImage(), 16);
    EXPECT_EQ(d.Width(), 2);
    for (int32_t i = 0; i < d.SizeImage(); ++i) ASSERT_EQ(d.DIBSectionBitsPtr()[i], 0) << i;
    EXPECT_TRUE(d.hDC().set_pixel(1, 1, 0x010203));
    EXPECT_EQ(d.Pixel_Long(1, 1), 0x010203);
}

TEST(DibSection, FillWithRgbSetsPixelsAndLeavesPadding) {
    cDIBSection d;
    ASSERT_TRUE(d.Create(3, 2));  // 9 picture bytes + 3 padding per row
    uint8_t* p = d.DIBSectionBitsPtr();
    for (int32_t i = 0; i < d.SizeImage(); ++i) p[i] = 0x5A;
    d.Fill_with_RGB(0xFF0000);  // blue
    const std::vector<uint8_t> row = {255, 0, 0, 255, 0, 0, 255, 0, 0, 0x5A, 0x5A, 0x5A};
    for (int r = 0; r < 2; ++r)
        EXPECT_EQ(std::vector<uint8_t>(p + r * 12, p + r * 12 + 12), row) << "row " << r;

    d.Fill_with_RGB(0x336699);
    EXPECT_EQ(p[0], 0x33);
    EXPECT_EQ(p[1], 0x66);
    EXPECT_EQ(p[2], 0x99);
    EXPECT_EQ(d.Pixel_Long(2, 1), 0x336699);

    // A colour outside 0..&HFFFFFF is refused before anything is written.
    for (int32_t bad : {-1, 0x1000000, INT32_MIN}) {
        EXPECT_EQ(raised_number([&] { d.Fill_with_RGB(bad); }), err::Overflow) << bad;
        EXPECT_EQ(d.Pixel_Long(0, 0), 0x336699);
    }
}

TEST(DibSection, PixelLongCountsRowsFromTheTop) {
    cDIBSection d;
    ASSERT_TRUE(d.Create(3, 2));
    put_pixel(d, 0, 0, 0x0000FF);  // top-left red
    put_pixel(d, 2, 1, 0x00FF00);  // bottom-right green
    // Memory: the bottom row comes first.
    EXPECT_EQ(d.DIBSectionBitsPtr()[12 + 2], 255);  // red byte of top row's first pixel
    EXPECT_EQ(d.Pixel_Long(0, 0), 0x0000FF);
    EXPECT_EQ(d.Pixel_Long(2, 1), 0x00FF00);
    EXPECT_FLOAT_EQ(d.Pixel_Luminance(0, 0), 0.3f * 255);
    EXPECT_FLOAT_EQ(d.Pixel_Luminance(2, 1), 0.59f * 255);
    for (auto [x, y] : {std::pair{3, 0}, {0, 2}, {-1, 0}, {0, -1}})
        EXPECT_EQ(raised_number([&] { (void)d.Pixel_Long(x, y); }), err::SubscriptRange);
    cDIBSection empty;
    EXPECT_EQ(empty.Pixel_Luminance(0, 0), 0.0f);
}

TEST(DibSection, SavePictureWritesTheBitmapFile) {
    ktest::TempDir dir;
    cDIBSection d;
    ASSERT_TRUE(d.Create(3, 2));
    put_pixel(d, 0, 0, 0x0000FF);
    put_pixel(d, 1, 0, 0x00FF00);
    put_pixel(d, 2, 0, 0xFF0000);
    put_pixel(d, 0, 1, 0xFFFFFF);
    const std::string path = dir.file("pic.bmp");
    ASSERT_TRUE(d.SavePicture(path));

    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(f.size(), 82u);
    auto u32 = [&](size_t o) { return f[o] | f[o + 1] << 8 | f[o + 2] << 16 | f[o + 3] << 24; };
    auto u16 = [&](size_t o) { return f[o] | f[o + 1] << 8; };
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(u32(2), 82u);
    EXPECT_EQ(u32(6), 0u);
    EXPECT_EQ(u32(10), 58u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 3u);
    EXPECT_EQ(u32(22), 2u);
    EXPECT_EQ(u16(26), 1);
    EXPECT_EQ(u16(28), 24);
    EXPECT_EQ(u32(30), 0u);
    EXPECT_EQ(u32(34), 24u);
    EXPECT_EQ(u32(54), 0u);  // the colour entry
    EXPECT_TRUE(std::equal(f.begin() + 58, f.end(), d.DIBSectionBitsPtr()));

    // An independent reader sees the picture upright.
    QImage q(QString::fromStdString(path));
    ASSERT_FALSE(q.isNull());
    EXPECT_EQ(q.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(q.pixel(1, 0), qRgb(0, 255, 0));
    EXPECT_EQ(q.pixel(2, 0), qRgb(0, 0, 255));
    EXPECT_EQ(q.pixel(0, 1), qRgb(255, 255, 255));

    // A second save replaces the file; a file that cannot be made raises 17.
    ASSERT_TRUE(d.Create(1, 1));
    ASSERT_TRUE(d.SavePicture(path));
    EXPECT_EQ(QFileInfo(QString::fromStdString(path)).size(), 62);
    EXPECT_EQ(raised_number([&] { d.SavePicture(dir.file("no/such/folder/x.bmp")); }), 17);
    cDIBSection empty;
    EXPECT_FALSE(empty.SavePicture(dir.file("empty.bmp")));
}

TEST(DibSection, ResampleCopiesInterpolatesAndClampsEdges) {
    cDIBSection d;
    ASSERT_TRUE(d.Create(3, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) put_pixel(d, x, y, 0x010203 * (1 + x + 3 * y));
    auto same = d.Resample(2, 3);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->Width(), 3);
    EXPECT_TRUE(std::equal(d.DIBSectionBitsPtr(), d.DIBSectionBitsPtr() + 24,
                           same->DIBSectionBitsPtr()));

    // 2x2 to 4x4: steps are 1/4, so every value lies between the four sources.
    cDIBSection s;
    ASSERT_TRUE(s.Create(2, 2));
    put_pixel(s, 0, 0, 0x000000);
    put_pixel(s, 1, 0, 0x000040);
    put_pixel(s, 0, 1, 0x000080);
    put_pixel(s, 1, 1, 0x0000C0);
    auto up = s.Resample(4, 4);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->Width(), 4);
    EXPECT_EQ(up->Height(), 4);
    // Memory row 0 (the bottom row) starts at the bottom-left source pixel 0x80 red.
    EXPECT_EQ(up->DIBSectionBitsPtr()[2], 0x80);
    // Second column of memory row 0: fx = 0.25 between 0x80 and 0xC0 -> 0x90.
    EXPECT_EQ(up->DIBSectionBitsPtr()[5], 0x90);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const int32_t v = up->Pixel_Long(x, y);
            EXPECT_LE(v, 0xC0);
            EXPECT_EQ(v & ~0xFF, 0);
        }

    // A source one pixel wide or high repeats its edge.
    cDIBSection one;
    ASSERT_TRUE(one.Create(1, 1));
    one.Fill_with_RGB(0x123456);
    auto big = one.Resample(3, 5);
    ASSERT_TRUE(big);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(big->Pixel_Long(x, y), 0x123456);

    EXPECT_FALSE(d.Resample(0, 4));
    cDIBSection empty;
    EXPECT_FALSE(empty.Resample(2, 2));
}

TEST(DibSection, BrightnessAndContrastSampleEveryFifthRow) {
    cDIBSection d;
    ASSERT_TRUE(d.Create(10, 10));
    d.Fill_with_RGB(0x101010);  // sum 48
    EXPECT_EQ(d.Image_Brightness(), 48);
    EXPECT_EQ(d.Image_Contrast(), 0);
    // Memory row 5 bright: samples are rows 0 and 5, pixels 0 and 5 of each.
    for (int x = 0; x < 10; ++x) put_pixel(d, x, 4, 0x505050);  // memory row 5: sum 240
    EXPECT_EQ(d.Image_Brightness(), 144);
    EXPECT_EQ(d.Image_Contrast(), 96);
    // Rows that are not sampled do not count.
    for (int x = 0; x < 10; ++x) put_pixel(d, x, 0, 0xFFFFFF);  // memory row 9
    EXPECT_EQ(d.Image_Brightness(), 144);
    cDIBSection empty;
    EXPECT_EQ(empty.Image_Brightness(), 0);
    EXPECT_EQ(empty.Image_Contrast(), 0);
}

TEST(DibSection, DrawsUprightAndStretchedIntoAPictureBox) {
    cDIBSection d;
    ASSERT_TRUE(d.Create(2, 2));
    ktest::quadrants(d, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF);
    PictureBox box;
    box.setInnerSize(4, 6);
    ASSERT_EQ(box.ScaleWidth(), 4);
    ASSERT_EQ(box.ScaleHeight(), 6);
    d.DIB_DrawDib2(box, 0, 0, int16_t(d.Width()), int16_t(d.Height()));
    EXPECT_TRUE(d.UseDrawDib());
    const QImage& im = box.image();
    EXPECT_EQ(im.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(im.pixel(3, 2), qRgb(0, 255, 0));
    EXPECT_EQ(im.pixel(1, 3), qRgb(0, 0, 255));
    EXPECT_EQ(im.pixel(3, 5), qRgb(255, 255, 255));

    // A source rectangle: the right column only (top offset comes first).
    d.DIB_DrawDib2(box, 0, 1, 1, 2);
    EXPECT_EQ(im.pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(im.pixel(3, 5), qRgb(255, 255, 255));
    // A rectangle wholly outside the picture draws nothing.
    d.DIB_DrawDib2(box, 5, 5, 2, 2);
    EXPECT_EQ(im.pixel(0, 0), qRgb(0, 255, 0));
}

TEST(DibSection, OneToOneDrawShowsEveryPixelUprightForAnyWidth) {
    // Widths around the groups of four pixels the copy works in, and a frame-sized one.
    for (auto [w, h] : {std::pair{1, 3}, {3, 2}, {5, 4}, {6, 3}, {7, 5}, {10, 2}, {37, 9}, {400, 12}}) {
        cDIBSection d;
        ASSERT_TRUE(d.Create(w, h));
        // Every pixel its own colour, set through the picture's top-down coordinates.
        auto colour = [](int32_t x, int32_t y) { return int32_t((x * 37 + y * 101) & 0xFF) | ((x * 7 + 3) & 0xFF) << 8 |
                                                         ((y * 13 + x) & 0xFF) << 16; };
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) put_pixel(d, x, y, colour(x, y));
        PictureBox box;
        box.setInnerSize(w, h);
        d.DIB_DrawDib2(box, 0, 0, int16_t(w), int16_t(h));
        const QImage& im = box.image();
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const int32_t c = colour(x, y);
                ASSERT_EQ(im.pixel(x, y), qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF)) << w << "x" << h << " at " << x << "," << y;
            }
        // At an offset inside a larger box, from an offset of the picture: only that part,
        // the rest of the box keeps its back colour.
        if (w < 3 || h < 2) continue;
        PictureBox big;
        big.setInnerSize(w + 4, h + 4);
        big.Cls();
        d.DIB_PaintPicture(big.hDC(), 2, 3, w - 1, h - 1, 1, 1);
        const QImage& bi = big.image();
        for (int32_t y = 0; y < h + 4; ++y)
            for (int32_t x = 0; x < w + 4; ++x) {
                const bool inside = x >= 2 && x < 2 + w - 1 && y >= 3 && y < 3 + h - 1;
                const int32_t c = inside ? colour(x - 2 + 1, y - 3 + 1) : 0;
                ASSERT_EQ(bi.pixel(x, y), qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF)) << w << "x" << h << " at " << x << "," << y;
            }
    }
}

// 1:1 into another picture of this kind (stored bottom row first) and into a top-down
// 24-bit surface: every pixel upright at its place, from an offset of the picture, and the
// rest of the surface untouched.
TEST(DibSection, OneToOneDrawIntoA24BitSurfaceEitherWayUp) {
    for (auto [w, h] : {std::pair{1, 1}, {3, 2}, {7, 5}, {37, 9}}) {
        cDIBSection d;
        ASSERT_TRUE(d.Create(w, h));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) put_pixel(d, x, y, ((x * 37 + y * 101) & 0xFF) | (x * 7 + 3) << 8 | (y * 13 + x) << 16);
        for (const bool other_picture : {true, false}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + (other_picture ? " into a picture" : " top-down"));
            cDIBSection target;
            ASSERT_TRUE(target.Create(w + 4, h + 5));
            QImage top_down(w + 4, h + 5, QImage::Format_BGR888);
            top_down.fill(Qt::black);
            const DeviceContext dc = other_picture ? target.hDC() : DeviceContext{&top_down, false, nullptr};
            auto at = [&](int32_t x, int32_t y) {
                if (other_picture) return target.Pixel_Long(x, y);
                const QRgb c = top_down.pixel(x, y);
                return int32_t(qRed(c) | qGreen(c) << 8 | qBlue(c) << 16);
            };
            // Whole picture at (2, 3), then its part from (1, 1) at (0, 0) when there is one.
            d.DIB_PaintPicture(dc, 2, 3, w, h, 0, 0);
            for (int32_t y = 0; y < h + 5; ++y)
                for (int32_t x = 0; x < w + 4; ++x) {
                    const bool inside = x >= 2 && x < 2 + w && y >= 3 && y < 3 + h;
                    ASSERT_EQ(at(x, y), inside ? d.Pixel_Long(x - 2, y - 3) : 0) << x << "," << y;
                }
            if (w < 2 || h < 2) continue;
            d.DIB_PaintPicture(dc, 0, 0, w - 1, h - 1, 1, 1);
            for (int32_t y = 0; y < h - 1; ++y)
                for (int32_t x = 0; x < w - 1; ++x) ASSERT_EQ(at(x, y), d.Pixel_Long(x + 1, y + 1)) << x << "," << y;
        }
    }
}

// A field drawn over an upright 32-bit surface (a picture box's) is the frame's field rows,
// each filling its own row and the row that pairs with it, picked here by hand: the top
// field (selector 2) rows 0, 2, 4, ..., the bottom field (selector 1) rows 1, 3, 5, ...,
// the last row of a frame of odd height repeating the bottom-field row above it. Every
// pixel opaque, whatever the surface held before. A surface of another kind or size, or
// another selector, is left as it was.
TEST(DibSection, FieldDrawnOverAnUprightSurfaceDoublesTheRowsOfThatField) {
    struct Case {
        int32_t width, height;
        std::vector<int32_t> top, bottom;  // frame row shown on each surface row
    } cases[] = {
        {5, 8, {0, 0, 2, 2, 4, 4, 6, 6}, {1, 1, 3, 3, 5, 5, 7, 7}},
        {37, 7, {0, 0, 2, 2, 4, 4, 6}, {1, 1, 3, 3, 5, 5, 5}},
        {6, 2, {0, 0}, {1, 1}},
        {9, 1, {0}, {0}},
    };
    auto colour = [](int32_t x, int32_t y) { return ((x * 37 + 5) & 0xFF) | ((y * 53 + 7) & 0xFF) << 8 | (x + y * 11) << 16; };
    for (const Case& c : cases) {
        cDIBSection frame;
        ASSERT_TRUE(frame.Create(c.width, c.height));
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x) put_pixel(frame, x, y, colour(x, y));
        for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
            for (const int16_t selector : {2, 1}) {
                SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " format " +
                             std::to_string(int(format)) + " selector " + std::to_string(selector));
                QImage surface(c.width, c.height, format);
                surface.fill(QColor(10, 20, 30, 40));
                ASSERT_TRUE(frame.Draw_Field_Over(DeviceContext{&surface, false, nullptr}, selector));
                const std::vector<int32_t>& rows = selector == 2 ? c.top : c.bottom;
                for (int32_t y = 0; y < c.height; ++y)
                    for (int32_t x = 0; x < c.width; ++x) {
                        const int32_t v = colour(x, rows[size_t(y)]);
                        ASSERT_EQ(surface.pixel(x, y), qRgb(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF))
                            << x << "," << y;
                    }
            }
        }
    }
    cDIBSection frame;
    ASSERT_TRUE(frame.Create(4, 4));
    frame.Fill_with_RGB(0x00FF00);
    QImage wider(5, 4, QImage::Format_RGB32), bgr(4, 4, QImage::Format_BGR888), upright(4, 4, QImage::Format_RGB32);
    for (QImage* im : {&wider, &bgr, &upright}) im->fill(Qt::black);
    cDIBSection picture;
    ASSERT_TRUE(picture.Create(4, 4));
    picture.Fill_with_RGB(0);
    EXPECT_FALSE(frame.Draw_Field_Over(DeviceContext{&wider, false, nullptr}, 1));
    EXPECT_FALSE(frame.Draw_Field_Over(DeviceContext{&bgr, false, nullptr}, 1));
    EXPECT_FALSE(frame.Draw_Field_Over(picture.hDC(), 1));  // stored bottom row first
    for (const int16_t selector : {0, 3, -1}) EXPECT_FALSE(frame.Draw_Field_Over(DeviceContext{&upright, false, nullptr}, selector));
    EXPECT_FALSE(cDIBSection().Draw_Field_Over(DeviceContext{&upright, false, nullptr}, 1));  // no picture
    for (const QImage* im : {&wider, &bgr, &upright}) EXPECT_EQ(im->pixel(1, 1), qRgb(0, 0, 0));
    EXPECT_EQ(picture.Pixel_Long(1, 1), 0);
}

TEST(DibSection, PaintPictureAtOwnSizeStretchedAndClipped) {
    test::Program_Scope env;
    cDIBSection d;
    ASSERT_TRUE(d.Create(2, 2));
    ktest::quadrants(d, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF);
    PictureBox box;
    box.setInnerSize(8, 8);
    box.Cls();
    d.DIB_PaintPicture(box.hDC(), 1, 1, -1, -1, 0, 0);
    const QImage& im = box.image();
    EXPECT_EQ(im.pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(im.pixel(2, 2), qRgb(255, 255, 255));
    EXPECT_EQ(im.pixel(3, 3), qRgb(0, 0, 0));  // own size: nothing beyond it
    d.DIB_PaintPicture(box.hDC(), 0, 0, box.ScaleWidth(), box.ScaleHeight(), 0, 0);
    EXPECT_EQ(im.pixel(3, 3), qRgb(255, 0, 0));
    EXPECT_EQ(im.pixel(7, 7), qRgb(255, 255, 255));
    // An offset outside the picture is clipped: nothing drawn, no message.
    box.Cls();
    d.DIB_PaintPicture(box.hDC(), 0, 0, 8, 8, 50, -70);
    EXPECT_EQ(im.pixel(4, 4), qRgb(0, 0, 0));
    EXPECT_EQ(env.prompter.messages(), 0);

    // One image buffer painted into another through its device context keeps orientation.
    cDIBSection target;
    ASSERT_TRUE(target.Create(4, 4));
    d.DIB_PaintPicture(target.hDC(), 0, 0, 4, 4, 0, 0);
    EXPECT_EQ(target.Pixel_Long(0, 0), 0x0000FF);
    EXPECT_EQ(target.Pixel_Long(3, 0), 0x00FF00);
    EXPECT_EQ(target.Pixel_Long(0, 3), 0xFF0000);
    // Unstretched copy with a source offset.
    target.Fill_with_RGB(0);
    d.PaintPicture(target.hDC(), 2, 2, -1, -1, 1, 1);
    EXPECT_EQ(target.Pixel_Long(2, 2), 0xFFFFFF);
    EXPECT_EQ(target.Pixel_Long(3, 3), 0);  // only the one pixel left of the offset is copied
    EXPECT_EQ(target.Pixel_Long(3, 2), 0);
}

TEST(DibSection, DeviceContextUsesPictureCoordinates) {
    cDIBSection d;
    ASSERT_TRUE(d.Create(3, 2));
    DeviceContext dc = d.hDC();
    ASSERT_TRUE(dc.valid());
    EXPECT_TRUE(dc.set_pixel(0, 0, 0x0000FF));
    EXPECT_FALSE(dc.set_pixel(3, 0, 0x0000FF));
    EXPECT_EQ(dc.get_pixel(0, 0), 0x0000FF);
    EXPECT_EQ(dc.get_pixel(0, 2), -1);
    EXPECT_EQ(d.Pixel_Long(0, 0), 0x0000FF);
    // A painter on it also draws in picture coordinates.
    QPainter p;
    ASSERT_TRUE(dc.begin(p));
    p.fillRect(QRect(0, 1, 3, 1), QColor(0, 255, 0));
    p.end();
    EXPECT_EQ(d.Pixel_Long(2, 1), 0x00FF00);
    EXPECT_EQ(d.Pixel_Long(2, 0), 0);
    // LoadPictureBlt copies a surface into the buffer at (0, 0).
    cDIBSection copy;
    ASSERT_TRUE(copy.Create(3, 2));
    copy.LoadPictureBlt(d.hDC());
    EXPECT_EQ(copy.Pixel_Long(0, 0), 0x0000FF);
    EXPECT_EQ(copy.Pixel_Long(1, 1), 0x00FF00);
}

TEST(DibSection, CreateFromPictureKeepsOrientation) {
    QImage q(2, 3, QImage::Format_RGB32);
    q.fill(Qt::black);
    q.setPixel(0, 0, qRgb(255, 0, 0));
    q.setPixel(1, 2, qRgb(0, 0, 255));
    cDIBSection d;
    d.CreateFromPicture(q);
    ASSERT_TRUE(d.has_picture());
    EXPECT_EQ(d.Width(), 2);
    EXPECT_EQ(d.Height(), 3);
    EXPECT_EQ(d.Pixel_Long(0, 0), 0x0000FF);
    EXPECT_EQ(d.Pixel_Long(1, 2), 0xFF0000);
}

}  // namespace
}  // namespace kestrune
