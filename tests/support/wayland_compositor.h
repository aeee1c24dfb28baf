#pragma once
// A Wayland compositor of the test's own: weston on its headless back end (drawn in memory by
// the CPU), with its desktop shell, whose panel takes the top of the output as on a desktop,
// listening on a socket in a private runtime folder. A Qt program given runtime() and
// socket() (QT_QPA_PLATFORM=wayland) is its client, with the title bar Qt draws itself. The
// compositor ends with the object.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/bench_display.h"
#include "tests/support/fixtures.h"

namespace kestrune::ktest {

class Private_Wayland_Compositor {
public:
    // An output of width x height; ok() is false when weston cannot start (not installed)
    // or does not listen within 10 s.
    Private_Wayland_Compositor(int width, int height) {
        ::chmod(dir_.path().c_str(), 0700);  // the runtime folder Wayland asks for
        pid_ = bench::Start_Program("weston",
                                    {"--backend=headless-backend.so", "--use-pixman", "--width=" + std::to_string(width),
                                     "--height=" + std::to_string(height), "--socket=" + socket(), "--idle-time=0",
                                     "--no-config", "--log=" + dir_.file("weston.log")},
                                    {"XDG_RUNTIME_DIR=" + runtime(), "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY"});
        for (int i = 0; i < 500 && pid_ > 0; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
            else if (::access((runtime() + "/" + socket()).c_str(), F_OK) == 0) return;
            else ::usleep(20000);
        }
        stop();
    }
    ~Private_Wayland_Compositor() { stop(); }
    Private_Wayland_Compositor(const Private_Wayland_Compositor&) = delete;
    Private_Wayland_Compositor& operator=(const Private_Wayland_Compositor&) = delete;

    bool ok() const { return pid_ > 0; }
    // XDG_RUNTIME_DIR and WAYLAND_DISPLAY of its clients.
    std::string runtime() const { return dir_.path(); }
    std::string socket() const { return "kestrune-test"; }
    // Still running: a client's protocol error ends the client, never the compositor.
    bool running() {
        if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
        return pid_ > 0;
    }

private:
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 250 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i) ::usleep(20000);
        if (::waitpid(pid_, nullptr, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

    TempDir dir_;
    pid_t pid_ = -1;
};

}  // namespace kestrune::ktest
