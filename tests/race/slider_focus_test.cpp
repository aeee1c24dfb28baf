// The frame slider's keyboard focus, offscreen, on the race window and the results window as
// the program makes them: wherever the program hands the focus to the slider, the very next
// arrow key the operator presses steps the images. Keys are sent as the window system sends
// them: to the window that is active, where they reach its focus widget.
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QWindow>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/globals.h"
#include "core/settings.h"
#include "events/form_event_registration.h"
#include "events/form_kest_results.h"
#include "imaging/picture_box.h"
#include "tests/race/race_fixture.h"
#include "tests/race/viewing_fixture.h"
#include "tests/support/bench_display.h"
#include "tests/support/ci.h"

namespace kestrune::ktest {
namespace {

class SliderFocusTest : public DogRaceWindowTest {
public:
    // The race window shown and active, as after the program's start.
    Form_Kestrune& shown_window() {
        Form_Kestrune& w = load();
        w.show();
        activate(&w);
        return w;
    }
    // Makes a window the active one, as a click on its title bar does.
    static void activate(QWidget* top) {
        top->activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([top] { return QApplication::activeWindow() == top; }));
    }
    // A heat of twelve frames, started at the first one.
    std::string recording(const std::string& name = "heat.zk3") {
        Heat_Recording_Spec s;
        s.ticks = even_ticks(12, 1000000, 40);
        s.start_tick = "1000000";
        const std::string path = files.file(name);
        write_heat_recording(path, s);
        return path;
    }
    // The window system's events (activation among them) are handled.
    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    // A key as the operator presses it: to the active window, which hands it to its focus
    // widget; Ctrl held down first when asked. Each press comes well after the one before.
    void user_key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        settle();
        clock().advance(500);
        QWindow* target = QGuiApplication::focusWindow();
        ASSERT_TRUE(target) << "no window is active";
        const bool ctrl = mods.testFlag(Qt::ControlModifier);
        if (ctrl) {
            QTest::keyPress(target, Qt::Key_Control, Qt::ControlModifier);
            clock().advance(500);
        }
        QTest::keyClick(target, key, mods);
        if (ctrl) QTest::keyRelease(target, Qt::Key_Control);
        settle();
    }
    // The image shown, as the race window's field label reads it.
    std::string image_label() const { return window->findChild<QLabel*>(QStringLiteral("Label_field"))->text().toStdString(); }

    // The race window shown, active, with a heat open and the results window beside it.
    Form_Kestrune& viewing() {
        Form_Kestrune& w = shown_window();
        w.Handle_Open(recording());
        EXPECT_TRUE(w.Recording_Object().File_open());
        settle();
        return w;
    }
    // A point of the widget's own surface, on show, that no other widget covers.
    static QPoint bare_point(QWidget* on) {
        QWidget* top = on->window();
        for (int y = 2; y < on->height(); y += 2)
            for (int x = 2; x < on->width(); x += 2)
                if (top->childAt(on->mapTo(top, QPoint(x, y))) == on) return {x, y};
        ADD_FAILURE() << on->objectName().toStdString() << " has no bare point";
        return {};
    }
    // The next Right shows the following image and the next Left the one before.
    void expect_arrows_step(const char* what) {
        const int before = std::stoi(image_label());
        user_key(Qt::Key_Right);
        EXPECT_EQ(image_label(), std::to_string(before + 1)) << what << ": the first Right";
        EXPECT_EQ(QApplication::focusWidget(), window->Slider_play) << what;
        user_key(Qt::Key_Left);
        EXPECT_EQ(image_label(), std::to_string(before)) << what << ": then Left";
    }

    TempDir files;
};

