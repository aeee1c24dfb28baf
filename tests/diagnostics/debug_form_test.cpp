// The debug report viewer: the file-properties report's lines, the picture-size report,
// the window's text, print and hide.
#include <QAction>
#include <QPlainTextEdit>
#include <QPrinter>
#include <filesystem>
#include <sstream>

#include "core/printing.h"
#include "diagnostics/debug_reports.h"
#include "recording/video_file_handler.h"
#include "tests/diagnostics/diagnostics_fixture.h"
#include "tests/race/viewing_fixture.h"
#include "tests/support/locale_text.h"

namespace kestrune::ktest {
namespace {

namespace fs = std::filesystem;

// Tests the debug report viewer Kestrune_debug_form and the text builders behind it. Zero_Padded,
// Megabyte_Text, Box_Report_Line and Picture_Size_Report are checked as plain functions. The
// file-properties and picture-size reports are checked as the race window's menu commands put them
// in the form. Printing the edited text goes to PDF through the shared Program_Printer, and the
// form's single window is checked across hide, the close box and deferred deletion. Reports use CR
// LF; lines_of splits on it and tags an unterminated last piece with "<no CR LF>", so a missing
// terminator fails a line comparison. DebugFormTest owns a TempDir for recordings and PDFs.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t p; (p = text.find("\r\n", start)) != std::string::npos; start = p + 2)
        lines.push_back(text.substr(start, p - start));
    if (start < text.size()) lines.push_back(text.substr(start) + "<no CR LF>");
    return lines;
}

// Needs n >= s.size(); a longer s would make the size subtraction wrap.
std::string pad(const std::string& s, size_t n) { return s + std::string(n - s.size(), ' '); }

TEST(DebugReports, NumbersArePaddedAndSizesRoundedAsTheReportShowsThem) {
    struct Case {
        int64_t n;
        int digits;
        const char* text;
    };
    // The sign goes before the zeros and is not counted in the width (-120 at 6 gives -000120); a
    // number wider than the width is kept whole (1234567 stays seven digits).
    const Case padded[] = {{0, 6, "000000"},           {7, 6, "000007"},         {-120, 6, "-000120"},
                           {888888, 6, "888888"},      {1234567, 6, "1234567"}, {1000123, 10, "0001000123"},
                           {-5, 10, "-0000000005"}};
    for (const Case& c : padded) EXPECT_EQ(Zero_Padded(c.n, c.digits), c.text) << c.n;
    struct Size {
        int64_t bytes;
        const char* text;
    };
    // Bytes are divided by 1048576 and kept to one decimal with no trailing .0: 32016 gives 0.03,
    // shown "0"; 1572864 gives 1.5; 3*1048576+104858 is just over 3.1.
    const Size sizes[] = {{0, "0"},                     {32016, "0"},           {1048576, "1"},
                          {1572864, "1.5"},             {1310720, "1.2"},       // 1.25: halves to even
                          {1835008, "1.8"},             {3 * 1048576 + 104858, "3.1"}};
    for (const Size& s : sizes) EXPECT_EQ(Megabyte_Text(s.bytes), ktest::shown(s.text)) << s.bytes;
}

TEST(DebugReports, BoxLinesKeepTheColumnsUnderTheHeading) {
    // A row is the box number, three spaces, the name padded or cut to 20 characters, then time (6
    // digits), split (6) and click time (10), with " dh" added for a dead heat.
    EXPECT_EQ(Box_Report_Line(1, "Dog 1", 12345, 6789, 1000123, true),
              "1   " + pad("Dog 1", 20) + "012345 006789 0001000123 dh");
    // A name over 20 characters is cut with no gap left before the time.
    EXPECT_EQ(Box_Report_Line(2, "A very long dog name indeed", 0, 0, 0, false),
              "2   A very long dog name000000 000000 0000000000");
    // The minus sign makes the time one character wider, pushing later columns right.
    EXPECT_EQ(Box_Report_Line(3, "", -120, 888888, 0, false), "3   " + std::string(20, ' ') + "-000120 888888 0000000000");
}

TEST(DebugReports, PictureSizeReportLines) {
    Picture_Size_Facts f;
    f.compiled = true;
    f.version = "2.4.7";
    f.file_date = "16/05/2026 14:00";
    f.now = "2026-05-16 14:30:00";
    f.screen_x = 1920;
    f.screen_y = 1080;
    f.crop_x = 400;
    f.crop_y = 880;
    f.screen_height_px = 1080;
    f.form_scale_height_px = 950.5;
    f.picture_width = 406;
    f.picture_height = 886;
    f.picture_scale_width = 404;
    f.picture_scale_height = 884;
    // compiled true shows as "True"; each of the six lines must end with CR LF.
    EXPECT_EQ(lines_of(Picture_Size_Report(f)),
              (std::vector<std::string>{
                  "G_compiled = True Version: 2.4.7 Exe_Filedate: 16/05/2026 14:00 Now: 2026-05-16 14:30:00",
                  "Screen_X,Screen_Y: 1920,1080", "Crop size: 400,880", "Screen height: 1080",
                  ktest::shown("Form ScaleHeight: 950.5"), "Picture_out Width,height: 406,886 ScaleWidth,Height :404,884"}));
}

class DebugFormTest : public DiagnosticsTest {
public:
    test::Program_Options options() const override {
        test::Program_Options o = diagnostics_options();
        o.traps_armed = true;
        return o;
    }
    TempDir files;
};

TEST_F(DebugFormTest, FilePropertiesOfTheOpenRecordingLineByLine) {
    load();
    Heat_Recording_Spec s;
    // Three frames with the start tick in the middle; the report shows them as 3 frames and 6
    // fields.
    s.ticks = {999000, 1000000, 1001000};
    s.start_tick = "1000000";
    const std::string path = files.file("heat.zk3");
    g_Dog_Race_Mode = true;
    write_heat_recording(path, s);
    w->Handle_Open(path);
    ASSERT_TRUE(w->Recording_Object().File_open());
    cls_VideoFile_handler& h = w->Recording_Object();
    // The bool selects the field: false writes the time, true the split, as the row 012345 006789
    // shows.
    h.Kest_Heat_time(1, false, 12345);
    h.Kest_Heat_time(1, true, 6789);
    h.Kest_Heat_Click_Time(1, 1000123);
    h.Kest_dead_heat(1, true);
    h.Kest_Dog_name(2, "A very long dog name indeed");
    h.Kest_Heat_time(3, false, -120);
    h.Kest_Heat_time(4, false, 888888);
    // 52200000 ms is 14 h 30 min; adding 1234 ms gives 14:30:01,234, which the report cuts to
    // 01,23.
    h.Kest_heat_start_local(52200000 + 1234);  // 14:30:01,23(4)

    w->item_file_properties->trigger();
    Kestrune_debug_form* f = Kestrune_debug_form::Loaded();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->windowTitle().toStdString(), "Kestrune debug");
    // The editor's text uses "\n"; turning it into CR LF and adding a final one lets lines_of
    // return every line untagged. The 17 lines are eight header lines, the heading, the rule and
    // seven box rows.
    const std::vector<std::string> l = lines_of(f->Text_debug->toPlainText().replace("\n", "\r\n").toStdString() + "\r\n");
    ASSERT_EQ(l.size(), 17u);
    EXPECT_EQ(l[0], "File name = " + path);
    EXPECT_EQ(l[1], "Heat start at :  14:30:01,23");
    EXPECT_EQ(l[2], "File Size: 0 megaByte");
    EXPECT_EQ(l[3], "Image Size: 64*48");
    EXPECT_EQ(l[4].rfind("Capture computer: " + g_Comp_Name + " Program: Kestrune_HDMI Version ", 0), 0u) << l[4];
    EXPECT_EQ(l[5], "Number of frames/fields = 3/6");
    EXPECT_EQ(l[6], "Goal compensation = 200 Split compensation = 200");
    EXPECT_EQ(l[7], "Event/Head number/Heat name Test Event/3/Test Heat");
    EXPECT_EQ(l[8], "Dog Name                  Time  Split Click Time");
    EXPECT_EQ(l[9], std::string(48, '_'));
    EXPECT_EQ(l[10], "1   Dog 1               012345 006789 0001000123 dh");
    EXPECT_EQ(l[11], "2   A very long dog name000000 000000 0000000000");
    // Box 3's time was written as -120; boxes without a value show zeros.
    EXPECT_EQ(l[12], "3   Dog 3               -000120 000000 0000000000");
    EXPECT_EQ(l[13], "4   Dog 4               888888 000000 0000000000");
    EXPECT_EQ(l[15], "6   Dog 6               000000 000000 0000000000");
    EXPECT_TRUE(scope->errors.empty());
}

