/*
 * Turns a capture format into "width*height/rate" text. Process_AMT rejects a missing format, or
 * one without its block, with a fixed text. Otherwise it takes the rate from Format_Rate_Text,
 * using the system locale's separator, under a Trap. The rate is computed in 64-bit integers with
 * ties to the even tenth, while Round_Even relies on nearbyint under the current rounding mode.
 */
#include "capture/module_hdmi_support.h"

#include <QLocale>
#include <cmath>
#include <cstdlib>

#include "core/errors.h"

namespace kestrune {

int64_t Round_Even(double x) { return static_cast<int64_t>(std::nearbyint(x)); }

std::string Regional_Decimal_Separator() {
    const QString sep = QLocale::system().decimalPoint();
    // An empty locale answer falls back to ".".
    return sep.isEmpty() ? std::string(".") : sep.toStdString();
}

std::string Format_Rate_Text(int64_t frame_duration, const std::string& decimal_separator) {
    // Raised before dividing, so a zero duration never reaches the integer division.
    if (frame_duration == 0) Raise(11, "Division by zero");
    // Tenths of a frame per second, exactly: 10^8 / duration, a tie going to the even
    // number of tenths. Done in integers so 6.25 or 0.05 never wobble through a binary
    // fraction.
    const bool negative = frame_duration < 0;
    const uint64_t d = negative ? uint64_t(-frame_duration) : uint64_t(frame_duration);
    const uint64_t num = 100000000ull;
    uint64_t q = num / d;
    const uint64_t r = num % d;
    // Duration 166833 gives q 599, r 67033; twice r is under d, so the text is "59.9". Duration
    // 40000000 gives q 2 and twice r equal to d; q is even, so it stays "0.2". Duration 400000
    // gives "25".
    if (2 * r > d || (2 * r == d && (q & 1u))) ++q;
    std::string text = std::to_string(q / 10);
    if (q % 10 != 0) text += decimal_separator + std::to_string(q % 10);
    // The sign is written only for a nonzero result, so a rate that rounds to zero prints "0".
    if (negative && q != 0) text = "-" + text;
    return text;
}

std::string Process_AMT(const std::optional<capture::VideoFormat>& amt) {
    std::string result;
    Trap(Of_Module("Process_AMT", "Module_HDMI_Support"), [&] {
        if (!amt || !amt->has_format_block) {
            result = "Corrupt data!";
            return;
        }
        const std::string rate = Format_Rate_Text(amt->frame_duration, Regional_Decimal_Separator());
        result = std::to_string(amt->width) + "*" + std::to_string(amt->height) + "/" + rate;
    });
    return result;
}

}  // namespace kestrune
