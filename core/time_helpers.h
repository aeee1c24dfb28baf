#pragma once
// Race-time texts, the millisecond clocks, date-and-time texts, the wait that keeps the
// window alive, and the key-state tests. All time comes from clock() (platform/clock.h).
#include <cstdint>
#include <string>

namespace kestrune {

struct LocalDateTime;

// The race-time text of a millisecond count: rounded to hundredths (a tie to the even
// hundredth), whole days dropped, "[h:]mm:ss,hh". Non-compact: a "-" or a blank in
// front. Compact: leading "0" and ":" removed down to four characters, "-" in front of
// a negative count. Works on 64 bits, so every 32-bit count formats.
std::string Display_Mill_Time(int64_t ms, bool compact);

// The millisecond tick (wraps after 2^32 ms); take differences with tick_diff().
int32_t Get_Mill();
// Milliseconds since local midnight.
int32_t Get_Local_Mill();
// Display_Mill_Time of the machine's uptime, suspended time included (days dropped).
std::string Tick_Time_String();
// Local date and time "yyyy-mm-dd hh:nn:ss".
std::string Now_String();
// A date and time in the system's general date format: its short date, a blank and the
// time of day "hh:mm:ss" (what the heat start, printed pages and event files show).
std::string General_Date_Text(const LocalDateTime& t);
// The local date and time now in the system's general date format.
std::string Now_General_Date();
// Local date "YYYY-MM-DD".
std::string Date_YMD();

// Waits until the tick has moved on by ms (modulo 2^32). With events, pending window
// events run between 3 ms sleeps, so other handlers run in the middle of the caller;
// without, the thread sleeps in 10 ms steps. ms <= 0 returns at once. Always traps.
void Do_Sleep(int32_t ms, bool with_events);

// Lets queued work drain at shut-down: ten rounds of a 100 ms sleep and a pump.
void Flush_DV_events();
// The same without the sleeps: runs the events already queued (a stopped stream's last
// frames among them, which it drops) and returns. Always traps.
void Drain_Pending_Events();

// Key state, from the application-wide key tracker (platform/key_state.h).
bool Escape_Pressed();
bool Shift_Pressed();
bool Ctrl_Pressed();
bool Alt_Pressed();
// The lowest virtual-key code 1..128 that is down (mouse buttons are 1 to 6), else 0.
int16_t First_Key_Down();
// Num Lock is switched on.
bool NumLock_On();

}  // namespace kestrune
