// Bilinear resampling of 32-bit pictures: exact where the weights are whole halves,
// close to Qt's own smooth scaling elsewhere, and the same bytes on every road (the plain
// code, the vector code, a part of the picture written into a larger one).
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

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
    // 2x2 blocks of one colour each: at half size each block is one pixel, exactly.
    const QRgb colours[3][4] = {{0xFF102030, 0xFFFFFFFF, 0xFF000000, 0xFF7F8081},
                                {0xFFAA5500, 0xFF0055AA, 0xFF123456, 0xFFFEDCBA},
                                {0xFF010203, 0xFFFDFCFB, 0xFF808080, 0xFF3C3C3C}};
    QImage src(8, 6, QImage::Format_RGB32);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) src.setPixel(x, y, colours[y / 2][x / 2]);
    for (bool simd : {false, true}) {
        QImage dst(4, 3, QImage::Format_RGB32);
        dst.fill(Qt::magenta);
        ASSERT_TRUE(Picture_Scaler(simd).Scale(src, dst));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.pixel(x, y), colours[y][x]) << x << "," << y << " simd " << simd;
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

TEST(PictureScale, EveryRoadGivesTheSameBytes) {
    const QImage src = noise_picture(1490, 926, 7);
    QImage plain(1386, 861, QImage::Format_ARGB32);
    ASSERT_TRUE(Picture_Scaler(false).Scale(src, plain));
    QImage vector(plain.size(), QImage::Format_ARGB32);
    ASSERT_TRUE(Picture_Scaler(true).Scale(src, vector));
    EXPECT_TRUE(vector == plain);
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

TEST(PictureScale, TheBoxShowsTheSamePictureOnTheScreenAndInAGrab) {
    // Painted into the window's own picture and grabbed into a pixmap (the resampling
    // writes straight into both): the same pixels, close to Qt's smooth scaling.
    PictureBox box;
    box.setFrameStyle(QFrame::Box | QFrame::Plain);
    box.setLineWidth(1);
    box.setInnerSize(400, 300);
    box.setDisplayScale(0.93);
    const QImage src = smooth_picture(400, 300);
    QPainter(&box.image()).drawImage(0, 0, src);
    box.Refresh();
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
    box.setFrameStyle(QFrame::Box | QFrame::Plain);
    box.setLineWidth(1);
    box.setInnerSize(400, 300);
    box.setDisplayScale(0.93);
    QPainter(&box.image()).drawImage(0, 0, smooth_picture(400, 300));
    box.Refresh();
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
