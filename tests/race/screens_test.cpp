// The race window on more than one screen: it starts at the top left of the primary screen's
// available area wherever the other screens lie, and a move to a screen of another size lays
// it out for that screen, as the start-up does.
#include <QApplication>
#include <QWindow>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <vector>

#include "core/window_helpers.h"
#include "tests/race/race_fixture.h"
#include "tests/support/bench_display.h"
#include "tests/support/ci.h"
#include "tests/support/fixtures.h"

namespace kestrune::ktest {
namespace {

// The rectangle of a widget on the screen.
QRect on_screen(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// Every named, visible control lies inside `area` and inside the window's client area, so
// nothing is cut off.
void expect_controls_inside(QWidget& win, const QRect& area) {
    const QRect client = on_screen(win.window());
    for (QWidget* w : win.findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || !w->isVisible() || w->isWindow()) continue;
        if (w->width() <= 0 || w->height() <= 0) continue;
        const QRect r = on_screen(w);
        EXPECT_TRUE(area.contains(r)) << name.toStdString() << " at " << r.x() << "," << r.y() << " " << r.width()
                                      << "x" << r.height();
        EXPECT_TRUE(client.contains(r)) << name.toStdString() << " cut off by the window's edge";
    }
}

std::string text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

class RaceWindowScreensTest : public RaceWindowTest {
protected:
    void TearDown() override {
        Override_Screens({});
        RaceWindowTest::TearDown();
    }
};

// The screens' available areas (the primary first) and where the window's top left belongs.
struct Screens_Case {
    const char* what;
    std::vector<QRect> screens;
    QPoint top_left;
};

const Screens_Case kScreens_Cases[] = {
    {"a smaller monitor left of the primary", {QRect(1024, 0, 1280, 800), QRect(0, 0, 1024, 768)}, {1024, 0}},
    {"a larger projector left of the primary", {QRect(1920, 0, 1280, 800), QRect(0, 0, 1920, 1080)}, {1920, 0}},
    {"a monitor left of the primary, the primary with a panel at its top",
     {QRect(1280, 28, 1600, 972), QRect(0, 0, 1280, 1024)},
     {1280, 28}},
    {"a monitor above the primary", {QRect(0, 1080, 1600, 1000), QRect(0, 0, 1920, 1080)}, {0, 1080}},
    {"a monitor right of the primary", {QRect(0, 0, 1280, 800), QRect(1280, 0, 1920, 1080)}, {0, 0}},
    {"a monitor left of the primary at negative positions", {QRect(0, 0, 1280, 800), QRect(-1920, 0, 1920, 1080)}, {0, 0}},
    {"one screen with a panel at its top", {QRect(0, 32, 1280, 768)}, {0, 32}},
};

TEST_F(RaceWindowScreensTest, TheRaceWindowStartsAtTheTopLeftOfThePrimaryScreen) {
    for (const Screens_Case& c : kScreens_Cases) {
        SCOPED_TRACE(c.what);
        Override_Screens(c.screens);
        Form_Kestrune& w = load();
        ASSERT_TRUE(w.Load_Completed());
        const QRect primary = c.screens.front();
        EXPECT_EQ(w.frameGeometry().topLeft(), c.top_left) << "frame " << text(w.frameGeometry());
        w.show();
        QApplication::processEvents();
        // Shown, it stays there, whole on the primary screen and laid out for it.
        EXPECT_EQ(w.frameGeometry().topLeft(), c.top_left) << "frame " << text(w.frameGeometry());
        EXPECT_TRUE(primary.contains(w.frameGeometry())) << "frame " << text(w.frameGeometry());
        expect_controls_inside(w, primary);
        delete window;
        window = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The window system moves the window onto another screen and tells it so: the window lays
// itself out for that screen, as at start-up, whether the screen is smaller or larger.
TEST_F(RaceWindowScreensTest, MovedToAScreenOfAnotherSizeTheRaceWindowLaysItselfOutForIt) {
    struct Case {
        const char* what;
        QRect primary, other;  // available areas; the window moves from the primary to the other
    } cases[] = {
        {"to a smaller monitor on the left", QRect(1024, 0, 1600, 1000), QRect(0, 0, 1024, 600)},
        {"to a larger monitor on the left", QRect(1920, 0, 1024, 600), QRect(0, 0, 1920, 1080)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Override_Screens({c.primary, c.other});
        Form_Kestrune& w = load();
        w.show();
        QApplication::processEvents();
        ASSERT_TRUE(c.primary.contains(w.frameGeometry())) << "frame " << text(w.frameGeometry());
        const int primary_height = w.frameGeometry().height();
        const int primary_picture_room = w.Max_Picture_Height();
        ASSERT_TRUE(w.windowHandle());

        // Moved to the other screen's top left, as a drag by its title bar leaves it; the
        // window system then says the window is on another screen.
        w.move(c.other.topLeft());
        emit w.windowHandle()->screenChanged(w.windowHandle()->screen());
        QApplication::processEvents();

        EXPECT_TRUE(c.other.contains(w.frameGeometry())) << "frame " << text(w.frameGeometry());
        expect_controls_inside(w, c.other);
        // Laid out for the screen it is on: its height and the picture's room follow the
        // screen's height.
        EXPECT_GT(w.Max_Picture_Height(), 0);
        EXPECT_LE(w.Max_Picture_Height(), c.other.height());
        if (c.other.height() < c.primary.height()) {
            EXPECT_LT(w.frameGeometry().height(), primary_height);
            EXPECT_LT(w.Max_Picture_Height(), primary_picture_room);
        } else {
            EXPECT_GT(w.frameGeometry().height(), primary_height);
            EXPECT_GT(w.Max_Picture_Height(), primary_picture_room);
        }

        delete window;
        window = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The program itself under openbox on an X server with two monitors, a smaller one left of
// the primary: the race window starts at the primary's top left, whole on it; dragged onto
// the monitor on the left, it lays itself out for that monitor and lies whole on it.
TEST(RaceWindowOnTwoMonitors, TheProgramStartsOnThePrimaryAndFitsTheMonitorItIsMovedTo) {
    const QRect left(0, 0, 1024, 600), primary(1024, 0, 1280, 800);
    bench::Virtual_Display x("", "2304x800");
    if (!x.ok())
        KTEST_SKIP_OR_FAIL_UNDER_CI("no virtual X server (Xvfb): scripts/install-deps.sh --tests installs it");
    ASSERT_TRUE(x.Set_Monitors({{"LEFT", left.x(), left.y(), left.width(), left.height(), false},
                                {"PRIMARY", primary.x(), primary.y(), primary.width(), primary.height(), true}}))
        << "the X server makes no RandR 1.5 monitors";
    TempDir files;
    if (!x.Start_Window_Manager(files.file("window-manager")))
        KTEST_SKIP_OR_FAIL_UNDER_CI("no window manager (openbox): scripts/install-deps.sh --tests installs it");
    const pid_t pid = bench::Start_Program(
        KESTRUNE_PROGRAM, {},
        {"DISPLAY=" + x.name(), "QT_QPA_PLATFORM", "XDG_DATA_HOME=" + files.file("data"), "KESTRUNE_KIT_PANEL=1"});
    ASSERT_GT(pid, 0) << "cannot start " << KESTRUNE_PROGRAM;
    using Shown = std::vector<bench::Virtual_Display::Shown_Window>;
    const std::string title = "Kestrune HDMI";
    // The race window once it and the panel are framed and nothing has moved for 2 s (on a
    // loaded machine the program can take a while to learn of a frame and move its window).
    auto settled = [&](Shown& all) {
        auto race = [&](const Shown& ws) {
            return std::find_if(ws.begin(), ws.end(), [&](const auto& w) { return w.title.rfind(title, 0) == 0; });
        };
        auto same = [](const Shown& a, const Shown& b) {
            return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& p, const auto& q) {
                       return p.x == q.x && p.y == q.y && p.width == q.width && p.height == q.height;
                   });
        };
        Shown before;
        all.clear();
        for (int i = 0, still = 0; i < 300 && still < 10; ++i) {
            ::usleep(200000);
            before = all;
            all = x.Windows_Of(pid);
            const bool ready = all.size() >= 2 && race(all) != all.end() &&
                               std::all_of(all.begin(), all.end(), [](const auto& w) { return w.framed; });
            still = ready && same(all, before) ? still + 1 : 0;
        }
        const auto r = race(all);
        return r == all.end() ? QRect() : QRect(r->x, r->y, r->width, r->height);
    };
    Shown all;
    const QRect started = settled(all);
    ASSERT_FALSE(started.isNull()) << "the race window was not shown";
    EXPECT_EQ(started.topLeft(), primary.topLeft()) << "race window frame " << text(started);
    EXPECT_TRUE(primary.contains(started)) << "race window frame " << text(started);
    for (const auto& w : all)  // the start box's panel beside it, on the primary too
        EXPECT_TRUE(primary.contains(QRect(w.x, w.y, w.width, w.height)))
            << w.title << ": frame " << text(QRect(w.x, w.y, w.width, w.height));
    ASSERT_GT(started.height(), left.height()) << "the primary gives the window no more height than the left monitor";

    ASSERT_TRUE(x.Move_Window(pid, title, left.x() + 20, left.y() + 20));
    const QRect moved = settled(all);
    EXPECT_TRUE(left.contains(moved)) << "race window frame " << text(moved);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace
}  // namespace kestrune::ktest
