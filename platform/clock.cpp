#include "platform/clock.h"

#include <QCoreApplication>
#include <ctime>
#include <time.h>

namespace kestrune {

uint32_t SystemClock::tick() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

LocalDateTime SystemClock::now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    time_t secs = ts.tv_sec;
    localtime_r(&secs, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
            int(ts.tv_nsec / 1000000)};
}

int32_t SystemClock::local_ms() {
    LocalDateTime t = now();
    return t.hour * 3600000 + t.minute * 60000 + t.second * 1000 + t.millisecond;
}

void SystemClock::sleep(uint32_t ms) {
    timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void SystemClock::pump() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

FakeClock::FakeClock(uint32_t start_tick, LocalDateTime start_local)
    : tick_(start_tick), start_tick_(start_tick), start_local_(start_local) {}

void FakeClock::advance(uint32_t ms) {
    tick_ += ms;
    if (on_advance) on_advance(tick_);
}

void FakeClock::pump() {
    ++pump_count;
    if (on_pump) on_pump();
}

LocalDateTime FakeClock::now() {
    // Elapsed since construction, added to the start's wall time (days roll over).
    uint32_t elapsed = tick_ - start_tick_;
    std::tm tm{};
    tm.tm_year = start_local_.year - 1900;
    tm.tm_mon = start_local_.month - 1;
    tm.tm_mday = start_local_.day;
    tm.tm_hour = start_local_.hour;
    tm.tm_min = start_local_.minute;
    tm.tm_sec = start_local_.second;
    int64_t total_ms = int64_t(start_local_.millisecond) + elapsed;
    tm.tm_sec += int(total_ms / 1000);
    tm.tm_isdst = -1;
    time_t t = timegm(&tm);
    std::tm out{};
    gmtime_r(&t, &out);
    return {out.tm_year + 1900, out.tm_mon + 1, out.tm_mday, out.tm_hour, out.tm_min, out.tm_sec,
            int(total_ms % 1000)};
}

int32_t FakeClock::local_ms() {
    LocalDateTime t = now();
    return t.hour * 3600000 + t.minute * 60000 + t.second * 1000 + t.millisecond;
}

namespace {
SystemClock g_system_clock;
Clock* g_clock = &g_system_clock;
}  // namespace

Clock& clock() { return *g_clock; }
void set_clock(Clock* c) { g_clock = c ? c : &g_system_clock; }

}  // namespace kestrune
