// A window printed as a page: where the picture lands (a table of hand-worked rectangles),
// the page itself read back from the PDF file, the failures, and the command's steps (dialog,
// progress window, waits).
#include "core/window_print.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <optional>
#include <gtest/gtest.h>

#include "core/printing.h"
#include "core/progress_form.h"
#include "platform/key_state.h"
#include "tests/support/ci.h"
#include "tests/support/file_bytes.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdf_pages.h"
#include "tests/support/test_scope.h"

namespace kestrune {
namespace {

TEST(PicturePageRect, FillsTheWidthOrFitsTheHeightKeepingTheProportions) {
    struct Case {
        QSizeF printable, picture;
        QRectF expected;
    } cases[] = {
        {{1000, 1400}, {500, 200}, {0, 0, 1000, 400}},       // a wide window: the whole width
        {{1000, 1400}, {3000, 1500}, {0, 0, 1000, 500}},     // larger than the page: made smaller
        {{1000, 1400}, {1000, 1400}, {0, 0, 1000, 1400}},    // exactly the page
        {{1000, 1400}, {100, 400}, {325, 0, 350, 1400}},     // too tall: the height, centred across
        {{1400, 1000}, {700, 600}, {1400 / 2.0 - 1000 * 7 / 12.0, 0, 1000 * 7 / 6.0, 1000}},
        {{1000, 1400}, {0, 300}, {}},                        // nothing to place
        {{0, 1400}, {10, 10}, {}},
    };
    for (const Case& c : cases) {
        const QRectF r = Picture_Page_Rect(c.printable, c.picture);
        EXPECT_NEAR(r.x(), c.expected.x(), 1e-9) << c.picture.width() << "x" << c.picture.height();
        EXPECT_NEAR(r.y(), c.expected.y(), 1e-9);
        EXPECT_NEAR(r.width(), c.expected.width(), 1e-9) << c.picture.width() << "x" << c.picture.height();
        EXPECT_NEAR(r.height(), c.expected.height(), 1e-9) << c.picture.width() << "x" << c.picture.height();
    }
}

// A grey picture with a black square in its top-left quarter (to see it is not turned).
QImage sample_picture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(128, 128, 128));
    QPainter p(&img);
    p.fillRect(0, 0, w / 4, h / 4, Qt::black);
    return img;
}

constexpr int kDpi = 100;
double px(double mm) { return mm / 25.4 * kDpi; }