// After each way of opening a recording the results window shows the heat, and the next Right
// shows the second image, the next Left the first again.
TEST_F(SliderFocusTest, TheFirstArrowAfterAnOpenStepsTheImages) {
    struct Case {
        const char* what;
        void (*open)(SliderFocusTest&, Form_Kestrune&, const std::string&);
    };
    const Case cases[] = {
        {"Form > Open",
         [](SliderFocusTest&, Form_Kestrune& w, const std::string& path) {
             Form_Kestrune::Open_Dialog() = [path](const std::string&) { return path; };
             w.item_open_file->trigger();
         }},
        {"Ctrl+L",
         [](SliderFocusTest& t, Form_Kestrune&, const std::string& path) {
             Write_INI("Settings", "last_file", path, g_ini_File_Path);
             t.user_key(Qt::Key_L, Qt::ControlModifier);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Form_Kestrune& w = window ? *window : shown_window();
        if (w.Form_Kest_Results) w.Form_Kest_Results->hide();  // each open shows it anew
        activate(&w);
        c.open(*this, w, recording(std::string(c.what == cases[0].what ? "open" : "last") + ".zk3"));
        ASSERT_TRUE(w.Recording_Object().File_open());
        settle();
        ASSERT_TRUE(w.Form_Kest_Results && w.Form_Kest_Results->isVisible());
        ASSERT_EQ(image_label(), "1");
        EXPECT_EQ(QApplication::activeWindow(), &w) << "the race window comes forward";
        user_key(Qt::Key_Right);
        EXPECT_EQ(image_label(), "2");
        EXPECT_EQ(QApplication::activeWindow(), &w);
        user_key(Qt::Key_Left);
        EXPECT_EQ(image_label(), "1");
    }
    EXPECT_TRUE(scope->errors.empty());
}

// A click in the results window (its jumps, the heading, its labels, its frames, its own
// surface) and "Clear all results" hand the focus to the race window's slider: the race
// window becomes the active window and the next arrow keys step the images.
TEST_F(SliderFocusTest, AfterTheResultsWindowTheArrowsStepTheImages) {
    Form_Kestrune& w = viewing();
    Form_Kest_Results* r = w.Form_Kest_Results;
    ASSERT_TRUE(r && r->isVisible());
    auto control = [&](const char* name) {
        QWidget* c = r->findChild<QWidget*>(QString::fromLatin1(name));
        EXPECT_TRUE(c) << name;
        return c;
    };
    struct Case {
        const char* what;
        const char* control;  // clicked at a point of its own; nullptr: "Clear all results"
        bool bare;            // clicked where none of its children lies
    };
    const Case cases[] = {
        {"a rank", "Label_rank_0", false},          {"a box picture", "Picture_box_1", false},
        {"a dog name", "Label_name_2", false},      {"a split", "Label_Split_0", false},
        {"the heading", "Label_header_3", false},   {"the event name", "Label_event_name", false},
        {"a time", "Label_time_1", false},          {"the heat frame", "Frame_heat", true},
        {"the window's surface", "centralWidget", true}, {"Clear all results", nullptr, false},
    };
    for (const Case& c : cases) {
        w.Slider_play->setValue(5);
        activate(r);  // the operator's click in the results window makes it the active one
        ASSERT_EQ(QApplication::activeWindow(), r) << c.what;
        if (c.control) {
            QWidget* target = std::string(c.control) == "centralWidget" ? r->centralWidget() : control(c.control);
            ASSERT_TRUE(target);
            QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, c.bare ? bare_point(target) : QPoint(2, 2));
        } else {
            prompter().answers.push_back(MsgResult::OK);
            r->findChild<QAction*>(QStringLiteral("item_clear_results"))->trigger();
        }
        settle();
        EXPECT_EQ(QApplication::activeWindow(), &w) << c.what;
        expect_arrows_step(c.what);
    }
    EXPECT_TRUE(scope->errors.empty());
}

// With the focus on a control of the race window, the arrow key that moves the focus to the
// slider is the slider's first step; the control it was headed for never has it.
TEST_F(SliderFocusTest, TheArrowThatMovesTheFocusStepsTheImages) {
    Form_Kestrune& w = viewing();
    auto* start_heat = w.findChild<QPushButton*>(QStringLiteral("Command_start_heat"));
    ASSERT_TRUE(start_heat && start_heat->isEnabled()) << "the start box is attached";
    auto* split_option = w.findChild<QRadioButton*>(QStringLiteral("Option_selected_camera_2"));
    auto* goal_option = w.findChild<QRadioButton*>(QStringLiteral("Option_selected_camera_1"));
    ASSERT_TRUE(split_option && goal_option);
    struct Case {
        const char* what;
        QWidget* clicked;
        QPoint at;  // null: the middle
    };
    const Case cases[] = {
        {"+ 1/100", w.findChild<QWidget*>(QStringLiteral("Cmd_add_hundredth")), {}},
        {"the Goal option", goal_option, {}},
        {"the picture", w.Picture_out, {50, 30}},
        {"the window's background", w.centralWidget(), bare_point(w.centralWidget())},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.clicked) << c.what;
        w.Slider_play->setValue(5);
        clock().advance(1000);  // clear of the buttons' guards
        QTest::mouseClick(c.clicked, Qt::LeftButton, Qt::NoModifier, c.at);
        settle();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, w.Slider_play) << c.what << ": the click leaves the focus elsewhere";
        const bool goal_line = goal_option->isChecked();
        expect_arrows_step(c.what);
        EXPECT_EQ(goal_option->isChecked(), goal_line) << c.what << ": the active line stays";
    }
    // After a click on the background the focus is on "Start heat" (as the window puts it
    // there); Right does not move it on to "Start camera".
    EXPECT_FALSE(w.findChild<QPushButton*>(QStringLiteral("Command_start_camera"))->hasFocus());

    // Ctrl+Right is not the slider's: the hook does not hand it on, and no image is stepped.
    QTest::mouseClick(w.findChild<QWidget*>(QStringLiteral("Cmd_add_hundredth")), Qt::LeftButton);
    settle();
    w.Slider_play->setValue(5);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, w.Slider_play);
    user_key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(image_label(), "5");
    EXPECT_TRUE(scope->errors.empty());
}

