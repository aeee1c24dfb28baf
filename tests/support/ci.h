#pragma once
// Whether the tests run under CI, and the skip that becomes a failure there. Under CI
// ./test.sh has installed every tool, locale and server the tests use, so one that is
// missing is a fault of the machine, not a case to skip.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

namespace kestrune::ktest {

// CI is on when the variable CI holds anything but "", "0" or "false" (in any case), as CI
// services set it ("true", "1", "yes", a service's name).
inline bool ci_value_on(const char* value) {
    if (!value) return false;
    std::string v(value);
    for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return !v.empty() && v != "0" && v != "false";
}

inline bool under_ci() { return ci_value_on(std::getenv("CI")); }

}  // namespace kestrune::ktest

// Ends the test for want of something outside it (a tool, a locale, a display): a failure
// under CI, a skip elsewhere, saying why either way.
#define KTEST_SKIP_OR_FAIL_UNDER_CI(why)                                \
    do {                                                                \
        const std::string ktest_why = (why);                            \
        if (::kestrune::ktest::under_ci()) GTEST_FAIL() << ktest_why;   \
        GTEST_SKIP() << ktest_why;                                      \
    } while (0)
