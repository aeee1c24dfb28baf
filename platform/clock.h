#pragma once
// The one source of time for the whole program: the millisecond tick, the local wall
// clock, sleeping, pumping the event loop and timers. Tests install a FakeClock so nothing
// waits for real seconds.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace kestrune {

// Local date and time, as the wall clock shows it.
struct LocalDateTime {
    int year = 1970, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// A timer started on a clock; 0 = no timer. Ids are unique across all clocks of the run.
using TimerId = int;

// Difference of two ticks, taken modulo 2^32 and read as a signed 32-bit value.
inline int32_t tick_diff(uint32_t later, uint32_t earlier) {
    return static_cast<int32_t>(later - earlier);
}

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds of CLOCK_MONOTONIC, cut to 32 bits (wraps after ~49.7 days).
    virtual uint32_t tick() = 0;
    // Milliseconds the machine has been up, suspended time included (CLOCK_BOOTTIME): what
    // people are shown and headers record as uptime. Not for differences with tick().
    virtual uint64_t uptime_ms() = 0;
    // Milliseconds since local midnight.
    virtual int32_t local_ms() = 0;
    virtual LocalDateTime now() = 0;
    // Blocks (or, for the fake, advances time) for ms milliseconds.
    virtual void sleep(uint32_t ms) = 0;
    // Lets pending window events run once.
    virtual void pump() = 0;

    // Calls fn after interval_ms, once (single_shot) or again every interval_ms until
    // stopped. Timers run on the GUI thread, between window events; fn may stop its own or
    // any other timer and start new ones.
    virtual TimerId start_timer(uint32_t interval_ms, bool single_shot, std::function<void()> fn) = 0;
    // Stops a timer; stopping an unknown, finished or 0 id does nothing.
    virtual void stop_timer(TimerId id) = 0;

protected:
    static TimerId next_timer_id();
};

// The real clock: CLOCK_MONOTONIC, localtime, nanosleep, QCoreApplication::processEvents.
class SystemClock : public Clock {
public:
    uint32_t tick() override;
    uint64_t uptime_ms() override;
    int32_t local_ms() override;
    LocalDateTime now() override;
    void sleep(uint32_t ms) override;
    void pump() override;
    // Backed by precise QTimers (they need the application's event loop).
    TimerId start_timer(uint32_t interval_ms, bool single_shot, std::function<void()> fn) override;
    void stop_timer(TimerId id) override;
    SystemClock();
    ~SystemClock() override;

private:
    struct Timers;
    std::unique_ptr<Timers> timers_;
};

// A clock that only moves when told to; sleep() advances it. Local time and date move
// with the tick.
//
// Timers fire only inside advance()/sleep(): every timer due up to the new tick fires in
// due order (equal dues in the order they were started), with the clock reading its due
// instant during the call; a periodic timer is due again one interval after its last due
// instant. A callback that sleeps sees the other timers due meanwhile fire nested inside
// it (never its own). A periodic timer of interval 0 fires once per advance().
class FakeClock : public Clock {
public:
    explicit FakeClock(uint32_t start_tick = 1000000,
                       LocalDateTime start_local = {2026, 5, 16, 14, 30, 0, 0});
    uint32_t tick() override { return tick_; }
    // The tick's value plus the time spent in suspend().
    uint64_t uptime_ms() override { return uint64_t(tick_) + suspended_ms_; }
    int32_t local_ms() override;
    LocalDateTime now() override;
    void sleep(uint32_t ms) override { advance(ms); }
    void pump() override;

    void advance(uint32_t ms);
    void set_tick(uint32_t t) { tick_ = t; }
    // The machine sleeps for ms: uptime moves, the monotonic tick does not.
    void suspend(uint64_t ms) { suspended_ms_ += ms; }
    TimerId start_timer(uint32_t interval_ms, bool single_shot, std::function<void()> fn) override;
    void stop_timer(TimerId id) override;
    // Timers started and not yet stopped or finished.
    size_t active_timers() const { return timers_.size(); }
    // Ticks until the earliest timer is due (0 when one is due now); -1 when none runs.
    int64_t next_timer_in() const;

    // Called on every pump(); lets a test run its own "event loop" step.
    std::function<void()> on_pump;
    int pump_count = 0;

private:
    struct Timer {
        uint32_t due = 0;
        uint32_t interval = 0;
        bool single_shot = true;
        uint64_t order = 0;        // start order, for equal dues
        uint64_t fired_pass = 0;   // advance() pass of its last firing (interval 0)
        bool running = false;      // its callback is on the stack
        std::shared_ptr<std::function<void()>> fn;
    };
    std::map<TimerId, Timer> timers_;
    uint64_t order_ = 0;
    uint64_t pass_ = 0;
    uint64_t suspended_ms_ = 0;
    uint32_t tick_;
    uint32_t start_tick_;
    LocalDateTime start_local_;
};

// The clock in use. Defaults to a SystemClock; set_clock(nullptr) restores it.
Clock& clock();
void set_clock(Clock* c);

}  // namespace kestrune
