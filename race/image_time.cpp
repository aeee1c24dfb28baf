/*
 * Pure conversions for the recording viewer, with no state kept between calls. The field-or-frame
 * decision feeds Slider_Images, which sets the slider's range, and Image_For_Slider, which gives
 * the frame and field behind a position. That field then enters Image_Heat_Time, which measures
 * from the tick that Start_Tick_From_Text reads.
 */
#include "race/image_time.h"

#include <algorithm>
#include <limits>

#include "core/errors.h"
#include "header/xml_text.h"
#include "platform/clock.h"

namespace kestrune {

bool Show_Fields_For(bool interlaced, int32_t measured_fps) { return interlaced && measured_fps <= 40; }

int32_t Slider_Images(int32_t frames, bool fields) {
    // Widened to 64 bits so that doubling a frame count near 2^31 cannot overflow before the
    // clamp; for example, 1,500,000,000 frames in field mode give 3,000,000,000, which is clamped
    // to 2147483647.
    const int64_t n = fields ? int64_t{frames} * 2 : int64_t{frames};
    return static_cast<int32_t>(std::clamp<int64_t>(n, 0, std::numeric_limits<int32_t>::max()));
}

Slider_Image Image_For_Slider(int32_t value, bool fields) {
    if (!fields) return {value, 99};
    // Int(n / 2 + 0.5) for whole n: (n + 1) / 2 rounded down (also for n <= 0).
    const int64_t n = value;
    // Floor division by 2 is written out because C++ division truncates toward zero: n = 3 gives
    // frame 2, and n = -2 gives -1 where truncation would give 0.
    const int64_t frame = (n + 1) >= 0 ? (n + 1) / 2 : -((-(n + 1) + 1) / 2);
    const bool odd = (n % 2) != 0;
    return {static_cast<int32_t>(frame), static_cast<int16_t>(odd ? 1 : 2)};
}

int32_t Image_Heat_Time(uint32_t capture_tick, uint32_t heat_start_tick, int16_t field_shown,
                        int32_t goal_compensation) {
    // Unsigned arithmetic wraps modulo 2^32, so the additions and the subtraction below cannot
    // overflow, and the final cast reads the result back as signed 32 bits.
    uint32_t t = static_cast<uint32_t>(tick_diff(capture_tick, heat_start_tick));
    t += 2u;
    if (field_shown == 2) t += 20u;
    t -= static_cast<uint32_t>(goal_compensation);
    return static_cast<int32_t>(t);
}

int32_t Start_Tick_From_Text(const std::string& text) {
    if (!xmltext::is_numeric(text)) return 0;
    try {
        const int64_t v = xmltext::parse_number(text, std::numeric_limits<int64_t>::min() / 2,
                                                std::numeric_limits<int64_t>::max() / 2);
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
    } catch (...) {
        Trace_Dropped_Error("Start_Tick_From_Text");
        return 0;  // beyond any tick
    }
}

float X_Stretch_For_Index(int index) {
    switch (index) {
        case 1: return 1.5f;
        case 2: return 2.0f;
        default: return 1.0f;
    }
}

}  // namespace kestrune
