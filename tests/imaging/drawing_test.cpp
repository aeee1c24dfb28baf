#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "imaging/dib_section.h"
#include "imaging/drawing.h"
#include "imaging/picture_box.h"

namespace kestrune {
namespace {

// A small surface filled with one colour.
struct Surface {
    explicit Surface(int w = 20, int h = 20, int32_t fill = 0x000000) : image(w, h, QImage::Format_RGB32) {
        image.fill(colour_to_qcolor(fill));
    }
    DeviceContext dc() { return DeviceContext{&image, false, &objects}; }
    int32_t at(int x, int y) { return dc().get_pixel(x, y); }
    QImage image;
    DcObjects objects;
};

TEST(Colours, ConversionsAndBlending) {
    const RGBQuad q = Long_To_RGBQuad(0x00336699);
    EXPECT_EQ(q.blue, 0x33);
    EXPECT_EQ(q.green, 0x66);
    EXPECT_EQ(q.red, 0x99);
    EXPECT_EQ(RGBQuad_To_Long(q), 0x00336699);
    EXPECT_EQ(Long_To_RGBQuad(0x7F123456).blue, 0x12);  // high byte ignored

    struct Case {
        uint8_t a, b;
        float f;
        uint8_t want;
    };
    for (const Case& c : {Case{0, 255, 0.0f, 0}, Case{0, 255, 1.0f, 255}, Case{0, 1, 0.5f, 0},
                          Case{0, 3, 0.5f, 2}, Case{100, 200, 0.25f, 125},
                          Case{10, 20, 0.75f, 18}})
        EXPECT_EQ(Blend_Byte(c.a, c.b, c.f), c.want) << int(c.a) << " " << int(c.b) << " " << c.f;
    EXPECT_EQ(Blend_Colour(RGBQuad{0, 100, 200}, RGBQuad{200, 100, 0}, 0.5f),
              (RGBQuad{100, 100, 100}));
}

TEST(WuLine, SamePointDrawsNothing) {
    Surface s;
    DrawWuLine(s.dc(), PointInt{10, 10}, PointInt{10, 10}, RGBQuad{255, 255, 255}, 2, false);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(s.at(x, y), 0);
}

TEST(WuLine, VerticalWidthOneIsSolidWithAZeroWeightEdge) {
    Surface s(20, 20, 0x101010);
    DrawWuLine(s.dc(), PointInt{5, 3}, PointInt{5, 0}, RGBQuad{0, 0, 255}, 1, false);
    for (int y = 0; y <= 3; ++y) {
        EXPECT_EQ(s.at(5, y), 0x0000FF) << y;
        EXPECT_EQ(s.at(6, y), 0x101010) << y;
        EXPECT_EQ(s.at(4, y), 0x101010) << y;
    }
    EXPECT_EQ(s.at(5, 4), 0x101010);
}

TEST(WuLine, FlatWidthTwoHasEdgesAroundASolidPixel) {
    Surface s;
    // From (2, 5) to (10, 9): rise 4 over run 8, f = i / 2.
    DrawWuLine(s.dc(), PointInt{10, 9}, PointInt{2, 5}, RGBQuad{200, 200, 200}, 2, false);
    // i = 0: y = 5, frac 0: upper edge (y 4) full, solid y 5, lower edge (y 6) untouched.
    EXPECT_EQ(s.at(2, 4), 0xC8C8C8);
    EXPECT_EQ(s.at(2, 5), 0xC8C8C8);
    EXPECT_EQ(s.at(2, 6), 0);
    // i = 1: f = 0.5: y = 5, edges blended half and half (100 from 200 over black).
    EXPECT_EQ(s.at(3, 4), 0x646464);
    EXPECT_EQ(s.at(3, 5), 0xC8C8C8);
    EXPECT_EQ(s.at(3, 6), 0x646464);
    // The last step reaches the far end.
    EXPECT_EQ(s.at(10, 9), 0xC8C8C8);
    EXPECT_EQ(s.at(11, 9), 0);
}

TEST(WuLine, EdgesBlendWithWhatIsThereAndClipAtTheBorder) {
    Surface s(8, 8, 0x0000FF);
    // A steep line along the left border: its left edge lies outside and is skipped.
    DrawWuLine(s.dc(), PointInt{0, 0}, PointInt{1, 7}, RGBQuad{255, 0, 0}, 2, false);
    // j = 0: x = 0, frac 0: pixel 0 solid blue (0xFF0000), right edge (1, 0) keeps red.
    EXPECT_EQ(s.at(0, 0), 0xFF0000);
    EXPECT_EQ(s.at(1, 0), 0x0000FF);
    // j = 4: f = 4/7: x = 0, frac 0.571: right edge = 0.571 blue + 0.429 red.
    EXPECT_EQ(s.at(1, 4), 0x92006D);
}

TEST(WuLine, DashesOnSteepLinesOnly) {
    Surface s(60, 60);
    // 40 steps (j = 0 .. 39) down column 5.
    DrawWuLine(s.dc(), PointInt{5, 0}, PointInt{5, 39}, RGBQuad{255, 255, 255}, 1, true);
    for (int step = 1; step <= 40; ++step) {
        const bool drawn = step <= 9 || (step >= 21 && step <= 30);
        EXPECT_EQ(s.at(5, step - 1) != 0, drawn) << "step " << step;
    }
    Surface f(60, 60);
    DrawWuLine(f.dc(), PointInt{0, 5}, PointInt{45, 5}, RGBQuad{255, 255, 255}, 1, true);
    for (int x = 0; x <= 45; ++x) ASSERT_EQ(f.at(x, 5), 0xFFFFFF) << x;
}

TEST(WuLine, DrawsInPictureCoordinatesOnAnImageBuffer) {
    cDIBSection d;
    ASSERT_TRUE(d.Create(10, 10));
    DrawWuLine(d.hDC(), PointInt{2, 0}, PointInt{2, 3}, RGBQuad{0, 255, 0}, 1, false);
    EXPECT_EQ(d.Pixel_Long(2, 0), 0x00FF00);
    EXPECT_EQ(d.Pixel_Long(2, 3), 0x00FF00);
    EXPECT_EQ(d.Pixel_Long(2, 9), 0);
}

TEST(Colours, BlendRoundsHalvesToEvenOverEveryPair) {
    // Against the library's rounding in the default mode, for every pair of bytes.
    for (float f : {0.0f, 0.125f, 0.25f, 0.3f, 0.5f, 0.571428f, 0.75f, 0.999f, 1.0f})
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b) {
                const float v = (1.0f - f) * float(a) + f * float(b);
                const int want = std::clamp(int(std::nearbyint(v)), 0, 255);
                ASSERT_EQ(Blend_Byte(uint8_t(a), uint8_t(b), f), want) << a << " " << b << " " << f;
            }
}

TEST(WuLine, AThirtyTwoBitSurfaceGetsTheSamePixelsAsAnyOther) {
    // A 24-bit surface is drawn pixel by pixel through the surface's own reads and writes;
    // a 32-bit one straight through its rows: the same lines give the same pixels.
    struct Line {
        PointInt a, b;
        int16_t width;
        bool dashed;
    } lines[] = {
        {{3, 2}, {90, 31}, 1, false},   {{88, 70}, {4, 12}, 2, false},  {{50, 0}, {51, 79}, 3, true},
        {{-10, 40}, {110, 45}, 4, false}, {{20, -5}, {70, 95}, 2, true}, {{0, 79}, {99, 0}, 5, false},
        {{60, 10}, {60, 60}, 1, false},  {{10, 60}, {95, 60}, 2, false},
    };
    // Areas of the surface 4 pixels or more from every line (measured from its middle
    // less half its width), in surface coordinates: they keep the gradient.
    const QRect away[] = {{60, 0, 21, 6}, {30, 68, 15, 12}, {0, 23, 9, 11}, {94, 66, 6, 9}};
    for (bool bottom_up : {false, true}) {
        QImage gradient(100, 80, QImage::Format_RGB32), narrow(100, 80, QImage::Format_BGR888);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 100; ++x) {
                const QRgb c = qRgb(x * 2, y * 3, (x * y) & 0xFF);
                gradient.setPixel(x, y, c);
                narrow.setPixelColor(x, y, QColor(c));
            }
        QImage wide = gradient.copy();
        DcObjects objects;
        const DeviceContext w{&wide, bottom_up, &objects}, n{&narrow, bottom_up, &objects};
        int k = 0;
        for (const Line& l : lines) {
            const RGBQuad colour{uint8_t(40 * k), uint8_t(255 - 30 * k), uint8_t(90 + 20 * k)};
            DrawWuLine(w, l.a, l.b, colour, l.width, l.dashed);
            DrawWuLine(n, l.a, l.b, colour, l.width, l.dashed);
            ++k;
        }
        EXPECT_TRUE(wide == narrow.convertToFormat(QImage::Format_RGB32)) << "bottom up " << bottom_up;
        // The lines were drawn where they lie: the last one, flat along row 60 from x 10 to
        // 95, is drawn over the others, its middle row in its colour (red 230, green 45,
        // blue 24); away from all of them the gradient is kept.
        for (int x = 10; x <= 95; ++x) ASSERT_EQ(w.get_pixel(x, 60), 0x182DE6) << x << " bottom up " << bottom_up;
        const DeviceContext g{&gradient, bottom_up, &objects};
        for (const QRect& r : away)
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    ASSERT_EQ(w.get_pixel(x, y), g.get_pixel(x, y)) << x << "," << y << " bottom up " << bottom_up;
    }
}

