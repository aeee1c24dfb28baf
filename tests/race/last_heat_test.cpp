// "Open last heat" while a heat runs: the heat is finished first, then the recording just
// finished is opened for viewing, with the running arm emptied and the file size shown.
#include <QAction>
#include <QLineEdit>
#include <QSlider>

#include "core/globals.h"
#include "imaging/picture_box.h"
#include "imaging/video_buffer.h"
#include "tests/race/live_fixture.h"
#include "tests/race/viewing_fixture.h"

namespace kestrune::ktest {
namespace {

bool all_one_colour(const QImage& img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != img.pixel(0, 0)) return false;
    return true;
}

TEST_F(LiveRoadTest, OpenLastHeatFinishesTheRunningHeatAndOpensItsRecording) {
    load();
    QAction* last_heat = w->findChild<QAction*>(QStringLiteral("item_last_heat"));
    ASSERT_TRUE(last_heat);
    EXPECT_EQ(last_heat->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
    Write_INI("Settings", "last_file", "", g_ini_File_Path);

    camera_running_and_initiated();
    const std::string path = w->Recording_Path();
    advance(500);
    input(2, true);  // the start push button
    input(2, false);
    ASSERT_NE(w->Heat_Start(), 0u);
    input(3, true);  // a capture of 400 ms
    advance(400);
    const int32_t captured = g_HDMI_Buffer.Count();
    ASSERT_GT(captured, 5);
    input(3, false);
    // A second capture still held when the command comes: it is appended, not lost.
    advance(300);
    input(5, true);
    advance(200);
    ASSERT_TRUE(w->Capture_Held());
    const int32_t held = g_HDMI_Buffer.Count();
    ASSERT_GT(held, 5);
    ASSERT_EQ(text("Label_running_fps"), "50 f/s");
    ASSERT_FALSE(all_one_colour(w->Picture_arm->image()));

    last_heat->trigger();

    EXPECT_EQ(w->Heat_Start(), 0u);
    EXPECT_FALSE(w->Capture_Held());
    EXPECT_TRUE(w->Recording_Path().empty());
    EXPECT_EQ(Read_INI("Settings", "last_file", g_ini_File_Path, ""), path);
    EXPECT_EQ(control("Command_start_camera")->text(), "Start camera");
    ASSERT_TRUE(w->Recording_Object().File_open());
    EXPECT_EQ(w->Recording_Object().File_name(), path);
    EXPECT_EQ(w->windowTitle().toStdString(), g_Prog_ID + " " + path);
    EXPECT_EQ(w->Text_filename->text().toStdString(), path);
    // 50 f/s: every frame of both captures is an image of the slider.
    EXPECT_EQ(w->Recording_Object().num_Frames(), captured + held);
    EXPECT_EQ(w->Slider_play->maximum(), captured + held);
    EXPECT_EQ(w->Recording_Object().Segments_Num(), 2);
    EXPECT_EQ(text("Label_filesize").toStdString(), size_label(2, path));
    EXPECT_EQ(text("Label_running_fps"), "");
    EXPECT_TRUE(all_one_colour(w->Picture_arm->image()));
    EXPECT_TRUE(scope.errors.empty()) << scope.errors.last().location << ": " << scope.errors.last().description;
    EXPECT_EQ(scope.prompter.beeps(), 0);

    // No heat running now: the command only opens the last file again.
    w->Do_Close();
    last_heat->trigger();
    EXPECT_TRUE(w->Recording_Object().File_open());
    EXPECT_EQ(Read_INI("Settings", "last_file", g_ini_File_Path, ""), path);
}

}  // namespace
}  // namespace kestrune::ktest
