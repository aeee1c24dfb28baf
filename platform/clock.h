#pragma once
// The one source of time for the whole program: the millisecond tick, the local wall
// clock, sleeping and pumping the event loop. Tests install a FakeClock so nothing waits
// for real seconds.
#include <cstdint>
#include <functional>

namespace kestrune {

// Local date and time, as the wall clock shows it.
struct LocalDateTime {
    int year = 1970, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Difference of two ticks, taken modulo 2^32 and read as a signed 32-bit value.
inline int32_t tick_diff(uint32_t later, uint32_t earlier) {
    return static_cast<int32_t>(later - earlier);
}

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds of CLOCK_MONOTONIC, cut to 32 bits (wraps after ~49.7 days).
    virtual uint32_t tick() = 0;
    // Milliseconds since local midnight.
    virtual int32_t local_ms() = 0;
    virtual LocalDateTime now() = 0;
    // Blocks (or, for the fake, advances time) for ms milliseconds.
    virtual void sleep(uint32_t ms) = 0;
    // Lets pending window events run once.
    virtual void pump() = 0;
};

// The real clock: CLOCK_MONOTONIC, localtime, nanosleep, QCoreApplication::processEvents.
class SystemClock : public Clock {
public:
    uint32_t tick() override;
    int32_t local_ms() override;
    LocalDateTime now() override;
    void sleep(uint32_t ms) override;
    void pump() override;
};

// A clock that only moves when told to; sleep() advances it. Local time and date move
// with the tick.
class FakeClock : public Clock {
public:
    explicit FakeClock(uint32_t start_tick = 1000000,
                       LocalDateTime start_local = {2026, 5, 16, 14, 30, 0, 0});
    uint32_t tick() override { return tick_; }
    int32_t local_ms() override;
    LocalDateTime now() override;
    void sleep(uint32_t ms) override { advance(ms); }
    void pump() override;

    void advance(uint32_t ms);
    void set_tick(uint32_t t) { tick_ = t; }
    // Called on every pump(); lets a test run its own "event loop" step.
    std::function<void()> on_pump;
    // Called after every advance(); the synthetic capture source hooks in here.
    std::function<void(uint32_t now_tick)> on_advance;
    int pump_count = 0;

private:
    uint32_t tick_;
    uint32_t start_tick_;
    LocalDateTime start_local_;
};

// The clock in use. Defaults to a SystemClock; set_clock(nullptr) restores it.
Clock& clock();
void set_clock(Clock* c);

}  // namespace kestrune
