#pragma once
// Shared test fixtures: a temporary folder. (The fake clock, the recording prompter and
// the rest of the program-wide state are installed by test::Program_Scope,
// tests/support/test_scope.h.)
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>

#include "platform/clock.h"
#include "platform/prompter.h"

namespace kestrune::ktest {

// A temporary folder removed at the end of the test; path() has no trailing "/".
class TempDir {
public:
    std::string path() const { return dir_.path().toStdString(); }
    std::string file(const std::string& name) const { return path() + "/" + name; }

private:
    QTemporaryDir dir_;
};

}  // namespace kestrune::ktest
