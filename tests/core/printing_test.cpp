/*
 * Tests the printing helpers without a print server. Apply_Printer_Choice copies a dialog's choice
 * onto a QPrinter, and Select_Printer runs the dialog installed through set_printer_dialog and
 * applies only a confirmed choice to the shared program printer. Line_Printer writes lines into a
 * PDF file in the order begin, then position, font and print calls, then end or a failure report.
 * The PDF checks read the file's raw bytes, its extracted text or its rendered page.
 */
#include "core/printing.h"

#include <gtest/gtest.h>

#include <QPrinterInfo>
#include <QWidget>
#include <algorithm>

#include "core/progress_form.h"
#include "core_test_support.h"
#include "tests/support/ci.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdf_pages.h"
#include "tests/support/test_scope.h"

namespace kestrune {
namespace {

// Fills every field of the choice; only the paper bin's difference from a fresh printer is
// asserted, in the test below.
Printer_Choice sample_choice(const std::string& name) {
    Printer_Choice c;
    c.printer_name = name;
    c.copies = 3;
    c.orientation = QPageLayout::Landscape;
    c.color_mode = QPrinter::GrayScale;
    c.paper_source = QPrinter::Manual;
    c.page_size = QPageSize(QPageSize::Letter);
    c.resolution = 300;
    return c;
}

// A name holding pdf in either case keeps the printer's own paper bin, while every printer takes
// the rest of the choice.
TEST(ApplyPrinterChoice, APdfPrinterTakesEverythingButThePaperBin) {
    struct Case {
        const char* name;
        bool bin_taken;
    } cases[] = {{"Acme PDF Writer", false}, {"my pdf", false}, {"LaserJet 4", true}};
    for (const auto& c : cases) {
        QPrinter printer(QPrinter::HighResolution);
        const QPrinter::PaperSource bin = printer.paperSource();
        // The check needs the starting bin to differ from Manual, or a taken and a kept bin would
        // look the same.
        ASSERT_NE(bin, QPrinter::Manual);
        Apply_Printer_Choice(printer, sample_choice(c.name));
        EXPECT_EQ(printer.copyCount(), 3) << c.name;
        EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape) << c.name;
        EXPECT_EQ(printer.colorMode(), QPrinter::GrayScale) << c.name;
        EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::Letter) << c.name;
        EXPECT_EQ(printer.resolution(), 300) << c.name;
        EXPECT_EQ(printer.paperSource(), c.bin_taken ? QPrinter::Manual : bin) << c.name;
    }
}

TEST(ApplyPrinterChoice, PrintingToAFileAndUnknownPrinters) {
    ktest::TempDir dir;
    QPrinter printer(QPrinter::HighResolution);
    Printer_Choice to_file = sample_choice("");
    // With an output file set, the printer switches to PDF output at that path, and the empty
    // printer name is used alongside it.
    to_file.output_file = dir.file("out.pdf");
    Apply_Printer_Choice(printer, to_file);
    EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(printer.outputFileName().toStdString(), dir.file("out.pdf"));

    // A name that no installed printer carries leaves the printer where it is.
    if (!QPrinterInfo::availablePrinterNames().contains("NO SUCH PRINTER")) {
        // before is read after the to-file choice, so the unknown name must leave that printer's
        // name unchanged.
        const QString before = printer.printerName();
        Apply_Printer_Choice(printer, sample_choice("No Such Printer"));
        EXPECT_EQ(printer.printerName(), before);
    }
}

class SelectPrinterTest : public ::testing::Test {
protected:
    test::Program_Scope env;
};

TEST_F(SelectPrinterTest, TheChoiceGoesToTheProgramPrinterAndACancelChangesNothing) {
    QWidget owner;
    QWidget* seen_owner = nullptr;
    bool confirm = false;
    // The dialog records its owner, checks that it receives the program printer itself and returns
    // confirm, so the first call cancels.
    set_printer_dialog([&](QWidget* o, const QPrinter& current, Printer_Choice& choice) {
        seen_owner = o;
        EXPECT_EQ(&current, &Program_Printer());
        choice = sample_choice("Acme PDF Writer");
        choice.copies = 2;
        return confirm;
    });
    const int copies = Program_Printer().copyCount();
    Select_Printer(&owner);
    EXPECT_EQ(seen_owner, &owner);
    // A cancelled dialog leaves the copy count unchanged even though the choice was filled in.
    EXPECT_EQ(Program_Printer().copyCount(), copies);

    confirm = true;
    Select_Printer(&owner);
    EXPECT_EQ(Program_Printer().copyCount(), 2);
    // The program printer is shared by later tests, so its copies, orientation and paper are put
    // back.
    Program_Printer().setCopyCount(1);
    Program_Printer().setPageOrientation(QPageLayout::Portrait);
    Program_Printer().setPageSize(QPageSize(QPageSize::A4));
}

TEST_F(SelectPrinterTest, AnErrorIsReportedInTheBuiltProgramAndPrintingGoesOn) {
    const auto& reports = env.errors.reports;
    set_printer_dialog([](QWidget*, const QPrinter&, Printer_Choice&) -> bool {
        throw RuntimeError(err::DeviceIO, "Device I/O error");
    });
    // While G_compiled is set, the error raised inside the dialog is reported with the module's
    // location and not thrown.
    Select_Printer(nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].location, "Select_Printer of Module Module_PrinterDialog");
    // Once G_compiled is cleared, the same error reaches the caller instead.
    G_compiled = false;
    EXPECT_THROW(Select_Printer(nullptr), RuntimeError);
}

