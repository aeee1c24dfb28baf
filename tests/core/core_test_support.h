#pragma once
// Helpers for the core tests: read and write small fixture files. (Program-wide state is
// set and restored by tests/support/test_scope.h.)
#include <fstream>
#include <sstream>
#include <string>

#include "core/errors.h"
#include "core/globals.h"

namespace kestrune::ktest {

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
