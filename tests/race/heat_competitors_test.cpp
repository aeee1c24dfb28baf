// The heat-competitor editor, opened from the results window's Form menu on a recording
// written by the program's own writer: typing changes the document only, the file gets the
// names once (OK or the close box), a read-only recording and no recording are refused,
// and a write that fails leaves the editor open with what was typed.
#include <QApplication>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <sys/stat.h>

#include <pugixml.hpp>

#include "core/window_helpers.h"
#include "events/form_heat_competitors.h"
#include "events/form_kest_results.h"
#include "recording/video_file_handler.h"
#include "tests/race/timed_heat_fixture.h"
#include "tests/support/held_file.h"

namespace kestrune::ktest {
namespace {

std::string stored_dog(const std::string& path, int box) { return stored_box_value(path, box, "dog_name"); }
std::string stored_heat_name(const std::string& path) { return stored_header_value(path, "//kest_heat_name"); }

// Box 4 has the only goal time: it is the results window's first row.
class HeatCompetitorsTest : public TimedHeatTest {
protected:
    void TearDown() override {
        if (Form_heat_competitors* e = Form_heat_competitors::Loaded()) delete e;
        TimedHeatTest::TearDown();
    }
    Form_Kest_Results* results() { return static_cast<Form_Kest_Results*>(window->Form_Kest_Results); }
    QLabel* result_label(const char* name) { return results()->findChild<QLabel*>(QString::fromLatin1(name)); }
    // The editor, as the operator opens it.
    Form_heat_competitors* open_editor() {
        QAction* item = results()->findChild<QAction*>(QStringLiteral("item_heat_competitors"));
        EXPECT_TRUE(item);
        if (!item) return nullptr;
        EXPECT_EQ(item->text(), "Heat competitors");
        item->trigger();
        return Form_heat_competitors::Loaded();
    }
    // Replaces a text box's text key by key.
    void type(QLineEdit* e, const QString& text) {
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, text);
    }
    void gone() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(Form_heat_competitors::Loaded(), nullptr);
    }
};

TEST_F(HeatCompetitorsTest, TypingChangesTheDocumentAndTheFileGetsTheNamesOnce) {
    struct Case {
        const char* how;  // how the editor is left
        bool ok_button;
    };
    const Case cases[] = {{"OK", true}, {"close box", false}};
    load();
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ++round;
        window->Handle_Open(path);
        ASSERT_TRUE(window->Recording_Object().File_open());
        const std::string heat_before = stored_heat_name(path);
        Form_heat_competitors* e = open_editor();
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->isVisible());
        EXPECT_EQ(e->windowTitle(), "Heat competitors");
        EXPECT_EQ(e->Text_heat_name->text().toStdString(), heat_before);
        for (int box = 1; box <= 6; ++box)
            EXPECT_EQ(e->Text_dog_name[size_t(box - 1)]->text().toStdString(), stored_dog(path, box));

        const Bytes before = file_bytes(path);
        const QString heat = QStringLiteral("Final %1").arg(round);
        const QString dog = QStringLiteral("Speedy %1").arg(round);
        type(e->Text_heat_name, heat);
        type(e->Text_dog_name[3], dog);
        EXPECT_TRUE(file_bytes(path) == before) << "no header write while typing";
        EXPECT_EQ(window->Recording_Object().Kest_Heat_Name(), heat.toStdString());
        EXPECT_EQ(window->Recording_Object().Kest_Dog_name(4), dog.toStdString());

        if (c.ok_button)
            QTest::mouseClick(e->Command_OK, Qt::LeftButton);
        else
            e->close();
        gone();
        EXPECT_EQ(stored_heat_name(path), heat.toStdString());
        EXPECT_EQ(stored_dog(path, 4), dog.toStdString());
        for (int box : {1, 2, 3, 5, 6}) EXPECT_EQ(stored_dog(path, box), "Dog " + std::to_string(box));
        EXPECT_EQ(result_label("Label_Heat_name")->text(), heat);
        EXPECT_EQ(result_label("Label_name_0")->text(), dog);
    }
    EXPECT_TRUE(scope->errors.empty());
}

TEST_F(HeatCompetitorsTest, ClosingWithoutAChangeWritesNothing) {
    load();
    window->Handle_Open(path);
    const Bytes before = file_bytes(path);
    Form_heat_competitors* e = open_editor();
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->Changed());
    e->close();
    gone();
    EXPECT_TRUE(file_bytes(path) == before);
}

