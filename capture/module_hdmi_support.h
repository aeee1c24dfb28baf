#pragma once
// Helpers of the live-capture module shared by the capture engine and the
// source-selection window: the format text of a video format.
#include <optional>
#include <string>

#include "platform/capture/capture_component.h"

namespace kestrune {

// The format text "width*height/rate" of a format, for example "1920*1080/50",
// "1280*720/59.9". The rate is 10 000 000 / frame duration (100 ns units), rounded to
// one decimal with a tie going to the even neighbour, written without trailing zeros and
// with the decimal separator of the regional settings.
//
// A format that carries no size or rate block (or no format at all) gives "Corrupt data!".
// A frame duration of 0 is an error: in the built program it is reported with the location
// "Process_AMT of Module Module_HDMI_Support" and the result is ""; otherwise the error
// travels to the caller.
std::string Process_AMT(const std::optional<capture::VideoFormat>& amt);

// The rate part alone (10 000 000 / duration to one decimal, ties to even) with the given
// separator; duration must not be 0.
std::string Format_Rate_Text(int64_t frame_duration, const std::string& decimal_separator);

// Decimal separator of the regional settings ("." or ",").
std::string Regional_Decimal_Separator();

// Rounds to the nearest whole number, a tie to the even one (as an integer).
int64_t Round_Even(double x);

}  // namespace kestrune
