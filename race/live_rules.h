#pragma once
// Window-free rules of the race window's live road: the guards against repeated clicks and
// early start-box reports, the live-view throttle, the texts of the frame-rate, heat-clock
// and file-size labels, and the small formulas of a recording's initiation and capture end.
//
// Every "time since" here is the difference of two 32-bit ticks taken modulo 2^32 and read
// as an unsigned number, so a guard holds across the counter's wrap and at any uptime (a
// signed reading would turn negative after 2^31 ms and block the guard for 24.8 days).
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace kestrune::live {

// Milliseconds from `earlier` to `later`, modulo 2^32, unsigned.
inline uint32_t Ticks_Since(uint32_t later, uint32_t earlier) { return later - earlier; }

constexpr uint32_t kInput_Guard_Ms = 1000;        // start-box input changes after the checks
constexpr uint32_t kCapture_End_Guard_Ms = 3000;  // capture ends after the checks
constexpr uint32_t kStart_Button_Guard_Ms = 1000; // "Start camera", "Start heat"
constexpr uint32_t kShort_Button_Guard_Ms = 300;  // "Capture" press, its release, live view, "Split"
constexpr uint32_t kKey_Hook_Guard_Ms = 150;      // keys the keyboard hook acts on
constexpr uint32_t kLive_Draw_Ms = 78;            // at most one live picture per 78 ms
constexpr uint32_t kCamera_Stop_Bound_Ms = 1000;  // longest wait for the stream's end at a stop
constexpr uint32_t kAppend_Step_Wait_Ms = 15;     // the window's events run at least this often during an append
constexpr uint32_t kAppend_Stall_Ms = 10000;      // an append with no frame encoded for this long stops
constexpr uint32_t kAppend_Resume_Gap_Ms = 2000;  // a longer gap between an append's checks: the program did not run
constexpr uint32_t kHeat_Clock_Ms = 50;           // heat clock timer
constexpr uint32_t kFps_Timer_Ms = 1000;          // frame-rate display timer

// An input change of the start box less than 1000 ms after the start-up checks is ignored.
bool Input_Change_Ignored(uint32_t now, uint32_t checks_done);
// A capture end less than 3000 ms after the start-up checks is skipped.
bool Capture_End_Skipped(uint32_t now, uint32_t checks_done);

// A button that ignores a click less than `interval` ms after its last accepted click. The
// first click is always accepted (nothing accepted yet), whatever the tick reads.
class Click_Guard {
public:
    explicit Click_Guard(uint32_t interval) : interval_(interval) {}
    // True (and the tick remembered) when the click is accepted.
    bool accept(uint32_t now);
    void reset() { last_.reset(); }

private:
    uint32_t interval_;
    std::optional<uint32_t> last_;
};

// The moment of a start signal (the tick, the milliseconds since midnight, the date and
// time), taken when the signal comes, also when it is handled after a step.
struct Start_Signal {
    uint32_t tick = 0;
    int32_t local_ms = 0;
    LocalDateTime when;
};

// One step of the live road at a time. The steps (a heat start with its initiation and its
// messages, an initiation, a capture end, a heat finish) let the window's events run while they wait for
// the disk or the operator; the start box's input changes, the "Start heat" button and the
// Capture button's press and release pass this gate, so none of them runs inside a step.
// With no step running and nothing waiting, an event runs at once. Otherwise it waits, in
// order, and runs when the outermost step ends (events that come meanwhile wait behind it),
// as its handler finds the state then.
// One kind of event is let through a step that admits it: a capture switch during a
// capture's append, whose own rule holds the new capture's frames apart from those being
// written and appends them after (nothing may wait before it, so the order stays).
class Step_Gate {
public:
    using Event = std::function<void()>;
    enum class Kind { Start_Box, Capture_Switch };

    // Runs the event now or keeps it for the end of the outermost step. True when it ran now.
    bool pass(Kind kind, Event event);
    // A step runs (and how many wait for its end).
    bool step_running() const { return depth_ > 0; }
    size_t waiting() const { return queue_.size(); }

    // While it lives, a step runs. admits_capture_switch: capture switch events run inside
    // it (a capture end's append).
    class Step {
    public:
        Step(Step_Gate& gate, bool admits_capture_switch);
        ~Step();
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;
        bool outermost() const { return outermost_; }

    private:
        Step_Gate& gate_;
        bool admits_;
        bool outermost_;
    };

private:
    void run_waiting();
    int depth_ = 0;
    int closed_depth_ = 0;     // steps that admit nothing
    bool running_waiting_ = false;
    std::deque<Event> queue_;
};

// The live view's throttle: the first frame only sets the last-drawn tick; after that a
// frame is drawn when at least 78 ms have passed since the last drawn one. Never reset, so
// a restarted camera draws its first frame at once when 78 ms have passed.
class Draw_Throttle {
public:
    bool due(uint32_t now);

private:
    uint32_t last_drawn_ = 0;
    bool started_ = false;
};

// What the frame-rate label shows after a timer tick.
struct Fps_Label {
    std::string caption;
    bool red = false;      // red, else blue
    bool changed = false;  // the caption was rewritten (and the label made visible)
};
// rate: the engine's running rate; frames_came: a frame arrived since the last tick.
// A rate above 0 shows "<rate> f/s"; 25 and 50 stay blue, anything else is red. While no
// rate is measured the old caption stays and turns red; when no frame came for a whole
// second the label shows a red "0 f/s".
Fps_Label Fps_Label_For(int16_t rate, bool frames_came, const std::string& old_caption);

// The heat clock text for the time since the heat start (" 00:12,34").
std::string Heat_Clock_Text(uint32_t now, uint32_t heat_start);

// "<dims>, <fps> fps" from the time of ten frames, or nothing when that time is not known.
std::optional<std::string> Actual_Sample_Text(const std::string& dims, int32_t ten_frames_ms);

// The engine's measured rate as the recording stores it: rounded half to even; nothing
// when it is not positive (an unmeasured rate is never written).
std::optional<int16_t> Stored_Frame_Rate(float measured);

// Progress of frame i of n, in percent, rounded half to even.
int16_t Append_Percent(int32_t i, int32_t n);

// The stall measure of a capture end's append: the time in which the encoders delivered no
// frame while the program ran. It is checked between the append's steps (about every
// kAppend_Step_Wait_Ms); a gap between two checks longer than kAppend_Resume_Gap_Ms is time
// in which the program did not run (a stopped process, a paused machine): it does not
// count, and the measure starts again, so after a resume the encoders, resumed at the same
// moment, have the whole bound to deliver before the append stops.
class Append_Stall {
public:
    Append_Stall(uint32_t now, int32_t handled) : last_check_(now), handled_(handled) {}
    // A check at `now` with `handled` frames handled so far: true when none has come for
    // kAppend_Stall_Ms of running time.
    bool check(uint32_t now, int32_t handled);
    // Running time counted since the last frame (or the last resume).
    uint32_t stalled_ms() const { return stalled_ms_; }

private:
    uint32_t last_check_;
    int32_t handled_;
    uint32_t stalled_ms_ = 0;
};

// Frames of one capture that never reached the recording, by cause.
struct Capture_Loss {
    int64_t missing = 0;     // gaps in the arrival stamps that no dropped frame explains
    int64_t short_frames = 0;  // dropped by the engine as short or undecodable
    int64_t over_bound = 0;  // not stored: the store's memory bound was reached
    int64_t not_written = 0; // stored but not written (skipped, or after a failed write)
    int64_t total() const { return missing + short_frames + over_bound + not_written; }
};
// Frames missing between the stored frames whose capture ticks are given (in order) at the
// running rate fps: a step of d ms stands for round(d / (1000 / fps)) frames, so a step
// of 1.5 frame periods or more means frames were lost. Nothing when fps is not positive.
int64_t Frames_Missing_In_Stamps(const std::vector<uint32_t>& ticks, int32_t fps);
// The loss of a capture: the stamp gaps less the dropped frames they contain, and the
// other causes as counted.
Capture_Loss Count_Capture_Loss(const std::vector<uint32_t>& ticks, int32_t fps, int64_t short_frames,
                                int64_t over_bound, int64_t not_written);
// The status text of a capture end: "<stored> frames stored, <total> not recorded (...)"
// listing the causes that are not 0; without loss "<stored> frames stored".
std::string Capture_Loss_Text(int64_t stored, const Capture_Loss& loss);

// The file-size label: "<segments>/ <megabytes, one decimal> MB", the decimal separator
// given (the system's).
std::string File_Size_Text(int32_t segments, int64_t bytes, const std::string& decimal_point);

// "hh:nn:ss" of a count of milliseconds since midnight (the time of day in refusal traces).
std::string Time_Of_Day_Text(int32_t local_ms);

}  // namespace kestrune::live
