// The real message and input boxes: a box whose text is short still leaves its title bar
// room for the whole title.
#include "platform/prompter.h"

#include <QApplication>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace kestrune;

namespace {

// The title in the bold face title bars use, and the least room common window managers
// take beside it for the window's icon and its three buttons.
int title_bar_need(const QString& title) {
    QFont bold = QApplication::font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(title) + 100;
}

// Runs `act` on the message box the next call shows, once it is up (through a timer that
// fires inside the box's own loop); the timer's life is the caller's scope.
void on_next_box(QTimer& timer, const std::function<void(QMessageBox&)>& act) {
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [act] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) act(*box);
    });
    timer.start(0);
}

// The program's boxes as their callers ask them, and what Return and Esc answer on them.
struct Case {
    const char* title;
    const char* text;
    MsgButtons buttons;
    MsgDefault default_button;
    MsgResult on_return;
    MsgResult on_escape;
};

const Case kCases[] = {
    {"Kestrune results export", "1 A", MsgButtons::OK, MsgDefault::Button1, MsgResult::OK, MsgResult::OK},
    {"Kestrune_HDMI", "File is read only!", MsgButtons::OK, MsgDefault::Button1, MsgResult::OK, MsgResult::OK},
    {"Kestrune clearing results", "Clearing all results, are you sure?", MsgButtons::OKCancel, MsgDefault::Button2,
     MsgResult::Cancel, MsgResult::Cancel},
    {"Velkoran Aborting Heat", "Aborting heat  are you sure?", MsgButtons::OKCancel, MsgDefault::Button2,
     MsgResult::Cancel, MsgResult::Cancel},
    {" ZKX Error", "Writing to INI file failed!", MsgButtons::OK, MsgDefault::Button1, MsgResult::OK, MsgResult::OK},
    // A box whose caller names no default: its first button.
    {"Kestrune", "An OK and Cancel box", MsgButtons::OKCancel, MsgDefault::Button1, MsgResult::OK, MsgResult::Cancel},
    {"Kestrune", "File /data/Spring Cup_2.zk3 already exists! Replace it?", MsgButtons::YesNo, MsgDefault::Button1,
     MsgResult::Yes, MsgResult::No},
};

}  // namespace

TEST(QtPrompterBoxes, AMessageBoxIsWideEnoughForItsTitle) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        QMessageBox box;
        QtPrompter::Fill_Message_Box(box, c.text, c.buttons, MsgIcon::Question, c.title, c.default_button);
        box.show();
        QApplication::processEvents();
        EXPECT_EQ(box.windowTitle().toStdString(), c.title);
        EXPECT_GE(box.width(), title_bar_need(box.windowTitle()));
        // The text is still shown whole.
        const QLabel* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(), c.text);
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
    }
}

// The real box as the prompter shows it: Return answers the default button the caller
// named, Esc answers Cancel (a box without Cancel: its No, or its only button). The key goes
// where the keyboard sends it, to the box's focus widget.
TEST(QtPrompterBoxes, ReturnAnswersTheDefaultButtonAndEscCancel) {
    for (const Case& c : kCases) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            SCOPED_TRACE(std::string(c.text) + (key == Qt::Key_Return ? ", Return" : ", Esc"));
            bool pressed = false;
            QTimer press;
            on_next_box(press, [&](QMessageBox& box) {
                pressed = true;
                QWidget* focus = box.focusWidget();
                QTest::keyClick(focus ? focus : &box, key);
                if (box.isVisible()) box.done(-1);  // the key answered nothing
            });
            QtPrompter prompter;
            // The first button is the default of a caller that names none.
            const MsgResult answer =
                c.default_button == MsgDefault::Button1
                    ? prompter.message(c.text, c.buttons, MsgIcon::Question, c.title)
                    : prompter.message(c.text, c.buttons, MsgIcon::Question, c.title, c.default_button);
            EXPECT_TRUE(pressed);
            EXPECT_EQ(answer, key == Qt::Key_Return ? c.on_return : c.on_escape);
        }
    }
}

TEST(QtPrompterBoxes, AMessageBoxWithNoTitleShowsTheProgramsTitle) {
    const std::string saved = QtPrompter::default_title;
    QtPrompter::default_title = "Kestrune_HDMI";
    QMessageBox box;
    QtPrompter::Fill_Message_Box(box, "Capture folder does not exist!", MsgButtons::OK, MsgIcon::None, "");
    box.show();
    QApplication::processEvents();
    EXPECT_EQ(box.windowTitle().toStdString(), "Kestrune_HDMI");
    EXPECT_GE(box.width(), title_bar_need(box.windowTitle()));
    QtPrompter::default_title = saved;
}

TEST(QtPrompterBoxes, AnInputBoxIsWideEnoughForItsTitle) {
    const struct {
        const char* title;
        const char* prompt;
    } cases[] = {
        {"Kestrune results", "Heat"},
        {"A rather long title for an input box of the program", "Enter dog name for printing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        QInputDialog box;
        QtPrompter::Fill_Input_Box(box, c.prompt, c.title, "x");
        box.show();
        QApplication::processEvents();
        EXPECT_EQ(box.windowTitle().toStdString(), c.title);
        EXPECT_EQ(box.textValue().toStdString(), "x");
        EXPECT_GE(box.width(), title_bar_need(box.windowTitle()));
    }
}

// A box asked on a window's behalf belongs to that window, whichever window the system
// holds active (none, right after a dialog closed, or another): it shows over its window.
TEST(QtPrompterBoxes, ABoxAskedForAWindowBelongsToIt) {
    QWidget owner, other;
    owner.setWindowTitle("owner");
    other.setWindowTitle("other");
    owner.show();
    other.show();
    QWidget* child = new QWidget(&owner);  // asked from a control inside the window
    auto ask = [](QWidget* scope_owner) {
        QWidget* parent = nullptr;
        bool seen = false;
        QTimer look;
        on_next_box(look, [&](QMessageBox& box) {
            seen = true;
            parent = box.parentWidget();
            box.done(QMessageBox::No);
        });
        std::optional<Prompter_Owner_Scope> scope;
        if (scope_owner) scope.emplace(scope_owner);
        QtPrompter prompter;
        const MsgResult answer = prompter.message("results.pdf already exists.", MsgButtons::YesNo,
                                                  MsgIcon::Question, "");
        EXPECT_TRUE(seen);
        EXPECT_EQ(answer, MsgResult::No);
        return parent;
    };
    QApplication::setActiveWindow(&other);
    EXPECT_EQ(ask(child), &owner);
    QApplication::setActiveWindow(&other);  // the box closed leaves none active
    QWidget* const active = QApplication::activeWindow();
    ASSERT_EQ(active, &other);
    EXPECT_EQ(ask(nullptr), active) << "without an owner: the active window";
    QApplication::setActiveWindow(nullptr);
    EXPECT_EQ(ask(&owner), &owner);
}
