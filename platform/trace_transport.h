#pragma once
// The trace transport: one AF_UNIX datagram per trace line to a listening trace viewer.
// The socket is $KESTRUNE_TRACE_SOCKET, else $XDG_RUNTIME_DIR/kestrune-trace.sock, else
// kestrune-trace.sock in the data folder (see app_data.h). Nothing is written outside
// those: connecting makes no file or folder.
#include <string>

namespace kestrune {

std::string trace_socket_path();

class TraceTransport {
public:
    TraceTransport() = default;
    ~TraceTransport();
    TraceTransport(const TraceTransport&) = delete;
    TraceTransport& operator=(const TraceTransport&) = delete;

    // Connects to the viewer's socket; false when nothing listens there.
    bool connect(const std::string& socket_path);
    bool connected() const { return fd_ >= 0; }
    // Sends one datagram, waiting at most 5000 ms while the viewer's queue is full.
    // Failures are ignored by the caller; returns whether it was sent.
    bool send(const std::string& line);
    void close();

    static constexpr int kSendTimeoutMs = 5000;

private:
    int fd_ = -1;
};

// A trace viewer for tests and tools: binds a datagram socket and receives lines.
class TraceListener {
public:
    explicit TraceListener(const std::string& socket_path);
    ~TraceListener();
    TraceListener(const TraceListener&) = delete;
    TraceListener& operator=(const TraceListener&) = delete;
    bool ok() const { return fd_ >= 0; }
    // Next line, waiting at most timeout_ms; false when none arrived.
    bool receive(std::string& line, int timeout_ms = 1000);
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace kestrune
