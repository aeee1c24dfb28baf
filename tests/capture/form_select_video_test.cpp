// The source-selection window: its rows, the settings a click writes, the marked row,
// the list as text, and loading again after the system's close command.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "capture/capture_hdmi.h"
#include "capture/form_select_video.h"
#include "core/time_helpers.h"
#include "tests/capture/capture_fixture.h"

namespace kestrune {
namespace {

using ktest::CaptureTest;
using Row = Form_select_Video::Row;

// Turns the rows into tuples of source number, name, format number and format text so that a whole
// list compares at once.
std::vector<std::tuple<int, std::string, int, std::string>> rows_of(const Form_select_Video& f) {
    std::vector<std::tuple<int, std::string, int, std::string>> out;
    for (const Row& r : f.Rows()) out.emplace_back(r.source_num, r.friendly, r.prop_num, r.prop_text);
    return out;
}

// A source whose format list the test chooses itself instead of the pattern defaults.
capture::PatternSourceEntry with_formats(const std::string& name, std::vector<capture::VideoFormat> f) {
    capture::PatternSourceEntry s;
    s.name = name;
    s.settings.formats = std::move(f);
    return s;
}

TEST_F(CaptureTest, SelectionWindowListsEachSourcesFormatsSkippingRepeatedTexts) {
    using capture::pattern_format;
    const auto A = pattern_format(1920, 1080, 200000);
    const auto B = pattern_format(1280, 720, 166833);
    auto yuyv_A = pattern_format(1920, 1080, 200000, false, capture::PixelFormat::YUYV);
    // Cam B's formats are A, the YUYV copy of A, B and A again, numbered 0 to 3.
    use_sources({pattern(), with_formats("Cam B", {A, yuyv_A, B, A})});
    Form_select_Video* f = Form_select_Video::Load();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle(), "Select HDMI Video Source");
    // The rows stay empty until the enumerate button is clicked.
    EXPECT_TRUE(f->Rows().empty());  // empty until enumerated
    f->findChild<QPushButton*>("Command_enum2")->click();
    const std::string P = capture::kTestPatternName;
    // Format 1 of each source repeats the text of format 0 and is left out, while Cam B's format
    // 3, equal to format 0 but not to format 2 before it, is kept; 166833 shows as 59.9 with the
    // regional separator.
    const decltype(rows_of(*f)) want = {
        {1, P, 0, "1920*1080/50"}, {1, P, 2, "1920*1080/25"}, {1, P, 3, ktest::amt("1280*720/59.9")},
        {1, P, 4, "720*576/25"},   {1, P, 5, "1280*720/50"},  {1, P, 6, "1920*1080/25"},
        {2, "Cam B", 0, "1920*1080/50"},
        {2, "Cam B", 2, ktest::amt("1280*720/59.9")}, {2, "Cam B", 3, "1920*1080/50"},
    };
    EXPECT_EQ(rows_of(*f), want);
    auto* list = f->findChild<QTreeWidget*>("ListView_prop");
    ASSERT_EQ(list->topLevelItemCount(), 9);
    EXPECT_EQ(list->headerItem()->text(1), "Video Source");
    // Rows 0 to 5 belong to the pattern source, so row 7 is Cam B's format 2.
    EXPECT_EQ(list->topLevelItem(7)->text(3).toStdString(), ktest::amt("1280*720/59.9"));
    // -1 means no row is marked, because no engine has found a source yet.
    EXPECT_EQ(f->Marked_Row(), -1);  // the engine has not searched yet
}

TEST_F(CaptureTest, SelectionWindowShowsBrokenFormatsAndKeepsGoing) {
    auto good = capture::pattern_format(1920, 1080, 200000);
    auto corrupt = good;
    // A format without its format block is listed as "Corrupt data!", and one with a zero frame
    // duration is listed with an empty text.
    corrupt.has_format_block = false;
    auto no_rate = good;
    no_rate.frame_duration = 0;
    use_sources({with_formats("Cam", {good, corrupt, no_rate, good})});
    // With G_compiled set, the broken format is recorded as a report and listing goes on to format
    // 3.
    G_compiled = true;
    Form_select_Video* f = Form_select_Video::Load();
    f->Command_enum2_Click();
    const decltype(rows_of(*f)) want = {
        {1, "Cam", 0, "1920*1080/50"}, {1, "Cam", 1, "Corrupt data!"}, {1, "Cam", 2, ""},
        {1, "Cam", 3, "1920*1080/50"}};
    EXPECT_EQ(rows_of(*f), want);
    EXPECT_TRUE(reported("Process_AMT of Module Module_HDMI_Support"));
}

TEST_F(CaptureTest, RowClickWritesTheChoiceAndSelectDoneHidesOnlyAfterOne) {
    Form_select_Video* f = Form_select_Video::Load();
    f->show();
    // Done with nothing chosen shows a message and leaves the window open.
    f->findChild<QPushButton*>("Command_select_done")->click();
    EXPECT_EQ(env.prompter.last_message(), "No video source selected!");
    EXPECT_TRUE(f->isVisible());

    f->Command_enum2_Click();
    // Row 2 holds format 3, because format 1 has no row of its own.
    f->Row_Click(2);  // format 3
    EXPECT_EQ(f->findChild<QLabel*>("Label_selected_friendly")->text(), capture::kTestPatternName);
    EXPECT_EQ(f->findChild<QLabel*>("Label_video_source")->text(), "1");
    EXPECT_EQ(f->findChild<QLabel*>("Label_property_num")->text(), "3");
    EXPECT_EQ(f->findChild<QLabel*>("Label_property_string")->text().toStdString(), ktest::amt("1280*720/59.9"));
    // The click writes both settings keys at once, before Done is pressed.
    EXPECT_EQ(Read_INI("capturesettings", "friendlyname", g_ini_File_Path, ""), capture::kTestPatternName);
    EXPECT_EQ(Read_INI("capturesettings", "videoproperty", g_ini_File_Path, ""), "3");
    env.prompter.clear();
    f->Command_select_done_Click();
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(env.prompter.messages(), 0);

    // The choice is what the engine finds at its next search.
    cls_Capture_HDMI e;
    // A new engine searches with those keys and finds the clicked format.
    ASSERT_TRUE(e.Set_Source_from_Saved());
    EXPECT_EQ(e.Current_PropertyString(), ktest::amt("1280*720/59.9"));

    // Enumerated again and nothing clicked: "Select Done" still hides.
    f->show();
    f->Command_enum2_Click();
    f->Command_select_done_Click();
    EXPECT_FALSE(f->isVisible());
    f->show();
    // Cancel also hides the window.
    f->findChild<QPushButton*>("Command_Cancel")->click();
    EXPECT_FALSE(f->isVisible());
}

TEST_F(CaptureTest, EnumerationMarksTheRowTheEngineRemembersNotTheNewChoice) {
    save_source(capture::kTestPatternName, "3");
    cls_Capture_HDMI e;
    ASSERT_TRUE(e.Set_Source_from_Saved());
    Form_select_Video* f = Form_select_Video::Load();
    f->Command_enum2_Click();
    // The engine found format 3, which is in row 2.
    ASSERT_EQ(f->Marked_Row(), 2);
    auto* list = f->findChild<QTreeWidget*>("ListView_prop");
    EXPECT_EQ(list->currentItem(), list->topLevelItem(2));
    // The marked row shows its column 1 text in blue.
    EXPECT_EQ(list->topLevelItem(2)->foreground(1).color(), QColor(0, 0, 255));
    // Clicking row 0 writes a new choice, but the mark follows the format the engine found, so it
    // stays on row 2.
    f->Row_Click(0);
    f->Command_enum2_Click();
    EXPECT_EQ(f->Marked_Row(), 2);
}

TEST_F(CaptureTest, ListContentsAsTextWithCrLfLines) {
    // These globals fill the program version and computer name line of the text.
    g_Prog_ID = "Kestrune_HDMI";
    g_Version = "1.2.3";
    g_Comp_Name = "racebox";
    use_sources({with_formats("Cam", {capture::pattern_format(1920, 1080, 200000),
                                      capture::pattern_format(720, 576, 400000, true)})});
    Form_select_Video* f = Form_select_Video::Load();
    f->Command_enum2_Click();
    // A line with the time, a version line, then one line per row with fields two spaces apart;
    // every line ends in CR LF.
    const std::string want = "Video source enumeration at " + Now_String() +
                             "\r\nProgram version Kestrune_HDMI 1.2.3 Computer name racebox\r\n"
                             "1  Cam  0  1920*1080/50\r\n1  Cam  1  720*576/25\r\n";
    EXPECT_EQ(f->Iter2_Text(), want);
    // Iter2 puts the same text on the clipboard.
    f->Iter2();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), want);
}