// The other windows keep their arrow keys: in the event registration window Left and Right
// move the caret of the dog name being typed, and the race window stays behind it.
TEST_F(SliderFocusTest, TheOtherWindowsKeepTheirArrowKeys) {
    Form_Kestrune& w = viewing();
    w.Slider_play->setValue(5);
    Form_event_registration* reg = Form_event_registration::Load();
    ASSERT_TRUE(reg);
    reg->show();
    activate(reg);
    auto* name = reg->findChild<QLineEdit*>(QStringLiteral("Text_dog_name(1)"));
    ASSERT_TRUE(name);
    name->setFocus();
    name->setText(QStringLiteral("Rex"));
    name->setCursorPosition(3);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), name);
    user_key(Qt::Key_Left);
    EXPECT_EQ(name->cursorPosition(), 2);
    user_key(Qt::Key_Right);
    EXPECT_EQ(name->cursorPosition(), 3);
    EXPECT_EQ(QApplication::focusWidget(), name);
    EXPECT_EQ(QApplication::activeWindow(), reg);
    EXPECT_EQ(image_label(), "5");
    reg->hide();
}

// Only a click on the window's own surface is a click on its background: one on the picture or
// inside a frame leaves the focus where that control puts it.
TEST_F(SliderFocusTest, OnlyTheWindowsOwnSurfaceIsItsBackground) {
    Form_Kestrune& w = viewing();
    auto* start_heat = w.findChild<QPushButton*>(QStringLiteral("Command_start_heat"));
    ASSERT_TRUE(start_heat && start_heat->isEnabled()) << "the start box is attached";
    struct Case {
        const char* what;
        QWidget* on;
        bool background;
    };
    const Case cases[] = {
        {"the picture", w.Picture_out, false},
        {"inside the controls frame", w.Frame_controls, false},
        {"inside the Set times frame", w.Frame_settimes, false},
        {"the window's background", w.centralWidget(), true},
    };
    for (const Case& c : cases) {
        w.Cmd_add_hundredth->setFocus();
        settle();
        ASSERT_EQ(QApplication::focusWidget(), w.Cmd_add_hundredth);
        const QPoint at = c.on == w.Picture_out ? QPoint(50, 30) : bare_point(c.on);
        // The press alone: on the background the slider takes the focus.
        QTest::mousePress(c.on, Qt::LeftButton, Qt::NoModifier, at);
        settle();
        EXPECT_EQ(QApplication::focusWidget() == w.Slider_play, c.background) << c.what << ", pressed";
        QTest::mouseRelease(c.on, Qt::LeftButton, Qt::NoModifier, at);
        settle();
        // The click: on the background "Start heat" takes it.
        EXPECT_EQ(start_heat->hasFocus(), c.background) << c.what << ", clicked";
    }
}