TEST_F(DebugFormTest, WithNoRecordingTheReportShowsDefaultsAndNothingFails) {
    load();
    w->item_file_properties->trigger();
    Kestrune_debug_form* f = Kestrune_debug_form::Loaded();
    // Each recorded error is reported with its location before the asserts, so a failure shows
    // where it arose.
    for (const auto& e : scope->errors.reports) ADD_FAILURE() << e.location << ": " << e.description;
    ASSERT_NE(f, nullptr);
    const std::string text = f->Text();
    // Text() separates lines with "\n", so getline splits it; the second line, the heat start, is
    // not checked.
    std::istringstream in(text);
    std::string first, second, third;
    std::getline(in, first);
    std::getline(in, second);
    std::getline(in, third);
    EXPECT_EQ(first, "File name = ");
    EXPECT_EQ(third, "File Size: 0 megaByte");
    // With no recording, box 1 has a blank name and zero values.
    EXPECT_NE(text.find("1   " + std::string(20, ' ') + "000000 000000 0000000000"), std::string::npos) << text;
    EXPECT_TRUE(scope->errors.empty());
    EXPECT_EQ(scope->prompter.messages(), 0);
}

TEST_F(DebugFormTest, PictureSizeShowsTheRaceWindowsSizesTopmost) {
    load();
    w->item_crop_size[2]->trigger();  // 576*720
    w->item_pic_size->trigger();
    Kestrune_debug_form* f = Kestrune_debug_form::Loaded();
    ASSERT_NE(f, nullptr);
    const std::string text = f->Text();
    EXPECT_NE(text.find("\nCrop size: 576,720\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Picture_out Width,height: "), std::string::npos);
    // The report window stays on top of the race window.
    EXPECT_TRUE(f->windowFlags() & Qt::WindowStaysOnTopHint);
}