TEST(Rectangle, HollowBrushBluePenExcludesRightAndBottom) {
    Surface s(20, 20, 0x202020);
    const int32_t r = Draw_Rectangle(s.dc(), PointAPI{2, 3}, PointAPI{8, 9}, 0xFFFFFF, 8,
                                     BS_HOLLOW, PS_SOLID, 1, 0xFF0000);
    EXPECT_NE(r, 0);
    EXPECT_EQ(s.at(2, 3), 0xFF0000);
    EXPECT_EQ(s.at(7, 3), 0xFF0000);
    EXPECT_EQ(s.at(7, 8), 0xFF0000);
    EXPECT_EQ(s.at(2, 8), 0xFF0000);
    EXPECT_EQ(s.at(8, 3), 0x202020);  // right edge excluded
    EXPECT_EQ(s.at(2, 9), 0x202020);  // bottom edge excluded
    EXPECT_EQ(s.at(5, 6), 0x202020);  // hollow inside
    // The pen and brush that were selected before are back.
    EXPECT_EQ(s.objects.pen.color(), QColor(Qt::black));
    EXPECT_EQ(s.objects.brush.style(), Qt::SolidPattern);

    Draw_Rectangle(s.dc(), PointAPI{10, 10}, PointAPI{14, 14}, 0x00FF00, 0, BS_SOLID, PS_SOLID, 1,
                   0x0000FF);
    EXPECT_EQ(s.at(10, 10), 0x0000FF);
    EXPECT_EQ(s.at(12, 12), 0x00FF00);
    EXPECT_EQ(s.at(14, 12), 0x202020);
    EXPECT_EQ(Draw_Rectangle(DeviceContext{}, PointAPI{0, 0}, PointAPI{4, 4}, 0, 0, 0, 0, 1, 0), 0);
}

