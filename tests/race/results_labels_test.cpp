// The results window as the race window fills it when a recording is opened: the times
// stored in the recording (written by the program's own writer), ranked and shown with the
// box delay, against tables worked out by hand.
#include <QLabel>

#include <array>
#include <string>

#include "imaging/picture_box.h"
#include "recording/video_file_handler.h"
#include "tests/race/race_fixture.h"
#include "tests/race/viewing_fixture.h"

namespace kestrune::ktest {
namespace {

// What one box holds in the recording.
struct Stored {
    int32_t time = 0;  // 0: no goal time set
    int32_t split = 0;
    int32_t click = 0;
    bool dead_heat = false;
};

// What one row of the results window shows.
struct Row {
    const char* rank;
    int box;
    const char* time;
    const char* split;
    bool circle;
};

// The colour family of a box's racing colours, as the operator names them.
enum class Colour { Red, Blue, White, Black, Orange };

Colour colour_of(QRgb c) {
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    if (r > 220 && g > 220 && b > 220) return Colour::White;
    if (r < 40 && g < 40 && b < 40) return Colour::Black;
    if (b > r && b > g) return Colour::Blue;
    if (r > 200 && g > 120 && b < 90) return Colour::Orange;
    return Colour::Red;
}

// Box 1 red, 2 blue, 3 white, 4 black, 5 orange, 6 white with black bands (its top
// corner is white).
constexpr Colour kBox_Colour[7] = {Colour::White, Colour::Red,    Colour::Blue, Colour::White,
                                   Colour::Black, Colour::Orange, Colour::White};

class ResultsLabelsTest : public RaceWindowTest {
protected:
    void SetUp() override {
        RaceWindowTest::SetUp();
        old_dog_race_ = g_Dog_Race_Mode;
        old_delay_ = g_Box_Delay;
        g_Dog_Race_Mode = true;
    }
    void TearDown() override {
        RaceWindowTest::TearDown();
        g_Dog_Race_Mode = old_dog_race_;
        g_Box_Delay = old_delay_;
    }

    // A heat recording whose boxes hold these results, opened in the race window with
    // this box delay.
    Form_Kestrune& open_with(const std::array<Stored, 6>& boxes, int32_t box_delay) {
        Heat_Recording_Spec s;
        s.ticks = even_ticks(6, 1000000, 40);
        s.start_tick = "1000000";
        const std::string path = files.file("results.zk3");
        write_heat_recording(path, s);
        {
            cls_VideoFile_handler h;
            EXPECT_TRUE(h.Open_File(path));
            for (int16_t box = 1; box <= 6; ++box) {
                const Stored& b = boxes[size_t(box - 1)];
                h.Kest_Heat_time(box, false, b.time);
                h.Kest_Heat_time(box, true, b.split);
                h.Kest_Heat_Click_Time(box, b.click);
                h.Kest_dead_heat(box, b.dead_heat);
                if (b.time != 0) h.Kest_heat_frame(box, 3);
            }
            h.Write_XML_Header();
            h.Close_File();
        }
        Form_Kestrune& w = window ? *window : load();
        g_Box_Delay = box_delay;
        w.Handle_Open(path);
        EXPECT_TRUE(w.Recording_Object().File_open());
        return w;
    }
    QLabel* result_label(const char* name, int i = -1) {
        const QString n = i < 0 ? QString::fromLatin1(name) : QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i);
        return window->Form_Kest_Results->findChild<QLabel*>(n);
    }
    std::string text(const char* name, int i = -1) {
        QLabel* l = result_label(name, i);
        return l ? l->text().toStdString() : "<none>";
    }
    void expect_rows(const std::array<Row, 6>& want) {
        for (int i = 0; i < 6; ++i) {
            const Row& r = want[size_t(i)];
            SCOPED_TRACE("row " + std::to_string(i + 1));
            EXPECT_EQ(text("Label_rank", i), r.rank);
            EXPECT_EQ(text("Label_name", i), "Dog " + std::to_string(r.box));
            EXPECT_EQ(text("Label_time", i), r.time);
            EXPECT_EQ(text("Label_Split", i), r.split);
            EXPECT_EQ(!result_label("Shape_dead_circle", i)->isHidden(), r.circle);
            auto* box = window->Form_Kest_Results->findChild<PictureBox*>(QStringLiteral("Picture_box_%1").arg(i));
            ASSERT_TRUE(box);
            EXPECT_TRUE(colour_of(box->image().pixel(1, 1)) == kBox_Colour[r.box]) << "box " << r.box;
        }
    }

    TempDir files;

private:
    bool old_dog_race_ = false;
    int32_t old_delay_ = 0;
};

TEST_F(ResultsLabelsTest, TiesByClickDeadHeatANegativeTimeAndCodesWithABoxDelay) {
    // Box 6 crossed before the heat start (-700 ms); boxes 2, 1 and 3 share 12340 ms,
    // clicked in that order, box 3 marked dead heat; box 4 did not finish, box 5 was
    // disqualified. Box delay 200 ms.
    open_with({{
                  {12340, 6000, 5000, false},    // box 1
                  {12340, 0, 4000, false},       // box 2
                  {12340, 0, 6000, true},        // box 3
                  {888886, 7000, 7000, false},   // box 4: DNF
                  {888887, 0, 8000, false},      // box 5: DSQ
                  {-700, 0, 1000, false},        // box 6
              }},
              200);
    expect_rows({{
        {"1", 6, "-0,50", "00,00", false},
        {"2", 2, "12,54", "00,00", false},
        {"3", 1, "12,54", "6,20", false},
        {"3", 3, "12,54", "00,00", true},
        {"---", 4, "DNF", "---,---", false},
        {"---", 5, "DSQ", "---,---", false},
    }});
    EXPECT_EQ(text("Label_event_name"), "Test Event");
    EXPECT_EQ(text("Label_Heat_ID"), "3");
    EXPECT_EQ(text("Label_Heat_name"), "Test Heat");
    EXPECT_EQ(text("Label_heat_started"), "Started at: 2026-05-16 14:30:00");
    EXPECT_FALSE(result_label("Label_box_delay")->isHidden());
    EXPECT_EQ(text("Label_box_delay"), "Box delay = 200ms");
    EXPECT_TRUE(scope->errors.empty());
}

TEST_F(ResultsLabelsTest, ADeadHeatOnTheFirstRowNoTimeAndUnsetWithoutABoxDelay) {
    // Boxes 3 and 4 share 9000 ms, box 3 clicked first and marked dead heat; box 1 has
    // "no time"; box 2 has a split but no goal time. No box delay.
    open_with({{
                  {888888, 0, 9000, false},   // box 1: no time
                  {0, 5000, 0, false},        // box 2: unset, with a split
                  {9000, 0, 100, true},       // box 3
                  {9000, 0, 200, false},      // box 4
                  {9500, 4000, 300, false},   // box 5
                  {61230, 0, 400, false},     // box 6: over a minute
              }},
              0);
    expect_rows({{
        {"1", 3, "9,00", "00,00", true},
        {"2", 4, "9,00", "00,00", false},
        {"3", 5, "9,50", "4,00", false},
        {"4", 6, "1:01,23", "00,00", false},
        {"---", 1, "---,---", "---,---", false},
        {"---", 2, "---,---", "---,---", false},
    }});
    EXPECT_TRUE(result_label("Label_box_delay")->isHidden());
}

}  // namespace
}  // namespace kestrune::ktest
