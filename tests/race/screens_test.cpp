// The race window on more than one screen: it starts at the top left of the primary screen's
// available area wherever the other screens lie.
#include <QApplication>
#include <QScreen>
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

}  // namespace
}  // namespace kestrune::ktest