TEST(Rectangle, SelectAndRestore) {
    Surface s;
    GdiObject before;
    const GdiObject pen = Select_Pen(s.dc(), PS_DASH, 3, 0x0000FF, before);
    EXPECT_EQ(s.objects.pen.color(), QColor(255, 0, 0));
    EXPECT_EQ(s.objects.pen.width(), 3);
    EXPECT_EQ(s.objects.pen.style(), Qt::DashLine);
    Restore_GDI_Object(s.dc(), pen, before);
    EXPECT_EQ(s.objects.pen.color(), QColor(Qt::black));
    GdiObject old_brush;
    Select_Brush(s.dc(), 0x00FF00, HS_CROSS, BS_HATCHED, old_brush);
    EXPECT_EQ(s.objects.brush.style(), Qt::CrossPattern);
    EXPECT_EQ(old_brush.brush.style(), Qt::SolidPattern);
}

TEST(GradientCircle, StepsAndColours) {
    // Radius 3.5: circles 1, 2, 3; red 0 -> 255 by 255 / 3.5 a step.
    const auto steps = Gradient_Circle_Steps(3.5f, 0x000000, 0x0000FF);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].radius, 1);
    EXPECT_EQ(steps[0].colour, 0x000000);
    EXPECT_EQ(steps[1].colour, 0x000049);  // 72.86
    EXPECT_EQ(steps[2].colour, 0x000092);  // 145.71
    EXPECT_TRUE(Gradient_Circle_Steps(0.5f, 0, 0xFFFFFF).empty());
    // The outer colour is never quite reached.
    const auto four = Gradient_Circle_Steps(4.0f, 0xFF0000, 0x000000);
    ASSERT_EQ(four.size(), 4u);
    EXPECT_EQ(four.back().colour, 0x400000);  // 255 - 3/4 x 255 = 63.75
}