TEST(PrintPicturePage, ThePictureSpansThePrintableWidthInsideTheMargins) {
    if (!ktest::have_pdftoppm()) KTEST_SKIP_OR_FAIL_UNDER_CI("poppler-utils not installed");
    // Expected edges in millimetres of the paper, worked out by hand from the page size,
    // the margins and the picture's proportions.
    struct Case {
        const char* name;
        QPageSize::PageSizeId size;
        QPageLayout::Orientation orientation;
        QMarginsF margins;  // left, top, right, bottom in mm
        QSize picture;
        double left, top, right, bottom;
    } cases[] = {
        // A4 210 x 297: printable 180 wide, 4:3 gives 135 high.
        {"A4 wide", QPageSize::A4, QPageLayout::Portrait, {20, 15, 10, 25}, {400, 300}, 20, 15, 200, 150},
        // Printable 180 x 257: a 1:4 picture is height-bound, 64.25 wide, centred.
        {"A4 tall", QPageSize::A4, QPageLayout::Portrait, {20, 15, 10, 25}, {100, 400}, 77.875, 15, 142.125, 272},
        // Letter landscape 279.4 x 215.9, margins 12.7: 254 wide, 3:1 gives 84.67 high.
        {"Letter landscape", QPageSize::Letter, QPageLayout::Landscape, {12.7, 12.7, 12.7, 12.7}, {1200, 400},
         12.7, 12.7, 266.7, 12.7 + 254 / 3.0},
        // A5 148 x 210, margins 10: 128 wide, 16:9 gives 72 high (the picture has more pixels
        // than the page).
        {"A5 large picture", QPageSize::A5, QPageLayout::Portrait, {10, 10, 10, 10}, {1600, 900}, 10, 10, 138, 82},
    };
    ktest::TempDir dir;
    for (const Case& c : cases) {
        const std::string pdf = dir.file(std::string(c.name) + ".pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        ASSERT_TRUE(printer.setPageLayout(QPageLayout(QPageSize(c.size), c.orientation, c.margins, QPageLayout::Millimeter)));
        std::string reason;
        ASSERT_TRUE(Print_Picture_Page(printer, sample_picture(c.picture.width(), c.picture.height()), reason))
            << c.name << ": " << reason;
        ASSERT_EQ(ktest::pdf_pages(pdf), 1) << c.name;
        const QImage page = ktest::pdf_page(pdf, dir.file(c.name), kDpi);
        ASSERT_FALSE(page.isNull()) << c.name;
        const QRect ink = ktest::ink_box(page);
        EXPECT_NEAR(ink.left(), px(c.left), 2) << c.name;
        EXPECT_NEAR(ink.right() + 1, px(c.right), 2) << c.name;
        EXPECT_NEAR(ink.top(), px(c.top), 2) << c.name;
        EXPECT_NEAR(ink.bottom() + 1, px(c.bottom), 2) << c.name;
        EXPECT_NEAR(double(ink.width()) / ink.height(), double(c.picture.width()) / c.picture.height(),
                    0.01 * c.picture.width() / c.picture.height())
            << c.name;
        // Upright: the black quarter sits at the top-left corner of the printed picture.
        const QColor corner = page.pixelColor(ink.left() + ink.width() / 8, ink.top() + ink.height() / 8);
        const QColor middle = page.pixelColor(ink.center());
        EXPECT_LT(corner.value(), 40) << c.name;
        EXPECT_NEAR(middle.value(), 128, 20) << c.name;
    }
}

TEST(PrintPicturePage, FailuresSayWhyAndLeaveNoFile) {
    ktest::TempDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    std::string reason;

    printer.setOutputFileName(QString::fromStdString(dir.file("no/such/folder/p.pdf")));
    EXPECT_FALSE(Print_Picture_Page(printer, sample_picture(40, 30), reason));
    EXPECT_EQ(reason, "the file " + dir.file("no/such/folder/p.pdf") + " cannot be written");

    printer.setOutputFileName(QString::fromStdString(dir.file("empty.pdf")));
    EXPECT_FALSE(Print_Picture_Page(printer, QImage(), reason));
    EXPECT_EQ(reason, "there is no picture of the window to print");
    EXPECT_FALSE(std::filesystem::exists(dir.file("empty.pdf")));
}

class WindowPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        QPrinter& p = Program_Printer();
        saved_format_ = p.outputFormat();
        saved_file_ = p.outputFileName();
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QString::fromStdString(pdf));
    }
    void TearDown() override {
        QPrinter& p = Program_Printer();
        p.setOutputFormat(saved_format_);
        p.setOutputFileName(saved_file_);
        if (Frm_progress::exists()) Frm_progress::instance().hide();
    }
    test::Program_Scope env;
    ktest::TempDir dir;
    std::string pdf = dir.file("window.pdf");

private:
    QPrinter::OutputFormat saved_format_ = QPrinter::NativeFormat;
    QString saved_file_;
};

