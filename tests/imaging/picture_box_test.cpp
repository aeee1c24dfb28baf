#include <QImage>
#include <gtest/gtest.h>

#include "imaging/dib_section.h"
#include "imaging/drawing.h"
#include "imaging/picture_box.h"

namespace kestrune {
namespace {

TEST(PictureBox, InnerAreaExcludesTheFrameAndShowsWhatWasDrawn) {
    PictureBox box;
    box.setFrameStyle(QFrame::Box | QFrame::Plain);
    box.setLineWidth(2);
    box.setInnerSize(30, 20);
    EXPECT_EQ(box.ScaleWidth(), 30);
    EXPECT_EQ(box.ScaleHeight(), 20);
    EXPECT_EQ(box.width(), 34);
    EXPECT_EQ(box.hDC().width(), 30);

    cDIBSection d;
    ASSERT_TRUE(d.Create(3, 2));
    d.Fill_with_RGB(0x00FF00);
    d.DIB_DrawDib2(box, 0, 0, 3, 2);
    box.Refresh();
    const QImage shown = CaptureClient(&box).toImage();
    EXPECT_EQ(shown.pixelColor(2 + 15, 2 + 10), QColor(0, 255, 0));
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::black));  // the frame line is not the picture

    // Growing keeps what was drawn and fills the new area with the back colour.
    box.setBackColor(0x0000FF);
    box.setInnerSize(40, 20);
    EXPECT_EQ(box.image().pixelColor(10, 10), QColor(0, 255, 0));
    EXPECT_EQ(box.image().pixelColor(35, 10), QColor(255, 0, 0));
    box.Cls();
    EXPECT_EQ(box.image().pixelColor(10, 10), QColor(255, 0, 0));
}

TEST(PictureBox, AShownScaleKeepsThePicturePixelsAndMapsTheMouseIntoThem) {
    struct Case {
        double scale;
        QSize shown;       // the inner area on the screen
        QPointF at;        // a mouse position inside the inner area (frame 1 pixel)
        QPointF picture;   // that position in picture pixels
    } cases[] = {
        {1.0, {400, 880}, {1 + 100, 1 + 50}, {100, 50}},
        {0.5, {200, 440}, {1 + 100, 1 + 50}, {200, 100}},
        {0.25, {100, 220}, {1 + 10, 1 + 20}, {40, 80}},
        {2.0, {400, 880}, {1 + 100, 1 + 50}, {100, 50}},  // never larger than the picture
        {0.0, {400, 880}, {1 + 3, 1 + 4}, {3, 4}},         // no scale: shown as it is
    };
    for (const Case& c : cases) {
        PictureBox box;
        box.setFrameStyle(QFrame::Box | QFrame::Plain);
        box.setLineWidth(1);
        box.setInnerSize(400, 880);
        box.setDisplayScale(c.scale);
        EXPECT_EQ(box.ScaleWidth(), 400) << c.scale;
        EXPECT_EQ(box.ScaleHeight(), 880) << c.scale;
        EXPECT_EQ(box.image().size(), QSize(400, 880)) << c.scale;
        EXPECT_EQ(box.DisplaySize(), c.shown) << c.scale;
        EXPECT_EQ(box.size(), c.shown + QSize(2, 2)) << c.scale;
        EXPECT_EQ(box.sizeHint(), c.shown + QSize(2, 2)) << c.scale;
        EXPECT_EQ(box.To_Picture(c.at), c.picture) << c.scale;
    }
}

TEST(PictureBox, APictureDrawnFullSizeIsShownScaled) {
    PictureBox box;
    box.setFrameStyle(QFrame::NoFrame);
    box.setInnerSize(40, 20);
    box.setDisplayScale(0.5);
    box.setBackColor(0x000000);
    box.Cls();
    // The right half of the picture green: the right half of what is shown is green.
    for (int y = 0; y < 20; ++y)
        for (int x = 20; x < 40; ++x) box.image().setPixelColor(x, y, QColor(0, 255, 0));
    box.Refresh();
    const QImage shown = box.grab().toImage();
    ASSERT_EQ(shown.size(), QSize(20, 10));
    EXPECT_EQ(shown.pixelColor(15, 5), QColor(0, 255, 0));
    EXPECT_EQ(shown.pixelColor(4, 5), QColor(0, 0, 0));
}

}  // namespace
}  // namespace kestrune
