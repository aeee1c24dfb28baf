// The settings dialog: switches and delays written at once, delays reloaded.
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "race/compensations.h"
#include "tests/race/race_fixture.h"

namespace kestrune::ktest {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so line endings are compared exactly as written; a file
// that cannot be opened gives an empty string.
std::string read_text(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class SettingsDialogTest : public RaceWindowTest {
protected:
    // Creates the application data directory before each test, ahead of any settings being read or
    // written.
    void SetUp() override {
        RaceWindowTest::SetUp();
        fs::create_directories(app_data());
    }
    std::string key(const char* name) { return Read_INI("Settings", name, ini(), "<none>"); }
};

// Only the three delay keys may be written, in this order, with the defaults goal 200, split 200
// and box 0. Loading alone must not show the dialog.
TEST_F(SettingsDialogTest, OpeningItOnEmptySettingsWritesTheThreeDelayDefaults) {
    Load_Compensations_From_Settings();
    Form_Kestrune_settings* d = Form_Kestrune_settings::Load();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(read_text(ini()),
              "[Settings]\ngoal_compensation=200\nsplit_compensation=200\nBox_delay=0\n");
    EXPECT_EQ(d->Text_goalcam_delay->text(), "200");
    EXPECT_FALSE(d->Check_Auto_init->isChecked());
    EXPECT_EQ(d->windowTitle(), "Kestrune HDMI Settings");
}

// Every keystroke both writes the key and reloads the globals: typing "150" leaves "1", "15" and
// then "150" in the file and in g_Goal_Compensation. An emptied box falls back to that delay's own
// default (goal and split 200, box 0), not to zero.
TEST_F(SettingsDialogTest, TypingDigitsWritesAndReloadsAfterEveryKey) {
    Load_Compensations_From_Settings();
    Form_Kestrune_settings* d = Form_Kestrune_settings::Load();
    QLineEdit* goal = d->Text_goalcam_delay;
    goal->clear();
    // An empty box must not count as the value 0.
    EXPECT_EQ(key("goal_compensation"), "<none>");  // stored empty, read as missing
    EXPECT_EQ(g_Goal_Compensation, 200);             // its own default, not 0
    std::vector<std::pair<std::string, int32_t>> seen;
    for (char c : std::string("150")) {
        QTest::keyClick(goal, c);
        seen.emplace_back(key("goal_compensation"), g_Goal_Compensation);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int32_t>>{{"1", 1}, {"15", 15}, {"150", 150}}));
    d->Text_Box_delay->clear();
    EXPECT_EQ(g_Box_Delay, 0);
    d->Text_splitcam_delay->clear();
    EXPECT_EQ(g_Split_Compensation, 200);
}

// The beep counter is read before the keys are typed, so only beeps from this test are counted:
// four refused characters give four beeps and leave "12" unchanged.
TEST_F(SettingsDialogTest, KeysOtherThanDigitsBackspaceAndTabAreRefusedWithABeep) {
    Load_Compensations_From_Settings();
    Form_Kestrune_settings* d = Form_Kestrune_settings::Load();
    QLineEdit* box = d->Text_Box_delay;
    box->setText("12");
    const int beeps = prompter().beeps();
    for (char c : std::string("a.- ")) QTest::keyClick(box, c);
    EXPECT_EQ(box->text(), "12");
    EXPECT_EQ(prompter().beeps() - beeps, 4);
    box->setCursorPosition(2);
    // Backspace is accepted without a beep and is written at once, so "12" becomes "1" both in the
    // box and in the file.
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->text(), "1");
    EXPECT_EQ(key("Box_delay"), "1");
    EXPECT_EQ(prompter().beeps() - beeps, 4);
}

