// Prints through a real print server that the test starts itself (tests/support/print_server.h):
// what the server answers is the print's result, the program printer follows the default
// queue and takes its paper, and every job carries its title.
#include <gtest/gtest.h>

#include <QImage>
#include <QPrinter>
#include <filesystem>

#include "core/error_report.h"
#include "core/printing.h"
#include "core/window_print.h"
#include "tests/support/pdf_pages.h"
#include "tests/support/print_server.h"

namespace kestrune {
namespace {

using ktest::Print_Break_Test;
using ktest::Print_Server_Test;

QImage sample_picture() {
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::darkBlue);
    return img;
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

// The page's paper, read from the PDF the queue wrote, whatever the program's layout held
// before the queue was taken (a Letter queue is not A4).
TEST_F(Print_Server_Test, AQueueTakenAsTheDefaultGivesThePageItsOwnPaper) {
    ASSERT_TRUE(server.add_queue("kestrune_a4", "A4")) << server.log();
    ASSERT_TRUE(server.add_queue("kestrune_letter", "Letter")) << server.log();
    struct Case {
        const char* queue;
        QSizeF points;
    } cases[] = {{"kestrune_letter", {612, 792}}, {"kestrune_a4", {595, 842}}, {"kestrune_letter", {612, 792}}};
    for (const Case& c : cases) {
        ASSERT_TRUE(server.set_default(c.queue)) << server.log();
        std::filesystem::remove(server.output(c.queue));
        ASSERT_TRUE(Settle_Printer(nullptr, false));
        ASSERT_TRUE(Print_Picture_Page(sample_picture(), {}, "Kestrune test page")) << env.prompter.last_message();
        ASSERT_TRUE(server.wait_idle()) << server.log();
        const QSizeF page = ktest::pdf_page_points(server.output(c.queue));
        EXPECT_NEAR(page.width(), c.points.width(), 1.0) << c.queue;
        EXPECT_NEAR(page.height(), c.points.height(), 1.0) << c.queue;
    }
    EXPECT_EQ(env.prompter.messages(), 0) << env.prompter.last_message();
}

// The default changes during the day: each print goes to the default of its moment, until
// the printer dialog is shown; the printer confirmed there stays.
TEST_F(Print_Server_Test, TheProgramPrinterFollowsTheDefaultQueueUntilTheDialogChoosesOne) {
    ASSERT_TRUE(server.add_queue("kestrune_a4", "A4")) << server.log();
    ASSERT_TRUE(server.add_queue("kestrune_letter", "Letter")) << server.log();
    auto print_once = [&] {
        std::filesystem::remove(server.output("kestrune_a4"));
        std::filesystem::remove(server.output("kestrune_letter"));
        EXPECT_TRUE(Settle_Printer(nullptr, false));
        EXPECT_TRUE(Print_Picture_Page(sample_picture(), {}, "Kestrune test page")) << env.prompter.last_message();
        EXPECT_TRUE(server.wait_idle()) << server.log();
    };
    ASSERT_TRUE(server.set_default("kestrune_a4"));
    print_once();
    EXPECT_TRUE(exists(server.output("kestrune_a4")));
    EXPECT_FALSE(exists(server.output("kestrune_letter")));

    ASSERT_TRUE(server.set_default("kestrune_letter"));
    print_once();
    EXPECT_FALSE(exists(server.output("kestrune_a4")));
    EXPECT_TRUE(exists(server.output("kestrune_letter")));

    set_printer_dialog([](QWidget*, const QPrinter& current, Printer_Choice& choice) {
        EXPECT_EQ(current.printerName().toStdString(), "kestrune_letter");
        choice.printer_name = "kestrune_a4";
        choice.page_size = QPageSize(QPageSize::A4);
        return true;
    });
    ASSERT_TRUE(Settle_Printer(nullptr, true));
    // Still the default, no longer followed.
    print_once();
    EXPECT_TRUE(exists(server.output("kestrune_a4")));
    EXPECT_FALSE(exists(server.output("kestrune_letter")));
    ASSERT_TRUE(server.set_default("kestrune_letter"));
    print_once();
    EXPECT_TRUE(exists(server.output("kestrune_a4")));
    EXPECT_FALSE(exists(server.output("kestrune_letter")));
    EXPECT_EQ(env.prompter.messages(), 0) << env.prompter.last_message();
}

TEST_F(Print_Server_Test, EveryJobCarriesItsTitle) {
    take_default_queue();
    ASSERT_TRUE(Settle_Printer(nullptr, false));
    ASSERT_TRUE(Print_Picture_Page(sample_picture(), {}, "Kestrune results - Spring Cup heat 3"));
    Error_Report report;
    report.line[1] = "Error: Overflow";
    ASSERT_TRUE(Print_Error_Report(report, "", {}));
    ASSERT_TRUE(server.wait_idle()) << server.log();
    EXPECT_EQ(server.job_titles("kestrune_a4"),
              (std::vector<std::string>{"Kestrune results - Spring Cup heat 3", "Kestrune error report"}));
}

// A job accepted into a stopped queue waits there: the print went out.
TEST_F(Print_Server_Test, AJobWaitingInAStoppedQueueIsPrinted) {
    take_default_queue();
    ASSERT_TRUE(server.stop_queue("kestrune_a4")) << server.log();
    ASSERT_TRUE(Settle_Printer(nullptr, false));
    EXPECT_TRUE(Print_Picture_Page(sample_picture(), {}, "Kestrune test page"));
    EXPECT_EQ(env.prompter.messages(), 0) << env.prompter.last_message();
    EXPECT_EQ(server.job_titles("kestrune_a4"), std::vector<std::string>{"Kestrune test page"});
}

TEST_P(Print_Break_Test, APageTheServerDoesNotTakeIsAFailedPrint) {
    take_default_queue();
    break_printing();
    ASSERT_TRUE(Settle_Printer(nullptr, false));
    EXPECT_FALSE(Print_Picture_Page(sample_picture(), {}, "Kestrune test page"));
    const std::string said = env.prompter.last_message();
    EXPECT_EQ(said.rfind("Printing failed: the printer kestrune_a4 did not take the job: ", 0), 0u) << said;
    EXPECT_NE(said.find(ktest::reason_words(GetParam())), std::string::npos) << said;
    EXPECT_FALSE(exists(server.output("kestrune_a4")));
}

// The error report's print: the failure is said, and the progress bar that only shows that
// printing happened does not run.
TEST_P(Print_Break_Test, TheErrorReportPrintSaysTheFailureWithoutTheProgressRun) {
    take_default_queue();
    break_printing();
    Error_Report report;
    report.line[1] = "Error: Overflow";
    std::vector<int> progress;
    EXPECT_FALSE(Print_Error_Report(report, "", [&](int v) { progress.push_back(v); }));
    EXPECT_TRUE(progress.empty());
    EXPECT_FALSE(exists(server.output("kestrune_a4")));
    // With the server stopped no printer is listed: the report says so before it prints.
    const std::string said = env.prompter.last_message();
    if (GetParam() == ktest::Print_Break::Stopped) {
        EXPECT_EQ(said, "No printer availible");
    } else {
        EXPECT_EQ(said, "Printing failed: the printer kestrune_a4 did not take the job: " +
                            ktest::reason_words(GetParam()));
    }
}

INSTANTIATE_TEST_SUITE_P(PrintServer, Print_Break_Test, KTEST_ALL_PRINT_BREAKS);

}  // namespace
}  // namespace kestrune