// The crop line follows the crop chosen, not the opened recording: a 600*1080 recording still
// shows 576,720 and then 400,880, and choosing 600*1080 then opening a 64*48 recording still shows
// 600,1080.
TEST_F(DebugFormTest, PictureSizeGivesTheCropChosenNotTheSizeOfTheRecordingOnShow) {
    g_Dog_Race_Mode = true;
    Heat_Recording_Spec tall;
    tall.width = 600;
    tall.height = 1080;
    tall.ticks = {999000, 1000000};
    tall.start_tick = "1000000";
    const std::string tall_path = files.file("tall.zk3");
    write_heat_recording(tall_path, tall);
    Heat_Recording_Spec small = tall;
    small.width = 64;
    small.height = 48;
    const std::string small_path = files.file("small.zk3");
    write_heat_recording(small_path, small);

    // The crop read from the settings at start-up, then two chosen in the menu; each time
    // a recording of another size is opened afterwards.
    Write_INI("Settings", "lastcrop", "576*720", g_ini_File_Path);
    load();
    struct Step {
        int menu_item;  // -1: the crop of the start-up
        std::string recording;
        const char* line;
    } steps[] = {
        {-1, tall_path, "Crop size: 576,720"},
        {0, tall_path, "Crop size: 400,880"},
        {1, small_path, "Crop size: 600,1080"},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.line);
        if (st.menu_item >= 0) w->item_crop_size[st.menu_item]->trigger();
        w->Handle_Open(st.recording);
        ASSERT_TRUE(w->Recording_Object().File_open());
        w->item_pic_size->trigger();
        Kestrune_debug_form* f = Kestrune_debug_form::Loaded();
        ASSERT_NE(f, nullptr);
        const std::string text = f->Text();
        // The newlines around the line make the whole line match, not just a prefix.
        EXPECT_NE(text.find(std::string("\n") + st.line + "\n"), std::string::npos) << text;
    }
    EXPECT_TRUE(scope->errors.empty());
}