TEST(LinePrinter, PrintsLinesAndPagesToPdf) {
    ktest::TempDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir.file("lines.pdf")));
    Line_Printer job(printer, "Kestrune test print");
    std::string reason;
    // begin must succeed before any printing, and it fills reason when it fails.
    ASSERT_TRUE(job.begin(reason)) << reason;
    job.set_position(100, 100);
    job.set_font_size(24);
    job.print("Heading");
    job.set_font_size(10);
    // Each \r\n splits a text into two lines, so 150 calls plus the heading give 301 lines.
    for (int i = 0; i < 150; ++i) job.print("line " + std::to_string(i) + "\r\nand its second part");
    ASSERT_TRUE(job.end());
    const std::string pdf = ktest::read_file(dir.file("lines.pdf"));
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    // 301 lines of 10 points do not fit one page.
    size_t pages = 0;
    // Matching "/Type /Page" with its newline skips "/Type /Pages", the page tree node, so only
    // pages are counted.
    for (size_t at = pdf.find("/Type /Page\n"); at != std::string::npos; at = pdf.find("/Type /Page\n", at + 1)) ++pages;
    EXPECT_GE(pages, 2u);
}

// A line wider than the page goes on over the next lines, broken after words, within the
// printable width: every word is on the page, in order (pdftotext reads only what lies on
// the page), and no line of the page runs past the printable area's right edge.
TEST(LinePrinter, ALineWiderThanThePageWrapsWithinThePrintableWidth) {
    // The text check needs pdftotext; without it the test is skipped locally and fails under CI.
    if (ktest::run_command("pdftotext -v 2>&1").find("pdftotext") == std::string::npos)
        KTEST_SKIP_OR_FAIL_UNDER_CI("pdftotext (poppler-utils) is not installed");
    ktest::TempDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir.file("wide.pdf")));
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    std::string words;
    // Builds w1001 to w1060, six characters each and separated by spaces, which gives the printer
    // break points to wrap at.
    for (int i = 1; i <= 60; ++i) words += (i > 1 ? " w" : "w") + std::to_string(1000 + i);
    // 150 x's with no space have no break point, so the test only checks that every x is printed.
    const std::string unbroken(150, 'x');
    Line_Printer job(printer, "Kestrune test print");
    std::string reason;
    ASSERT_TRUE(job.begin(reason)) << reason;
    job.set_font_name("Courier New");
    job.set_font_size(14);
    job.set_position(720, 0);  // half an inch in: the first piece has less room
    job.print(words);
    job.print(unbroken);
    job.print("after");
    ASSERT_TRUE(job.end()) << job.failure();

    // -raw keeps the text in content order, so the words can be found in sequence.
    const std::string text = ktest::run_command("pdftotext -raw '" + dir.file("wide.pdf") + "' - 2>/dev/null");
    std::string found;
    size_t xs = 0;
    for (char c : text) {
        if (c == 'x') ++xs;
    }
    size_t at = 0;
    for (int i = 1; i <= 60; ++i) {
        const std::string w = "w" + std::to_string(1000 + i);
        // Each search starts after the previous word, so a word printed out of order is not found.
        const size_t next = text.find(w, at);
        ASSERT_NE(next, std::string::npos) << w << " is not on the page:\n" << text;
        at = next + w.size();
    }
    EXPECT_EQ(xs, unbroken.size()) << text;
    EXPECT_NE(text.find("after", at), std::string::npos);
    // 60 words of 6 characters in 14 point Courier fill several lines of 170 mm.
    EXPECT_GE(std::count(text.begin(), text.end(), '\n'), 6);

    // Nothing printed right of the printable area (20 mm margins, page rendered at 72 dpi).
    const QImage page = ktest::pdf_page(dir.file("wide.pdf"), dir.file("wide"), 72);
    ASSERT_FALSE(page.isNull());
    const QRect ink = ktest::ink_box(page);
    // 20 mm at 72 dpi is about 56.7 pixels, so the ink's right edge must lie within the page width
    // minus that, plus one pixel for rounding.
    EXPECT_LE(ink.right(), page.width() - 20 / 25.4 * 72 + 1);
}

TEST(LinePrinter, AFailedPrintIsAbortedAndSaidSo) {
    test::Program_Scope env;
    ktest::TempDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir.file("cut.pdf")));
    Frm_progress::instance().show();
    {
        Line_Printer job(printer, "Kestrune test print");
        std::string reason;
        ASSERT_TRUE(job.begin(reason));
        job.print("half a page");
        // Aborts the job, tells the user and hides the progress form, as the checks after the
        // block show.
        Report_Print_Failure(&job, "paper jam");
        EXPECT_FALSE(job.active());
    }
    EXPECT_EQ(env.prompter.last_message(), "Printing failed: paper jam");
    EXPECT_FALSE(Frm_progress::instance().isVisible());
    // The aborted job leaves no PDF file behind.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("cut.pdf"))));

    // A printer that cannot be opened says why.
    printer.setOutputFileName(QString::fromStdString(dir.file("missing/x.pdf")));
    Line_Printer job(printer, "Kestrune test print");
    std::string reason;
    // A path inside a folder that does not exist cannot be opened, and the reason names the file.
    EXPECT_FALSE(job.begin(reason));
    EXPECT_NE(reason.find("missing/x.pdf"), std::string::npos);
}

}  // namespace
}  // namespace kestrune