TEST_F(HeatCompetitorsTest, NoRecordingOrAReadOnlyOneIsRefused) {
    load();
    window->Results_Window();
    struct Case {
        const char* what;
        bool open;
        bool read_only;
        int beeps;
        const char* message;
    };
    const Case cases[] = {
        {"no recording", false, false, 1, ""},
        {"read-only recording", true, true, 0, "File is Read Only!\r\nThis file can't be changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.read_only) {
            ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        }
        if (c.open) {
            window->Handle_Open(path);
            ASSERT_TRUE(window->Recording_Object().File_open());
            ASSERT_EQ(window->Recording_Object().Read_only(), c.read_only);
        }
        const Bytes before = file_bytes(path);
        prompter().clear();
        EXPECT_EQ(open_editor(), nullptr);
        EXPECT_EQ(prompter().beeps(), c.beeps);
        EXPECT_EQ(prompter().last_message(), c.message);
        EXPECT_TRUE(file_bytes(path) == before);
    }
}

TEST_F(HeatCompetitorsTest, AWriteThatFailsKeepsTheEditorAndWhatWasTyped) {
    load();
    window->Handle_Open(path);
    Form_heat_competitors* e = open_editor();
    ASSERT_NE(e, nullptr);
    const Bytes before = file_bytes(path);
    type(e->Text_dog_name[3], QStringLiteral("Kept Typing"));
    ASSERT_TRUE(make_held_file_read_only(path));

    QTest::mouseClick(e->Command_OK, Qt::LeftButton);
    EXPECT_EQ(scope->errors.count(), 1u) << "the failure is shown once";
    EXPECT_TRUE(file_bytes(path) == before);
    ASSERT_EQ(Form_heat_competitors::Loaded(), e) << "the editor stays open";
    EXPECT_EQ(e->Text_dog_name[3]->text(), "Kept Typing");
    // The window and the document show what the file holds.
    EXPECT_EQ(window->Recording_Object().Kest_Dog_name(4), "Dog 4");
    EXPECT_EQ(result_label("Label_name_0")->text(), "Dog 4");

    ASSERT_TRUE(make_held_file_writable(path));
    QTest::mouseClick(e->Command_OK, Qt::LeftButton);
    gone();
    EXPECT_EQ(stored_dog(path, 4), "Kept Typing");
    EXPECT_EQ(result_label("Label_name_0")->text(), "Kept Typing");
    EXPECT_EQ(scope->errors.count(), 1u);
}

TEST_F(HeatCompetitorsTest, TheEditorOpensWithItsFrameOnTheScreen) {
    load();
    window->Handle_Open(path);
    Form_heat_competitors* e = open_editor();
    ASSERT_TRUE(e);
    // A place from a larger screen, and one above and left of this one.
    for (const QPoint at : {QPoint(2200, 1400), QPoint(-900, -500)}) {
        e->hide();
        e->move(at);
        e->show();
        QApplication::processEvents();
        const QRect screen = Available_Screen_Rect(e);
        const QRect frame = e->frameGeometry();
        EXPECT_TRUE(screen.contains(frame.topLeft())) << at.x() << "," << at.y();
        EXPECT_TRUE(screen.contains(QPoint(frame.right(), frame.top()))) << at.x() << "," << at.y();
    }
}

// Names of letters beyond 16 bits, as long as the header takes: the editor shows each whole,
// and writing the names after another change leaves them as they were; a longer text put
// into a box is cut after its 255th character, never inside one.
TEST_F(HeatCompetitorsTest, LongNamesOfLettersBeyondSixteenBitsStayWhole) {
    std::string dogs;
    for (int i = 0; i < 130; ++i) dogs += "\xF0\x9F\x90\x95";  // 130 characters, 260 UTF-16 units
    std::string mixed(125, 'a');
    mixed += dogs;                                          // 255 characters, 385 UTF-16 units
    {
        cls_VideoFile_handler f;
        ASSERT_TRUE(f.Open_File(path));
        f.Kest_Dog_name(2, dogs);
        f.Kest_Dog_name(3, mixed);
        f.Write_XML_Header();
        f.Close_File();
    }
    load();
    window->Handle_Open(path);
    Form_heat_competitors* e = open_editor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Text_dog_name[1]->text(), QString::fromStdString(dogs));
    EXPECT_EQ(e->Text_dog_name[2]->text(), QString::fromStdString(mixed));
    type(e->Text_heat_name, QStringLiteral("Final"));
    // One more letter than the header takes, put into box 5: cut after the 255th.
    e->Text_dog_name[4]->setText(QString::fromStdString(mixed + "\xF0\x9F\x90\x95"));
    EXPECT_EQ(e->Text_dog_name[4]->text(), QString::fromStdString(mixed));
    QTest::mouseClick(e->Command_OK, Qt::LeftButton);
    EXPECT_EQ(stored_heat_name(path), "Final");
    EXPECT_EQ(stored_dog(path, 2), dogs);
    EXPECT_EQ(stored_dog(path, 3), mixed);
    EXPECT_EQ(stored_dog(path, 5), mixed);
    EXPECT_TRUE(scope->errors.empty());
}

}  // namespace
}  // namespace kestrune::ktest
