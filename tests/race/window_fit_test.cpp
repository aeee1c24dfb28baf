// The windows on the screens operators have (1280x800 and 1600x1000): the race window with a
// recording open and every box timed, or at start-up with "Control status", shows every
// control inside the screen and inside the window, no minimum size beyond the screen; every
// other window opens with its frame on the screen, also from a position stored on a larger
// screen; a goal-line end dragged on a picture shown smaller lands on the picture pixel under
// the mouse.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <memory>

#include "capture/form_select_video.h"
#include "core/settings.h"
#include "core/window_helpers.h"
#include "diagnostics/form_hdmi_performance.h"
#include "diagnostics/form_timer.h"
#include "diagnostics/frm_about.h"
#include "diagnostics/kestrune_debug_form.h"
#include "events/form_event_registration.h"
#include "events/form_kestrune_speakercard.h"
#include "imaging/picture_box.h"
#include "race/live_rules.h"
#include "tests/race/race_fixture.h"
#include "tests/race/viewing_fixture.h"
#include "tests/support/ci.h"
#include "tests/support/bench_display.h"
#include "tests/support/plain_window_manager.h"

namespace kestrune::ktest {
namespace {

struct Screen_Case {
    const char* name;
    QRect available;
};

const Screen_Case kScreens[] = {
    {"1280x800", QRect(0, 0, 1280, 800)},
    {"1600x1000", QRect(0, 0, 1600, 1000)},
};

// The rectangle of a widget on the screen.
QRect on_screen(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// The controls that must be on the screen while a recording is viewed.
const char* const kTiming_Controls[] = {
    "Picture_out", "Slider_play", "Command_BOX_set_time_0", "Command_BOX_set_time_1",
    "Command_BOX_set_time_2", "Command_BOX_set_time_3", "Command_BOX_set_time_4",
    "Command_BOX_set_time_5", "Cmd_add_hundredth", "Cmd_Split", "Cmd_Notime", "Cmd_DeadHeat",
    "Command_start_camera", "cmd_live_view", "Command_initiate_file", "Command_start_heat",
    "Command_finish", "Cmd_capture", "Label_heat_time", "Label_capture_folder", "Text_filename",
    "Option_selected_camera_1", "Option_selected_camera_2", "UpDown_heat", "Frame_Control_box",
};

class WindowFitTest : public RaceWindowTest, public ::testing::WithParamInterface<Screen_Case> {
protected:
    void SetUp() override {
        RaceWindowTest::SetUp();
        Override_Screens({GetParam().available});
        old_dog_race_ = g_Dog_Race_Mode;
        g_Dog_Race_Mode = true;
    }
    void TearDown() override {
        Override_Screens({});
        RaceWindowTest::TearDown();
        g_Dog_Race_Mode = old_dog_race_;
    }
    QRect screen() const { return GetParam().available; }

    // A heat filmed at the live crop's size: 400 x 880 pixels, twelve frames.
    std::string tall_recording() {
        Heat_Recording_Spec s;
        s.width = 400;
        s.height = 880;
        s.interlaced = false;
        s.ticks = even_ticks(12, 1000000, 40);
        s.start_tick = "999000";
        s.goal_line = "200,88,200,792";
        const std::string path = files.file("tall.zk3");
        write_heat_recording(path, s);
        return path;
    }

    // The tall recording with every dog timed, boxes 1 and 2 in a dead heat: the results
    // window that opens with it shows times and a dead-heat circle, and grows to hold them
    // while it is being shown.
    std::string timed_tall_recording() {
        const std::string path = tall_recording();
        cls_VideoFile_handler file;
        EXPECT_TRUE(file.Open_File(path));
        for (int16_t box = 1; box <= 6; ++box) {
            file.Kest_Heat_time(box, false, box == 2 ? 4890 : 4850 + 40 * box);
            file.Kest_heat_frame(box, int16_t(box == 2 ? 4 : box + 3));
        }
        file.Kest_dead_heat(2, true);
        file.Write_XML_Header();
        file.Close_File();
        return path;
    }

    // The program itself (app/kestrune, as run.sh starts it, the start box's panel shown) on
    // the virtual X server, with `args` on its command line; its shown windows once it shows
    // `expected` windows, one of them with `title` in its title, every window framed and
    // nothing moved for a while. `at_rest` looks at the screen then, before the program ends.
    // Offscreen the platform knows a window's frame from the moment it is made, so only a
    // window manager shows where a window resized before it was framed lands.
    using Shown = std::vector<bench::Virtual_Display::Shown_Window>;
    Shown program_windows_settled(bench::Virtual_Display& x, const std::vector<std::string>& args, size_t expected,
                                  const std::string& title, const std::function<void(const Shown&)>& at_rest = {}) {
        const pid_t pid = bench::Start_Program(
            KESTRUNE_PROGRAM, args,
            {"DISPLAY=" + x.name(), "QT_QPA_PLATFORM", "XDG_DATA_HOME=" + files.file("data"), "KESTRUNE_KIT_PANEL=1"});
        EXPECT_GT(pid, 0) << "cannot start " << KESTRUNE_PROGRAM;
        if (pid <= 0) return {};
        auto same = [](const auto& a, const auto& b) {
            return a.size() == b.size() &&
                   std::equal(a.begin(), a.end(), b.begin(), [](const auto& p, const auto& q) {
                       return p.title == q.title && p.x == q.x && p.y == q.y && p.width == q.width &&
                              p.height == q.height;
                   });
        };
        auto ready = [&](const auto& windows) {
            return windows.size() >= expected &&
                   std::all_of(windows.begin(), windows.end(), [](const auto& w) { return w.framed; }) &&
                   std::any_of(windows.begin(), windows.end(),
                               [&](const auto& w) { return w.title.find(title) != std::string::npos; });
        };
        // Still for 2 s: on a loaded machine the program can take a while to learn of a frame
        // and move its window.
        Shown windows, before;
        for (int i = 0, still = 0; i < 300 && still < 10; ++i) {
            ::usleep(200000);
            before = windows;
            windows = x.Windows_Of(pid);
            still = ready(windows) && same(windows, before) ? still + 1 : 0;
        }
        if (ready(windows) && at_rest) at_rest(windows);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        EXPECT_TRUE(ready(windows)) << "the program did not show its " << expected << " windows with \"" << title
                                    << "\"";
        return windows;
    }

    // A timed recording named on the command line: the race window opens it at its first
    // activation, resizing itself before it reaches the screen, and the results window grows
    // as it is filled with the heat's times while it is being shown. The windows once the
    // recording is on show with the results window and the panel.
    Shown program_windows_with_recording(bench::Virtual_Display& x) {
        const std::string path = timed_tall_recording();
        return program_windows_settled(x, {path}, 3, path);
    }

    // Every named, visible control of the window lies inside the screen and inside the
    // widget that holds it (so nothing is cut off).
    void expect_controls_inside(QWidget& win) {
        for (QWidget* w : win.findChildren<QWidget*>()) {
            const QString name = w->objectName();
            if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || !w->isVisible() || w->isWindow())
                continue;
            if (w->width() <= 0 || w->height() <= 0) continue;
            const QRect r = on_screen(w);
            EXPECT_TRUE(screen().contains(r)) << name.toStdString() << " at " << r.x() << "," << r.y() << " "
                                              << r.width() << "x" << r.height();
            if (QWidget* parent = w->parentWidget(); parent && !parent->isWindow()) {
                EXPECT_TRUE(on_screen(parent).contains(r)) << name.toStdString() << " cut by its container";
            }
        }
    }

    void expect_frame_on_screen(QWidget* w, const char* what) {
        ASSERT_TRUE(w) << what;
        EXPECT_TRUE(screen().contains(w->frameGeometry()))
            << what << " frame " << w->frameGeometry().x() << "," << w->frameGeometry().y() << " "
            << w->frameGeometry().width() << "x" << w->frameGeometry().height();
    }

    // The race window loaded and shown (with the virtual start box's panel when asked).
    Form_Kestrune& load_shown(bool with_panel = false) {
        if (with_panel) setenv("KESTRUNE_KIT_PANEL", "1", 1);
        Form_Kestrune& w = load();
        unsetenv("KESTRUNE_KIT_PANEL");
        w.show();
        QApplication::processEvents();
        return w;
    }

    static QWidget* virtual_panel() {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->objectName() == QLatin1String("Virtual start box") && t->isVisible()) return t;
        return nullptr;
    }

