// The frame-rate window: counts on the synthetic source with frames left out on purpose,
// the interval plot, the expected count at the running rate, printing and copying.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <filesystem>

#include "capture/capture_hdmi.h"
#include "core/printing.h"
#include "core/window_helpers.h"
#include "imaging/picture_box.h"
#include "tests/diagnostics/diagnostics_fixture.h"
#include "tests/support/print_server.h"
#include "tests/support/locale_text.h"

namespace kestrune::ktest {
namespace {

namespace fs = std::filesystem;

// Frames every 20 ms (50 a second) for 10 s, frames 200, 201 and 230 left out.
std::vector<int32_t> frames_with_drops() {
    std::vector<int32_t> t;
    for (int i = 0; i < 500; ++i)
        if (i != 200 && i != 201 && i != 230) t.push_back(i * 20);
    return t;
}

class PerformanceTest : public DiagnosticsTest {
public:
    test::Program_Options options() const override { return diagnostics_options(frames_with_drops()); }

    // The camera runs; the clock stands `ms` after frame 0.
    void camera_until(uint32_t ms) {
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("Command_start_camera")), Qt::LeftButton);
        ASSERT_TRUE(capture::last_pattern_run().has_value());
        start = capture::last_pattern_run()->start_tick;
        advance(uint32_t(start + ms - scope->clock.tick()));
    }
    uint32_t start = 0;
};

TEST(PerformanceRules, FramesExpectedFollowTheRunningRate) {
    struct Case {
        int64_t elapsed;
        int32_t fps;
        int32_t expected;
    };
    const Case cases[] = {
        {2000, 50, 100}, {1000, 25, 25}, {1000, 30, 30},  // 30 f/s: a 33.3 ms interval, not 40
        {1000, 31, 31},  {1010, 50, 50},                  // 50.5: halves to even
        {1030, 50, 52},  {0, 50, 0},     {1000, 0, 0},    // no rate known yet: nothing expected
        {999, 60, 60},
    };
    for (const Case& c : cases) EXPECT_EQ(Frames_Expected(c.elapsed, c.fps), c.expected) << c.elapsed << " " << c.fps;
}

TEST(PerformanceRules, MinMaxRatesFromTheSourcesIntervals) {
    EXPECT_EQ(Min_Max_Fps_Text("400000", "200000"), "min max fps: 25/50");
    EXPECT_EQ(Min_Max_Fps_Text("166833", "166833"), ktest::shown("min max fps: 59.9/59.9"));
    EXPECT_EQ(Min_Max_Fps_Text("0", "200000"), "");
    EXPECT_EQ(Min_Max_Fps_Text("400000", ""), "");
    EXPECT_EQ(Min_Max_Fps_Text("abc", "200000"), "");
    EXPECT_EQ(Rate_From_10_Frames(200), 50);
    EXPECT_EQ(Rate_From_10_Frames(400), 25);
    EXPECT_EQ(Rate_From_10_Frames(333), 30);
    EXPECT_EQ(Rate_From_10_Frames(0), 0);
}

TEST_F(PerformanceTest, BeforeTheCameraDeliversTheCommandSaysSo) {
    load();
    w->item_HDMI_performance->trigger();
    EXPECT_EQ(scope->prompter.last_message(), "No active HDMI source!");
    EXPECT_FALSE(w->item_HDMI_performance->isChecked());
    EXPECT_EQ(Form_HDMI_performance::Loaded(), nullptr);
}

