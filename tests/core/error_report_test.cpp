/*
 * Drives the error report window end to end. Trap and ZKX_Error_Handler fill an Error_Report whose
 * seven lines the window shows, and its buttons save, mail, print or exit. Each fixture test runs
 * inside a Program_Scope: ReportGlobals pins the program-wide values the lines quote, and a
 * TempDir serves as the application data folder, so the expected texts can be written out
 * literally. SetUp installs the window before any error is raised. TearDown removes the URL opener
 * and presses Continue on a window that is still loaded, so no test leaves it shown. The last two
 * tests check the support contact settings and percent encoding on their own.
 */
#include "core/error_report.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <QUrl>
#include <optional>
#include <regex>

#include "core/error_form.h"
#include "core/globals.h"
#include "core/hooks.h"
#include "core/printing.h"
#include "core/progress_form.h"
#include "core/settings.h"
#include "core/shutdown.h"
#include "core_test_support.h"
#include "tests/support/file_bytes.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdf_pages.h"
#include "tests/support/test_scope.h"

namespace kestrune {
namespace {

// Program-wide values the report reads, set for a test and restored after it.
class ReportGlobals {
public:
    // Copies the nine strings and the start time in the initializer, before any assignment, so the
    // destructor can put back exactly what the program held. g_AppData_Folder is saved here but
    // set by the fixture's SetUp, not by this constructor.
    ReportGlobals()
        : saved_{g_Prog_ID, g_Version, g_Comp_Name, g_OS_Version, g_Comp_CPUBitness, g_Comp_OSBitness,
                 g_AppData_Folder, g_Comp_CPUInfo, g_Comp_PhysRAM},
          start_(g_Start_Mill) {
        g_Prog_ID = "Kestrune_HDMI";
        g_Version = "1.0.0";
        g_Comp_Name = "RACEPC";
        g_OS_Version = "Debian GNU/Linux 12";
        g_Comp_CPUBitness = "64";
        g_Comp_OSBitness = "64";
        g_Comp_CPUInfo = "CPU= 8664 4 core 3.4GHz";
        g_Comp_PhysRAM = "15.87 GB (62% Free)";
    }
    // Restores by the same indexes the initializer list used, so the order of the saved_ entries
    // must stay in step with that list.
    ~ReportGlobals() {
        g_Prog_ID = saved_[0];
        g_Version = saved_[1];
        g_Comp_Name = saved_[2];
        g_OS_Version = saved_[3];
        g_Comp_CPUBitness = saved_[4];
        g_Comp_OSBitness = saved_[5];
        g_AppData_Folder = saved_[6];
        g_Comp_CPUInfo = saved_[7];
        g_Comp_PhysRAM = saved_[8];
        g_Start_Mill = start_;
    }

private:
    std::array<std::string, 9> saved_;
    int32_t start_;
};

// Members are built in declaration order, so env exists before ReportGlobals saves the globals.
// They are destroyed in reverse, so ReportGlobals restores them before env is torn down.
class ErrorReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_AppData_Folder = dir.path();
        // Sets the start 5230 ms before the clock's current tick, which the seventh line shows as
        // run time 00:05,23: 5 seconds and 23 hundredths.
        g_Start_Mill = static_cast<int32_t>(env.clock.tick() - 5230);  // 5.23 s of run time
        Install_Error_Report_Window();
    }
    void TearDown() override {
        set_url_opener(nullptr);
        // A window still loaded is hidden through its own Continue handler, as the operator would
        // do it, so the next test finds it hidden.
        if (ZKX_error_form::loaded()) ZKX_error_form::instance().Cmd_continue_Click();
    }
    ZKX_error_form& form() { return ZKX_error_form::instance(); }
    template <class W>
    W* child(const char* name) {
        // Uses EXPECT rather than ASSERT: a missing name is recorded as a failure carrying that
        // name, and the null pointer is still returned.
        W* w = form().findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void click(const char* button) { child<QPushButton>(button)->click(); }
    void set_comments(const std::string& text) {
        child<QPlainTextEdit>("Text_error_comments")->setPlainText(QString::fromStdString(text));
    }
    std::string shown_text() { return child<QLabel>("err_lbl")->text().toStdString(); }

    test::Program_Scope env;
    ReportGlobals globals;
    ktest::TempDir dir;
};

TEST_F(ErrorReportTest, ATrappedErrorFillsTheSevenLinesAndShowsTheWindow) {
    // TrapMode::Always arms the trap whatever G_compiled holds, and "box 3" becomes the routine
    // specific line. done is false because the body ended at the error instead of running through.
    const bool done = Trap(Of_Form("Set_Time", "Form_Kestrune"), [] { Raise(err::FileNotFound, "File not found", 120); },
                           TrapMode::Always, "box 3");
    EXPECT_FALSE(done);
    ASSERT_TRUE(ZKX_error_form::loaded());
    EXPECT_TRUE(form().isVisible());
    EXPECT_EQ(form().windowTitle().toStdString(), "Kestrune_HDMI error");
    EXPECT_EQ(child<QLabel>("Label1")->text().toStdString(), "Kestrune_HDMI error report");
    EXPECT_EQ(child<QLabel>("Label_PC_info")->text().toStdString(),
              "RACEPC CPU= 8664 4 core 3.4GHz Ram: 15.87 GB (62% Free)");
    EXPECT_EQ(child<QLabel>("Label_Windows_Version")->text().toStdString(), "Debian GNU/Linux 12\nCPU = 64 OS = 64");
    EXPECT_EQ(child<QLabel>("Lbl_Windows_Version")->text().toStdString(), "Operating system:");
    // No label may contain this word, not even those whose object names carry it. The captions
    // describe the running system.
    for (const QLabel* l : form().findChildren<QLabel*>())
        EXPECT_EQ(l->text().indexOf(QStringLiteral("Windows")), -1) << l->text().toStdString();
    EXPECT_TRUE(form().windowFlags() & Qt::WindowStaysOnTopHint);

    const auto lines = form().report().Lines();
    // Lines() stops at the first empty line, so a count of exactly seven shows every line was
    // filled and none beyond.
    ASSERT_EQ(lines.size(), 7u);
    // The first pattern fixes the time stamp, program name and version literally. It matches the
    // compile date and file date only by their shape, since these change with each build.
    const char* patterns[] = {
        R"(^2026-05-16 14:30:00 Kestrune_HDMI, Program version 1\.0\.0 rm0 Compile date: \d{4}-\d{2}-\d{2} \d{2}:\d{2} Filedate: .+$)",
        R"(^error description: 53, File not found$)",
        R"(^Location of error: Set_Time of Form Form_Kestrune, line: 120$)",
        R"(^Routine specific information: box 3$)",
        R"(^App\.path = /.+$)",
        R"(^Program runtime =  00:05,23$)",
        R"(^PC name = RACEPC, Operating system: Debian GNU/Linux 12 CPU = 64 OS = 64$)",
    };
    for (size_t i = 0; i < 7; ++i)
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(patterns[i]))) << "line " << i + 1 << ": " << lines[i];
    // The label ends each line with a newline, while Report_Text ends them with CR LF. The latter
    // is checked on the first line only.
    std::string expected_text;
    for (const auto& l : lines) expected_text += l + "\n";
    EXPECT_EQ(shown_text(), expected_text);
    EXPECT_EQ(Report_Text(form().report()).substr(0, lines[0].size() + 2), lines[0] + "\r\n");

    // Continue hides the window; the next report clears and refills the same lines.
    click("Cmd_continue");
    EXPECT_FALSE(form().isVisible());
    // This report passes no routine information, so line[4] keeps only its caption. Line indexes
    // start at 1, with line[2] holding the description.
    ZKX_Error_Handler("Overflow", err::Overflow, 0, "Other of Module M");
    EXPECT_TRUE(form().isVisible());
    EXPECT_EQ(form().report().line[2], "error description: 6, Overflow");
    EXPECT_EQ(form().report().line[4], "Routine specific information: ");
    EXPECT_EQ(form().report().Lines().size(), 7u);
}

