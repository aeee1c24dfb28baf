// The race window takes the size the desktop gives it. A Wayland compositor gives a maximized
// window the room its panel leaves, and ends a client whose window is then larger; the
// screen Qt reports there is the whole output, so the window is laid out taller than it.
#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTest>
#include <QWindow>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/video_buffer.h"
#include "tests/race/live_fixture.h"
#include "tests/support/ci.h"
#include "tests/support/wayland_compositor.h"

namespace kestrune::ktest {
namespace {

std::string rect_text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// Every named, visible control of the window lies inside its client area.
void expect_controls_inside_window(QWidget& win) {
    for (QWidget* c : win.findChildren<QWidget*>()) {
        const QString name = c->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || !c->isVisible() || c->isWindow()) continue;
        if (c->width() <= 0 || c->height() <= 0) continue;
        const QRect r(c->mapTo(&win, QPoint(0, 0)), c->size());
        EXPECT_TRUE(win.rect().contains(r)) << name.toStdString() << " at " << rect_text(r) << " in a window of "
                                            << win.width() << "x" << win.height();
    }
}

// The race window of the program, a client of the compositor the parent test started (the
// test binary runs this case alone, on Qt's Wayland platform): the camera runs, a heat is
// started and a capture held, and the window is maximized in the room the compositor's panel
// leaves, less than it was laid out for; the capture goes on and is released.
using RaceWindowAsWaylandClient = LiveRoadTest;

TEST_F(RaceWindowAsWaylandClient, DISABLED_MaximizedDuringAHeldCapture) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
    load();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w->windowHandle()));
    camera_running_and_initiated();
    const std::string path = w->Recording_Path();
    input(2, true);  // heat start
    input(2, false);
    ASSERT_NE(w->Heat_Start(), 0u);
    input(3, true);  // the capture switch held
    advance(300);
    ASSERT_TRUE(w->Capture_Held());
    const QSize laid_out = w->size();

    // Maximized; the panel may still be on its way when the window first asks, in which case
    // the window gets the whole output: it asks again.
    QWindow* handle = w->windowHandle();
    auto maximized = [&] { return (handle->windowStates() & Qt::WindowMaximized) && w->size() != laid_out; };
    for (int attempt = 0; attempt < 10; ++attempt) {
        w->showMaximized();
        ASSERT_TRUE(QTest::qWaitFor(maximized, 10000)) << "the compositor did not maximize the window";
        QTest::qWait(200);  // the compositor's configures have all arrived
        if (w->height() < laid_out.height()) break;
        w->showNormal();
        (void)QTest::qWaitFor([&] { return !(handle->windowStates() & Qt::WindowMaximized); }, 10000);
        QTest::qWait(500);
    }
    ASSERT_LT(w->height(), laid_out.height()) << "the compositor gave the window no less than its layout's "
                                              << laid_out.width() << "x" << laid_out.height();
    QApplication::processEvents();

    // The capture goes on while maximized, and every frame held reaches the recording.
    advance(300);
    const int32_t held = g_HDMI_Buffer.Count();
    ASSERT_GE(held, 20);
    input(3, false);
    EXPECT_FALSE(w->Capture_Held());
    EXPECT_EQ(frames_in(path), held);
    EXPECT_TRUE(scope.errors.empty()) << scope.errors.last().description;

    // Laid out for the room it has: the status row shows, and nothing lies past the edges.
    QApplication::processEvents();
    QWidget* status = w->findChild<QWidget*>(QStringLiteral("Status_row"));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isVisible());
    const QRect row(status->mapTo(w, QPoint(0, 0)), status->size());
    EXPECT_TRUE(w->rect().contains(row)) << "status row at " << rect_text(row) << " in a window of " << w->width() << "x"
                                         << w->height();
    expect_controls_inside_window(*w);
    EXPECT_TRUE(w->isMaximized());
}

// Runs this test binary's case `name` alone with `env` added, its output to `log`; gives
// its wait status, or -1 when it does not end within `seconds`.
int run_case(const std::string& name, const std::vector<std::string>& env, const std::string& log, int seconds) {
    const pid_t pid = bench::Start_Program("/proc/self/exe", {"--gtest_filter=" + name, "--gtest_also_run_disabled_tests"},
                                           env, log);
    if (pid < 0) return -1;
    int status = 0;
    for (int i = 0; i < seconds * 50; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        ::usleep(20000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The race window as a native Wayland client of weston at 1280x800 with its panel at the
// top, maximized while the camera runs and a capture is held: the program lives on, every
// frame held is stored, and the window lays itself out for the room it is given.
TEST(RaceWindowOnWayland, MaximizedBelowItsLayoutItLivesOnAndStoresTheHeldCapture) {
    const QString plugin = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqwayland-generic.so");
    if (!QFile::exists(plugin))
        KTEST_SKIP_OR_FAIL_UNDER_CI("no Qt Wayland platform (qt6-wayland): scripts/install-deps.sh --tests installs it");
    Private_Wayland_Compositor weston(1280, 800);
    if (!weston.ok())
        KTEST_SKIP_OR_FAIL_UNDER_CI("no Wayland compositor (weston): scripts/install-deps.sh --tests installs it");
    TempDir files;
    const std::string log = files.file("client.log");
    const int status = run_case("RaceWindowAsWaylandClient.DISABLED_MaximizedDuringAHeldCapture",
                                {"QT_QPA_PLATFORM=wayland", "XDG_RUNTIME_DIR=" + weston.runtime(),
                                 "WAYLAND_DISPLAY=" + weston.socket(), "XDG_DATA_HOME=" + files.path()},
                                log, 240);
    const std::string output = file_text(log);
    ASSERT_NE(status, -1) << "the program did not end\n" << output;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    EXPECT_EQ(output.find("Protocol error"), std::string::npos) << output;
    EXPECT_TRUE(weston.running());
}

}  // namespace
}  // namespace kestrune::ktest