// The title of the top-level window that holds the X server's input focus ("" none).
std::string focused_title(const std::string& display) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    std::string title;
    if (!xcb_connection_has_error(c)) {
        xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        xcb_window_t w = f ? f->focus : XCB_NONE;
        free(f);
        // The focus may lie on a window inside the top-level one: up to the one with a title.
        for (int depth = 0; w != XCB_NONE && w != XCB_INPUT_FOCUS_POINTER_ROOT && depth < 8 && title.empty(); ++depth) {
            xcb_get_property_reply_t* p = xcb_get_property_reply(
                c, xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
            if (p) title.assign(static_cast<const char*>(xcb_get_property_value(p)), size_t(xcb_get_property_value_length(p)));
            free(p);
            xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
            w = t && t->parent != t->root ? t->parent : XCB_NONE;
            free(t);
        }
    }
    xcb_disconnect(c);
    return title;
}

// The program itself under a window manager: Ctrl+L opens the last heat and shows the results
// window; the race window keeps the input focus and the next Right reaches the slider.
TEST_F(SliderFocusTest, UnderAWindowManagerRightAfterCtrlLReachesTheSlider) {
    bench::Virtual_Display x("", "1280x800");
    if (!x.ok() || !x.Start_Window_Manager(files.file("window-manager")))
        KTEST_SKIP_OR_FAIL_UNDER_CI("no virtual X server with a window manager (Xvfb, openbox): "
                                    "scripts/install-deps.sh --tests installs them");
    const std::string path = recording("last.zk3");
    const std::string data = files.file("data");
    std::filesystem::create_directories(data + "/Kestrune");
    std::ofstream(data + "/Kestrune/" + g_Prog_ID + ".ini") << "[Settings]\r\nlast_file=" << path << "\r\n";
    TraceTap tap;
    const pid_t pid = bench::Start_Program(KESTRUNE_PROGRAM, {}, {"DISPLAY=" + x.name(), "QT_QPA_PLATFORM",
                                                                  "XDG_DATA_HOME=" + data, "KESTRUNE_KIT_PANEL"});
    ASSERT_GT(pid, 0) << "cannot start " << KESTRUNE_PROGRAM;
    auto shown = [&](const std::string& title) {
        for (const auto& w : x.Windows_Of(pid))
            if (w.framed && w.title.find(title) != std::string::npos) return true;
        return false;
    };
    auto wait_for = [](const std::function<bool()>& done) {
        for (int i = 0; i < 150; ++i) {
            if (done()) return true;
            ::usleep(100000);
        }
        return false;
    };
    auto slider_keys = [&] {
        int n = 0;
        for (const std::string& l : tap.lines()) n += l.rfind("*Slider_play_KeyDown , KeyCode = \t39\t", 0) == 0;
        return n;
    };
    const bool started = wait_for([&] { return shown("Kestrune") && x.Focus_Window(pid, "Kestrune"); });
    EXPECT_TRUE(started) << "the race window was not shown";
    if (started) {
        ::usleep(500000);
        EXPECT_TRUE(x.Press({bench::kKeyControl, 0x006c}));  // Ctrl+L
        EXPECT_TRUE(wait_for([&] { return shown("Kestrune HDMI Results") && shown(path); }))
            << "the last heat did not open";
        ::usleep(1000000);  // the window manager has done with the new window
        std::string focused;
        EXPECT_TRUE(wait_for([&] { return (focused = focused_title(x.name())).find(path) != std::string::npos; }))
            << "the input focus is on \"" << focused << "\"";
        const int before = slider_keys();
        EXPECT_TRUE(x.Press({0xff53}));  // Right
        EXPECT_TRUE(wait_for([&] { return slider_keys() > before; })) << "Right did not reach the slider";
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace
}  // namespace kestrune::ktest
