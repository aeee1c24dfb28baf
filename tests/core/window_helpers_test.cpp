#include "core/window_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

#include "tests/support/fixtures.h"
#include "tests/support/test_scope.h"

namespace kestrune {
namespace {

// Asks a window to close the way the window system does (close box, Alt+F4).
bool user_close(QWidget& w) {
    QCloseEvent e;
    QSpontaneKeyEvent::setSpontaneous(&e);
    QCoreApplication::instance()->notify(&w, &e);  // sendEvent would drop the spontaneous mark
    return e.isAccepted();
}

TEST(EnableCloseButton, GreysAndRestoresTheCloseCommand) {
    QWidget w;
    w.show();
    EXPECT_EQ(EnableCloseButton(nullptr, false), -1);

    EXPECT_EQ(EnableCloseButton(&w, false), 0);
    EXPECT_TRUE(Close_Button_Greyed(&w));
    EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(user_close(w));  // the close box and Alt+F4 do nothing
    EXPECT_EQ(EnableCloseButton(&w, false), 0);  // nothing left to grey

    EXPECT_EQ(EnableCloseButton(&w, true), 0);
    EXPECT_FALSE(Close_Button_Greyed(&w));
    EXPECT_TRUE(w.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(user_close(w));
    EXPECT_EQ(EnableCloseButton(&w, true), 0);  // nothing to restore
}

TEST(EnableCloseButton, TheProgramCanStillCloseAGreyedWindow) {
    QWidget w;
    QLabel* child = new QLabel(&w);
    w.show();
    EXPECT_EQ(EnableCloseButton(child, false), 0);  // a control stands for its window
    EXPECT_TRUE(Close_Button_Greyed(&w));
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
}

TEST(SetTopMost, OnTopWithoutMovingOrSizing) {
    QWidget w;
    w.setGeometry(120, 80, 300, 200);
    w.show();
    const QRect before = w.geometry();
    Set_TopMost(&w);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.geometry(), before);
    Set_TopMost(nullptr);
}

TEST(Edges, RightAndBottomOfAControl) {
    QWidget parent;
    QWidget ctrl(&parent);
    ctrl.setGeometry(10, 20, 30, 40);
    EXPECT_EQ(Get_Right_Edge(&ctrl), 40.0);
    EXPECT_EQ(Get_Bottom_Edge(&ctrl), 60.0);
}

TEST(Screen, SizeOfThePrimaryScreen) {
    QScreen* s = QGuiApplication::primaryScreen();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Screen_Width_Px(), s->geometry().width());
    EXPECT_EQ(Screen_Height_Px(), s->geometry().height());
    EXPECT_GT(Screen_Width_Px(), 0);
}

TEST(Twips, FifteenToAPixel) {
    EXPECT_EQ(Twips_To_Px(4035), 269);
    EXPECT_EQ(Twips_To_Px(7), 0);
    EXPECT_EQ(Twips_To_Px(8), 1);
    EXPECT_EQ(Px_To_Twips(10), 150.0);
}

TEST(PrintScreen, PutsTheActiveWindowOnTheClipboardAndWaits) {
    test::Program_Scope env;
    QWidget w;
    w.resize(160, 90);
    w.setStyleSheet("background: rgb(10, 200, 30);");
    w.show();
    QApplication::setActiveWindow(&w);
    QGuiApplication::clipboard()->clear();
    const uint32_t start = env.clock.tick();
    Print_Screen();
    EXPECT_GE(tick_diff(env.clock.tick(), start), 500);
    EXPECT_GE(env.clock.pump_count, 1);
    const QImage shot = QGuiApplication::clipboard()->image();
    if (QApplication::activeWindow() == &w) {
        ASSERT_FALSE(shot.isNull());
        EXPECT_EQ(shot.size() / shot.devicePixelRatio(), QSize(160, 90));
    }
}

TEST(CreateFont, HeightFromPointsAndTheScreen) {
    const int dpi = static_cast<int>(std::lround(QGuiApplication::primaryScreen()->logicalDotsPerInchY()));
    Created_Font f = Create_Font(12, 1, 90, 700, "Arial");
    EXPECT_EQ(f.pixel_height, -static_cast<int>((12 * dpi + 36) / 72));
    EXPECT_EQ(f.font.pixelSize(), -f.pixel_height);
    EXPECT_TRUE(f.font.italic());
    EXPECT_EQ(f.font.weight(), QFont::Bold);
    EXPECT_EQ(f.escapement, 900);
    EXPECT_EQ(f.font.family(), "Arial");
    EXPECT_FALSE(f.font.underline());
    Created_Font normal = Create_Font(9, 0, 0, 0, "Courier New");
    EXPECT_FALSE(normal.font.italic());
    EXPECT_EQ(normal.font.weight(), QFont::Normal);
}

// A window placed before it is first shown is placed at the size showing gives it, and
// showing it does not resize it: a window resized after it is made has its place taken for
// the client area by the window system, with the title bar above the place (off the top of
// the screen for a window at the screen's top edge).
TEST(PlaceOnScreen, AWindowPlacedBeforeItIsShownKeepsItsSizeWhenShown) {
    Override_Screens({QRect(0, 0, 1280, 800)});
    struct Case {
        const char* what;
        QPoint wanted;
    } cases[] = {{"top left", {0, 0}}, {"bottom right corner", {1270, 790}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget win(nullptr, Qt::Window);
        auto* content = new QLabel(QStringLiteral("content"), &win);
        content->setMinimumSize(700, 500);
        auto* layout = new QVBoxLayout(&win);
        layout->addWidget(content);
        Place_On_Screen(&win, c.wanted);
        const QSize placed = win.size();
        win.show();
        QApplication::processEvents();
        EXPECT_EQ(win.width(), placed.width());
        EXPECT_EQ(win.height(), placed.height());
        EXPECT_GE(win.width(), 700);
    }
    Override_Screens({});
}

}  // namespace
}  // namespace kestrune