TEST_F(WindowPrintTest, TheProgramPrinterReportsAFailureToTheOperator) {
    Program_Printer().setOutputFileName(QString::fromStdString(dir.file("missing/window.pdf")));
    Frm_progress::instance().show();
    EXPECT_FALSE(Print_Picture_Page(sample_picture(40, 30)));
    EXPECT_EQ(env.prompter.last_message(), "Printing failed: the file " + dir.file("missing/window.pdf") + " cannot be written");
    EXPECT_FALSE(Frm_progress::instance().isVisible());

    // A window with its own message says that instead.
    std::string told;
    Frm_progress::instance().show();
    EXPECT_FALSE(Print_Picture_Page(QImage(), [&](const std::string& reason) { told = reason; }));
    EXPECT_EQ(told, "there is no picture of the window to print");
    EXPECT_EQ(env.prompter.messages(), 1);
    EXPECT_FALSE(Frm_progress::instance().isVisible());

    Program_Printer().setOutputFileName(QString::fromStdString(pdf));
    EXPECT_TRUE(Print_Picture_Page(sample_picture(40, 30)));
    EXPECT_EQ(ktest::pdf_pages(pdf), 1);
}

TEST_F(WindowPrintTest, TheCommandsStepsRunInOrder) {
    QWidget owner;
    std::vector<std::string> seen;
    Window_Print_Steps steps;
    steps.caption = "Printing things on";
    steps.wait_before_ms = 600;
    steps.percent_before = 10;
    steps.wait_after_ms = 1000;
    steps.before_progress = [&] { seen.push_back(Frm_progress::exists() && Frm_progress::instance().isVisible() ? "before, shown" : "before"); };
    steps.after_page = [&] { seen.push_back("after " + std::to_string(Frm_progress::instance().ProgressBar1()->value())); };
    const uint32_t start = env.clock.tick();
    uint32_t at_page = 0;
    EXPECT_TRUE(Print_Window_Page(&owner, steps, [&] {
        at_page = env.clock.tick();
        seen.push_back("page " + std::to_string(Frm_progress::instance().ProgressBar1()->value()) +
                       (Frm_progress::instance().isVisible() ? ", shown" : ""));
        return true;
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"before", "page 10, shown", "after 10"}));
    // The waits run on the fake clock (in steps of a few ms): 600 ms before the page, 1000 after.
    EXPECT_GE(at_page - start, 600u);
    EXPECT_LT(at_page - start, 1000u);
    EXPECT_GE(env.clock.tick() - at_page, 1000u);
    EXPECT_EQ(Frm_progress::instance().Text_caption()->text().toStdString(), "Printing things on\r\n" + pdf);
    EXPECT_EQ(Frm_progress::instance().ProgressBar1()->value(), 100);
    EXPECT_FALSE(Frm_progress::instance().isVisible());
    EXPECT_EQ(env.printer_dialogs, 0);

    // A failed page: the closing steps are skipped, the progress window goes.
    seen.clear();
    EXPECT_FALSE(Print_Window_Page(&owner, steps, [&] { return false; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"before"}));
    EXPECT_FALSE(Frm_progress::instance().isVisible());
}

TEST_F(WindowPrintTest, ThePrinterDialogWhenTheSettingAsksAltIsHeldOrNoPrinterIsInstalled) {
    QWidget owner;
    struct Case {
        bool installed, setting, alt, confirm;
        int dialogs;
        bool printed;
    } cases[] = {
        {true, false, false, false, 0, true},
        {true, true, false, true, 1, true},
        {true, false, true, true, 1, true},
        {true, true, false, false, 1, false},  // cancelled: nothing printed
        {true, false, true, false, 1, false},
        // No printer: the dialog is the way to a PDF file, whatever the setting says.
        {false, false, false, true, 1, true},
        {false, false, false, false, 1, false},
        {false, true, true, true, 1, true},
    };
    KeyTracker::instance();
    for (const Case& c : cases) {
        const std::string name = std::string(c.installed ? "" : "no printer ") + (c.setting ? "setting" : "") +
                                 (c.alt ? " alt" : "") + (c.confirm ? " ok" : " cancel");
        set_installed_printers(c.installed ? QStringList{"Acme LaserJet"} : QStringList{});
        Program_Printer().setOutputFileName({});
        int dialogs = 0;
        QWidget* dialog_owner = nullptr;
        set_printer_dialog([&](QWidget* o, const QPrinter&, Printer_Choice& choice) {
            ++dialogs;
            dialog_owner = o;
            choice.output_file = pdf;
            return c.confirm;
        });
        if (c.alt) QTest::keyPress(&owner, Qt::Key_Alt, Qt::AltModifier);
        Window_Print_Steps steps;
        steps.caption = "Printing things on";
        steps.dialog_wanted = c.setting;
        int pages = 0;
        std::string printer_at_page;
        const bool printed = Print_Window_Page(&owner, steps, [&] {
            ++pages;
            printer_at_page = Printer_Device_Name(Program_Printer());
            return true;
        });
        if (c.alt) QTest::keyRelease(&owner, Qt::Key_Alt);
        EXPECT_EQ(dialogs, c.dialogs) << name;
        if (c.dialogs) {
            EXPECT_EQ(dialog_owner, &owner) << name;
        }
        EXPECT_EQ(printed, c.printed) << name;
        EXPECT_EQ(pages, c.printed ? 1 : 0) << name;
        // A confirmed dialog sends the page to the file chosen in it.
        if (c.dialogs && c.printed) {
            EXPECT_EQ(printer_at_page, pdf) << name;
        }
        EXPECT_EQ(env.prompter.messages(), 0) << name;
        EXPECT_FALSE(Frm_progress::exists() && Frm_progress::instance().isVisible()) << name;
    }
}

