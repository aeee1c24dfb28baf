/*
 * Sends trace lines as AF_UNIX datagrams to a viewer's socket and, on the listening side, receives
 * them. make_address fills the zeroed socket address both sides use. connect opens a connected
 * datagram socket with a send timeout, and send writes each line as one datagram. TraceListener
 * binds the path after removing any file already there, and on destruction removes the file it
 * bound.
 */
#include "platform/trace_transport.h"

#include "platform/app_data.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kestrune {

namespace {
bool make_address(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // An empty path, or one that leaves no room for the terminating NUL the memset put in
    // sun_path, is refused.
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}
}  // namespace

std::string trace_socket_path() {
    // An empty variable counts as unset, so the next choice is tried.
    if (const char* p = std::getenv("KESTRUNE_TRACE_SOCKET"); p && *p) return p;
    if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r)
        return std::string(r) + "/kestrune-trace.sock";
    // No runtime folder (for example in CI): the data folder, which is our own. Nothing is
    // made for it: a viewer that listens there makes the socket. A path too long for a
    // socket leaves tracing off.
    return app_data_folder_path() + "/kestrune-trace.sock";
}

TraceTransport::~TraceTransport() { close(); }

bool TraceTransport::connect(const std::string& socket_path) {
    // Any earlier socket is closed first, so a failed connect leaves the transport unconnected.
    close();
    sockaddr_un addr;
    if (!make_address(socket_path, addr)) return false;
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // 5000 ms splits into 5 s and 0 µs; a send still blocked after that returns an error, and send
    // reports false.
    timeval tv{kSendTimeoutMs / 1000, (kSendTimeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    // On a datagram socket connect fails when nothing is bound at the path, so false means no
    // viewer listens.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

bool TraceTransport::send(const std::string& line) {
    if (fd_ < 0) return false;
    ssize_t n;
    do {
        // MSG_NOSIGNAL keeps a closed viewer from raising SIGPIPE; a send interrupted by a signal
        // is tried again.
        n = ::send(fd_, line.data(), line.size(), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n == ssize_t(line.size());
}

void TraceTransport::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

TraceListener::TraceListener(const std::string& socket_path) : path_(socket_path) {
    sockaddr_un addr;
    if (!make_address(socket_path, addr)) return;
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    ::unlink(socket_path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

TraceListener::~TraceListener() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
}

bool TraceListener::receive(std::string& line, int timeout_ms) {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return false;
    char buf[65536];
    // A datagram longer than the 64 KiB buffer is cut to the buffer's size.
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n < 0) return false;
    line.assign(buf, size_t(n));
    return true;
}

}  // namespace kestrune