TEST_F(CaptureTest, ClosedWindowLoadsAgainTickedAndEmptyButRemembersTheSelection) {
    Form_select_Video* f = Form_select_Video::Load();
    // While the window is loaded, Load returns that same window.
    EXPECT_EQ(Form_select_Video::Load(), f);
    auto* box = f->findChild<QCheckBox*>("Check_limit_fps");
    EXPECT_EQ(box->text(), "Limit capture to 25 fps");
    EXPECT_TRUE(box->isChecked());
    f->Command_enum2_Click();
    f->Row_Click(0);
    box->setChecked(false);
    // While loaded, the option is read from the box.
    EXPECT_FALSE(Limit_Capture_To_25_Fps());

    unload_form();
    EXPECT_EQ(Form_select_Video::Loaded(), nullptr);
    EXPECT_TRUE(Limit_Capture_To_25_Fps());  // as a window loaded again shows it: ticked
    EXPECT_EQ(Form_select_Video::Loaded(), nullptr);  // reading the option loads nothing
    Form_select_Video* again = Form_select_Video::Load();
    EXPECT_TRUE(again->findChild<QCheckBox*>("Check_limit_fps")->isChecked());
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->Rows().empty());
    EXPECT_EQ(again->findChild<QLabel*>("Label_property_num")->text(), "0");
    // The selection flag outlives the window, so Done on the new window shows no message.
    EXPECT_TRUE(Form_select_Video::Selection_Made());
    again->Command_select_done_Click();
    EXPECT_EQ(env.prompter.messages(), 0);
}

