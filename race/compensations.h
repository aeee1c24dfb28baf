#pragma once
// The three delays of the race window, kept in the settings file and in the program-wide
// values g_Goal_Compensation, g_Split_Compensation and g_Box_Delay.
#include <cstdint>
#include <string>

namespace kestrune {

// Defaults of the delay keys, in milliseconds as text.
inline constexpr const char* kDefaultGoalCompensation = "200";
inline constexpr const char* kDefaultSplitCompensation = "200";
inline constexpr const char* kDefaultBoxDelay = "0";

// Reads, in this order, "split_compensation", "goal_compensation" and "box_delay" of
// section "Settings" into the program-wide values. Each text is read as a whole number (a
// fraction rounded half to even); a missing or empty key gives its own default. A text that
// is not a number (or beyond 32 bits) gives that delay its own default too (goal and split
// 200, box 0), traced, while the other delays are read as they stand; once all three are
// set, the first such text is raised (type mismatch / overflow) for the caller's report.
void Load_Compensations_From_Settings();

// Reads one delay text: the number, or raises RuntimeError type mismatch / overflow.
int32_t Delay_From_Text(const std::string& text);

}  // namespace kestrune