// Keys as X11 gives them: Delete comes with the text "\x7f", Ctrl+letter with its control
// character (QTest's own Ctrl+V, with the text "v", is tried as well).
TEST_F(SettingsDialogTest, DeleteEditsTheBoxAndCtrlLettersAreRefusedWithABeep) {
    Load_Compensations_From_Settings();
    Form_Kestrune_settings* d = Form_Kestrune_settings::Load();
    struct Box {
        QLineEdit* box;
        const char* key;
    };
    // Each delay box is paired with its settings key, so every case below is checked in all three
    // boxes.
    const Box boxes[] = {{d->Text_Box_delay, "Box_delay"},
                         {d->Text_goalcam_delay, "goal_compensation"},
                         {d->Text_splitcam_delay, "split_compensation"}};
    struct Case {
        const char* what;
        Qt::Key key;
        QString text;
        Qt::KeyboardModifiers mods;
        const char* after;
        int beeps;
    };
    const Case cases[] = {
        {"Delete", Qt::Key_Delete, QStringLiteral("\x7f"), Qt::NoModifier, "23", 0},
        {"keypad Delete", Qt::Key_Delete, QStringLiteral("\x7f"), Qt::KeypadModifier, "23", 0},
        {"Ctrl+V", Qt::Key_V, QStringLiteral("\x16"), Qt::ControlModifier, "123", 1},
        {"Ctrl+V as QTest types it", Qt::Key_V, QStringLiteral("v"), Qt::ControlModifier, "123", 1},
        {"Ctrl+Shift+V", Qt::Key_V, QStringLiteral("\x16"), Qt::ControlModifier | Qt::ShiftModifier, "123", 1},
        {"Ctrl+X", Qt::Key_X, QStringLiteral("\x18"), Qt::ControlModifier, "123", 1},
        {"Ctrl+Z", Qt::Key_Z, QStringLiteral("\x1a"), Qt::ControlModifier, "123", 1},
        {"Ctrl+C", Qt::Key_C, QStringLiteral("\x03"), Qt::ControlModifier, "123", 1},
        {"Ctrl+A", Qt::Key_A, QStringLiteral("\x01"), Qt::ControlModifier, "123", 1},
    };
    for (const Box& b : boxes) {
        for (const Case& c : cases) {
            // The clipboard is set to "45" before each case: a paste would put it into the box,
            // and a cut or copy would replace it.
            QGuiApplication::clipboard()->setText(QStringLiteral("45"));
            b.box->setText(QStringLiteral("123"));
            // With the cursor at 0, Delete removes the character after it, so "123" becomes "23".
            // The Ctrl cases select all first, so a cut or paste would change the whole text.
            b.box->setCursorPosition(0);
            if (c.key != Qt::Key_Delete) b.box->selectAll();  // what a cut or a copy would take
            const int beeps = prompter().beeps();
            // sendKeyEvent carries the key's text explicitly, so the X11 control characters reach
            // the box as they would from a real keyboard.
            QTest::sendKeyEvent(QTest::Click, b.box, c.key, c.text, c.mods);
            EXPECT_EQ(b.box->text().toStdString(), c.after) << b.key << ": " << c.what;
            EXPECT_EQ(key(b.key), c.after) << b.key << ": " << c.what;
            EXPECT_EQ(prompter().beeps() - beeps, c.beeps) << b.key << ": " << c.what;
            EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "45") << b.key << ": " << c.what;
        }
    }
    EXPECT_TRUE(scope->errors.empty());
}

// insert() stands in for a paste. The filter keeps only digits and stops at six: "1234567" becomes
// "123456", "-40" becomes "40" and "abc" becomes empty.
TEST_F(SettingsDialogTest, PastedTextKeepsOnlyItsFirstSixDigits) {
    Load_Compensations_From_Settings();
    Form_Kestrune_settings* d = Form_Kestrune_settings::Load();
    struct Case {
        const char* pasted;
        const char* kept;
    };
    for (const Case& c : {Case{"12a3", "123"}, Case{"-40", "40"}, Case{"1234567", "123456"},
                          Case{"9.5", "95"}, Case{"abc", ""}}) {
        d->Text_splitcam_delay->clear();
        d->Text_splitcam_delay->insert(QString::fromLatin1(c.pasted));
        EXPECT_EQ(d->Text_splitcam_delay->text().toStdString(), c.kept) << c.pasted;
        // When nothing is kept, the file must still hold the key with an empty value,
        // "split_compensation=\n".
        EXPECT_NE(read_text(ini()).find("split_compensation=" + std::string(c.kept) + "\n"),
                  std::string::npos)
            << c.pasted;
    }
    EXPECT_TRUE(scope->errors.empty());
}

TEST_F(SettingsDialogTest, CheckBoxesAreWrittenAtOnceAndReadThroughTheDialog) {
    // The switch is written before any dialog exists, so the later reads must come from the
    // settings file.
    Write_INI("Settings", "open_after_finish", "1", ini());
    EXPECT_EQ(Form_Kestrune_settings::Loaded(), nullptr);
    // Reading a switch loads the dialog, hidden.
    EXPECT_TRUE(Form_Kestrune_settings::Open_after_finish_On());
    ASSERT_NE(Form_Kestrune_settings::Loaded(), nullptr);
    EXPECT_FALSE(Form_Kestrune_settings::Loaded()->isVisible());
    EXPECT_FALSE(Form_Kestrune_settings::Auto_init_On());
    Form_Kestrune_settings* d = Form_Kestrune_settings::Loaded();
    // A single click writes "1" at once, and the static reader sees the new value through the
    // loaded dialog.
    QTest::mouseClick(d->Check_Auto_init, Qt::LeftButton);
    EXPECT_EQ(key("auto_init"), "1");
    EXPECT_TRUE(Form_Kestrune_settings::Auto_init_On());
    // Two clicks from an unset key end unchecked, so "0" must be written rather than the key being
    // left out.
    QTest::mouseClick(d->Check_print_dialog, Qt::LeftButton);
    QTest::mouseClick(d->Check_print_dialog, Qt::LeftButton);
    EXPECT_EQ(key("show_printer_dialog"), "0");
}

