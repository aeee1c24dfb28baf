/*
 * Provides the real and the fake time sources and the global pointer that picks which one is in
 * use. The system clock reads POSIX clocks and runs each timer as a QTimer. It keeps every QTimer
 * in a map keyed by ids from the shared counter, and a single-shot timer leaves that map before
 * its function runs. The fake clock keeps its own tick and a map of pending timers. Only
 * advance(), reached directly or through sleep(), fires them, repeatedly taking the earliest one
 * due by the target until none remains.
 */
#include "platform/clock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <ctime>
#include <time.h>

namespace kestrune {

TimerId Clock::next_timer_id() {
    static std::atomic<TimerId> next{0};
    // Ids start at 1, so 0 stays free to mean "no timer".
    TimerId id = ++next;
    if (id <= 0) {  // after 2^31 timers: start over above 0
        next = 1;
        id = 1;
    }
    return id;
}

// ---- System clock timers ------------------------------------------------------------------

struct SystemClock::Timers {
    std::map<TimerId, QPointer<QTimer>> live;
};

SystemClock::SystemClock() = default;

// Deletes only the timers still in the map; the QPointer is null for any QTimer already destroyed.
SystemClock::~SystemClock() {
    if (!timers_) return;
    for (auto& [id, t] : timers_->live)
        if (t) delete t.data();
}

TimerId SystemClock::start_timer(uint32_t interval_ms, bool single_shot, std::function<void()> fn) {
    if (!timers_) timers_ = std::make_unique<Timers>();
    const TimerId id = next_timer_id();
    auto* t = new QTimer;
    t->setTimerType(Qt::PreciseTimer);
    t->setSingleShot(single_shot);
    // QTimer takes an int interval, so longer requests are clamped to INT32_MAX ms.
    t->setInterval(int(std::min<uint32_t>(interval_ms, uint32_t(INT32_MAX))));
    auto shared = std::make_shared<std::function<void()>>(std::move(fn));
    QObject::connect(t, &QTimer::timeout, t, [this, id, single_shot, shared] {
        // The function stays alive through the call even if it stops its own timer.
        auto keep = shared;
        // The id leaves the map before fn runs, so a stop_timer(id) from inside fn finds nothing
        // and does nothing.
        if (single_shot) stop_timer(id);
        if (*keep) (*keep)();
    });
    timers_->live[id] = t;
    t->start();
    return id;
}

void SystemClock::stop_timer(TimerId id) {
    if (!timers_ || id == 0) return;
    auto it = timers_->live.find(id);
    if (it == timers_->live.end()) return;
    QPointer<QTimer> t = it->second;
    timers_->live.erase(it);
    if (t) {
        t->stop();
        t->deleteLater();  // it may be the timer whose signal is running now
    }
}

uint32_t SystemClock::tick() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // For example, tv_sec 5000 and tv_nsec 250000000 give 5000250; the cast keeps only the low 32
    // bits.
    uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

uint64_t SystemClock::uptime_ms() {
    timespec ts{};
    // Falls back to the monotonic clock when CLOCK_BOOTTIME cannot be read.
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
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
    // For example, 14:30:00.000 gives 52200000.
    return t.hour * 3600000 + t.minute * 60000 + t.second * 1000 + t.millisecond;
}

void SystemClock::sleep(uint32_t ms) {
    timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    // nanosleep stores the unslept remainder in ts, so each retry sleeps only what is left.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void SystemClock::pump() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

FakeClock::FakeClock(uint32_t start_tick, LocalDateTime start_local)
    : tick_(start_tick), start_tick_(start_tick), start_local_(start_local) {}

void FakeClock::advance(uint32_t ms) {
    // Wraps modulo 2^32; every comparison goes through tick_diff, so ordering still holds across
    // the wrap.
    const uint32_t target = tick_ + ms;
    // A nested advance() from a callback's sleep gets its own pass number, so an interval-0 timer
    // can fire once in each pass.
    const uint64_t pass = ++pass_;
    while (true) {
        // The earliest timer due by the target (ties: started first).
        auto best = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            const Timer& t = it->second;
            if (tick_diff(t.due, target) > 0) continue;
            if (t.running) continue;  // a timer never fires inside its own callback
            if (t.interval == 0 && !t.single_shot && t.fired_pass == pass) continue;
            if (best == timers_.end()) {
                best = it;
                continue;
            }
            const int32_t d = tick_diff(t.due, best->second.due);
            if (d < 0 || (d == 0 && t.order < best->second.order)) best = it;
        }
        if (best == timers_.end()) break;
        // A nested sleep may have moved the clock past this due instant: never go back.
        if (tick_diff(best->second.due, tick_) > 0) tick_ = best->second.due;
        // The shared_ptr copy keeps the function alive after a single-shot entry is erased.
        auto fn = best->second.fn;
        const TimerId id = best->first;
        const bool periodic = !best->second.single_shot;
        if (periodic) {
            // Counted from the current tick. For example, a 300 ms timer due at 1000, advanced
            // from 900 to 1700, fires at 1000, 1300 and 1600.
            best->second.due = tick_ + best->second.interval;
            best->second.fired_pass = pass;
            best->second.order = ++order_;
            best->second.running = true;
        } else {
            // Erased before the call, so fn may restart or stop timers freely.
            timers_.erase(best);
        }
        if (*fn) (*fn)();
        if (periodic) {
            auto again = timers_.find(id);  // it may have been stopped meanwhile
            if (again != timers_.end()) again->second.running = false;
        }
    }
    // The tick ends at the target unless a nested sleep already moved it further.
    if (tick_diff(target, tick_) > 0) tick_ = target;
}

TimerId FakeClock::start_timer(uint32_t interval_ms, bool single_shot, std::function<void()> fn) {
    const TimerId id = next_timer_id();
    Timer t;
    t.due = tick_ + interval_ms;
    t.interval = interval_ms;
    t.single_shot = single_shot;
    t.order = ++order_;
    t.fn = std::make_shared<std::function<void()>>(std::move(fn));
    timers_[id] = std::move(t);
    return id;
}

void FakeClock::stop_timer(TimerId id) { timers_.erase(id); }

int64_t FakeClock::next_timer_in() const {
    int64_t best = -1;
    for (const auto& [id, t] : timers_) {
        // Overdue timers count as 0.
        const int64_t d = std::max<int32_t>(0, tick_diff(t.due, tick_));
        if (best < 0 || d < best) best = d;
    }
    return best;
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
    // timegm normalizes the overflowing seconds into the date. For example, 14:30:00 plus 90061000
    // ms gives 15:31:01 on the next day.
    tm.tm_sec += int(total_ms / 1000);
    tm.tm_isdst = -1;
    // Both timegm and gmtime_r work in UTC, so no daylight-saving shift enters the result.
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
// Passing null restores the built-in system clock.
void set_clock(Clock* c) { g_clock = c ? c : &g_system_clock; }

}  // namespace kestrune