// Every button shows its whole caption and lies inside the window; the description ends
// inside the window.
TEST_F(ErrorReportTest, TheButtonCaptionsFitAndEverythingLiesInsideTheWindow) {
    ZKX_Error_Handler("Overflow", err::Overflow, 0, "Other of Module M");
    ASSERT_TRUE(ZKX_error_form::loaded());
    const QRect inside(QPoint(0, 0), form().size());
    const auto buttons = form().findChildren<QPushButton*>();
    // The window has six buttons in all. Each must be at least 8 pixels wider than its caption's
    // advance, lie within the form's own rectangle, and overlap none of the other five.
    ASSERT_EQ(buttons.size(), 6);
    for (const QPushButton* b : buttons) {
        const int caption = b->fontMetrics().horizontalAdvance(b->text());
        EXPECT_GE(b->width(), caption + 8) << b->text().toStdString();
        EXPECT_TRUE(inside.contains(b->geometry())) << b->text().toStdString();
        for (const QPushButton* o : buttons)
            if (o != b) {
                EXPECT_FALSE(b->geometry().intersects(o->geometry())) << b->text().toStdString();
            }
    }
    EXPECT_TRUE(inside.contains(child<QLabel>("err_lbl")->geometry()));
}

// A description holding a 300-character path without a blank is shown whole inside the
// window, broken inside the path where it is wider than the window; the label's text stays
// the report's lines as they are.
TEST_F(ErrorReportTest, ALongPathWithoutBlanksStaysInsideTheWindow) {
    std::string path = "/srv/kestrune/captures/";
    while (path.size() < 297) path += "Greyhound_Derby_Final_Heat_";
    path = path.substr(0, 297) + ".zk3";
    ASSERT_EQ(path.size(), 301u);
    ZKX_Error_Handler("Cannot open " + path, err::FileNotFound, 0, "Open of Module M");
    ASSERT_TRUE(ZKX_error_form::loaded());
    std::string expected_text;
    for (const auto& l : form().report().Lines()) expected_text += l + "\n";
    ASSERT_NE(expected_text.find(path), std::string::npos);
    EXPECT_EQ(shown_text(), expected_text);

    // What the operator sees: the text's lines as laid out in the window.
    QLabel* label = child<QLabel>("err_lbl");
    auto* view = label->findChild<QPlainTextEdit*>();
    // The report text must sit in a read-only plain text view inside the label. That view breaks
    // an unbroken word at the edge, where a label alone would let it run past the window.
    ASSERT_NE(view, nullptr) << "the report text is shown only by a label, which breaks lines at blanks alone";
    EXPECT_TRUE(view->isVisibleTo(&form()));
    EXPECT_TRUE(view->isReadOnly());
    EXPECT_EQ(view->toPlainText().toStdString(), expected_text);
    const QRect inside(QPoint(0, 0), form().size());
    // The viewport's rectangle mapped into form coordinates, so it can be compared with the form's
    // own rectangle.
    const QRect shown(view->viewport()->mapTo(&form(), QPoint(0, 0)), view->viewport()->size());
    EXPECT_TRUE(inside.contains(shown));
    const int room = view->viewport()->width();
    int characters = 0, lines = 0;
    // Walks every block and each laid-out line in it; no line may be wider than the viewport.
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next()) {
        QTextLayout* layout = b.layout();
        ASSERT_NE(layout, nullptr);
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            EXPECT_LE(line.naturalTextWidth(), room) << b.text().mid(line.textStart(), line.textLength()).toStdString();
            characters += line.textLength();
            ++lines;
        }
    }
    // Each of the seven newlines ends a block and belongs to no laid-out line, hence the plus
    // seven.
    EXPECT_EQ(characters + 7, static_cast<int>(QString::fromStdString(expected_text).size()));  // all but the breaks
    // The trailing newline leaves an eighth, empty block, so eight blocks of one line each would
    // give exactly eight. Any count above that means the path wrapped.
    EXPECT_GT(lines, 8);  // the path took more than one line
    const QFontMetrics fm(view->font());
    // Shows the wrap was needed, not merely allowed.
    EXPECT_GT(fm.horizontalAdvance(QString::fromStdString(path)), room);  // it would not fit on one line
}

