/*
 * Sends trace lines to an outside viewer through one shared TraceTransport. Tracer_Present
 * searches for the viewer once, under g_tracer_mutex, and keeps the answer in g_tracer_state.
 * Trace_Send builds its line with Trace_Line_Text and sends it under the same mutex, so sends from
 * different threads happen one at a time. reset_tracer_for_test closes the transport and clears
 * the state, so the next check searches again.
 */
#include "core/trace.h"

#include <QLocale>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/trace_transport.h"

namespace kestrune {

namespace {
// 0: not searched yet, 1: no viewer (tracing off), 2: viewer found.
std::atomic<int> g_tracer_state{0};
std::mutex g_tracer_mutex;
TraceTransport& transport() {
    static TraceTransport t;
    return t;
}

std::string program_name() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink does not add a terminating zero, so only its returned length is used, and a failed
    // read falls back to "kestrune". A path such as "/usr/bin/kestrune.bin" becomes "kestrune".
    std::string p = n > 0 ? std::string(buf, size_t(n)) : std::string("kestrune");
    size_t slash = p.rfind('/');
    if (slash != std::string::npos) p = p.substr(slash + 1);
    size_t dot = p.rfind('.');
    // Requiring the dot to be past position 0 keeps a name that starts with a dot whole.
    if (dot != std::string::npos && dot > 0) p = p.substr(0, dot);
    return p;
}

void Find_Tracer_Window() {
    // Closing first means a repeated search always starts from a closed transport.
    transport().close();
    transport().connect(trace_socket_path());
}
}  // namespace

namespace detail {
std::string trace_text(double d) {
    // The digits in the C form (to_chars does not follow the C library's locale), then the
    // shown decimal point.
    char buf[64];
    // The general format with 15 significant digits gives "0.1" for 0.1 and "1e+20" for 1e20.
    const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
    std::string s(buf, r.ptr);
    const QString dp = QLocale().decimalPoint();
    if (dp != QStringLiteral(".")) {
        size_t pos = s.find('.');
        if (pos != std::string::npos) s.replace(pos, 1, dp.toStdString());
    }
    return s;
}

void reset_tracer_for_test() {
    std::lock_guard<std::mutex> lock(g_tracer_mutex);
    transport().close();
    g_tracer_state.store(0);
}
}  // namespace detail

bool Tracer_Present() {
    int s = g_tracer_state.load(std::memory_order_acquire);
    // This is the fast path without the lock. The state is read again under the lock so that only
    // one thread runs the search, and the release store lets other threads see its result.
    if (s == 0) {
        std::lock_guard<std::mutex> lock(g_tracer_mutex);
        s = g_tracer_state.load(std::memory_order_acquire);
        if (s == 0) {
            Find_Tracer_Window();
            // There is a single connection attempt, and a failure stores 1: tracing stays off for
            // the rest of the run unless the state is reset.
            s = transport().connected() ? 2 : 1;
            g_tracer_state.store(s, std::memory_order_release);
        }
    }
    return s == 2;
}

std::string Trace_Line_Text(const std::vector<std::string>& args) {
    static const std::string prog = program_name();
    LocalDateTime t = clock().now();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d %02d%02d%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    // The line reads "<prog> C: <pid>: <tid>: <stamp>: ", and each argument is followed by a tab,
    // so {"x", "5"} ends in "x\t5\t".
    std::string line = prog + " C: " + std::to_string(long(getpid())) + ": " +
                       std::to_string(long(syscall(SYS_gettid))) + ": " + stamp + ": ";
    for (const std::string& a : args) {
        line += a;
        line += '\t';
    }
    return line;
}

void Trace_Send(const std::vector<std::string>& args) {
    try {
        std::string line = Trace_Line_Text(args);
        // The lock is taken only after the text is built, so the formatting runs outside it.
        std::lock_guard<std::mutex> lock(g_tracer_mutex);
        transport().send(line);
    } catch (...) {
        // The trace line itself could not be written: there is no other place to tell it.
    }
}

}  // namespace kestrune