TEST_F(CaptureTest, OpeningTheFormMenuWithAltHeldTogglesTheDebugMenu) {
    Form_select_Video* f = Form_select_Video::Load();
    ASSERT_TRUE(f->Debug_Menu_Visible());
    f->menu_form_Click();
    EXPECT_TRUE(f->Debug_Menu_Visible());
    // Opening the menu with Alt held toggles the debug menu; without Alt it stays as it was.
    QTest::keyPress(f, Qt::Key_Alt, Qt::AltModifier);
    f->menu_form_Click();
    EXPECT_FALSE(f->Debug_Menu_Visible());
    f->menu_form_Click();
    EXPECT_TRUE(f->Debug_Menu_Visible());
    // Released so that Alt is not held during later tests.
    QTest::keyRelease(f, Qt::Key_Alt);
}

TEST_F(CaptureTest, DebugMenuIsHiddenInTheBuiltProgram) {
    // In the built program the debug menu is hidden as soon as the window loads.
    G_compiled = true;
    Form_select_Video* f = Form_select_Video::Load();
    EXPECT_FALSE(f->Debug_Menu_Visible());
    unload_form();
    G_compiled = false;
    EXPECT_TRUE(Form_select_Video::Load()->Debug_Menu_Visible());
    unload_form();
    // While the program is ending, Load creates no window and returns nullptr.
    g_Program_Ending = true;
    EXPECT_EQ(Form_select_Video::Load(), nullptr);
    g_Program_Ending = false;
}

}  // namespace
}  // namespace kestrune