TEST_F(ErrorReportTest, LinesForUnusualNumbersAndTexts) {
    struct Case {
        int32_t number, line;
        std::string description, location, extra;
        std::string line2, line3, line4;
    } cases[] = {
        {-2147194452, 0, "Invalid parameter list", "X of Class Module cRegistry", "",
         "error description: -2147194452, Invalid parameter list", "Location of error: X of Class Module cRegistry, line: 0",
         "Routine specific information: "},
        {2147483647, -1, "", "", "a\nb", "error description: 2147483647, ", "Location of error: , line: -1",
         "Routine specific information: a\nb"},
    };
    for (const auto& c : cases) {
        Error_Report r;
        r.line[12] = "left over";
        // Fill_Report_Lines writes the extreme int32 numbers, a negative line and an empty
        // description as they are, and keeps the newline in the extra text. It also clears
        // leftover entries beyond the seven, here line[12].
        Fill_Report_Lines(r, {c.description, c.number, c.line, c.location, c.extra});
        EXPECT_EQ(r.line[2], c.line2);
        EXPECT_EQ(r.line[3], c.line3);
        EXPECT_EQ(r.line[4], c.line4);
        EXPECT_TRUE(r.line[12].empty());
        EXPECT_EQ(r.Lines().size(), 7u);
    }
    // Only the lines up to the first empty one count.
    Error_Report r;
    r.line[1] = "one";
    r.line[3] = "three";
    // line[2] is empty, so line[3] is never reached.
    EXPECT_EQ(r.Lines(), std::vector<std::string>{"one"});
}

