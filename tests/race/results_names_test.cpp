// Name changes from the results window on a recording written by the program's own writer
// and opened in the race window: the header block is rewritten with the new name while the
// frame slots stay byte for byte; a read-only recording refuses and stays byte-identical.
#include <QLabel>
#include <QTest>
#include <sys/stat.h>

#include <pugixml.hpp>

#include "recording/video_file_handler.h"
#include "tests/race/timed_heat_fixture.h"

namespace kestrune::ktest {
namespace {

std::string header_value(const Bytes& b, const std::string& xpath) { return stored_header_value(b, xpath); }

std::string dog_name(const Bytes& b, int box) { return stored_box_value(b, box, "dog_name"); }

Bytes slot_bytes(const Bytes& b) { return Bytes(b.begin() + std::min(b.size(), kHeader_Block), b.end()); }

// A heat in which box 4 has the only goal time, so it is the first row.
class ResultsNamesTest : public TimedHeatTest {
protected:
    const char* heat_file() const override { return "names.zk3"; }
    Form_Kestrune& open() {
        Form_Kestrune& w = load();
        w.Handle_Open(path);
        EXPECT_TRUE(w.Recording_Object().File_open());
        return w;
    }
    // A press of the button over the label; the input box answers `answer`.
    void press(const QString& label, Qt::MouseButton button, const std::string& answer) {
        prompter().inputs.push_back(answer);
        QLabel* l = result_label(label);
        ASSERT_TRUE(l) << label.toStdString();
        QTest::mousePress(l, button);
        QTest::mouseRelease(l, button);
        prompter().inputs.clear();
    }
    int input_boxes() const {
        int n = 0;
        for (const auto& c : scope->prompter.calls) n += c.kind == RecordingPrompter::Call::Input;
        return n;
    }
};

TEST_F(ResultsNamesTest, EachNameIsWrittenIntoTheHeaderAndTheFramesStay) {
    open();
    const Bytes before = file_bytes(path);
    ASSERT_EQ(header_value(before, "//kest_event"), "Test Event");
    ASSERT_EQ(dog_name(before, 4), "Dog 4");
    ASSERT_EQ(result_label("Label_name_0")->text(), "Dog 4");

    struct Case {
        const char* label;
        Qt::MouseButton button;
        std::string answer;
        std::string xpath;  // where the name must now stand
        const char* prompt;
    } cases[] = {
        {"Label_event_name", Qt::RightButton, "Spring Cup", "//kest_event", "Change Event name"},
        {"Label_event_name", Qt::MiddleButton, "Spring Cup 2026", "//kest_event", "Change Event name"},
        {"Label_Heat_name", Qt::RightButton, "Puppy final", "//kest_heat_name", "Change heat name"},
        {"Label_name_0", Qt::RightButton, "Speedy Gonzales", "//box[@id='4']/dog_name", "Change dog name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const Bytes old = file_bytes(path);
        prompter().clear();
        press(QString::fromLatin1(c.label), c.button, c.answer);
        ASSERT_EQ(input_boxes(), 1);
        EXPECT_EQ(scope->prompter.calls.back().text, c.prompt);
        EXPECT_EQ(scope->prompter.calls.back().title, "Kestrune results");
        const Bytes now = file_bytes(path);
        EXPECT_EQ(header_value(now, c.xpath), c.answer);
        EXPECT_EQ(now.size(), old.size());
        EXPECT_TRUE(slot_bytes(now) == slot_bytes(before)) << "the frame slots changed";
        EXPECT_EQ(result_label(QString::fromLatin1(c.label))->text().toStdString(), c.answer);
    }
    // The other names are as they were.
    const Bytes now = file_bytes(path);
    for (int box : {1, 2, 3, 5, 6}) EXPECT_EQ(dog_name(now, box), "Dog " + std::to_string(box));
    EXPECT_EQ(header_value(now, "//kest_heat_ID"), "3");

    // A left press on the event name, a middle press on a dog name and a cancelled input
    // box change nothing and write nothing.
    prompter().clear();
    press(QStringLiteral("Label_event_name"), Qt::LeftButton, "Ignored");
    press(QStringLiteral("Label_name_1"), Qt::MiddleButton, "Ignored");
    EXPECT_EQ(input_boxes(), 0);
    press(QStringLiteral("Label_Heat_name"), Qt::RightButton, "");
    EXPECT_EQ(input_boxes(), 1);
    EXPECT_TRUE(file_bytes(path) == now);
    EXPECT_TRUE(scope->errors.empty());

    // The new names are what a later open shows.
    window->Handle_Open(path);
    EXPECT_EQ(result_label("Label_event_name")->text(), "Spring Cup 2026");
    EXPECT_EQ(result_label("Label_Heat_name")->text(), "Puppy final");
    EXPECT_EQ(result_label("Label_name_0")->text(), "Speedy Gonzales");
}

TEST_F(ResultsNamesTest, AReadOnlyRecordingRefusesAndStaysByteIdentical) {
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    Form_Kestrune& w = open();
    ASSERT_TRUE(w.Recording_Object().Read_only());
    const Bytes before = file_bytes(path);
    for (const char* label : {"Label_event_name", "Label_Heat_name", "Label_name_0"}) {
        SCOPED_TRACE(label);
        prompter().clear();
        press(QString::fromLatin1(label), Qt::RightButton, "New name");
        EXPECT_EQ(input_boxes(), 0);
        EXPECT_EQ(prompter().last_message(), "File is Read Only!\r\nThis file can't be changed");
        EXPECT_TRUE(file_bytes(path) == before);
    }
    EXPECT_EQ(result_label("Label_event_name")->text(), "Test Event");
    EXPECT_EQ(result_label("Label_name_0")->text(), "Dog 4");
}

// A name typed longer than the header takes is cut after its 255th character, between two
// characters: a letter beyond 16 bits at the cut stays whole.
TEST_F(ResultsNamesTest, ALongNameIsCutBetweenTwoCharacters) {
    open();
    std::string a254(254, 'a'), o300;
    for (int i = 0; i < 300; ++i) o300 += "\xC3\xB6";
    std::string o255;
    for (int i = 0; i < 255; ++i) o255 += "\xC3\xB6";
    const std::string dog = "\xF0\x9F\x90\x95";  // U+1F415, two UTF-16 units
    const struct {
        const char* label;
        std::string answer, stored;
        std::string xpath;
    } cases[] = {
        {"Label_name_0", a254 + dog + "b", a254 + dog, "//box[@id='4']/dog_name"},
        {"Label_event_name", a254 + dog + dog, a254 + dog, "//kest_event"},
        {"Label_Heat_name", o300, o255, "//kest_heat_name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        press(QString::fromLatin1(c.label), Qt::RightButton, c.answer);
        EXPECT_EQ(header_value(file_bytes(path), c.xpath), c.stored);
        EXPECT_EQ(result_label(QString::fromLatin1(c.label))->text().toStdString(), c.stored);
    }
    EXPECT_TRUE(scope->errors.empty());
}

}  // namespace
}  // namespace kestrune::ktest