    TempDir files;

private:
    bool old_dog_race_ = false;
};

TEST_P(WindowFitTest, EveryRaceWindowControlIsOnTheScreenWithAllSixBoxesTimed) {
    Form_Kestrune& w = load();
    w.Handle_Open(tall_recording());
    ASSERT_TRUE(w.Recording_Object().File_open());
    w.show();
    QApplication::processEvents();
    for (int box = 0; box < 6; ++box) {
        w.Slider_play->setValue(2 + box);
        QTest::mouseClick(w.findChild<QAbstractButton*>(QStringLiteral("Command_BOX_set_time_%1").arg(box)),
                          Qt::LeftButton);
    }
    QApplication::processEvents();
    EXPECT_EQ(w.Frame_settimes->isVisible(), true);

    // The window and its minimum inside the screen.
    EXPECT_TRUE(screen().contains(w.frameGeometry()));
    EXPECT_LE(w.minimumSizeHint().width(), screen().width());
    EXPECT_LE(w.minimumSizeHint().height(), screen().height());
    EXPECT_LE(w.centralWidget()->minimumSize().height() + w.menuBar()->height(), screen().height());
    for (const char* name : kTiming_Controls) {
        QWidget* c = w.Control(name);
        ASSERT_TRUE(c) << name;
        EXPECT_TRUE(c->isVisible()) << name;
    }
    expect_controls_inside(w);

    // The picture keeps its pixels and is shown smaller, in its aspect.
    EXPECT_EQ(w.Picture_out->ScaleWidth(), 400);
    EXPECT_EQ(w.Picture_out->ScaleHeight(), 880);
    const QSize shown = w.Picture_out->DisplaySize();
    EXPECT_LT(shown.height(), 880);
    EXPECT_NEAR(double(shown.width()) / shown.height(), 400.0 / 880.0, 0.01);
}

TEST_P(WindowFitTest, TheLiveCropFitsBeforeAnyRecordingIsOpened) {
    Form_Kestrune& w = load_shown();
    EXPECT_TRUE(screen().contains(w.frameGeometry()));
    expect_controls_inside(w);
}

// A long text in the status row (a camera's name and format, a capture fault, a deep capture
// folder) is cut at the window's edge: the window keeps its width, so nothing beside it (the
// virtual start-box panel) is covered, and every control stays on the screen.
TEST_P(WindowFitTest, LongStatusTextsDoNotWidenTheWindow) {
    Form_Kestrune& w = load_shown();
    const QRect before = w.frameGeometry();
    // A short text is shown whole.
    QLabel* folder = w.Label_capture_folder;
    EXPECT_TRUE(folder->isVisible());
    EXPECT_GE(folder->width(), folder->fontMetrics().horizontalAdvance(folder->text())) << folder->text().toStdString();
    const QString long_text = QStringLiteral("Video source: \"%1\" 1920*1080/50").arg(QString(300, QLatin1Char('x')));
    for (QLabel* l : {w.Label_video_source, w.Label_capture_fault, w.Label_capture_folder}) {
        l->setText(long_text);
        l->show();
    }
    QApplication::processEvents();
    EXPECT_EQ(w.frameGeometry().width(), before.width());
    EXPECT_LE(w.minimumSizeHint().width(), screen().width());
    EXPECT_TRUE(screen().contains(w.frameGeometry()));
    expect_controls_inside(w);
}

// What a capture end could not record is told in the status row ("297 frames stored, 2 not
// recorded (...)") beside the capture folder, the camera's source and the recording's path.
// Live and after the recording is opened (which arranges the window anew), the row stays
// within the picture and the controls, the folder is shown whole, the file box inside the
// row, and the loss text takes a share of what is left, its whole text in its tool tip.
TEST_P(WindowFitTest, TheCaptureLossTextIsCutInsideTheStatusRowLiveAndAfterTheOpen) {
    Form_Kestrune& w = load_shown();
    const QRect before = w.frameGeometry();
    const std::string recording = tall_recording();
    QLabel* folder = w.Label_capture_folder;
    folder->setText(QStringLiteral("/home/operator/races/capture"));
    w.Label_video_source->setText(
        QStringLiteral("Video source: \"Kestrune test pattern\" 1920*1080/50, the first listed (\"Select Video "
                       "Source\" chooses another)"));
    w.Label_video_source->show();
    w.Text_filename->setText(QString::fromStdString(recording));
    live::Capture_Loss loss;
    loss.missing = 2;
    w.Show_Capture_Loss(297, loss);
    QLabel* shown = w.Label_capture_loss;
    const QString loss_text = QStringLiteral("297 frames stored, 2 not recorded (2 missing in the arrival stamps)");
    ASSERT_EQ(shown->text(), loss_text);
    auto expect_row = [&](const char* when) {
        SCOPED_TRACE(when);
        QApplication::processEvents();
        const QRect row = w.Status_row->geometry();
        const int content_right =
            std::max(w.Frame_controls->geometry().right(), w.Frame_settimes->isHidden() ? 0 : w.Frame_settimes->geometry().right());
        EXPECT_LE(row.right(), content_right) << "row " << row.width() << " px";
        EXPECT_GE(folder->width(), folder->fontMetrics().horizontalAdvance(folder->text())) << folder->width();
        EXPECT_TRUE(shown->isVisible());
        EXPECT_GE(shown->width(), 40);
        EXPECT_EQ(shown->toolTip().toStdString(), loss_text.toStdString());
        EXPECT_GE(w.Text_filename->width(), 40);
        expect_controls_inside(w);
    };
    expect_row("live");
    EXPECT_EQ(w.frameGeometry().width(), before.width());
    w.Handle_Open(recording);
    ASSERT_TRUE(w.Recording_Object().File_open());
    ASSERT_TRUE(shown->isVisible());
    expect_row("opened");
}

// "Control status" (the lamp panel, the armed switch, the kit's serial and "Hide") is part of
// the window from start-up: wholly on the window and the screen, over none of the other
// regions. Its own "Hide", Heat finish, an open and the open dialog (even cancelled) hide it,
// the window gives its room back, and a redraw of the start box does not bring it back.
TEST_P(WindowFitTest, ControlStatusIsShownFromStartUpUntilHideHeatFinishOrAnOpen) {
    const auto saved_dialog = Form_Kestrune::Open_Dialog();
    struct Case {
        const char* what;
        std::function<void(Form_Kestrune&)> hide;
        bool opens = false;  // the recording's own layout follows ("Set times" under the slider)
    } cases[] = {
        {"Hide", [](Form_Kestrune& w) { QTest::mouseClick(w.Command1, Qt::LeftButton); }},
        {"Heat finish",
         [](Form_Kestrune& w) {
             QTest::mouseClick(w.findChild<QAbstractButton*>(QStringLiteral("Command_finish")), Qt::LeftButton);
         }},
        {"an open", [this](Form_Kestrune& w) { w.Handle_Open(tall_recording()); }, true},
        {"the open dialog, cancelled",
         [](Form_Kestrune& w) {
             Form_Kestrune::Open_Dialog() = [](const std::string&) { return std::string(); };
             w.findChild<QAction*>(QStringLiteral("item_open_file"))->trigger();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Form_Kestrune& w = load_shown();
        QGroupBox* frame = w.Frame_Control_status;
        ASSERT_TRUE(frame->isVisible());
        EXPECT_EQ(frame->title().toStdString(), "Control status");
        for (QWidget* part : std::initializer_list<QWidget*>{w.Picture_lamps, w.Picture_armed_switch,
                                                             w.Label_Phidget_attached, w.Command1})
            EXPECT_TRUE(part->isVisible()) << part->objectName().toStdString();
        EXPECT_EQ(w.Label_Phidget_attached->text().toStdString(), "Attached, serial = 112233");
        const QRect shown = on_screen(frame);
        const int window_height = w.frameGeometry().height();
        EXPECT_TRUE(on_screen(w.centralWidget()).contains(shown))
            << "frame " << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
        EXPECT_TRUE(screen().contains(w.frameGeometry()));
        for (QWidget* other : w.centralWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other == frame || !other->isVisible() || other->objectName().isEmpty()) continue;
            EXPECT_FALSE(on_screen(other).intersects(shown)) << other->objectName().toStdString();
        }
        expect_controls_inside(w);

        c.hide(w);
        QApplication::processEvents();
        EXPECT_TRUE(frame->isHidden());
        if (c.opens) {
            EXPECT_TRUE(w.Recording_Object().File_open());
        } else {  // its room is given back: the status row comes up into it, the window is shorter
            EXPECT_LT(on_screen(w.Status_row).top(), shown.bottom());
            EXPECT_LT(w.frameGeometry().height(), window_height);
        }
        EXPECT_TRUE(screen().contains(w.frameGeometry()));
        expect_controls_inside(w);
        w.Check_Attached();
        EXPECT_TRUE(frame->isHidden());

        Form_Kestrune::Open_Dialog() = saved_dialog;
        delete window;
        window = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_P(WindowFitTest, AGoalLineEndDraggedOnTheSmallerPictureLandsOnThePicturePixelUnderTheMouse) {
    Form_Kestrune& w = load();
    w.Handle_Open(tall_recording());
    w.show();
    QApplication::processEvents();
    ASSERT_EQ(w.Line(1).top.x, 200);
    ASSERT_EQ(w.Line(1).top.y, 88);
    PictureBox& pic = *w.Picture_out;
    // What the operator sees: the picture's pixels spread over the shown size.
    const QSize shown = pic.DisplaySize();
    ASSERT_LT(shown.height(), 880);
    const double per_x = 400.0 / shown.width(), per_y = 880.0 / shown.height();
    const QPoint inner = pic.contentsRect().topLeft();
    // The upper end as shown; the mouse takes it and moves 30 screen pixels right, 20 down.
    const QPoint grab = inner + QPoint(int(std::lround(200 / per_x)), int(std::lround(88 / per_y)));
    const QPoint drop = grab + QPoint(30, 20);
    QTest::mousePress(&pic, Qt::LeftButton, Qt::NoModifier, grab);
    QMouseEvent move(QEvent::MouseMove, QPointF(drop), pic.mapToGlobal(QPointF(drop)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&pic, &move);
    QTest::mouseRelease(&pic, Qt::LeftButton, Qt::NoModifier, drop);
    // The end lies under the mouse in picture pixels: where the drop point is on the picture.
    const int expect_x = int(std::lround((drop.x() - inner.x()) * per_x));
    const int expect_y = int(std::lround((drop.y() - inner.y()) * per_y));
    EXPECT_NEAR(w.Line(1).top.x, expect_x, 1);
    EXPECT_NEAR(w.Line(1).top.y, expect_y, 1);
    EXPECT_GT(w.Line(1).top.x, 200 + 30);  // more than the screen pixels moved
    // The stored line is in picture pixels, the lower end untouched.
    const std::string stored = Read_INI("Goal_lines", "Goal_line1", ini(), "");
    EXPECT_EQ(stored, std::to_string(w.Line(1).top.x) + "," + std::to_string(w.Line(1).top.y) + ",200,792");
}

TEST_P(WindowFitTest, EveryOtherWindowOpensWithItsFrameOnTheScreen) {
    // The results window's position, stored on a larger screen, lies partly beyond this one.
    Store_Form_Pos("Form_Kest_Results", 790 * kTwipsPerPixel, 590 * kTwipsPerPixel, 0, 0);
    Form_Kestrune& w = load();
    w.show();
    QWidget* results = w.Results_Window();
    results->show();
    QApplication::processEvents();
    expect_frame_on_screen(results, "results");

    struct Other {
        const char* what;
        std::function<QWidget*()> load;
    } others[] = {
        {"about", [] { return static_cast<QWidget*>(frmAbout::Load()); }},
        {"frame-rate", [] { return static_cast<QWidget*>(Form_HDMI_performance::Load()); }},
        {"debug report viewer", [] { return static_cast<QWidget*>(Kestrune_debug_form::Load()); }},
        {"clock", [] { return static_cast<QWidget*>(Form_timer::Load()); }},
        {"event registration", [] { return static_cast<QWidget*>(Form_event_registration::Load()); }},
        {"speaker card", [] { return static_cast<QWidget*>(Form_Kestrune_SpeakerCard::Load()); }},
        {"source selection", [] { return static_cast<QWidget*>(Form_select_Video::Load()); }},
    };
    for (const Other& o : others) {
        QWidget* x = o.load();
        ASSERT_TRUE(x) << o.what;
        // A position from a larger screen, and one above and left of this one.
        for (const QPoint at : {QPoint(2200, 1400), QPoint(-900, -500)}) {
            x->hide();
            x->move(at);
            x->show();
            QApplication::processEvents();
            expect_frame_on_screen(x, o.what);
            EXPECT_TRUE(x->isVisible()) << o.what << " from " << at.x() << "," << at.y();
        }
        x->hide();
    }
    delete frmAbout::Loaded();
    delete Form_HDMI_performance::Loaded();
    delete Kestrune_debug_form::Loaded();
    delete Form_timer::Loaded();
    delete Form_Kestrune_SpeakerCard::Loaded();
}

// The results window opens by itself with a recording. With no place stored it opens beside
// the race window (and beside the start-box panel there), its frame on the screen, so it
// covers neither the race window's menus and controls nor the panel; a place stored on
// this screen is kept.
TEST_P(WindowFitTest, TheResultsWindowOpensBesideTheRaceWindowOrWhereItWasStored) {
    struct Case {
        const char* what;
        bool panel;
        QPoint stored;  // pixels; (0, 0): nothing stored
    } cases[] = {
        {"nothing stored", false, {}},
        {"nothing stored, the panel open", true, {}},
        {"stored on this screen", true, {300, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.stored != QPoint())
            Store_Form_Pos("Form_Kest_Results", c.stored.x() * kTwipsPerPixel, c.stored.y() * kTwipsPerPixel, 0, 0);
        Form_Kestrune& w = load_shown(c.panel);
        QWidget* panel = virtual_panel();
        ASSERT_EQ(panel != nullptr, c.panel);
        QWidget* results = w.Results_Window();
        results->show();
        QApplication::processEvents();
        expect_frame_on_screen(results, "results");
        const QRect f = results->frameGeometry();
        if (c.stored == QPoint()) {
            EXPECT_FALSE(f.intersects(w.frameGeometry()))
                << "results at " << f.x() << "," << f.y() << ", race window to " << w.frameGeometry().right();
            EXPECT_EQ(f.top(), w.frameGeometry().top());
            if (panel) {
                EXPECT_FALSE(f.intersects(panel->frameGeometry())) << "results at " << f.x() << "," << f.y();
            }
        } else {
            EXPECT_EQ(f.topLeft(), c.stored) << f.x() << "," << f.y();
        }
        delete window;
        window = nullptr;
        Write_INI("windowpos", "Form_Kest_Results", "0,0", ini());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_P(WindowFitTest, TheVirtualStartBoxPanelOpensBesideTheRaceWindowAndAboveIt) {
    Form_Kestrune& w = load_shown(true);
    QWidget* panel = virtual_panel();  // shown
    ASSERT_TRUE(panel);
    expect_frame_on_screen(panel, "virtual start box");
    // Beside the race window: not over it, and kept above it.
    EXPECT_FALSE(panel->frameGeometry().intersects(w.frameGeometry()));
    EXPECT_EQ(panel->parentWidget(), &w);
    EXPECT_TRUE(panel->windowFlags() & Qt::Tool);
    // The race window grows after the panel was placed (under a window manager the frame
    // proves smaller than allowed for at the first layout, and the picture takes the room):
    // the panel stays beside it.
    w.resize(w.width() + 40, w.height());
    QApplication::processEvents();
    EXPECT_FALSE(panel->frameGeometry().intersects(w.frameGeometry()))
        << "panel at " << panel->frameGeometry().x() << ", race window to " << w.frameGeometry().right();
    expect_frame_on_screen(panel, "virtual start box");
}

// The program under openbox: every window it shows (the race window with the recording, the
// panel, the results window) has its whole frame on the screen, title bar included.
TEST_P(WindowFitTest, UnderAWindowManagerEveryWindowOfARecordingOpenedFromTheCommandLineIsOnTheScreen) {
    bench::Virtual_Display x("", GetParam().name);
    if (!x.ok() || !x.Start_Window_Manager(files.file("window-manager"))) {
        KTEST_SKIP_OR_FAIL_UNDER_CI("no virtual X server with a window manager (Xvfb, openbox): "
                                    "scripts/install-deps.sh --tests installs them");
    }
    for (const auto& w : program_windows_with_recording(x))
        EXPECT_TRUE(screen().contains(QRect(w.x, w.y, w.width, w.height)))
            << w.title << ": frame " << w.x << "," << w.y << " " << w.width << "x" << w.height;
}

// The program started without a recording under openbox: the race window, "Control status"
// shown in it (its lamps lit green on the screen: the start box is attached, neither capture
// switch on), and the panel, each with its whole frame on the screen.
TEST_P(WindowFitTest, UnderAWindowManagerTheRaceWindowShowsControlStatusFromStartUpOnTheScreen) {
    bench::Virtual_Display x("", GetParam().name);
    if (!x.ok() || !x.Start_Window_Manager(files.file("window-manager"))) {
        KTEST_SKIP_OR_FAIL_UNDER_CI("no virtual X server with a window manager (Xvfb, openbox): "
                                    "scripts/install-deps.sh --tests installs them");
    }
    int lamp_green = -1;
    const auto windows = program_windows_settled(x, {}, 2, "Kestrune HDMI", [&](const Shown& shown) {
        for (const auto& w : shown) {
            if (w.title.rfind("Kestrune HDMI", 0) != 0) continue;
            lamp_green = 0;
            for (const uint32_t p : x.Screen_Pixels(w.x, w.y, w.width, w.height)) {
                const int r = int(p >> 16), g = int(p >> 8 & 0xff), b = int(p & 0xff);
                if (g > 200 && r < 100 && b < 100) ++lamp_green;
            }
        }
    });
    for (const auto& w : windows)
        EXPECT_TRUE(screen().contains(QRect(w.x, w.y, w.width, w.height)))
            << w.title << ": frame " << w.x << "," << w.y << " " << w.width << "x" << w.height;
    // Two lamps of 795 twips drawn from white to green: well over a thousand green pixels,
    // where the green caption "Attached, serial = 112233" has a few hundred.
    EXPECT_GT(lamp_green, 1000);
}

// The results window under a window manager that frames each window where its client area
// stands and takes every place asked for as the client area's (as a manager does with a window
// shown before it started, or with a request still on its way while it framed the window:
// openbox on a loaded machine did so with the results window, which grows as it is filled
// after it was shown). Placed for its frame before it was framed, it lands there with its title
// bar above the screen; it looks at the frame it was given and comes back onto the screen. The
// race window and the panel are checked under openbox above.
TEST_P(WindowFitTest, UnderAWindowManagerThatFramesWindowsWhereTheyStandTheResultsWindowComesOntoTheScreen) {
    bench::Virtual_Display x("", GetParam().name);
    std::unique_ptr<bench::Plain_Window_Manager> manager;
    if (x.ok()) manager = std::make_unique<bench::Plain_Window_Manager>(x.name());
    if (!manager || !manager->ok())
        KTEST_SKIP_OR_FAIL_UNDER_CI("no virtual X server (Xvfb): scripts/install-deps.sh --tests installs it");
    const auto windows = program_windows_with_recording(x);
    const auto results = std::find_if(windows.begin(), windows.end(),
                                      [](const auto& w) { return w.title == "Kestrune HDMI Results"; });
    ASSERT_NE(results, windows.end());
    EXPECT_TRUE(screen().contains(QRect(results->x, results->y, results->width, results->height)))
        << "results: frame " << results->x << "," << results->y << " " << results->width << "x" << results->height;
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowFitTest, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<Screen_Case>& i) {
                             return std::string(i.param.name[0] == '1' && i.param.name[1] == '2' ? "Screen1280x800"
                                                                                                 : "Screen1600x1000");
                         });

}  // namespace
}  // namespace kestrune::ktest
