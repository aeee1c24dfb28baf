#pragma once
// The synthetic source "Kestrune test pattern": a race of six runners in the start-box
// colours crossing a vertical finish line at the centre of the frame at known times.
//
// Picture (rows counted from the top): a green track; the finish line is the two columns
// width/2 - 1 and width/2 in yellow; runner r (1..6) runs in lane r, lanes stacked from the
// top between 25% and 80% of the height; a runner is a block in its box colour whose
// leading (right) edge at time t (ms since the run start) lies at
//     edge(t) = width/2 + (t - crossing) * width / frame_width_time_ms
// and covers the columns [round(edge) - runner_width, round(edge) - 1]: at the crossing
// instant its last column is width/2 - 1, touching the line. The frame number is drawn as
// six seven-segment digits just right of the line above the lanes, inside every centred
// crop of the menu sizes (400x880, 600x1080, 576x720) that fits the frame. Runner 6 wears a
// red band across its middle third. An interlaced format draws each field at its own
// instant: its upper field (rows 0, 2, 4, ... from the top) at the frame's instant and its
// lower field (rows 1, 3, 5, ...) half a frame later, so a runner stands further on in the
// lower field's rows by half a frame of motion.
//
// Frame n of a run is due at start + round(n * frame_duration / 10000) ms (or at the
// explicit frame times). A one-shot timer on the clock in use fires at each frame's
// instant. As a camera's driver does with its 4 buffers, the source keeps a frame in a
// buffer from its instant until the program has handled it: when the timer fires late (a
// busy event loop), the frames due meanwhile go out one after the other, the oldest first,
// each in its own timer run, and the schedule goes on at its instants. While a frame is
// being handled its buffer is out, so at most 3 further frames are held then (fewer while
// handlers are nested). A frame due while all 4 buffers are out is lost and counted as
// dropped_late. On the fake clock timers fire at their exact instants, so no frame is late
// there unless the clock is moved without firing them (a handler that works for a while);
// a handler that sleeps inside a frame sees the frames due meanwhile delivered nested
// inside it.
// The stamp of a delivered frame is its instant (start + its offset), also when it goes
// out late, as a driver stamps a frame when it fills the buffer.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/capture/capture_component.h"

namespace kestrune::capture {

// The formats of the test pattern, in this order:
//   0 1920x1080 50 fps BGR (bottom-up, rows padded to 4 bytes)
//   1 1920x1080 50 fps YUYV (same text as 0)
//   2 1920x1080 25 fps BGR
//   3 1280x720 59.94 fps BGR (frame duration 166833)
//   4 720x576 25 fps interlaced BGR (50 fields per second)
//   5 1280x720 50 fps UYVY
//   6 1920x1080 25 fps interlaced BGR (50 fields per second, every menu crop fits)
std::vector<VideoFormat> default_pattern_formats();

// A format of the pattern: bottom-up BGR with 4-byte rows, or top-down packed YUYV/UYVY.
VideoFormat pattern_format(int32_t width, int32_t height, int64_t frame_duration,
                           bool interlaced = false, PixelFormat pf = PixelFormat::BGR24);

struct PatternSettings {
    std::string description = "Kestrune synthetic race";
    std::vector<VideoFormat> formats = default_pattern_formats();
    // Crossing instant of runners 1..6, in ms after the run start.
    std::vector<int32_t> crossing_ms = {3000, 3040, 3100, 3130, 3210, 3290};
    // The race repeats every cycle (crossing of race k = crossing + k * cycle); 0 = once.
    int32_t race_cycle_ms = 10000;
    // Time a runner takes to cross the whole frame width.
    int32_t frame_width_time_ms = 4000;
    // Explicit arrival times of frames 0, 1, ... in ms after the run start (rising). When
    // set, the stream ends after the last one. Empty: the format's regular rate.
    std::vector<int32_t> frame_times_ms;
    // Frames (by sequence number) delivered with a buffer shorter than the format says; the
    // layer drops and counts them.
    std::vector<uint64_t> short_frames;
    // Run refuses with this error text when not empty.
    std::string run_error;
};

// Settings of the built-in "Kestrune test pattern" (program-wide; read at every Run).
PatternSettings& pattern_settings();
void reset_pattern_settings();

// A source of a test table (set_source_table in capture_component.h).
struct PatternSourceEntry {
    std::string name = kTestPatternName;
    PatternSettings settings;
};

// The latest run of any pattern source, for comparing recorded times with the truth.
struct PatternRunInfo {
    uint32_t start_tick = 0;     // tick of the run start (frame 0 is due then)
    VideoFormat format;
    PatternSettings settings;
    int32_t device_number = 0;
};
std::optional<PatternRunInfo> last_pattern_run();
void clear_last_pattern_run();

// Crossing tick of a runner (1..6) in race k of the latest run; throws CaptureError when
// there was no run or the runner does not exist.
uint32_t pattern_crossing_tick(int runner, int race = 0);

// The crossing as the latest run's pictures show it: the tick of the first picture in which
// the runner (1..6) of race k touches the finish line (its last column at width/2 - 1 or
// further on). The pictures are the fields of an interlaced run (the upper one at its
// frame's stamp, the lower one half a frame later) and the frames of a progressive run.
// Throws as pattern_crossing_tick, and when the run shows no such picture.
struct PatternCrossing {
    uint32_t tick = 0;     // instant of the picture
    uint64_t frame = 0;    // number of the frame holding it
    int field = 0;         // 1 upper, 2 lower field; 0 in a progressive run
};
PatternCrossing pattern_crossing_picture(int runner, int race = 0);

// ---- Drawing, for tests and benchmarks -------------------------------------------------

// Box colour of runner 1..6 as blue, green, red bytes (the order of a BGR pixel).
struct Bgr { uint8_t b, g, r; bool operator==(const Bgr&) const = default; };
Bgr box_colour(int runner);
inline constexpr Bgr kTrackColour{40, 120, 40};
inline constexpr Bgr kLineColour{0, 230, 255};

// Rows (from the top, inclusive) of a runner's block, and its width in pixels.
struct RunnerRows { int32_t top, bottom; };
RunnerRows runner_rows(const VideoFormat& fmt, int runner);
int32_t runner_width(const VideoFormat& fmt);
// Exact leading-edge position of a runner at t ms after the run start (nearest race).
double runner_edge(const PatternSettings& s, const VideoFormat& fmt, int runner, double t_ms);

// Draws frame `number` at `t_ms` after the run start into `out` (resized to image_size).
void render_pattern(const PatternSettings& s, const VideoFormat& fmt, uint64_t number,
                    double t_ms, std::vector<uint8_t>& out);

// Reads back the frame number drawn by render_pattern: from a whole frame in its format
// (BGR, YUYV or UYVY), or from a centred crop as the capture engine makes it (a bottom-up
// 24-bit BGR image cx by cy with 4-byte rows, its top-left corner at column
// round(W/2 - cx/2), row round(H/2 - cy/2) of the frame, halves to even). -1 when the digits
// are not readable (outside the picture, or not a pattern frame).
int64_t read_frame_number(const VideoFormat& fmt, const uint8_t* frame, size_t length);
int64_t read_frame_number_in_crop(const uint8_t* crop, int32_t cx, int32_t cy,
                                  int32_t frame_width, int32_t frame_height);

}  // namespace kestrune::capture