TEST_F(SettingsDialogTest, HideUnloadsAndTheNextUseReloadsFromTheSettings) {
    Form_Kestrune_settings::Show_Settings(nullptr);
    Form_Kestrune_settings* d = Form_Kestrune_settings::Loaded();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    // Hiding only schedules the deletion; posting DeferredDelete carries it out before Loaded() is
    // checked.
    QTest::mouseClick(d->Command_hide, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Form_Kestrune_settings::Loaded(), nullptr);
    // This value is written after the unload, so a true result shows that the next read loaded a
    // fresh dialog from the settings.
    Write_INI("Settings", "auto_init", "1", ini());
    EXPECT_TRUE(Form_Kestrune_settings::Auto_init_On());
}

TEST_F(SettingsDialogTest, ADelayThatIsNotANumberIsReportedAtEveryReloadUntilCorrected) {
    Load_Compensations_From_Settings();
    // "1e" is not a whole number. Loading the dialog writes back the 200 it holds, which corrects
    // the file.
    Write_INI("Settings", "goal_compensation", "1e", ini());
    Form_Kestrune_settings* d = Form_Kestrune_settings::Load();
    // Loading the dialog writes the three values held, which corrects the key.
    EXPECT_EQ(key("goal_compensation"), "200");
    // The bad text is written again after the load. Typing into another box reloads all delays,
    // which must report the error once more.
    Write_INI("Settings", "goal_compensation", "x", ini());
    QTest::keyClick(d->Text_Box_delay, '5');
    EXPECT_TRUE(scope->errors.reported("Load_Compensations of Form Form_Kestrune"));
}

TEST_F(SettingsDialogTest, EachBadDelayFallsBackToItsOwnDefaultAndTheOthersAreRead) {
    struct Case {
        const char* key;
        const char* bad;
        int32_t split, goal, box;  // what the three delays must hold afterwards
        const char* traced;
    };
    // Good texts: split 80, goal 120, box 30. Defaults: split 200, goal 200, box 0.
    const Case cases[] = {
        {"split_compensation", "abc", 200, 120, 30, "split_compensation \"abc\""},
        {"goal_compensation", "abc", 80, 200, 30, "goal_compensation \"abc\""},
        {"box_delay", "abc", 80, 120, 0, "box_delay \"abc\""},
        {"goal_compensation", "1e", 80, 200, 30, "goal_compensation \"1e\""},
        {"split_compensation", "12 ms", 200, 120, 30, "split_compensation \"12 ms\""},
        {"box_delay", "99999999999", 80, 120, 0, "box_delay \"99999999999\""},
    };
    for (const Case& c : cases) {
        // All three keys are rewritten with good values before each case, then one is overwritten
        // with bad text, so each case has exactly one bad key.
        Write_INI("Settings", "split_compensation", "80", ini());
        Write_INI("Settings", "goal_compensation", "120", ini());
        Write_INI("Settings", "box_delay", "30", ini());
        Write_INI("Settings", c.key, c.bad, ini());
        // Setting -1 first shows whether each delay was really assigned by the load.
        g_Split_Compensation = g_Goal_Compensation = g_Box_Delay = -1;
        TraceTap tap;
        // A bad key makes the load throw, yet the good keys must still be read and the bad one
        // must take its own default.
        EXPECT_THROW(Load_Compensations_From_Settings(), RuntimeError) << c.key << " " << c.bad;
        EXPECT_EQ(g_Split_Compensation, c.split) << c.key << " " << c.bad;
        EXPECT_EQ(g_Goal_Compensation, c.goal) << c.key << " " << c.bad;
        EXPECT_EQ(g_Box_Delay, c.box) << c.key << " " << c.bad;
        const std::vector<std::string> lines = tap.lines();
        int fallbacks = 0;
        // Only lines starting with "*Load_Compensations: " count as fallbacks. Each must name the
        // bad key and its text, and there must be exactly one per case.
        for (const std::string& l : lines)
            if (l.rfind("*Load_Compensations: ", 0) == 0) {
                ++fallbacks;
                EXPECT_NE(l.find(c.traced), std::string::npos) << l;
            }
        EXPECT_EQ(fallbacks, 1) << c.key << " " << c.bad;
    }
    // Two bad keys: both fall back, each traced; the good one is read.
    Write_INI("Settings", "split_compensation", "x", ini());
    Write_INI("Settings", "goal_compensation", "y", ini());
    Write_INI("Settings", "box_delay", "30", ini());
    // With two bad keys, split and goal both fall back to 200, while the good box delay of 30 is
    // still read.
    EXPECT_THROW(Load_Compensations_From_Settings(), RuntimeError);
    EXPECT_EQ(g_Split_Compensation, 200);
    EXPECT_EQ(g_Goal_Compensation, 200);
    EXPECT_EQ(g_Box_Delay, 30);
}

}  // namespace
}  // namespace kestrune::ktest
