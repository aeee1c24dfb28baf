#include "platform/clock.h"

#include <gtest/gtest.h>

#include "tests/support/fixtures.h"

using namespace kestrune;

TEST(TickDiff, WrapsModulo32Bits) {
    struct Case { uint32_t later, earlier; int32_t diff; };
    const Case cases[] = {
        {1000, 400, 600},
        {5, 0xFFFFFFFBu, 10},          // across the wrap
        {400, 1000, -600},
        {0x80000000u, 0, INT32_MIN},   // half the range reads as negative
    };
    for (const auto& c : cases) EXPECT_EQ(tick_diff(c.later, c.earlier), c.diff) << c.later << " " << c.earlier;
}

TEST(FakeClock, SleepAdvancesTickAndLocalTime) {
    FakeClock c(0xFFFFFF00u, {2026, 12, 31, 23, 59, 59, 500});
    c.sleep(600);
    EXPECT_EQ(c.tick(), 0x158u);  // wrapped
    LocalDateTime t = c.now();
    EXPECT_EQ(t.year, 2027);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.second, 0);
    EXPECT_EQ(t.millisecond, 100);
    EXPECT_EQ(c.local_ms(), 100);
}

TEST(RecordingPrompter, ScriptsAnswersAndRecordsCalls) {
    ktest::FakeEnvironment env;
    env.prompter.answers.push_back(MsgResult::No);
    EXPECT_FALSE(prompter().question("Really?"));
    EXPECT_TRUE(prompter().question("Again?"));  // default: first button
    prompter().beep();
    EXPECT_EQ(env.prompter.beeps(), 1);
    EXPECT_EQ(env.prompter.messages(), 2);
    EXPECT_TRUE(env.prompter.shown("Again"));
}