TEST_F(ErrorReportTest, SaveAppendsOneBlockPerPress) {
    ZKX_Error_Handler("Disk full", err::DiskFull, 7, "Append of Class Module cls_VideoFile_handler", "frame 12");
    set_comments("It happened at the finish\nof heat 3");
    // Both presses write to the same log file in the data folder. Each press appends the report's
    // lines, then the comments with their newline turned into CR LF, then a row of 44 asterisks,
    // every line ending in CR LF.
    click("Cmd_save_log");
    click("Cmd_save_log");
    const std::string path = dir.file("Kestrune_errlog.txt");
    EXPECT_EQ(env.prompter.last_message(), "Error info appended to file: " + path);

    std::string block;
    for (const auto& l : form().report().Lines()) block += l + "\r\n";
    block += "It happened at the finish\r\nof heat 3\r\n";
    block += std::string(44, '*') + "\r\n";
    EXPECT_EQ(ktest::read_file(path), block + block);

    // An unreachable folder: "Log error", the description and the number; nothing written.
    env.prompter.clear();
    g_AppData_Folder = dir.file("gone");
    click("Cmd_save_log");
    // In a folder that does not exist the message ends with 76, the path not found error number.
    EXPECT_TRUE(std::regex_match(env.prompter.last_message(), std::regex("^Log error.+ 76$")))
        << env.prompter.last_message();
}

