#include "platform/clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/test_scope.h"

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
    test::Program_Scope env;
    env.prompter.answers.push_back(MsgResult::No);
    EXPECT_FALSE(prompter().question("Really?"));
    EXPECT_TRUE(prompter().question("Again?"));  // default: first button
    prompter().beep();
    EXPECT_EQ(env.prompter.beeps(), 1);
    EXPECT_EQ(env.prompter.messages(), 2);
    EXPECT_TRUE(env.prompter.shown("Again"));
}

// ---- Timers on the fake clock ------------------------------------------------------------

namespace {
struct Fired {
    std::string name;
    uint32_t tick;
    bool operator==(const Fired&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Fired& f) { return o << f.name << "@" << f.tick; }
}  // namespace

TEST(FakeClockTimers, FireInDueOrderAtTheirInstantsAndPeriodicOnesRepeat) {
    FakeClock c(1000);
    std::vector<Fired> got;
    auto rec = [&](std::string n) { return [&got, &c, n] { got.push_back({n, c.tick()}); }; };
    c.start_timer(30, false, rec("p30"));
    c.start_timer(45, true, rec("s45"));
    c.start_timer(30, true, rec("s30"));  // same due as p30's first: started later, fires later
    c.start_timer(0, true, rec("s0"));
    c.advance(100);
    const std::vector<Fired> want = {{"s0", 1000}, {"p30", 1030}, {"s30", 1030}, {"s45", 1045},
                                     {"p30", 1060}, {"p30", 1090}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(c.tick(), 1100u);
    EXPECT_EQ(c.active_timers(), 1u);  // only the periodic one is left
    EXPECT_EQ(c.next_timer_in(), 20);
    got.clear();
    c.sleep(20);  // sleep advances too
    EXPECT_EQ(got, (std::vector<Fired>{{"p30", 1120}}));
}

TEST(FakeClockTimers, NothingFiresBeforeItsInstantNorOnPump) {
    FakeClock c(500);
    int n = 0;
    c.start_timer(10, true, [&] { ++n; });
    c.pump();
    c.advance(9);
    EXPECT_EQ(n, 0);
    c.advance(1);
    EXPECT_EQ(n, 1);
    c.advance(1000);
    EXPECT_EQ(n, 1);  // single shot
    EXPECT_EQ(c.next_timer_in(), -1);
}

TEST(FakeClockTimers, StoppingAndStartingFromInsideCallbacks) {
    FakeClock c(0);
    std::vector<Fired> got;
    TimerId a = 0, b = 0;
    a = c.start_timer(10, false, [&] {
        got.push_back({"a", c.tick()});
        if (c.tick() == 20) c.stop_timer(a);  // stops itself: no more firings, no crash
    });
    b = c.start_timer(15, true, [&] {
        got.push_back({"b", c.tick()});
        // A new timer from inside a callback counts from this instant.
        c.start_timer(4, true, [&] { got.push_back({"c", c.tick()}); });
        c.stop_timer(b);  // already finished: no effect
    });
    TimerId d = c.start_timer(25, true, [&] { got.push_back({"d", c.tick()}); });
    c.start_timer(12, true, [&] { c.stop_timer(d); });  // stops another before it is due
    c.advance(100);
    const std::vector<Fired> want = {{"a", 10}, {"b", 15}, {"c", 19}, {"a", 20}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(c.active_timers(), 0u);
    c.stop_timer(0);       // no timer
    c.stop_timer(12345);   // unknown
}

TEST(FakeClockTimers, ACallbackThatSleepsSeesOtherTimersNestedButNeverItself) {
    FakeClock c(0);
    std::vector<Fired> got;
    c.start_timer(10, false, [&] {
        got.push_back({"p", c.tick()});
        if (c.tick() == 10) {
            c.sleep(25);  // pumps: the other timer fires inside, this one does not
            got.push_back({"woke", c.tick()});
        }
    });
    c.start_timer(7, false, [&] { got.push_back({"q", c.tick()}); });
    c.advance(40);
    // p's next instant (20) passed while it slept: it fires once on return, at the clock's
    // time, then keeps its rhythm from there.
    const std::vector<Fired> want = {{"q", 7},  {"p", 10}, {"q", 14},    {"q", 21},
                                     {"q", 28}, {"q", 35}, {"woke", 35}, {"p", 35}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(c.tick(), 40u);
}

TEST(FakeClockTimers, APeriodicZeroIntervalTimerFiresOncePerAdvance) {
    FakeClock c(0);
    int n = 0;
    TimerId t = c.start_timer(0, false, [&] { ++n; });
    c.advance(5);
    c.advance(0);
    EXPECT_EQ(n, 2);
    c.stop_timer(t);
    c.advance(5);
    EXPECT_EQ(n, 2);
}

TEST(FakeClockTimers, IdsAreUniqueAcrossClocks) {
    FakeClock a, b;
    const TimerId x = a.start_timer(5, true, [] {});
    const TimerId y = b.start_timer(5, true, [] {});
    EXPECT_NE(x, 0);
    EXPECT_NE(x, y);
    b.stop_timer(x);  // another clock's id: nothing happens to either
    EXPECT_EQ(a.active_timers(), 1u);
    EXPECT_EQ(b.active_timers(), 1u);
}

TEST(SystemClockTimers, SingleShotAndPeriodicRunOnTheEventLoop) {
    SystemClock c;
    int single = 0, periodic = 0;
    c.start_timer(1, true, [&] { ++single; });
    TimerId p = 0;
    p = c.start_timer(1, false, [&] {
        if (++periodic == 3) c.stop_timer(p);  // stops itself from inside its own call
    });
    QElapsedTimer guard;
    guard.start();
    while ((single < 1 || periodic < 3) && guard.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    EXPECT_EQ(single, 1);
    EXPECT_EQ(periodic, 3);
    c.stop_timer(p);  // stopped already: no-op
}
