/*
 * Holds the live road's small decisions and label texts, each computed from the ticks and counts
 * passed in. Click_Guard, Draw_Throttle and Append_Stall keep only their last tick between calls,
 * always compared through Ticks_Since. Step_Gate keeps a queue of deferred events: pass fills it
 * while a Step object lives, and it is drained when the outermost Step is destroyed. The loss
 * functions form a chain, in which Frames_Missing_In_Stamps feeds Count_Capture_Loss, whose result
 * Capture_Loss_Text formats.
 */
#include "race/live_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/errors.h"
#include "core/file_helpers.h"
#include "core/time_helpers.h"

namespace kestrune::live {

bool Input_Change_Ignored(uint32_t now, uint32_t checks_done) {
    return Ticks_Since(now, checks_done) < kInput_Guard_Ms;
}

bool Capture_End_Skipped(uint32_t now, uint32_t checks_done) {
    return Ticks_Since(now, checks_done) < kCapture_End_Guard_Ms;
}

bool Click_Guard::accept(uint32_t now) {
    if (last_ && Ticks_Since(now, *last_) < interval_) return false;
    last_ = now;
    return true;
}

bool Step_Gate::pass(Kind kind, Event event) {
    // Anything already queued makes a new event wait too, which keeps arrival order. A capture
    // switch is held only by steps that admit nothing, while a start-box event is held by any step
    // and also while the queue is being drained, so an event queued by a running handler runs
    // after it, not inside it.
    const bool now = queue_.empty() && (kind == Kind::Capture_Switch ? closed_depth_ == 0 : depth_ == 0 && !running_waiting_);
    if (!now) {
        queue_.push_back(std::move(event));
        return false;
    }
    event();
    return true;
}

Step_Gate::Step::Step(Step_Gate& gate, bool admits_capture_switch)
    : gate_(gate), admits_(admits_capture_switch), outermost_(gate.depth_ == 0) {
    ++gate_.depth_;
    if (!admits_) ++gate_.closed_depth_;
}

Step_Gate::Step::~Step() {
    --gate_.depth_;
    if (!admits_) --gate_.closed_depth_;
    // Draining happens only at depth 0 and never from within run_waiting itself: a step opened by
    // a queued handler ends inside the loop, and the running loop then picks up whatever that step
    // queued.
    if (gate_.depth_ == 0 && !gate_.running_waiting_) gate_.run_waiting();
}

void Step_Gate::run_waiting() {
    running_waiting_ = true;
    while (!queue_.empty()) {
        Event e = std::move(queue_.front());
        queue_.pop_front();
        // Each handler traps its own errors; one that escapes must not stop the others.
        try {
            e();
        } catch (...) {
            Trace_Dropped_Error("a start box or Capture event held for the end of a step");
        }
    }
    running_waiting_ = false;
}

bool Draw_Throttle::due(uint32_t now) {
    if (!started_) {
        started_ = true;
        last_drawn_ = now;
    }
    // On the first call the difference is 0, so that frame is not drawn, and the unsigned
    // difference keeps the throttle working across the tick counter's wrap.
    if (Ticks_Since(now, last_drawn_) < kLive_Draw_Ms) return false;
    last_drawn_ = now;
    return true;
}

Fps_Label Fps_Label_For(int16_t rate, bool frames_came, const std::string& old_caption) {
    Fps_Label out;
    out.caption = old_caption;
    if (!frames_came) {
        out.caption = "0 f/s";
        out.red = true;
        out.changed = true;
        return out;
    }
    if (rate > 0) {
        out.caption = std::to_string(rate) + " f/s";
        out.changed = true;
    }
    out.red = rate != 25 && rate != 50;
    return out;
}

std::string Heat_Clock_Text(uint32_t now, uint32_t heat_start) {
    return Display_Mill_Time(static_cast<int64_t>(Ticks_Since(now, heat_start)), false);
}

std::optional<std::string> Actual_Sample_Text(const std::string& dims, int32_t ten_frames_ms) {
    if (ten_frames_ms <= 0) return std::nullopt;
    const double per_frame = double(ten_frames_ms) / 10.0;
    // Example: 400 ms for ten frames is 40 ms a frame, giving 1000/40 = 25 fps, while 410 ms gives
    // 24.39, which is floored to 24.
    const auto fps = static_cast<int64_t>(std::floor(1000.0 / per_frame));
    return dims + ", " + std::to_string(fps) + " fps";
}

std::optional<int16_t> Stored_Frame_Rate(float measured) {
    // Written as a negated comparison so that NaN is refused along with zero and negative rates.
    if (!(measured > 0.0f)) return std::nullopt;
    const double r = Round_Half_Even(double(measured));
    // The bounds are checked on the rounded value before the cast, so the cast always fits
    // int16_t, and a positive rate that rounds below 1 is refused too.
    if (r < 1.0 || r > 32767.0) return std::nullopt;
    return static_cast<int16_t>(r);
}

int16_t Append_Percent(int32_t i, int32_t n) {
    if (n <= 0) return 0;
    // Example: i = 1 and n = 8 give 12.5, rounded half to even to 12; n <= 0 returns 0 before any
    // division.
    return static_cast<int16_t>(Round_Half_Even(double(i) / double(n) * 100.0));
}

bool Append_Stall::check(uint32_t now, int32_t handled) {
    // last_check_ moves on every call, so each gap is only the time since the previous check.
    const uint32_t gap = Ticks_Since(now, last_check_);
    last_check_ = now;
    if (handled != handled_) {
        handled_ = handled;
        stalled_ms_ = 0;
    } else if (gap > kAppend_Resume_Gap_Ms) {
        stalled_ms_ = 0;  // the program was not running: a fresh start from the resume
    } else {
        stalled_ms_ += gap;
    }
    return stalled_ms_ > kAppend_Stall_Ms;
}

std::string File_Size_Text(int32_t segments, int64_t bytes, const std::string& decimal_point) {
    // Tenths of a megabyte, half to even, from whole numbers so no binary fraction decides.
    const int64_t mib = 1048576;
    const int64_t scaled = bytes * 10;
    int64_t tenths = scaled / mib;
    const int64_t rest = scaled % mib;
    // Example: 262,144 bytes are exactly 0.25 MiB and stay at 2 tenths, while 786,432 bytes are
    // exactly 0.75 MiB and go up to 8 tenths, because 7 is odd.
    if (rest * 2 > mib || (rest * 2 == mib && tenths % 2 == 1)) ++tenths;
    return std::to_string(segments) + "/ " + std::to_string(tenths / 10) + decimal_point +
           std::to_string(tenths % 10) + " MB";
}

std::string Time_Of_Day_Text(int32_t local_ms) {
    const int32_t s = local_ms / 1000;
    char buf[16];
    // Hours are taken modulo 24, so a count past midnight wraps; for example, 3,723,000 ms prints
    // as 01:02:03.
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", (s / 3600) % 24, (s / 60) % 60, s % 60);
    return buf;
}

int64_t Frames_Missing_In_Stamps(const std::vector<uint32_t>& ticks, int32_t fps) {
    if (fps <= 0) return 0;
    int64_t missing = 0;
    for (size_t i = 1; i < ticks.size(); ++i) {
        // Ticks differ modulo 2^32; a step back (never in a capture) counts nothing.
        const int32_t d = int32_t(ticks[i] - ticks[i - 1]);
        if (d <= 0) continue;
        // Example at 25 fps: a 120 ms step is 3 periods and counts 2 missing frames, while 55 ms
        // rounds to 1 period and counts none; the whole-number test below also demands at least
        // 1.5 periods, that is d >= 60 ms at 25 fps.
        const int64_t periods = std::llround(double(d) * double(fps) / 1000.0);
        if (periods >= 2 && 2 * int64_t(d) * fps >= 3000) missing += periods - 1;
    }
    return missing;
}

Capture_Loss Count_Capture_Loss(const std::vector<uint32_t>& ticks, int32_t fps, int64_t short_frames,
                                int64_t over_bound, int64_t not_written) {
    Capture_Loss l;
    l.short_frames = std::max<int64_t>(short_frames, 0);
    // Frames dropped as short also leave gaps in the stamps, so they are subtracted here to count
    // each lost frame once, and the result is kept at 0 or above.
    l.missing = std::max<int64_t>(Frames_Missing_In_Stamps(ticks, fps) - l.short_frames, 0);
    l.over_bound = std::max<int64_t>(over_bound, 0);
    l.not_written = std::max<int64_t>(not_written, 0);
    return l;
}

std::string Capture_Loss_Text(int64_t stored, const Capture_Loss& loss) {
    std::string t = std::to_string(stored) + (stored == 1 ? " frame stored" : " frames stored");
    if (loss.total() == 0) return t;
    t += ", " + std::to_string(loss.total()) + " not recorded (";
    std::string parts;
    auto add = [&](int64_t n, const char* what) {
        if (n == 0) return;
        if (!parts.empty()) parts += ", ";
        parts += std::to_string(n) + " " + what;
    };
    add(loss.missing, "missing in the arrival stamps");
    add(loss.short_frames, "short or damaged");
    add(loss.over_bound, "over the frame memory");
    add(loss.not_written, "not written to the file");
    return t + parts + ")";
}

}  // namespace kestrune::live