TEST_F(ErrorReportTest, MailHandsAnEncodedLinkToTheMailProgram) {
    std::vector<std::string> opened;
    // Captures the URL instead of starting a mail program; returning true means the opener
    // succeeded.
    set_url_opener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    ZKX_Error_Handler("Type mismatch & more", err::TypeMismatch, 3, "Set_Time of Form Form_Kestrune", "50% done");
    set_comments("first line\nsecond line é");
    click("Cmd_mailto");
    ASSERT_EQ(opened.size(), 1u);
    const std::string& url = opened[0];
    const std::string head = "mailto:support@kestrune.invalid?Subject=%20Kestrune_HDMI%20error&Body=";
    ASSERT_EQ(url.substr(0, head.size()), head);
    // After the fixed head, no raw blank, CR, LF, ampersand or question mark may remain, since
    // each would end or split the Body parameter.
    EXPECT_EQ(url.find_first_of(" \r\n&?", head.size()), std::string::npos) << url;

    std::string body;
    for (const auto& l : form().report().Lines()) body += l + "\r\n";
    // The comments follow the report lines after two blanks, with their newline turned into CR LF.
    // The accented letter comes back as UTF-8 through its percent escapes.
    body += "  first line\r\nsecond line é";
    const QByteArray encoded = QByteArray::fromStdString(url.substr(head.size()));
    EXPECT_EQ(QUrl::fromPercentEncoding(encoded).toStdString(), body);
    EXPECT_NE(url.find("%0D%0A"), std::string::npos);

    // A configured address is used; a failing opener ends the command quietly.
    ktest::write_file(dir.file("k.ini"), "[Settings]\nsupport_email=help@races.invalid\n");
    // With g_ini_File_Path pointing at a file that holds support_email, the link uses that address
    // in place of the default.
    g_ini_File_Path = dir.file("k.ini");
    set_url_opener([&](const std::string& u) {
        opened.push_back(u);
        throw std::runtime_error("no mail program");
        return false;
    });
    // The opener throws, and the mail command swallows the exception without any message to the
    // operator.
    click("Cmd_mailto");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].rfind("mailto:help@races.invalid?", 0), 0u);
    EXPECT_EQ(env.prompter.messages(), 0);
}

TEST_F(ErrorReportTest, PrintRendersTheReportToAPdfFile) {
    const std::string pdf = dir.file("report.pdf");
    Program_Printer().setOutputFormat(QPrinter::PdfFormat);
    // Sends the program's printer to a PDF file, so printing can be checked from the bytes
    // written.
    Program_Printer().setOutputFileName(QString::fromStdString(pdf));
    ZKX_Error_Handler("Subscript out of range", err::SubscriptRange, 0, "Draw of Module M");
    set_comments("comment");
    click("Cmd_print_error");
    const std::string bytes = ktest::read_file(pdf);
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    // Only the PDF signature and a size above 1000 bytes are checked here; the content is checked
    // through the printout list below.
    EXPECT_GT(bytes.size(), 1000u);
    EXPECT_FALSE(child<QProgressBar>("ProgressBar1")->isVisible());
    EXPECT_EQ(env.prompter.messages(), 0);

    // What goes on the page, in order.
    const auto out = Error_Report_Printout(form().report(), "comment", Read_Support_Contact());
    std::vector<std::string> texts;
    for (const auto& l : out) texts.push_back(l.text);
    ASSERT_EQ(texts.size(), 25u);
    EXPECT_EQ(texts[1], "Kestrune_HDMI Error report");
    EXPECT_EQ(out[1].points, 24);
    EXPECT_EQ(texts[3], form().report().line[1]);
    EXPECT_EQ(out[3].points, 10);
    EXPECT_EQ(texts[10], "comment");
    EXPECT_EQ(texts[11], "What to do with this error report?");
    EXPECT_TRUE(out[11].bold);
    EXPECT_FALSE(out[12].bold);
    EXPECT_EQ(texts[14], "1 Send by normal mail to:");
    EXPECT_EQ(texts[20], "2 E-mail to:");
    EXPECT_EQ(texts[21], "support@kestrune.invalid");
    EXPECT_EQ(texts[23], "3 Call");
    EXPECT_EQ(texts.back(), Read_Support_Contact().telephone);
}