TEST_F(PerformanceTest, CountsFramesReceivedAgainstExpectedWithDroppedFrames) {
    load();
    camera_until(3010);  // between frames 150 and 151
    ASSERT_GT(w->Capture_Engine()->HDMI_10_mill(), 0);
    w->item_HDMI_performance->trigger();
    Form_HDMI_performance* f = Form_HDMI_performance::Loaded();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(w->item_HDMI_performance->isChecked());
    EXPECT_TRUE(f->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(Close_Button_Greyed(f));
    EXPECT_EQ(text(f->Label_HDMI_dimensions), "1920*1080, 50 fps");
    // The system is named as what it is: no label speaks of another platform.
    int headings = 0;
    for (const QLabel* l : f->findChildren<QLabel*>()) {
        EXPECT_EQ(l->text().indexOf(QStringLiteral("Windows")), -1) << l->text().toStdString();
        headings += l->text() == QStringLiteral("Operating system");
    }
    EXPECT_EQ(headings, 1);
    EXPECT_EQ(text(f->Label_prop).rfind(std::string(capture::kTestPatternName) + " / ", 0), 0u) << text(f->Label_prop);
    // The pattern's formats run from 25 to 59.94 frames a second.
    EXPECT_EQ(text(f->Label_min_max_fps), ktest::shown("min max fps: 25/59.9"));
    EXPECT_EQ(f->windowTitle().toStdString().rfind("HDMI performance Kestrune_HDMI ", 0), 0u);

    // Two seconds: frames 151 to 250 are due, 200, 201 and 230 never come.
    advance(2000);
    ASSERT_EQ(g_Running_Fps, 50);
    EXPECT_EQ(text(f->Label_Frames_received), "97");
    EXPECT_EQ(text(f->Label_frames_Calculated), "100");
    EXPECT_EQ(text(f->Label_frames_lost), "-3");  // received less expected: negative for missing frames

    // The plot: one column per frame, newest at the right; a bar as tall as the interval.
    const QImage& img = f->Picture_Delta_Scroll->image();
    const int W = img.width(), H = img.height();
    const QRgb blue = qRgb(0, 0, 255);
    auto bar_reaches = [&](int x, int ms) { return img.pixel(x, H - 1 - ms) == blue; };

    EXPECT_TRUE(bar_reaches(W - 1, 15));    // the last frame: 20 ms
    EXPECT_FALSE(bar_reaches(W - 1, 30));
    EXPECT_TRUE(bar_reaches(W - 1 - 19, 35));  // frame 231 came 40 ms after frame 229
    EXPECT_FALSE(bar_reaches(W - 1 - 19, 45));
    EXPECT_FALSE(bar_reaches(W - 1 - 18, 35));
    EXPECT_TRUE(bar_reaches(W - 1 - 47, 55));  // frame 202 came 60 ms after frame 199
    EXPECT_FALSE(bar_reaches(W - 1 - 47, 65));
    EXPECT_EQ(img.pixel(W / 2, H - 40), qRgb(255, 255, 0));  // the 40 ms grid line

    // A click on the lost count starts counting again from that moment. (The gaps lower
    // the running rate measured over the 50 frames around them for a second; two seconds
    // on it reads 50 again.)
    QTest::mouseClick(f->Label_frames_lost, Qt::LeftButton);
    EXPECT_EQ(f->Frames_Received(), 0);
    advance(2000);
    ASSERT_EQ(g_Running_Fps, 50);
    EXPECT_EQ(text(f->Label_Frames_received), "100");
    EXPECT_EQ(text(f->Label_frames_Calculated), "100");
    EXPECT_EQ(text(f->Label_frames_lost), "0");
    EXPECT_TRUE(scope->errors.empty());
}

TEST_F(PerformanceTest, TheSecondCommandOrHideClosesItAndRemovesTheMark) {
    load();
    camera_until(1010);
    w->item_HDMI_performance->trigger();
    ASSERT_NE(Form_HDMI_performance::Loaded(), nullptr);
    w->item_HDMI_performance->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Form_HDMI_performance::Loaded(), nullptr);
    EXPECT_FALSE(w->item_HDMI_performance->isChecked());

    w->item_HDMI_performance->trigger();
    Form_HDMI_performance* f = Form_HDMI_performance::Loaded();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Frames_Received(), 0);  // a fresh count
    QTest::mouseClick(f->Command_Hide_Me, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Form_HDMI_performance::Loaded(), nullptr);
    EXPECT_FALSE(w->item_HDMI_performance->isChecked());
    advance(100);  // frames go on arriving with no window listening
    EXPECT_TRUE(scope->errors.empty());
}

TEST_F(PerformanceTest, PrintsAGrabOfTheWindowAndLeavesTheClipboardAlone) {
    load();
    camera_until(1010);
    w->item_HDMI_performance->trigger();
    Form_HDMI_performance* f = Form_HDMI_performance::Loaded();
    ASSERT_NE(f, nullptr);
    QGuiApplication::clipboard()->setText(QStringLiteral("the operator's text"));
    TempDir dir;
    const std::string pdf = dir.file("performance.pdf");
    Program_Printer().setOutputFormat(QPrinter::PdfFormat);
    Program_Printer().setOutputFileName(QString::fromStdString(pdf));
    EXPECT_TRUE(f->Command_Print_Form_Click());
    Program_Printer().setOutputFileName(QString());
    EXPECT_TRUE(fs::exists(pdf));
    EXPECT_GT(fs::file_size(pdf), 1000u);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "the operator's text");
    EXPECT_EQ(Program_Printer().duplex(), QPrinter::DuplexNone);

    // The copy command puts the window's picture there.
    QTest::mouseClick(f->Command_copy_to_clipboard, Qt::LeftButton);
    EXPECT_FALSE(QGuiApplication::clipboard()->pixmap().isNull());
    EXPECT_EQ(QGuiApplication::clipboard()->pixmap().size(), f->grab().size());
    EXPECT_TRUE(scope->errors.empty());
}

// "Print Form" through a print server the test starts: a job the server does not take gives
// the window's own "Sorry can't print this time...." and prints nothing.
class PerformancePrintBreakTest : public PerformanceTest, public ::testing::WithParamInterface<Print_Break> {
protected:
    void SetUp() override {
        PerformanceTest::SetUp();
        ASSERT_TRUE(server.ok()) << server.error();
        use_print_server();
    }
    void TearDown() override {
        reset_program_printer();
        PerformanceTest::TearDown();
    }
    Private_Print_Server server;
};

TEST_P(PerformancePrintBreakTest, PrintFormSaysItCannotPrint) {
    load();
    camera_until(1010);
    w->item_HDMI_performance->trigger();
    Form_HDMI_performance* f = Form_HDMI_performance::Loaded();
    ASSERT_NE(f, nullptr);
    take_default_queue(server);
    break_printing(server, GetParam());
    scope->prompter.clear();
    EXPECT_FALSE(f->Command_Print_Form_Click());
    EXPECT_EQ(scope->prompter.messages(), 1);
    EXPECT_EQ(scope->prompter.last_message(), "Sorry can't print this time....\r\nWindows reports Printer error!");
    EXPECT_FALSE(fs::exists(server.output("kestrune_a4")));
    EXPECT_TRUE(scope->errors.empty());
}

INSTANTIATE_TEST_SUITE_P(PrintServer, PerformancePrintBreakTest, KTEST_ALL_PRINT_BREAKS);

}  // namespace
}  // namespace kestrune::ktest
