#pragma once
// Helpers for the core tests: keeps the program-wide values a test changes, and reads and
// writes small fixture files.
#include <fstream>
#include <sstream>
#include <string>

#include "core/errors.h"
#include "core/globals.h"

namespace kestrune::ktest {

// Restores the program-wide values the core tests touch, and removes the error sink.
class GlobalsGuard {
public:
    GlobalsGuard()
        : compiled_(G_compiled), ini_(g_ini_File_Path), error_(g_Error_Flag), event_(g_Event_File_Loaded) {}
    ~GlobalsGuard() {
        G_compiled = compiled_;
        g_ini_File_Path = ini_;
        g_Error_Flag = error_;
        g_Event_File_Loaded = event_;
        set_error_report_sink(nullptr);
    }

private:
    bool compiled_;
    std::string ini_;
    bool error_;
    bool event_;
};

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

inline std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

}  // namespace kestrune::ktest