TEST_F(ErrorReportTest, PrintWithoutAPrinterOrWithAFailingOne) {
    ZKX_Error_Handler("Overflow", err::Overflow, 0, "x");
    // A PDF that cannot be written: the job is given up, the progress window hidden, and
    // the operator told.
    Program_Printer().setOutputFormat(QPrinter::PdfFormat);
    Program_Printer().setOutputFileName(QString::fromStdString(dir.file("no/such/folder/r.pdf")));
    Frm_progress::instance().show();
    // The output folder does not exist, so the PDF cannot be written. The progress window, shown
    // beforehand, must be hidden again.
    click("Cmd_print_error");
    EXPECT_TRUE(env.prompter.shown("Printing failed: "));
    EXPECT_FALSE(Frm_progress::instance().isVisible());

    env.prompter.clear();
    Program_Printer().setOutputFileName("");
    set_installed_printers(QStringList{});
    // With no output file and an empty printer list, only the message remains.
    click("Cmd_print_error");
    EXPECT_EQ(env.prompter.last_message(), "No printer availible");
}

// A PDF file chosen earlier in a printer dialog is not a printer: with none installed the
// report says so and the file stays as the operator printed it. With a printer installed,
// the file is asked for before the report goes into it.
TEST_F(ErrorReportTest, PrintNeverWritesIntoAPdfChosenEarlierUnasked) {
    ZKX_Error_Handler("Overflow", err::Overflow, 0, "x");
    const std::string earlier = dir.file("results.pdf");
    const std::vector<uint8_t> earlier_bytes = {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', 'r', 'e', 's'};
    ktest::write_file_bytes(earlier, earlier_bytes);
    Program_Printer().setOutputFormat(QPrinter::PdfFormat);
    Program_Printer().setOutputFileName(QString::fromStdString(earlier));
    std::vector<std::string> offered;
    std::optional<std::string> answer;  // Cancel
    // Records the file name each dialog offers and returns answer; nullopt means the operator
    // cancelled.
    set_print_file_dialog([&](QWidget*, const std::string& last) {
        offered.push_back(last);
        return answer;
    });

    set_installed_printers(QStringList{});
    env.prompter.clear();
    // With no printer: exactly one message, no dialog, and the earlier file's bytes unchanged.
    click("Cmd_print_error");
    EXPECT_EQ(env.prompter.messages(), 1);
    EXPECT_EQ(env.prompter.last_message(), "No printer availible");
    EXPECT_TRUE(offered.empty());
    EXPECT_EQ(ktest::read_file_bytes(earlier), earlier_bytes);

    set_installed_printers(QStringList{"Acme LaserJet"});
    env.prompter.clear();
    // With one printer installed, the dialog offers the earlier file first; cancelling leaves that
    // file as it was and shows nothing.
    click("Cmd_print_error");
    EXPECT_EQ(offered, std::vector<std::string>{earlier});
    EXPECT_EQ(env.prompter.messages(), 0) << env.prompter.last_message();
    EXPECT_EQ(ktest::read_file_bytes(earlier), earlier_bytes);

    // Another file chosen: the report goes there, the earlier one stays.
    answer = dir.file("report.pdf");
    click("Cmd_print_error");
    EXPECT_EQ(ktest::pdf_pages(*answer), 1);
    EXPECT_EQ(ktest::read_file_bytes(earlier), earlier_bytes);
    // Clears the output file on the program's shared printer, so later printing does not go to
    // this temporary file.
    Program_Printer().setOutputFileName(QString());
}

TEST_F(ErrorReportTest, ExitClosesTheRecordingThenEndsTheProcess) {
    std::vector<std::string> steps;
    auto saved_hook = hooks::Close_open_recording;
    hooks::Close_open_recording = [&] { steps.push_back("close recording"); };
    // Exit must call Close_open_recording first and then the exit function with code 0.
    // set_exit_process keeps the test process alive.
    set_exit_process([&](int code) { steps.push_back("end " + std::to_string(code)); });
    ZKX_Error_Handler("Overflow", err::Overflow, 0, "x");
    click("Cmd_exit");
    EXPECT_EQ(steps, (std::vector<std::string>{"close recording", "end 0"}));

    // A recording that cannot be closed does not keep the program alive.
    steps.clear();
    // A close that throws is caught, and the exit still follows.
    hooks::Close_open_recording = [&] { throw RuntimeError(err::DeviceIO, "Device I/O error"); };
    click("Cmd_exit");
    EXPECT_EQ(steps, (std::vector<std::string>{"end 0"}));
    // Puts back the hook and the exit function for later tests.
    hooks::Close_open_recording = saved_hook;
    set_exit_process(nullptr);
}

TEST_F(ErrorReportTest, AReportDuringAModalDialogIsShownOverIt) {
    QDialog dialog;
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
    ZKX_Error_Handler("Overflow", err::Overflow, 0, "During a dialog");
    EXPECT_TRUE(form().isVisible());
    // With an application-modal dialog active, the report is parented to it so it can be shown
    // above it. It remains a window of its own.
    EXPECT_EQ(form().parentWidget(), &dialog);
    EXPECT_TRUE(form().isWindow());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(form().report().line[3], "Location of error: During a dialog, line: 0");

    // The dialog goes: the report stays, on its own.
    dialog.hide();
    EXPECT_EQ(form().parentWidget(), nullptr);
    EXPECT_TRUE(form().isVisible());
}

TEST_F(ErrorReportTest, ClosingTheWindowUnloadsItAndTheNextReportLoadsItAgain) {
    ZKX_Error_Handler("Overflow", err::Overflow, 0, "x");
    // While the window stays loaded, a second report keeps the comments typed for the first.
    set_comments("kept between reports");
    ZKX_Error_Handler("Overflow", err::Overflow, 0, "y");
    EXPECT_EQ(child<QPlainTextEdit>("Text_error_comments")->toPlainText().toStdString(), "kept between reports");
    // close() returning true unloads the form at once.
    EXPECT_TRUE(form().close());
    EXPECT_FALSE(ZKX_error_form::loaded());
    // Deletes the closed form now, so the next report must build a fresh one rather than find the
    // old one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ZKX_Error_Handler("Overflow", err::Overflow, 0, "z");
    EXPECT_TRUE(ZKX_error_form::loaded());
    EXPECT_TRUE(form().isVisible());
    EXPECT_EQ(form().report().line[3], "Location of error: z, line: 0");
}

TEST(SupportContact, SettingsWithNeutralDefaults) {
    test::Program_Scope scope;
    g_ini_File_Path.clear();
    // With no settings file, every contact field has a default, and the mail address lies under
    // the reserved .invalid domain.
    Support_Contact c = Read_Support_Contact();
    EXPECT_NE(c.email.find(".invalid"), std::string::npos);
    for (const auto& line : c.address) EXPECT_FALSE(line.empty());
    EXPECT_FALSE(c.telephone.empty());

    ktest::TempDir dir;
    // support_address2 fills address[1], the second address line.
    ktest::write_file(dir.file("s.ini"),
                      "[Settings]\nsupport_address2=Track 9\nsupport_phone=+00 1\nsupport_email=a@b.invalid\n");
    g_ini_File_Path = dir.file("s.ini");
    c = Read_Support_Contact();
    EXPECT_EQ(c.email, "a@b.invalid");
    EXPECT_EQ(c.address[1], "Track 9");
    EXPECT_EQ(c.telephone, "+00 1");
}

TEST(PercentEncode, OnlyUnreservedCharactersStay) {
    // Letters, digits and - . _ ~ stay as they are. Every other byte, both bytes of é included,
    // becomes % followed by two upper-case hex digits.
    EXPECT_EQ(Percent_Encode("aZ09-._~ %&?=#+/\r\n\xC3\xA9"), "aZ09-._~%20%25%26%3F%3D%23%2B%2F%0D%0A%C3%A9");
}

}  // namespace
}  // namespace kestrune
