// The program-wide set-up the recording fuzz targets share: an offscreen application, a
// private data and temporary folder, traps armed as in the program, a prompter that only
// records, error reports swallowed, and a small picture box to draw into. One per process,
// made in LLVMFuzzerInitialize.
#pragma once

#include <QApplication>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/globals.h"
#include "imaging/picture_box.h"
#include "platform/prompter.h"

namespace kestrune::fuzz {

struct Fuzz_Program {
    Fuzz_Program() {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("KESTRUNE_TRACE_SOCKET", "/nonexistent/kestrune-fuzz-trace.sock", 1);
        char tmpl[] = "/tmp/kestrune-fuzz-XXXXXX";
        const char* d = mkdtemp(tmpl);
        folder = d ? d : "/tmp";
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
    }
    std::string folder;
    QApplication* app = nullptr;
    PictureBox* box = nullptr;
    RecordingPrompter prompter;
};

// The target's one set-up, made by its LLVMFuzzerInitialize before the first input (so
// it is not timed as one) and handed to every input.
template <class Environment>
Environment& program() {
    static Environment env;
    return env;
}

inline std::vector<uint8_t> read_all(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline void write_all(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace kestrune::fuzz