TEST_F(DebugFormTest, PrintPutsTheHeadingAndTheEditedTextOnThePage) {
    load();
    w->item_file_properties->trigger();
    Kestrune_debug_form* f = Kestrune_debug_form::Loaded();
    // Printing comes after the operator's edit.
    f->Text_debug->setPlainText(QStringLiteral("edited by the operator"));
    const std::string pdf = files.file("report.pdf");
    Program_Printer().setOutputFormat(QPrinter::PdfFormat);
    Program_Printer().setOutputFileName(QString::fromStdString(pdf));
    EXPECT_TRUE(f->item_print_Click());
    // Clears the shared printer's output file so later printing does not target this temporary
    // file.
    Program_Printer().setOutputFileName(QString());
    ASSERT_TRUE(fs::exists(pdf));
    // Over 500 bytes means more than an empty page.
    EXPECT_GT(fs::file_size(pdf), 500u);
    EXPECT_TRUE(scope->errors.empty());
}

TEST_F(DebugFormTest, HideUnloadsAndTheNextReportMakesItAnew) {
    load();
    w->item_file_properties->trigger();
    Kestrune_debug_form::Loaded()->item_hide->trigger();
    // Hide also unloads through deferred deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Kestrune_debug_form::Loaded(), nullptr);
    w->item_pic_size->trigger();
    ASSERT_NE(Kestrune_debug_form::Loaded(), nullptr);
    // The next report is the picture-size one, whose first line starts with G_compiled.
    EXPECT_EQ(Kestrune_debug_form::Loaded()->Text().rfind("G_compiled = True", 0), 0u);
}

}  // namespace
}  // namespace kestrune::ktest

namespace kestrune::ktest {
namespace {

// The close box deletes the window once Qt gets round to it; a report asked for before or
// after that always shows in a window that stays.
TEST_F(DebugFormTest, ReopeningAfterTheCloseBoxShowsTheReportEveryTime) {
    load();
    struct Case {
        const char* report;
        bool deletes_run_before_reopening;
    };
    // Only some cases flush deferred deletes between the close and the next Show_Report. Every
    // case flushes afterwards, so a deletion left pending by the close must not remove the window
    // that was just shown.
    const Case cases[] = {{"first", false}, {"second", true}, {"third", false}, {"fourth", false}, {"fifth", true}};
    Kestrune_debug_form::Show_Report("start");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        Kestrune_debug_form* shown = Kestrune_debug_form::Loaded();
        ASSERT_NE(shown, nullptr);
        // true means the close box's request was accepted.
        EXPECT_TRUE(shown->close()) << "the close box";
        if (c.deletes_run_before_reopening) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Kestrune_debug_form::Show_Report(c.report);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Kestrune_debug_form* f = Kestrune_debug_form::Loaded();
        ASSERT_NE(f, nullptr) << "the window shown was deleted";
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(f->Text(), c.report);
    }
    EXPECT_TRUE(scope->errors.empty());
}

}  // namespace
}  // namespace kestrune::ktest
