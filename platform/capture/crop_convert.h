#pragma once
// Crop converters: copy one rectangle of a delivered frame, in whatever pixel format the
// source gives, into a 24-bit bottom-up BGR image with rows padded to 4 bytes. Only the
// rectangle is converted, never the whole frame (MJPEG excepted: the picture is decoded,
// then cut). Also the frame-rate limit arithmetic shared by the sources.
#include <cstddef>
#include <cstdint>

#include "platform/capture/capture_component.h"

namespace kestrune::capture {

enum class CropResult {
    Ok,
    OutOfFrame,    // the rectangle does not lie wholly inside the frame (or is empty)
    ShortBuffer,   // the frame's bytes are fewer than its format needs for the rectangle
    Unsupported,   // a pixel format this converter does not read
    DecodeFailed,  // an MJPEG frame that does not decode
};
const char* crop_result_text(CropResult r);

// Copies the cx by cy rectangle whose top-left corner is column xs, row ys of the frame
// (rows counted from the top of the picture, whatever the frame's row order) into dst:
// cy rows of dst_stride bytes (at least cx * 3), the bottom row of the rectangle first.
// Nothing is read outside [src, src + length). On any result but Ok, dst is left as it was.
CropResult crop_to_bgr(const VideoFormat& fmt, const uint8_t* src, size_t length,
                       int32_t xs, int32_t ys, int32_t cx, int32_t cy,
                       uint8_t* dst, size_t dst_stride);

// Bytes a frame of this format must have (0 for MJPEG, whose length varies).
size_t required_frame_bytes(const VideoFormat& fmt);

// Every k-th frame is kept to stay at or below max_fps: k = the smallest whole number with
// fps / k <= max_fps (1 when no limit or unknown rate). 50 -> 2, 59.94 -> 3, 25 -> 1.
int decimation_factor(int64_t frame_duration, int max_fps);

// The frame limit: frame k of a stream (k from 0) is kept when floor(k * max_fps / fps)
// steps, so a source above max_fps gives max_fps frames per second on average (30 fps keeps
// 25 of every 30 frames, 59.94 fps 25 of every 59.94), and a source at or below it keeps
// every frame. Kept frames keep their own arrival stamps.
bool keep_limited_frame(uint64_t k, int64_t frame_duration, int max_fps);
// The average frame duration after the limit (100 ns units).
int64_t limited_frame_duration(int64_t frame_duration, int max_fps);

// Choice of the device interval for a frame limit: among the intervals the device lists for
// the format (100 ns units), the shortest one whose rate lies from 94% of max_fps to
// max_fps (23.5 to 25 fps, which the rate window accepts); 0 when there is none, which means the limit keeps frames of the
// format's own rate (a slower interval, 15 fps say, would fall below the rate window).
int64_t choose_limited_interval(const int64_t* intervals, size_t count, int max_fps);

}  // namespace kestrune::capture
