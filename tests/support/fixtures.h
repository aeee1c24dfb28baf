#pragma once
// Shared test fixtures: a fake clock and a recording prompter installed for one test,
// and a temporary folder.
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>

#include "platform/clock.h"
#include "platform/prompter.h"

namespace kestrune::ktest {

// Installs a FakeClock and a RecordingPrompter for the life of the object.
class FakeEnvironment {
public:
    FakeEnvironment() {
        set_clock(&clock);
        set_prompter(&prompter);
    }
    ~FakeEnvironment() {
        set_clock(nullptr);
        set_prompter(nullptr);
    }
    FakeClock clock;
    RecordingPrompter prompter;
};

// A temporary folder removed at the end of the test; path() has no trailing "/".
class TempDir {
public:
    std::string path() const { return dir_.path().toStdString(); }
    std::string file(const std::string& name) const { return path() + "/" + name; }

private:
    QTemporaryDir dir_;
};

}  // namespace kestrune::ktest
