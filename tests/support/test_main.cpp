// Test main shared by every test binary: a QApplication on the offscreen platform, a
// private XDG data folder, and the GoogleTest runner.
#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir data_home;
    if (data_home.isValid()) setenv("XDG_DATA_HOME", data_home.path().toLocal8Bit().constData(), 1);
    setenv("KESTRUNE_TRACE_SOCKET", "/nonexistent/kestrune-test-trace.sock", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