TEST(GradientCircle, DrawsOnTheBoxAndRestoresDrawWidth) {
    PictureBox box;
    box.setInnerSize(60, 60);
    box.Cls();
    box.setDrawWidth(5);
    Draw_Gradient_Circle(30, 30, 0.5f, 0xFFFFFF, 0xFFFFFF, box);
    EXPECT_EQ(box.DrawWidth(), 5);
    EXPECT_EQ(box.image().pixel(30, 30), qRgb(0, 0, 0));

    Draw_Gradient_Circle(30, 30, 20, 0x0000FF, 0xFF0000, box);
    EXPECT_EQ(box.DrawWidth(), 5);
    const QImage& im = box.image();
    // Near the centre mostly red, near the rim mostly blue, outside untouched.
    const QColor inner = im.pixelColor(31, 30), rim = im.pixelColor(49, 30);
    EXPECT_GT(inner.red(), 200);
    EXPECT_LT(inner.blue(), 50);
    EXPECT_GT(rim.blue(), 180);
    EXPECT_LT(rim.red(), 70);
    EXPECT_EQ(im.pixel(55, 30), qRgb(0, 0, 0));
    EXPECT_EQ(im.pixel(2, 2), qRgb(0, 0, 0));
}

TEST(WindowCapture, GrabsTheClientArea) {
    QWidget w;
    w.resize(40, 30);
    w.setAutoFillBackground(true);
    QPalette pal = w.palette();
    pal.setColor(QPalette::Window, QColor(10, 200, 30));
    w.setPalette(pal);
    const QPixmap client = CaptureClient(&w);
    EXPECT_EQ(client.size(), QSize(40, 30));
    EXPECT_EQ(client.toImage().pixelColor(20, 15), QColor(10, 200, 30));
    const QPixmap part = CaptureWindow(&w, true, 5, 5, 10, 8);
    EXPECT_EQ(part.size(), QSize(10, 8));
    EXPECT_FALSE(CaptureForm(&w).isNull());
    EXPECT_TRUE(CaptureWindow(nullptr, true, 0, 0, 5, 5).isNull());
}

TEST(Text, SizeGrowsWithTextAndWeight) {
    QFont f("Liberation Sans");
    f.setPointSize(12);
    const TextSize a = Get_Text_Size("Heat", f);
    const TextSize b = Get_Text_Size("Heat 12 final", f);
    EXPECT_GT(a.cx, 0);
    EXPECT_GT(a.cy, 0);
    EXPECT_GT(b.cx, a.cx);
    EXPECT_EQ(a.cy, b.cy);
    QFont bold = f;
    bold.setBold(true);
    EXPECT_GT(Get_Text_Size("Heat 12 final", bold).cx, b.cx);
    EXPECT_EQ(Get_Text_Size("", f).cx, 0);
}

TEST(Text, FitFontSize) {
    struct Case {
        const char* family;
        const char* text;
        int width;
        int start;
        int want;  // -1: some size between 8 and start that fits while start does not
    };
    for (const Case& c : {Case{"Liberation Sans", "Heat 1", 400, 12, 12},
                          Case{"Liberation Serif", "Heat 1", 400, 20, 20},
                          Case{"Liberation Sans", "A very long heat name that fits nowhere", 20, 12, 6},
                          Case{"Liberation Mono", "Long name", 10, 13, 7},
                          Case{"Liberation Sans", "Greyhound Derby Final", 150, 24, -1}}) {
        QLabel label(QString::fromUtf8(c.text));
        QFont f(c.family);
        f.setPointSize(c.start);
        label.setFont(f);
        label.resize(c.width, 30);
        const int16_t got = Fit_Font_Size(&label);
        if (c.want >= 0) {
            EXPECT_EQ(got, c.want) << c.family << " " << c.text;
        } else {
            EXPECT_GE(got, 8) << c.text;
            EXPECT_LT(got, c.start) << c.text;
            EXPECT_EQ((c.start - got) % 2, 0);
            QFont at(c.family);
            at.setPointSize(got);
            EXPECT_LT(Get_Text_Size(c.text, at).cx, 0.9 * c.width);
            at.setPointSize(got + 2);
            EXPECT_GE(Get_Text_Size(c.text, at).cx, 0.9 * c.width);
        }
    }
    // A line edit's text counts too; other controls measure an empty text.
    QLineEdit edit("A very long heat name that fits nowhere");
    QFont f("Liberation Sans");
    f.setPointSize(10);
    edit.setFont(f);
    edit.resize(20, 20);
    EXPECT_EQ(Fit_Font_Size(&edit), 6);
    QWidget plain;
    plain.setFont(f);
    plain.resize(20, 20);
    EXPECT_EQ(Fit_Font_Size(&plain), 10);
}

}  // namespace
}  // namespace kestrune