// A PDF file chosen earlier in a printer dialog stays the program's printer. A print that
// shows no dialog asks for the file first, offering the last one; a file that exists is
// replaced only when the operator says so, and No asks again. What is not chosen is left
// byte for byte.
TEST_F(WindowPrintTest, APrintWithoutADialogAsksForThePdfFileAndReplacesNoneUnasked) {
    const std::string earlier = pdf, other = dir.file("other.pdf"), fresh = dir.file("fresh.pdf");
    const std::string replace_earlier = "window.pdf already exists.\r\nDo you want to replace it?";
    const std::string replace_other = "other.pdf already exists.\r\nDo you want to replace it?";
    struct Case {
        const char* name;
        std::vector<std::optional<std::string>> chosen;  // the file dialog's answers, in turn
        std::vector<MsgResult> replace;                  // the answers to "replace it?"
        bool printed;
        std::vector<std::string> offered, asked;         // files the dialog offered; questions
        std::string printed_to;                          // the file the page went to
    } cases[] = {
        {"cancel", {std::nullopt}, {}, false, {earlier}, {}, ""},
        {"a new file", {fresh}, {}, true, {earlier}, {}, fresh},
        {"the same file, replaced", {earlier}, {MsgResult::Yes}, true, {earlier}, {replace_earlier}, earlier},
        {"the same file, not replaced, then cancel", {earlier, std::nullopt}, {MsgResult::No}, false,
         {earlier, earlier}, {replace_earlier}, ""},
        {"another existing file, not replaced, then a new one", {other, fresh}, {MsgResult::No}, true,
         {earlier, other}, {replace_other}, fresh},
    };
    const std::vector<uint8_t> earlier_bytes = {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', 'e', 'a', 'r', 'l', 'y'};
    const std::vector<uint8_t> other_bytes = {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', 'o', 't', 'h', 'e', 'r'};
    QWidget owner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ktest::write_file_bytes(earlier, earlier_bytes);
        ktest::write_file_bytes(other, other_bytes);
        std::filesystem::remove(fresh);
        Program_Printer().setOutputFileName(QString::fromStdString(earlier));
        env.prompter.clear();
        for (MsgResult r : c.replace) env.prompter.answers.push_back(r);
        std::vector<std::string> offered;
        std::vector<QWidget*> owners;
        size_t turn = 0;
        set_print_file_dialog([&](QWidget* o, const std::string& last) -> std::optional<std::string> {
            offered.push_back(last);
            owners.push_back(o);
            return turn < c.chosen.size() ? c.chosen[turn++] : std::nullopt;
        });
        int dialogs = 0;
        set_printer_dialog([&](QWidget*, const QPrinter&, Printer_Choice&) { return ++dialogs, false; });
        Window_Print_Steps steps;
        steps.caption = "Printing things on";
        const bool printed =
            Print_Window_Page(&owner, steps, [&] { return Print_Picture_Page(sample_picture(40, 30)); });
        EXPECT_EQ(printed, c.printed);
        EXPECT_EQ(dialogs, 0) << "the printer dialog is not shown";
        EXPECT_EQ(offered, c.offered);
        for (QWidget* o : owners) EXPECT_EQ(o, &owner);
        std::vector<std::string> asked;
        for (const auto& call : env.prompter.calls) {
            ASSERT_EQ(call.kind, RecordingPrompter::Call::Message);
            EXPECT_EQ(call.buttons, MsgButtons::YesNo);
            asked.push_back(call.text);
        }
        EXPECT_EQ(asked, c.asked);
        if (c.printed) {
            EXPECT_EQ(Printer_Device_Name(Program_Printer()), c.printed_to) << "the file stays the printer";
            EXPECT_EQ(ktest::pdf_pages(c.printed_to), 1);
        }
        if (c.printed_to != earlier) {
            EXPECT_EQ(ktest::read_file_bytes(earlier), earlier_bytes) << "earlier file";
        }
        EXPECT_EQ(ktest::read_file_bytes(other), other_bytes) << "other file";
        if (c.printed_to != fresh) {
            EXPECT_FALSE(std::filesystem::exists(fresh));
        }
    }
    set_print_file_dialog(nullptr);

    // A printer that prints to no file (an empty file name ends printing to a file) is used
    // as it stands: no file is asked for.
    Program_Printer().setOutputFileName(QString());
    int asked_for_file = 0;
    set_print_file_dialog([&](QWidget*, const std::string&) -> std::optional<std::string> {
        ++asked_for_file;
        return std::nullopt;
    });
    EXPECT_TRUE(Settle_Printer(&owner, false));
    EXPECT_EQ(asked_for_file, 0);
}

// The file dialog itself: a save dialog on the last file's folder and name, for PDF files;
// Cancel prints nothing. The question before a file is replaced is the program's own.
TEST_F(WindowPrintTest, TheFileDialogOffersTheLastFile) {
    set_print_file_dialog(nullptr);  // the real one
    const std::vector<uint8_t> earlier_bytes = {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', 'e', 'a', 'r', 'l', 'y'};
    ktest::write_file_bytes(pdf, earlier_bytes);
    QWidget owner;
    QString folder, name, filter;
    bool save = false, asks_itself = true, seen = false;
    // A timer of this test's own: it cannot fire once the test is over.
    QTimer look;
    look.setSingleShot(true);
    QObject::connect(&look, &QTimer::timeout, [&] {
        QFileDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
        ASSERT_NE(dialog, nullptr);
        seen = true;
        folder = dialog->directory().absolutePath();
        const QStringList selected = dialog->selectedFiles();
        name = selected.isEmpty() ? QString() : QFileInfo(selected.constFirst()).fileName();
        filter = dialog->selectedNameFilter();
        save = dialog->acceptMode() == QFileDialog::AcceptSave;
        asks_itself = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        dialog->reject();
    });
    look.start(0);
    EXPECT_FALSE(Settle_Printer(&owner, false));
    ASSERT_TRUE(seen);
    EXPECT_EQ(folder.toStdString(), QFileInfo(QString::fromStdString(pdf)).absolutePath().toStdString());
    EXPECT_EQ(name.toStdString(), "window.pdf");
    EXPECT_EQ(filter.toStdString(), "PDF files (*.pdf)");
    EXPECT_TRUE(save);
    EXPECT_FALSE(asks_itself);
    EXPECT_EQ(ktest::read_file_bytes(pdf), earlier_bytes);
    EXPECT_EQ(env.prompter.messages(), 0);
}

}  // namespace
}  // namespace kestrune
