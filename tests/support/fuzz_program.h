// The program-wide set-up the file fuzz targets share: an offscreen application, a private
// data and temporary folder (removed at exit), traps armed as in the program, a prompter
// that only records, error reports swallowed, a small picture box to draw into and one
// recording object. One per process, made in LLVMFuzzerInitialize.
#pragma once

#include <QApplication>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/globals.h"
#include "imaging/picture_box.h"
#include "platform/prompter.h"
#include "recording/video_file_handler.h"

namespace kestrune::fuzz {

struct Fuzz_Program {
    Fuzz_Program() {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("KESTRUNE_TRACE_SOCKET", "/nonexistent/kestrune-fuzz-trace.sock", 1);
        // Under $TMPDIR when set (the fuzz step points it at its own work folder, so even a
        // crashed run leaves nothing), else under /tmp; removed again at exit.
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/kestrune-fuzz-XXXXXX";
        if (!mkdtemp(tmpl.data())) {
            std::perror("kestrune fuzz: no temporary folder");
            std::abort();
        }
        folder = tmpl;
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        setenv("TMPDIR", folder.c_str(), 1);
        // The application keeps these for its whole life.
        static std::string name;
        static int argc = 1;
        static char* argv[2] = {nullptr, nullptr};
        name = program_invocation_short_name;
        argv[0] = name.data();
        app = new QApplication(argc, argv);
        G_compiled = true;  // traps armed, as in the program
        set_prompter(&prompter);
        set_error_report_sink([](const ErrorReportArgs&) {});
        box = new PictureBox();
        box->setInnerSize(64, 48);
        handler = std::make_unique<cls_VideoFile_handler>();
    }
    ~Fuzz_Program() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    Fuzz_Program(const Fuzz_Program&) = delete;
    Fuzz_Program& operator=(const Fuzz_Program&) = delete;

    std::string folder;
    QApplication* app = nullptr;
    PictureBox* box = nullptr;
    RecordingPrompter prompter;
    // The recording object every input is opened with, kept for the run as the race
    // window keeps its own: one made per input would spend most of the time making and
    // freeing its picture buffers.
    std::unique_ptr<cls_VideoFile_handler> handler;
};

// The target's one set-up, made by its LLVMFuzzerInitialize before the first input (so
// it is not timed as one) and handed to every input.
template <class Environment>
Environment& program() {
    static Environment env;
    return env;
}

// The whole file in one read (an empty vector when it cannot be read).
inline std::vector<uint8_t> read_all(const std::string& path) {
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f) return {};
    std::vector<uint8_t> b(static_cast<size_t>(f.tellg()));
    f.seekg(0);
    f.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
    b.resize(static_cast<size_t>(f.gcount()));
    return b;
}

// Whether the file holds exactly size bytes equal to data: read in one call into a buffer
// kept for the run (a fresh one per input would cost more than the read).
inline bool file_holds(const std::string& path, const uint8_t* data, size_t size) {
    static std::unique_ptr<uint8_t[]> buf;
    static size_t room = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool same = ::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) == size;
    if (same && size > 0) {
        if (room < size) {
            buf.reset(new uint8_t[size]);
            room = size;
        }
        size_t got = 0;
        while (got < size) {
            const ssize_t n = ::pread(fd, buf.get() + got, size - got, static_cast<off_t>(got));
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        same = got == size && std::memcmp(buf.get(), data, size) == 0;
    }
    ::close(fd);
    return same;
}

inline void write_all(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace kestrune::fuzz
