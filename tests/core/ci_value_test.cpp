// The switch that turns a missing tool, locale or display from a skip into a failure: CI
// set to anything but "", "0" or "false".
#include <gtest/gtest.h>

#include "tests/support/ci.h"

namespace kestrune {
namespace {

TEST(CiValue, AnyValueButEmptyZeroOrFalseIsCi) {
    const struct {
        const char* value;
        bool on;
    } cases[] = {
        {nullptr, false}, {"", false},     {"0", false},   {"false", false}, {"False", false}, {"FALSE", false},
        {"true", true},   {"1", true},     {"yes", true},  {"TRUE", true},   {"gitlab", true},
    };
    for (const auto& c : cases) EXPECT_EQ(ktest::ci_value_on(c.value), c.on) << (c.value ? c.value : "(unset)");
}

}  // namespace
}  // namespace kestrune
