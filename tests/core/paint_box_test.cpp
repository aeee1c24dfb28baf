#include "core/paint_box.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "core_test_support.h"
#include "imaging/picture_box.h"
#include "tests/support/fixtures.h"
#include "tests/support/test_scope.h"

namespace kestrune {
namespace {

// The least a picture box offers: a picture of its inner area.
class TestPicture : public QWidget {
public:
    TestPicture(int w, int h) : img_(w, h, QImage::Format_RGB32) {
        if (!img_.isNull()) img_.fill(Qt::green);
    }
    QImage& image() { return img_; }
    void Cls() {
        if (!img_.isNull()) img_.fill(Qt::green);
        ++clears;
    }
    void Refresh() {}
    int ScaleWidth() const { return img_.width(); }
    int ScaleHeight() const { return img_.height(); }
    int clears = 0;

private:
    QImage img_;
};

int count_colour(const QImage& img, const QColor& c) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (QColor(img.pixel(x, y)) == c) ++n;
    return n;
}

TEST(PaintBox, EachBoxInItsColours) {
    test::Program_Scope env;
    struct Case {
        int16_t box;
        QColor back, digit;
    } cases[] = {
        {1, QColor(181, 0, 0), QColor(255, 255, 255)},  {2, QColor(64, 117, 202), QColor(255, 255, 255)},
        {3, QColor(255, 255, 255), QColor(0, 0, 0)},    {4, QColor(0, 0, 0), QColor(255, 255, 255)},
        {5, QColor(231, 177, 27), QColor(0, 0, 0)},     {6, QColor(255, 255, 255), QColor(255, 0, 0)},
    };
    for (const auto& c : cases) {
        TestPicture pic(300, 100);
        Paint_box(&pic, c.box);
        const QImage& img = pic.image();
        EXPECT_EQ(pic.clears, 1);
        EXPECT_EQ(QColor(img.pixel(299, 1)), c.back) << "box " << c.box;
        EXPECT_GT(count_colour(img, c.digit), 100) << "box " << c.box;
        // The digit sits at the top-left, after the blank that stands for a sign.
        EXPECT_EQ(QColor(img.pixel(1, 1)), c.back) << "box " << c.box;
        EXPECT_TRUE(pic.font().bold());
        EXPECT_EQ(pic.font().family(), "Arial");
    }
    // Box 6: full-width bands from a quarter to a half and from three quarters down.
    TestPicture pic(300, 100);
    Paint_box(&pic, 6);
    const QColor band = Box_Band_Colour();
    ASSERT_NE(band, QColor(255, 255, 255));
    for (int y : {26, 40, 49, 76, 90, 99}) EXPECT_EQ(pic.image().pixel(299, y), band.rgb()) << y;
    for (int y : {1, 20, 55, 70}) EXPECT_EQ(QColor(pic.image().pixel(299, y)), QColor(255, 255, 255)) << y;
}

TEST(PaintBox, FitsTheDigitToTheHeightAndPumpsOnlyForBigFonts) {
    test::Program_Scope env;
    TestPicture tall(400, 200);
    Paint_box(&tall, 1);
    EXPECT_EQ(tall.font().pointSize(), 64);  // 64 points fit 200 pixels
    EXPECT_EQ(env.clock.pump_count, 1);

    TestPicture low(100, 30);
    Paint_box(&low, 1);
    const int size = low.font().pointSize();
    EXPECT_LT(size, 32);
    EXPECT_EQ(env.clock.pump_count, 1);
    // The fitted size is the largest at which 0.9 of the digit's height is below 30 pixels.
    EXPECT_LT(0.9 * std::round(Picture_Text_Height(low.font(), low.image(), "8")), 30);
    QFont bigger = low.font();
    bigger.setPointSize(size + 1);
    EXPECT_GE(0.9 * std::round(Picture_Text_Height(bigger, low.image(), "8")), 30);
}

// A big box lets events run while it is painted; a picture whose window goes in them is left
// alone (nothing is drawn into a picture that no longer exists).
TEST(PaintBox, APictureThatGoesWhileEventsRunIsLeftAlone) {
    test::Program_Scope env;
    auto* tall = new TestPicture(400, 200);
    int pumps = 0;
    env.clock.on_pump = [&] {
        ++pumps;
        delete tall;  // its window closed in the events that ran
    };
    Paint_box(tall, 1);
    env.clock.on_pump = nullptr;
    EXPECT_EQ(pumps, 1);
    EXPECT_TRUE(env.errors.reports.empty());
}

TEST(PaintBox, NoHeightOrNoSuchBox) {
    test::Program_Scope env;
    TestPicture flat(50, 0);
    Paint_box(&flat, 1);  // returns, at the smallest font
    EXPECT_EQ(flat.font().pointSize(), 1);

    for (int16_t box : {int16_t{0}, int16_t{7}, int16_t{-3}}) {
        TestPicture pic(300, 100);
        Paint_box(&pic, box);
        EXPECT_EQ(pic.clears, 1);
        EXPECT_EQ(count_colour(pic.image(), Qt::green), 300 * 100) << box;  // cleared, nothing printed
        EXPECT_EQ(pic.font().pointSize(), 64);
    }
}

TEST(PaintBox, WorksOnThePictureBoxOfTheWindows) {
    test::Program_Scope env;
    PictureBox pic;
    pic.setInnerSize(200, 80);
    Paint_box(&pic, 4);
    EXPECT_EQ(QColor(pic.image().pixel(199, 1)), QColor(0, 0, 0));
    EXPECT_GT(count_colour(pic.image(), QColor(255, 255, 255)), 100);
    EXPECT_GT(Max_Font(&pic, "12:34,56"), 8);
}

TEST(PaintBox, AMissingPictureIsReportedInTheBuiltProgram) {
    test::Program_Scope env;
    const auto& reports = env.errors.reports;
    Paint_box(static_cast<TestPicture*>(nullptr), 1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].location, "Paint_box of Module Module_Kestrune");
    EXPECT_EQ(reports[0].number, err::ObjectRequired);
}

TEST(MaxFont, LargestSizeThatFits) {
    test::Program_Scope env;
    TestPicture big(2000, 400);
    EXPECT_EQ(Max_Font(&big, "1"), 110);
    TestPicture tiny(10, 10);
    EXPECT_EQ(Max_Font(&tiny, "a long text that never fits"), 8);
    EXPECT_EQ(tiny.font().pointSize(), 8);  // the size tried last
    EXPECT_EQ(tiny.font().family(), "Arial");
    EXPECT_EQ(Max_Font(&tiny, ""), 110);  // an empty text has no size

    TestPicture mid(300, 80);
    const int16_t size = Max_Font(&mid, "00:12,34");
    ASSERT_GT(size, 8);
    ASSERT_LT(size, 110);
    EXPECT_EQ(mid.font().pointSize(), size);
    QFont next = mid.font();
    next.setPointSize(size + 2);
    const bool next_fits = std::round(Picture_Text_Width(next, mid.image(), "00:12,34")) < 300 &&
                           std::round(Picture_Text_Height(next, mid.image(), "00:12,34")) < 80;
    EXPECT_FALSE(next_fits);
    EXPECT_EQ(env.prompter.messages(), 0);
}

TEST(MaxFont, AnErrorShowsItsMessageAndGivesEight) {
    test::Program_Scope env;
    EXPECT_EQ(Max_Font(static_cast<TestPicture*>(nullptr), "x"), 8);
    EXPECT_EQ(env.prompter.last_message(), "Max_Font error! 424 Object required");
}

}  // namespace
}  // namespace kestrune
