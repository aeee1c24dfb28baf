// Bilinear resampling of 32-bit pictures: exact where the weights are whole halves,
// close to Qt's own smooth scaling elsewhere, and the same bytes on every road (the plain
// code, the vector code, a part of the picture written into a larger one).
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "imaging/picture_box.h"
#include "imaging/picture_scale.h"

namespace kestrune {
namespace {

// Smooth content (gradients and soft rings) in which bilinear resampling and Qt's area
// averaging agree to a few units.
QImage smooth_picture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double r = std::hypot(x - w / 3.0, y - h / 2.0);
            row[x] = qRgb(x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1),
                          int(127.5 + 127.5 * std::sin(r / 23.0)));
        }
    }
    return img;
}

// A picture of whole, different pixels (every byte of every pixel its own).
QImage noise_picture(int w, int h, unsigned seed) {
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        uchar* row = img.scanLine(y);
        for (int i = 0; i < w * 4; ++i) {
            seed = seed * 1103515245u + 12345u;
            row[i] = uchar(seed >> 16);
        }
    }
    return img;
}

// Whether the processor has AVX2, asked as the scaler asks it: without it the scaler's
// vector road is its plain code.
bool have_avx2() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

int largest_difference(const QImage& a, const QImage& b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

TEST(PictureScale, BlocksOfTwoBecomeTheirPixelsAtHalfSize) {
    // 2x2 blocks, each around a colour of its own: the block's left pixels lie above the
    // colour by as much as its right ones lie below, and its top pixels above their column's
    // value by as much as its bottom ones lie below, so the two rows and the two columns of a
    // block differ, yet each pair weighs to the colour exactly (rows or columns first): at
    // half size each block is its colour. A channel within 32 of 0 or 255 (no room for the
    // moves) keeps its value over the block. 36 pixels wide: two groups of eight for the
    // vector code, two columns after them for the plain code.
    const QRgb colours[2][18] = {
        {0xFF102030, 0xFF9BAABE, 0xFFFFFFFF, 0xFFA1C9C5, 0xFF000000, 0xFF754C3F, 0xFF7F8081, 0xFFC08D9B, 0xFFAA5500,
         0xFF50C72B, 0xFF0055AA, 0xFF315865, 0xFFC12F9E, 0xFF7B98BF, 0xFF5AAC63, 0xFFCB73A7, 0xFF123456, 0xFFFEDCBA},
        {0xFF90B53D, 0xFF010203, 0xFFAB712F, 0xFFFDFCFB, 0xFF8E4372, 0xFF808080, 0xFFD7285E, 0xFF3C3C3C, 0xFF888D93,
         0xFF3AB8C9, 0xFF5AD46D, 0xFF7E3E77, 0xFF7D2B90, 0xFF464A67, 0xFF412A37, 0xFF9FA455, 0xFFD6B758, 0xFF9AAA58}};
    // Red, green and blue: the left column's move (the right one's is the opposite), and the
    // top pixel's move in the left and in the right column (the bottom one's is the opposite).
    const int across[3] = {16, -11, 7};
    const int down[2][3] = {{9, 14, -20}, {-13, 6, 18}};
    const auto block_pixel = [&](QRgb colour, int side, int top) {
        int c[3] = {qRed(colour), qGreen(colour), qBlue(colour)};
        for (int k = 0; k < 3; ++k)
            if (std::min(c[k], 255 - c[k]) >= 32) c[k] += (side ? -across[k] : across[k]) + (top ? 1 : -1) * down[side][k];
        return qRgb(c[0], c[1], c[2]);
    };
    QImage src(36, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 36; ++x) src.setPixel(x, y, block_pixel(colours[y / 2][x / 2], x % 2, y % 2 == 0));
    for (bool simd : {false, true}) {
        QImage dst(18, 2, QImage::Format_RGB32);
        dst.fill(Qt::magenta);
        ASSERT_TRUE(Picture_Scaler(simd).Scale(src, dst));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 18; ++x) EXPECT_EQ(dst.pixel(x, y), colours[y][x]) << x << "," << y << " simd " << simd;
    }
    // Twice the size: each pixel's centre falls a quarter of the way between two source
    // pixels; a row of 0 and 128 becomes 0, 0, 32, 96, 128, 128.
    QImage row(2, 1, QImage::Format_RGB32);
    row.setPixel(0, 0, qRgb(0, 0, 0));
    row.setPixel(1, 0, qRgb(128, 128, 128));
    QImage wide(4, 1, QImage::Format_RGB32);
    ASSERT_TRUE(Picture_Scaler(false).Scale(row, wide));
    const int want[] = {0, 32, 96, 128};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(qRed(wide.pixel(x, 0)), want[x]) << x;
}

