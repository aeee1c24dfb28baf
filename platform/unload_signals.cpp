#include "platform/unload_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <memory>

namespace kestrune {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

int g_pipe[2] = {-1, -1};
std::unique_ptr<QSocketNotifier> g_notifier;
std::function<void(int)> g_request;

// Async-signal-safe: one byte into a non-blocking pipe. A full pipe drops the byte; the
// ones already in it bring the request anyway.
void on_signal(int signo) {
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(signo);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &b, 1);
    errno = saved;
}

void read_pipe() {
    unsigned char buf[64];
    for (;;) {
        const ssize_t n = ::read(g_pipe[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        for (ssize_t i = 0; i < n; ++i) {
            // The call may run a shut-down that pumps events; a later byte waits for it.
            if (g_request) g_request(buf[i]);
        }
    }
}

}  // namespace

bool Catch_Unload_Signals() {
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return false;
    }
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;  // the program's own reads and writes go on undisturbed
    bool ok = true;
    for (int s : kSignals) ok = ::sigaction(s, &sa, nullptr) == 0 && ok;
    return ok;
}

void Deliver_Unload_Signals(std::function<void(int signo)> request) {
    g_request = std::move(request);
    if (g_pipe[0] < 0 || g_notifier) return;
    g_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(g_notifier.get(), &QSocketNotifier::activated, [] { read_pipe(); });
    // Signals caught before the notifier was there are in the pipe already: the notifier
    // reports them at the next round of the event loop.
}

void Release_Unload_Signals() {
    for (int s : kSignals) ::signal(s, SIG_DFL);
    g_notifier.reset();
    g_request = nullptr;
    if (g_pipe[0] >= 0) {
        ::close(g_pipe[0]);
        ::close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
    }
}

void Ignore_File_Size_Signal() { ::signal(SIGXFSZ, SIG_IGN); }

const char* Unload_Signal_Name(int signo) {
    switch (signo) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    default: return "a signal";
    }
}

}  // namespace kestrune
