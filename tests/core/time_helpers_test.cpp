/*
 * Tests the time helpers, waiting and key state against a fake clock and synthetic Qt events.
 * Display_Mill_Time formats signed millisecond counts into full and compact texts. The clock tests
 * show that the 32-bit millisecond tick wraps and stops during suspend, while the uptime text uses
 * a count that keeps running. Do_Sleep waits on the tick, pumps events only when asked, and
 * reports a handler's error through the prompter instead of raising it. The key tests feed events
 * through QCoreApplication to the KeyTracker singleton, which the fixture releases before and
 * after each test.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include "core/time_helpers.h"
#include "core_test_support.h"
#include "platform/key_state.h"
#include "tests/support/fixtures.h"

namespace kestrune {
namespace {

TEST(DisplayMillTime, FormsRoundingAndDays) {
    struct Case {
        int64_t ms;
        const char* full;
        const char* compact;
    } cases[] = {
        {0, " 00:00,00", "0,00"},
        {4, " 00:00,00", "0,00"},                  // compact stops at four characters
        {5, " 00:00,00", "0,00"},                  // a tie goes to the even hundredth
        {15, " 00:00,02", "0,02"},
        {25, " 00:00,02", "0,02"},
        {35, " 00:00,04", "0,04"},
        {995, " 00:01,00", "1,00"},                // carries into the seconds
        {1996, " 00:02,00", "2,00"},
        {5230, " 00:05,23", "5,23"},
        {12340, " 00:12,34", "12,34"},
        {59999, " 01:00,00", "1:00,00"},
        {62500, " 01:02,50", "1:02,50"},
        {600000, " 10:00,00", "10:00,00"},
        {3723004, " 1:02:03,00", "1:02:03,00"},
        {-5230, "-00:05,23", "-5,23"},
        {-4, "-00:00,00", "-0,00"},
        {86400000, " 00:00,00", "0,00"},           // whole days dropped
        {90000000, " 1:00:00,00", "1:00:00,00"},
        {86399995, " 00:00,00", "0,00"},           // rounds up into the next day
        {2147483647, " 20:31:23,65", "20:31:23,65"},
        {-2147483648LL, "-20:31:23,65", "-20:31:23,65"},  // formats like any other count
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Display_Mill_Time(c.ms, false), c.full) << c.ms;
        EXPECT_EQ(Display_Mill_Time(c.ms, true), c.compact) << c.ms;
    }
}

class TimeHelpersTest : public ::testing::Test {
protected:
    ktest::FakeEnvironment env;  // 2026-05-16 14:30:00,000 at tick 1000000
};

TEST_F(TimeHelpersTest, ClocksAndDateTexts) {
    env.clock.advance(61234);
    EXPECT_EQ(Get_Mill(), 1061234);
    // Milliseconds since local midnight: 14:30:00,000 plus 61.234 s gives 14:31:01,234.
    EXPECT_EQ(Get_Local_Mill(), 14 * 3600000 + 31 * 60000 + 1234);
    EXPECT_EQ(Now_String(), "2026-05-16 14:31:01");
    EXPECT_EQ(Date_YMD(), "2026-05-16");
    env.clock.advance(10 * 3600000);  // past midnight
    EXPECT_EQ(Date_YMD(), "2026-05-17");
    EXPECT_EQ(Now_String(), "2026-05-17 00:31:01");
}

TEST_F(TimeHelpersTest, TickTimeStringStaysPositiveBeyond31Bits) {
    env.clock.set_tick(0x90000000u);  // up for about 28 days
    // 0x90000000 ms exceeds the int32 range. The uptime text must use the full unsigned value and
    // so keep its positive sign column.
    EXPECT_EQ(Tick_Time_String(), Display_Mill_Time(int64_t(0x90000000u), false));
    EXPECT_EQ(Tick_Time_String().front(), ' ');
    EXPECT_EQ(Get_Mill(), int32_t(0x90000000u));  // the tick itself wraps to negative
}

TEST_F(TimeHelpersTest, UptimeCountsSuspendedTimeButTheTickDoesNot) {
    env.clock.set_tick(3723450);              // 1:02:03,45 of running
    EXPECT_EQ(Tick_Time_String(), " 1:02:03,45");
    env.clock.suspend(2 * 3600000 + 500);     // the lid closed for two hours
    EXPECT_EQ(Get_Mill(), 3723450);            // the millisecond tick did not move
    // 3723450 + 7200500 = 10923950 ms, which is 3:02:03,95.
    EXPECT_EQ(Tick_Time_String(), " 3:02:03,95");
}

TEST(SystemClockUptime, ReadsTheBootClock) {
    SystemClock c;
    timespec boot{}, mono{};
    // The monotonic clock is read before uptime_ms and the boot clock after it. Uptime must
    // therefore not exceed the later boot reading, with one second of slack for the time between
    // the reads.
    clock_gettime(CLOCK_MONOTONIC, &mono);
    const uint64_t up = c.uptime_ms();
    clock_gettime(CLOCK_BOOTTIME, &boot);
    const uint64_t boot_ms = uint64_t(boot.tv_sec) * 1000 + uint64_t(boot.tv_nsec) / 1000000;
    EXPECT_LE(up, boot_ms);
    EXPECT_GE(up + 1000, boot_ms);
    // The boot clock includes suspended time, so it is never behind the monotonic clock, apart
    // from 1 ms of rounding.
    EXPECT_GE(boot_ms + 1, uint64_t(mono.tv_sec) * 1000 + uint64_t(mono.tv_nsec) / 1000000);
}

TEST_F(TimeHelpersTest, DoSleepWaitsOnTheTickAndPumpsOnlyWithEvents) {
    struct Case {
        uint32_t start;
        int32_t ms;
        bool with_events;
    } cases[] = {
        {1000000, 500, true},
        {1000000, 500, false},
        {0xFFFFFF00u, 500, true},  // across the wrap of the tick
        {0xFFFFFFFEu, 20, false},
    };
    for (const Case& c : cases) {
        env.clock.set_tick(c.start);
        env.clock.pump_count = 0;
        Do_Sleep(c.ms, c.with_events);
        const int32_t waited = tick_diff(env.clock.tick(), c.start);
        // The wait advances in steps of 3 ms when it pumps events and 10 ms when it does not, so
        // it may overshoot by less than one step.
        const int32_t step = c.with_events ? 3 : 10;
        EXPECT_GE(waited, c.ms) << c.start;
        EXPECT_LT(waited, c.ms + step) << c.start;
        if (c.with_events) EXPECT_GT(env.clock.pump_count, 0);
        else EXPECT_EQ(env.clock.pump_count, 0);
    }
    // A zero or negative wait returns at once, without advancing the tick or pumping.
    for (int32_t ms : {0, -5}) {
        env.clock.pump_count = 0;
        const uint32_t before = env.clock.tick();
        Do_Sleep(ms, true);
        EXPECT_EQ(env.clock.tick(), before);
        EXPECT_EQ(env.clock.pump_count, 0);
    }
}

TEST_F(TimeHelpersTest, DoSleepRunsOtherHandlersWhileItWaits) {
    int calls = 0;
    env.clock.on_pump = [&] { ++calls; };
    Do_Sleep(30, true);
    // 30 ms in 3 ms steps gives 10 pumps.
    EXPECT_EQ(calls, 10);  // one pump per 3 ms step
}

TEST_F(TimeHelpersTest, DoSleepTrapsAnErrorOfAHandler) {
    env.clock.on_pump = [] { Raise(err::InvalidCall, "handler failed", 12); };
    Do_Sleep(30, true);  // must not raise
    // The error raised by the handler is shown as a message carrying the handler's error number,
    // 12.
    EXPECT_EQ(env.prompter.last_message(), "Do_Sleep error 12");
}

TEST_F(TimeHelpersTest, FlushDvEventsSleepsAndPumpsTenTimes) {
    const uint32_t before = env.clock.tick();
    Flush_DV_events();
    // Flush_DV_events waits 1000 ms on the tick and pumps 10 times while it waits.
    EXPECT_EQ(env.clock.tick() - before, 1000u);
    EXPECT_EQ(env.clock.pump_count, 10);
    env.clock.on_pump = [] { throw std::runtime_error("late callback failed"); };
    Flush_DV_events();
    // A plain std::exception carries no error number, so the message shows 0.
    EXPECT_EQ(env.prompter.last_message(), "Flush_DV_events error 0");
}

// Key state: synthetic events through the application reach the key tracker as real
// ones would.
class KeyStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        tracker = KeyTracker::instance();
        ASSERT_NE(tracker, nullptr);
        // The tracker is process-wide, so keys held by one test would leak into the next without
        // this release.
        tracker->release_all();
    }
    void TearDown() override { tracker->release_all(); }
    void key(QEvent::Type type, int qt_key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent e(type, qt_key, mods);
        QCoreApplication::sendEvent(&widget, &e);
    }
    void mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QMouseEvent e(type, QPointF(5, 5), QPointF(5, 5), button, buttons, mods);
        QCoreApplication::sendEvent(&widget, &e);
    }
    KeyTracker* tracker = nullptr;
    QWidget widget;
};

TEST_F(KeyStateTest, PressedKeysReadAsDownUntilReleased) {
    struct Case {
        int qt_key;
        bool (*test)();
    } cases[] = {
        {Qt::Key_Escape, Escape_Pressed},
        {Qt::Key_Shift, Shift_Pressed},
        {Qt::Key_Control, Ctrl_Pressed},
        {Qt::Key_Alt, Alt_Pressed},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.test());
        key(QEvent::KeyPress, c.qt_key);
        EXPECT_TRUE(c.test()) << c.qt_key;
        key(QEvent::KeyRelease, c.qt_key);
        EXPECT_FALSE(c.test()) << c.qt_key;
    }
}

TEST_F(KeyStateTest, FirstKeyDownGivesTheLowestCode) {
    EXPECT_EQ(First_Key_Down(), 0);
    key(QEvent::KeyPress, Qt::Key_A);
    // The result is the lowest code among held keys and buttons: Shift at 16 is below A at 65.
    EXPECT_EQ(First_Key_Down(), 65);
    key(QEvent::KeyPress, Qt::Key_Shift);
    EXPECT_EQ(First_Key_Down(), 16);
    key(QEvent::KeyRelease, Qt::Key_A);
    EXPECT_EQ(First_Key_Down(), 16);  // only Shift held
    key(QEvent::KeyRelease, Qt::Key_Shift);
    mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    // A held mouse button counts too, with code 1.
    EXPECT_EQ(First_Key_Down(), 1);
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(First_Key_Down(), 0);
    key(QEvent::KeyPress, Qt::Key_F1);
    EXPECT_EQ(First_Key_Down(), 112);
    key(QEvent::KeyPress, Qt::Key_5, Qt::KeypadModifier);
    EXPECT_EQ(First_Key_Down(), 101);  // numeric pad 5
}

TEST_F(KeyStateTest, AMouseClickWithShiftReadsShiftAsDown) {
    bool shift_during_click = false;
    struct Probe : QWidget {
        bool* seen;
        explicit Probe(bool* s) : seen(s) {}
        // Records Shift_Pressed while the press is being handled, to check that the event's
        // modifiers have already reached the tracker.
        void mousePressEvent(QMouseEvent*) override { *seen = Shift_Pressed(); }
    } probe(&shift_during_click);
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                  Qt::ShiftModifier);
    QCoreApplication::sendEvent(&probe, &e);
    EXPECT_TRUE(shift_during_click);
}

TEST_F(KeyStateTest, LosingTheApplicationFocusReleasesEveryKey) {
    key(QEvent::KeyPress, Qt::Key_Escape);
    QEvent deactivate(QEvent::ApplicationDeactivate);
    // Deactivating the application clears every held key, so a key released while another program
    // has focus does not stay down.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &deactivate);
    EXPECT_FALSE(Escape_Pressed());
}

TEST_F(KeyStateTest, NumLockTogglesOncePerPress) {
    tracker->set_num_lock(false);
    key(QEvent::KeyPress, Qt::Key_NumLock);
    EXPECT_TRUE(NumLock_On());
    // A second press without a release is treated as the same key still held and must not toggle
    // again.
    key(QEvent::KeyPress, Qt::Key_NumLock);  // held: the same event offered again
    EXPECT_TRUE(NumLock_On());
    key(QEvent::KeyRelease, Qt::Key_NumLock);
    EXPECT_TRUE(NumLock_On());  // stays on after the key is let go
    // A full press and release after the earlier release toggles Num Lock back off.
    key(QEvent::KeyPress, Qt::Key_NumLock);
    key(QEvent::KeyRelease, Qt::Key_NumLock);
    EXPECT_FALSE(NumLock_On());
}

}  // namespace
}  // namespace kestrune
