// The results window's Print through a print server the test starts: the job's title, and a
// job the server does not take said to the operator, the progress window closed before 70 %.
#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <filesystem>
#include <gtest/gtest.h>

#include "core/printing.h"
#include "core/progress_form.h"
#include "events/form_kest_results.h"
#include "tests/events/quiet_results_link.h"
#include "tests/support/print_server.h"

namespace kestrune {
namespace {

// The window's heat, and the highest value the progress bar took while it printed.
struct Results_Print {
    // The link is declared before w because members are built in declaration order, and w's
    // constructor takes it.
    ktest::Quiet_Results_Link link;
    std::unique_ptr<Form_Kest_Results> w = std::make_unique<Form_Kest_Results>(nullptr, link);
    int highest_percent = -1;
    Results_Print() {
        // These three labels make up the job title checked below: "Spring Cup", "3" and "Final"
        // give "Kestrune results - Spring Cup heat 3 Final".
        w->findChild<QLabel*>("Label_event_name")->setText("Spring Cup");
        w->findChild<QLabel*>("Label_Heat_ID")->setText("3");
        w->findChild<QLabel*>("Label_Heat_name")->setText("Final");
        // The lambda keeps the largest value the shared progress bar reaches during a print.
        QObject::connect(Frm_progress::instance().ProgressBar1(), &QProgressBar::valueChanged,
                         [this](int v) { highest_percent = std::max(highest_percent, v); });
        // Setting 0 can itself emit valueChanged, so highest_percent is reset after it and no
        // earlier print's value counts.
        Frm_progress::instance().ProgressBar1()->setValue(0);
        highest_percent = -1;
    }
    // The progress window is a singleton that outlives this struct, so the lambda holding this is
    // removed. This call removes every connection from the bar.
    ~Results_Print() { QObject::disconnect(Frm_progress::instance().ProgressBar1(), nullptr, nullptr, nullptr); }
    void print() { w->findChild<QAction*>("item_print")->trigger(); }
};

using ResultsPrintServerTest = ktest::Print_Server_Test;
using ResultsPrintBreakTest = ktest::Print_Break_Test;

TEST_F(ResultsPrintServerTest, TheJobIsNamedAfterTheEventAndHeat) {
    take_default_queue();
    Results_Print r;
    r.print();
    ASSERT_TRUE(server.wait_idle()) << server.log();
    EXPECT_EQ(server.job_titles("kestrune_a4"), std::vector<std::string>{"Kestrune results - Spring Cup heat 3 Final"});
    EXPECT_TRUE(std::filesystem::exists(server.output("kestrune_a4")));
    // The progress reached its full value.
    EXPECT_EQ(r.highest_percent, 100);
    EXPECT_EQ(env.prompter.messages(), 0) << env.prompter.last_message();
}

TEST_P(ResultsPrintBreakTest, APrintTheServerDoesNotTakeIsSaidAndEndsBeforeThePageIsCounted) {
    take_default_queue();
    break_printing();
    Results_Print r;
    r.print();
    const std::string said = env.prompter.last_message();
    EXPECT_EQ(said.rfind("Printing failed: the printer kestrune_a4 did not take the job: ", 0), 0u) << said;
    EXPECT_NE(said.find(ktest::reason_words(GetParam())), std::string::npos) << said;
    // A refused job ends the progress before the page is counted, and the progress window is
    // closed.
    EXPECT_LT(r.highest_percent, 70);
    EXPECT_FALSE(Frm_progress::instance().isVisible());
    EXPECT_FALSE(std::filesystem::exists(server.output("kestrune_a4")));
}

// Each break in the list runs as its own case, and GetParam picks the reason words expected in the
// message.
INSTANTIATE_TEST_SUITE_P(PrintServer, ResultsPrintBreakTest, KTEST_ALL_PRINT_BREAKS);

}  // namespace
}  // namespace kestrune