TEST(PictureScale, CloseToQtsSmoothScaling) {
    struct Case {
        QSize from, to;
    } cases[] = {
        {{1490, 926}, {1386, 861}},  // the race picture on a 1600x1000 screen
        {{400, 880}, {200, 440}},
        {{300, 200}, {451, 317}},    // larger
        {{37, 23}, {29, 19}},        // narrower than the vector code takes
    };
    for (const Case& c : cases) {
        const QImage src = smooth_picture(c.from.width(), c.from.height());
        const QImage want = src.scaled(c.to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QImage got(c.to, QImage::Format_RGB32);
        ASSERT_TRUE(Picture_Scaler().Scale(src, got));
        EXPECT_LE(largest_difference(got, want), 4) << c.from.width() << "x" << c.from.height();
    }
}

TEST(PictureScale, TheVectorCodeGivesThePlainCodesBytes) {
    if (!have_avx2())
        GTEST_SKIP() << "the processor has no AVX2: the scaler's vector road is its plain code, nothing to compare";
    const QImage src = noise_picture(1490, 926, 7);
    QImage plain(1386, 861, QImage::Format_ARGB32);
    ASSERT_TRUE(Picture_Scaler(false).Scale(src, plain));
    QImage vector(plain.size(), QImage::Format_ARGB32);
    ASSERT_TRUE(Picture_Scaler(true).Scale(src, vector));
    EXPECT_TRUE(vector == plain);
}

TEST(PictureScale, PartsWrittenAtAnOffsetGiveTheWholesBytes) {
    const QImage src = noise_picture(1490, 926, 7);
    QImage plain(1386, 861, QImage::Format_ARGB32);
    ASSERT_TRUE(Picture_Scaler(false).Scale(src, plain));
    // Parts written into a larger picture at an offset: each part's pixels are those of the
    // whole, nothing around them is written.
    const QRect parts[] = {{0, 0, 1386, 861}, {3, 5, 17, 9}, {1300, 800, 86, 61}, {641, 0, 1, 861}};
    for (const QRect& part : parts) {
        QImage big(1500, 1000, QImage::Format_RGB32);
        big.fill(Qt::magenta);
        const QPoint at(57, 31);
        ASSERT_TRUE(Picture_Scaler().Scale(src, plain.size(), big, at, part));
        const QImage want = plain.copy(part).convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(big.copy(part.translated(at)) == want) << part.x() << "," << part.y();
        QImage outside = big;
        QPainter(&outside).fillRect(part.translated(at), Qt::magenta);
        QImage blank(big.size(), QImage::Format_RGB32);
        blank.fill(Qt::magenta);
        EXPECT_TRUE(outside == blank) << part.x() << "," << part.y();
    }
    // A part reaching past the picture it is written into is cut at its border.
    QImage small(100, 100, QImage::Format_RGB32);
    small.fill(Qt::magenta);
    ASSERT_TRUE(Picture_Scaler().Scale(src, plain.size(), small, QPoint(-20, -10), QRect(0, 0, 200, 200)));
    EXPECT_TRUE(small == plain.copy(20, 10, 100, 100).convertToFormat(QImage::Format_RGB32));
}

// A framed box of the picture's size showing it at 0.93 of its size.
void show_in_box(PictureBox& box, const QImage& picture) {
    box.setFrameStyle(QFrame::Box | QFrame::Plain);
    box.setLineWidth(1);
    box.setInnerSize(picture.width(), picture.height());
    box.setDisplayScale(0.93);
    QPainter(&box.image()).drawImage(0, 0, picture);
    box.Refresh();
}

TEST(PictureScale, TheBoxShowsTheSamePictureOnTheScreenAndInAGrab) {
    // Painted into the window's own picture and grabbed into a pixmap (the resampling
    // writes straight into both): the same pixels, close to Qt's smooth scaling.
    PictureBox box;
    const QImage src = smooth_picture(400, 300);
    show_in_box(box, src);
    const QImage grabbed = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage screen(box.size() + QSize(30, 20), QImage::Format_RGB32);
    screen.fill(Qt::magenta);
    box.render(&screen, QPoint(30, 20));
    EXPECT_TRUE(screen.copy(QRect(QPoint(30, 20), box.size())) == grabbed);
    const QRect inner = box.contentsRect();
    const QImage want = src.scaled(inner.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LE(largest_difference(grabbed.copy(inner), want.convertToFormat(QImage::Format_RGB32)), 4);
}

TEST(PictureScale, APainterTheBoxCannotWriteIntoShowsTheSamePictureThroughAHeldOne) {
    // Where the painter does not draw 32-bit pixels one to one (a screen of two device
    // pixels to a pixel, a 24-bit picture), the box scales into a picture it holds and shows
    // that: the inner area is, pixel for pixel, what the box paints straight into a 32-bit
    // picture.
    PictureBox box;
    show_in_box(box, smooth_picture(400, 300));
    QImage direct(box.size(), QImage::Format_RGB32);
    box.render(&direct);
    const QRect inner = box.contentsRect();
    struct Case {
        const char* target;
        QImage::Format format;
        int ratio;  // device pixels to a pixel, each way
    } cases[] = {
        {"a screen of device pixel ratio 2", QImage::Format_RGB32, 2},
        {"a 24-bit picture", QImage::Format_RGB888, 1},
    };
    for (const Case& c : cases) {
        QImage target(box.size() * c.ratio, c.format);
        target.fill(Qt::magenta);
        target.setDevicePixelRatio(c.ratio);
        box.render(&target);
        const QImage shown = target.convertToFormat(QImage::Format_RGB32);
        int differing = 0;
        for (int y = inner.top() * c.ratio; y < (inner.bottom() + 1) * c.ratio; ++y)
            for (int x = inner.left() * c.ratio; x < (inner.right() + 1) * c.ratio; ++x)
                if (shown.pixel(x, y) != direct.pixel(x / c.ratio, y / c.ratio)) ++differing;
        EXPECT_EQ(differing, 0) << c.target;
    }
}

}  // namespace
}  // namespace kestrune
