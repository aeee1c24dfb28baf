/*
 * Formats race times and date-time texts, reads the millisecond clocks, waits while optionally
 * running window events, and tests key state. Every time value comes from clock(), and every key
 * test goes through KeyTracker::instance(). When no tracker exists, each key test gives false or
 * 0, except NumLock_On, which falls back to read_num_lock_led. Display_Mill_Time, Do_Sleep and the
 * two event drains run their work through trap_with_message, which shows the function's name and
 * the error line in a prompter message.
 */
#include "core/time_helpers.h"

#include <QDate>
#include <QLocale>
#include <QTime>
#include <cstdio>
#include <cstdlib>

#include "core/errors.h"
#include "core/trace.h"
#include "platform/clock.h"
#include "platform/key_state.h"
#include "platform/prompter.h"

namespace kestrune {

namespace {
std::string two(int64_t v) {
    char b[8];
    // Every value passed here is below 100, so the two digits always fit the buffer.
    std::snprintf(b, sizeof b, "%02d", int(v));
    return b;
}

// Runs body; an error shows "<name> error " and the line number. Returns false then.
template <class F>
bool trap_with_message(const char* name, F&& body, TrapMode mode) {
    return Trap_With(mode, std::forward<F>(body), [name](const ErrorReportArgs& a) {
        prompter().message(std::string(name) + " error " + std::to_string(a.line));
    });
}
}  // namespace

std::string Display_Mill_Time(int64_t ms, bool compact) {
    std::string text;
    trap_with_message(
        "Display_Mill_Time",
        [&] {
            const bool negative = ms < 0;
            // The magnitude of any 64-bit count fits in 64 unsigned bits.
            uint64_t a = negative ? uint64_t(0) - uint64_t(ms) : uint64_t(ms);
            // Round to hundredths, a tie going to the even hundredth.
            uint64_t q = a / 10, rem = a % 10;
            // The tie goes to the even hundredth: 1235 ms becomes 124 hundredths because 123 is
            // odd, and 1245 ms also stays at 124.
            if (rem > 5 || (rem == 5 && (q & 1))) ++q;
            // Whole days are dropped: 90000000 ms leaves 3600000 and prints as "1:00:00,00".
            uint64_t r = (q * 10) % 86400000ull;
            uint64_t hours = r / 3600000, minutes = (r % 3600000) / 60000, seconds = (r % 60000) / 1000,
                     hundredths = (r % 1000) / 10;
            std::string t;
            if (hours > 0) t = std::to_string(hours) + ":";
            t += two(int64_t(minutes)) + ":" + two(int64_t(seconds)) + "," + two(int64_t(hundredths));
            if (compact) {
                size_t cut = 0;
                while (t.size() - cut >= 5 && (t[cut] == '0' || t[cut] == ':')) ++cut;
                t.erase(0, cut);
                if (negative) t = "-" + t;
            } else {
                // The blank in front of non-negative counts gives them the same length as negative
                // ones.
                t = (negative ? "-" : " ") + t;
            }
            text = t;
        },
        TrapMode::Compiled);
    return text;
}

int32_t Get_Mill() { return static_cast<int32_t>(clock().tick()); }

int32_t Get_Local_Mill() {
    LocalDateTime t = clock().now();
    // For example, 13:05:07.250 gives 47107250. The largest result, 86399999, fits in an int32_t.
    return t.hour * 3600000 + t.minute * 60000 + t.second * 1000 + t.millisecond;
}

std::string Tick_Time_String() { return Display_Mill_Time(int64_t(clock().uptime_ms()), false); }

std::string Now_String() {
    LocalDateTime t = clock().now();
    char b[40];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return b;
}

std::string General_Date_Text(const LocalDateTime& t) {
    const QDate d(t.year, t.month, t.day);
    const QTime tm(t.hour, t.minute, t.second);
    return (QLocale::system().toString(d, QLocale::ShortFormat) + QLatin1Char(' ') +
            tm.toString(QStringLiteral("HH:mm:ss")))
        .toStdString();
}

std::string Now_General_Date() { return General_Date_Text(clock().now()); }

std::string Date_YMD() {
    LocalDateTime t = clock().now();
    char b[20];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", t.year, t.month, t.day);
    return b;
}

void Do_Sleep(int32_t ms, bool with_events) {
    trap_with_message(
        "Do_Sleep",
        [&] {
            // A non-positive wait returns before the tick is read at all.
            if (ms <= 0) return;
            const uint32_t start = clock().tick();
            for (;;) {
                // Unsigned difference: also right across the wrap of the tick.
                if (uint32_t(clock().tick() - start) >= uint32_t(ms)) return;
                if (with_events) {
                    clock().pump();
                    clock().sleep(3);
                } else {
                    clock().sleep(10);
                }
            }
        },
        TrapMode::Always);
}

void Flush_DV_events() {
    trap_with_message(
        "Flush_DV_events",
        [] {
            Trace("*Flush_DV_events");
            // Ten rounds of 100 ms sleeps add up to at least one second before the function
            // returns.
            for (int i = 0; i < 10; ++i) {
                clock().sleep(100);
                clock().pump();
            }
            Trace("*Flush_DV_events end");
        },
        TrapMode::Always);
}

void Drain_Pending_Events() {
    trap_with_message(
        "Drain_Pending_Events",
        [] {
            Trace("*Drain_Pending_Events");
            // A second round for what the first one's handlers queued.
            clock().pump();
            clock().pump();
            Trace("*Drain_Pending_Events end");
        },
        TrapMode::Always);
}

// Each test checks that a tracker exists before asking it, so without a tracker every key reads as
// up.
bool Escape_Pressed() { return KeyTracker::instance() && KeyTracker::instance()->is_down(vk::Escape); }
bool Shift_Pressed() { return KeyTracker::instance() && KeyTracker::instance()->is_down(vk::Shift); }
bool Ctrl_Pressed() { return KeyTracker::instance() && KeyTracker::instance()->is_down(vk::Control); }
bool Alt_Pressed() { return KeyTracker::instance() && KeyTracker::instance()->is_down(vk::Menu); }

int16_t First_Key_Down() {
    return KeyTracker::instance() ? int16_t(KeyTracker::instance()->first_down()) : int16_t(0);
}

// Without a tracker, the LED state is read directly instead.
bool NumLock_On() { return KeyTracker::instance() ? KeyTracker::instance()->num_lock_on() : read_num_lock_led(); }

}  // namespace kestrune
