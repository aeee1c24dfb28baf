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

}  // namespace
}  // namespace kestrune
