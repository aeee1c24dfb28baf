// The JPEG benchmark's report and the clock window on the fake clock.
#include <QAction>
#include <QLabel>
#include <QApplication>

#include "diagnostics/class_jpg_bench.h"
#include "imaging/picture_box.h"
#include "tests/diagnostics/diagnostics_fixture.h"

namespace kestrune::ktest {
namespace {

// Tests two diagnostics. JPEG_Bench_Report times a Class_JPG_Bench over a list of crop sizes and
// builds a CR LF report, headed by the fake clock's time and the computer-name and CPU globals and
// closed by a fixed end line. Form_timer is the clock window: its label shows the time of day to
// hundredths, its arm picture follows Running_Arm and Hundredths_Of, and its timer runs while it
// or another application has the focus. The clock tests move the fixture's fake clock with
// advance(), so every label text can be compared exactly.
TEST_F(DiagnosticsTest, TheBenchmarkReportListsTheCropSizesInMenuOrder) {
    // Fixed globals make the header lines exact.
    g_Comp_Name = "racehost";
    g_Comp_CPUInfo = "CPU= x86_64 8 core 3.4GHz";
    Class_JPG_Bench bench;
    // The fake clock does not move while encoding: each average is below 1 ms.
    const std::string report = JPEG_Bench_Report({"400*880", "600*1080", "576*720"}, bench);
    EXPECT_EQ(report,
              "JPG compression benchmark at: 2026-05-16 14:30:00\r\n"
              "Computer name = racehost\r\n"
              "CPU info: CPU= x86_64 8 core 3.4GHz \r\n"
              "\r\n400*880 =  0ms"
              "\r\n600*1080 =  0ms"
              "\r\n576*720 =  0ms"
              "\r\n---Report end---");
    EXPECT_EQ(scope->prompter.messages(), 0);
    // The microsecond average is above zero even though every report line rounds to 0ms.
    EXPECT_GT(bench.Last_Average_Us(), 0.0);
}

TEST_F(DiagnosticsTest, AnEncoderFailureIsShownOncePerRun) {
    Class_JPG_Bench bench;
    // A 0*0 crop makes the encoder fail.
    const std::string report = JPEG_Bench_Report({"0*0"}, bench);
    // Ten messages for one crop size fit one message per run of the size, as the test name says;
    // the failed size still gets a 0ms line and the report still ends.
    EXPECT_EQ(scope->prompter.messages(), 10);
    EXPECT_EQ(scope->prompter.last_message(), "JPEG comp error!");
    EXPECT_NE(report.find("\r\n0*0 =  0ms\r\n---Report end---"), std::string::npos) << report;
}

TEST_F(DiagnosticsTest, TheRaceWindowsCommandShowsTheReport) {
    load();
    w->item_JPEG_Benchmark->trigger();
    const std::string m = scope->prompter.last_message();
    EXPECT_EQ(m.rfind("JPG compression benchmark at: ", 0), 0u) << m;
    // Rising positions prove the race window's command lists 400*880, 600*1080, 576*720 in menu
    // order; b's own npos case is covered by a < b < c.
    const size_t a = m.find("\r\n400*880 =  "), b = m.find("\r\n600*1080 =  "), c = m.find("\r\n576*720 =  ");
    EXPECT_TRUE(a != std::string::npos && a < b && b < c && c != std::string::npos) << m;
    EXPECT_TRUE(scope->errors.empty());
}

TEST(ClockRules, TheArmPointsAtTheHundredthsClockwiseFromTheTop) {
    struct Case {
        int hundredths;
        double w, h;
        double x1, y1;  // where the arm's tip should be, within a few pixels
    };
    // The tip sits on the box edges, not on a circle: on 300*200, 0 ends at (150, 0) and 25 at
    // (300, 100). 99 is nearly a full turn, so it is back near the top within the 8-pixel
    // tolerance.
    const Case cases[] = {
        {0, 300, 300, 150, 0},    {25, 300, 300, 300, 150}, {50, 300, 300, 150, 300},
        {75, 300, 300, 0, 150},   {99, 300, 300, 150, 0},   {0, 300, 200, 150, 0},
        {25, 300, 200, 300, 100},
    };
    for (const Case& c : cases) {
        const Arm_Line a = Running_Arm(c.hundredths, c.w, c.h);
        // The centre is the integer half of each side, so an odd size rounds down.
        EXPECT_EQ(a.cx, int(c.w) / 2);
        EXPECT_EQ(a.cy, int(c.h) / 2);
        EXPECT_NEAR(a.x1, c.x1, 8) << c.hundredths;
        EXPECT_NEAR(a.y1, c.y1, 8) << c.hundredths;
    }
    EXPECT_EQ(Running_Arm(0, 300, 300).width, 4);
    EXPECT_EQ(Running_Arm(0, 16, 16).width, 2);
    EXPECT_EQ(Running_Arm(0, 20, 20).width, 2);  // 2.5: halves to even
    EXPECT_EQ(Running_Arm(0, 28, 28).width, 4);  // 3.5
}

TEST(ClockRules, HundredthsAreTheTwoDigitsAfterTheComma) {
    // Only the two digits after the comma count, with a leading zero dropped (07 gives 7); an
    // empty string gives 0.
    EXPECT_EQ(Hundredths_Of(" 14:05:12,34"), 34);
    EXPECT_EQ(Hundredths_Of(" 05:12,07"), 7);
    EXPECT_EQ(Hundredths_Of(" 9:05:12,99"), 99);
    EXPECT_EQ(Hundredths_Of(""), 0);
}

class ClockTest : public DiagnosticsTest {
public:
    test::Program_Options options() const override {
        test::Program_Options o = diagnostics_options();
        // The local clock starts 12 seconds and 300 ms past 00:05, so the label has no hour part;
        // advancing 40 ms gives 340 ms, shown as ,34.
        o.start_local = {2026, 5, 16, 0, 5, 12, 300};
        return o;
    }
};

TEST_F(ClockTest, TheClockShowsTheTimeOfDayWithoutHoursBeforeOneOClock) {
    // The first Toggle shows the window; the second one below hides it.
    Form_timer::Toggle();
    Form_timer* f = Form_timer::Loaded();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    // Timer1 is checked only after Form_Activate, which the test calls itself.
    f->Form_Activate();
    ASSERT_TRUE(f->Timer1_Enabled());
    scope->clock.advance(40);
    EXPECT_EQ(text(f->Label_time), " 05:12,34");
    // The hundredths are also kept as text.
    EXPECT_EQ(f->m_Hundredths, "34");
    // The arm of 34 hundredths points down and to the right.
    const QImage& img = f->Picture_arm->image();
    const QRgb blue = qRgb(0, 0, 255);
    EXPECT_EQ(img.pixel(212, 191), blue);  // half way along the arm
    // This point mirrors (212, 191) through (150, 150), on the side the arm must not reach.
    EXPECT_NE(img.pixel(88, 109), blue);
    // One second later only the seconds change; the hundredths stay 34.
    scope->clock.advance(1000);
    EXPECT_EQ(text(f->Label_time), " 05:13,34");
    // A second "Timer" hides it.
    Form_timer::Toggle();
    EXPECT_FALSE(f->isVisible());
}

class NineOClock : public DiagnosticsTest {
public:
    test::Program_Options options() const override {
        test::Program_Options o = diagnostics_options();
        o.start_local = {2026, 5, 16, 9, 5, 12, 300};
        return o;
    }
};

TEST_F(NineOClock, BetweenOneAndTenTheHourHasOneDigitAndTheElapsedCopiesTheRaceWindow) {
    load();
    w->Label_heat_time->setText(QStringLiteral(" 00:31,27"));
    // Used only in the failure message.
    const uint32_t local_start = uint32_t(scope->clock.local_ms());
    w->item_timer->trigger();
    Form_timer* f = Form_timer::Loaded();
    ASSERT_NE(f, nullptr);
    f->Form_Activate();
    scope->clock.advance(40);
    const std::string t = text(f->Label_time);
    // Hour 9 has no leading zero, so the text is as long as " 9:05:12,34".
    EXPECT_EQ(t.rfind(" 9:0", 0), 0u) << t << " " << local_start;
    EXPECT_EQ(t.size(), std::string(" 9:05:12,34").size());
    // The elapsed label copies the race window's heat time set above.
    EXPECT_EQ(text(f->Label_elapsed), " 00:31,27");
}

TEST_F(DiagnosticsTest, TheClockStopsWhenAnotherProgramWindowTakesTheFocusOnly) {
    load();
    w->item_timer->trigger();
    Form_timer* f = Form_timer::Loaded();
    ASSERT_NE(f, nullptr);
    // processEvents delivers the activation before the next check.
    auto activate = [](QWidget* x) {
        x->activateWindow();
        QCoreApplication::processEvents();
    };
    activate(f);
    ASSERT_TRUE(f->isActiveWindow());
    EXPECT_TRUE(f->Timer1_Enabled());
    // Focus leaving to another application must not stop the timer; only activating the race
    // window does, and activating the clock again restarts it.
    QApplication::setActiveWindow(nullptr);  // another application took the focus
    EXPECT_TRUE(f->Timer1_Enabled());
    const std::string before = text(f->Label_time);
    scope->clock.advance(120);
    EXPECT_NE(text(f->Label_time), before);
    activate(w);  // the race window
    ASSERT_TRUE(w->isActiveWindow());
    EXPECT_FALSE(f->Timer1_Enabled());
    const std::string frozen = text(f->Label_time);
    scope->clock.advance(120);
    EXPECT_EQ(text(f->Label_time), frozen);
    activate(f);
    EXPECT_TRUE(f->Timer1_Enabled());
}

}  // namespace
}  // namespace kestrune::ktest
