// A header rewrite that fails while a recording is viewed: the box click, "Clear all
// results" and the results window's renames show the error once and leave the window
// showing what the file holds, and a later successful write does not store the lost change.
// The file is made unwritable underneath the race window: its descriptor is swapped for
// one opened read-only.
#include <QLabel>
#include <QSlider>
#include <QTest>

#include <pugixml.hpp>

#include "events/form_kest_results.h"
#include "recording/video_file_handler.h"
#include "tests/race/timed_heat_fixture.h"
#include "tests/support/held_file.h"

namespace kestrune::ktest {
namespace {

std::string stored_value(const std::string& path, const std::string& xpath) { return stored_header_value(path, xpath); }

std::string box_value(const std::string& path, int box, const char* field) { return stored_box_value(path, box, field); }

// Box 4 holds the only goal time.
class HeaderWriteFailureTest : public TimedHeatTest {
protected:
    // The recording gets 8 frames here, so the slider positions 5 and 6 used by the cases below
    // lie inside it.
    int heat_frames() const override { return 8; }
    // What the results window shows.
    std::vector<std::string> shown() {
        // Two header labels, then name, time and split for each of the 6 rows: 2 + 6 × 3 = 20
        // texts, so index 2 is the first row's name.
        std::vector<std::string> texts;
        for (const char* n : {"Label_event_name", "Label_Heat_name"})
            texts.push_back(result_label(QString::fromLatin1(n))->text().toStdString());
        for (int i = 0; i < 6; ++i)
            for (const char* n : {"Label_name_%1", "Label_time_%1", "Label_Split_%1"})
                texts.push_back(result_label(QString::fromLatin1(n).arg(i))->text().toStdString());
        return texts;
    }
public:
    using RaceWindowTest::prompter;
    using RaceWindowTest::window;
    // Queues the answer the rename prompt takes, then right-clicks the label; the queue is cleared
    // afterwards so an unused answer cannot reach a later case.
    void press(const char* label, const std::string& answer) {
        prompter().inputs.push_back(answer);
        QLabel* l = result_label(QString::fromLatin1(label));
        ASSERT_TRUE(l) << label;
        QTest::mousePress(l, Qt::RightButton);
        QTest::mouseRelease(l, Qt::RightButton);
        prompter().inputs.clear();
    }
};

TEST_F(HeaderWriteFailureTest, TheWindowAndTheFileAgreeAfterAFailedWrite) {
    struct Case {
        const char* what;
        void (*act)(HeaderWriteFailureTest&);
        // The stored value the action would change.
        const char* xpath;
    };
    // Each case names the stored value its action would change, so that value can be checked after
    // the failure and after the later write.
    const Case cases[] = {
        {"box click", [](HeaderWriteFailureTest& t) {
             // Box index 1 sets the time of box 2 at slider position 6, per the case's xpath.
             t.window->Slider_play->setValue(6);
             t.window->Command_BOX_set_time_Click(1);
         }, "//box[@id='2']/dog_heat_time"},
        {"split click", [](HeaderWriteFailureTest& t) {
             // Split mode is armed first, so the click on index 3 targets box 4's split time
             // rather than its goal time.
             t.window->Cmd_Split_Click();
             t.window->Slider_play->setValue(5);
             t.window->Command_BOX_set_time_Click(3);
         }, "//box[@id='4']/dog_split_time"},
        {"clear all results", [](HeaderWriteFailureTest& t) {
             // Confirms the clear-results question before the menu item runs.
             t.prompter().answers.push_back(MsgResult::OK);
             static_cast<kestrune::Form_Kest_Results*>(t.window->Form_Kest_Results)->item_clear_results_Click();
         }, "//box[@id='4']/dog_heat_time"},
        {"event name", [](HeaderWriteFailureTest& t) { t.press("Label_event_name", "Lost Event"); },
         "//kest_event"},
        {"heat name", [](HeaderWriteFailureTest& t) { t.press("Label_Heat_name", "Lost Heat"); },
         "//kest_heat_name"},
        {"dog name", [](HeaderWriteFailureTest& t) { t.press("Label_name_0", "Lost Dog"); },
         "//box[@id='4']/dog_name"},
    };
    load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is reopened in every case, so each case starts from what the file holds.
        window->Handle_Open(path);
        ASSERT_TRUE(window->Recording_Object().File_open());
        const std::string on_disk = stored_value(path, c.xpath);
        // A non-empty value makes the later equality with on_disk a real check.
        ASSERT_NE(on_disk, "");
        const std::vector<std::string> before = shown();
        ASSERT_EQ(before[2], "Dog 4");
        const Bytes bytes = file_bytes(path);
        // Cleared here so the count below measures this case's action only.
        scope->errors.clear();
        ASSERT_TRUE(make_held_file_read_only(path));

        c.act(*this);

        EXPECT_EQ(scope->errors.count(), 1u) << "the failure is shown once";
        EXPECT_TRUE(scope->errors.reported_in("Write_XML_header"));
        EXPECT_TRUE(file_bytes(path) == bytes) << "the file is unchanged";
        EXPECT_EQ(shown(), before) << "the window shows what the file holds";

        // The next write that reaches the file does not carry the lost change.
        ASSERT_TRUE(make_held_file_writable(path));
        // The direct write succeeds; the checks below show it stored the document as the file held
        // it: no lost name, box 4's 5000 kept, box 2 still unset.
        EXPECT_TRUE(window->Recording_Object().Write_XML_Header());
        EXPECT_EQ(stored_value(path, c.xpath), on_disk);
        EXPECT_EQ(box_value(path, 4, "dog_heat_time"), "5000");
        EXPECT_EQ(box_value(path, 2, "dog_heat_time"), "000000");
        EXPECT_EQ(stored_value(path, "//kest_event"), "Test Event");
        // Still 1: the successful write reports nothing new.
        EXPECT_EQ(scope->errors.count(), 1u);
    }
}

TEST_F(HeaderWriteFailureTest, ABoxClickThatFailsKeepsTheModifiersForTheNextClick) {
    load();
    window->Handle_Open(path);
    ASSERT_TRUE(window->Recording_Object().File_open());
    // The dead-heat mark is armed before the write fails, to see whether the failed click consumes
    // it.
    window->Cmd_DeadHeat_Click();
    ASSERT_TRUE(make_held_file_read_only(path));
    window->Slider_play->setValue(6);
    window->Command_BOX_set_time_Click(1);
    EXPECT_EQ(scope->errors.count(), 1u);
    EXPECT_TRUE(window->Dead_Heat_Armed()) << "nothing was stored: the dead-heat mark stays armed";

    ASSERT_TRUE(make_held_file_writable(path));
    // Slider is still at 6, so this click retries the same box 2 time and now stores it with the
    // dead-heat flag.
    window->Command_BOX_set_time_Click(1);
    EXPECT_EQ(scope->errors.count(), 1u);
    EXPECT_FALSE(window->Dead_Heat_Armed());
    EXPECT_EQ(box_value(path, 2, "dog_dead_heat"), "True");
    EXPECT_NE(box_value(path, 2, "dog_heat_time"), "000000");
}

}  // namespace
}  // namespace kestrune::ktest
