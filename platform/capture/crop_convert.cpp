#include "platform/capture/crop_convert.h"

#include <QImage>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace kestrune::capture {

const char* pixel_format_name(PixelFormat pf) {
    switch (pf) {
        case PixelFormat::BGR24: return "BGR24";
        case PixelFormat::RGB24: return "RGB24";
        case PixelFormat::YUYV: return "YUYV";
        case PixelFormat::UYVY: return "UYVY";
        case PixelFormat::MJPEG: return "MJPEG";
    }
    return "?";
}

const char* crop_result_text(CropResult r) {
    switch (r) {
        case CropResult::Ok: return "ok";
        case CropResult::OutOfFrame: return "crop rectangle outside the frame";
        case CropResult::ShortBuffer: return "frame shorter than its format";
        case CropResult::Unsupported: return "pixel format not supported";
        case CropResult::DecodeFailed: return "frame does not decode";
    }
    return "?";
}

namespace {

int bytes_per_pixel(PixelFormat pf) {
    switch (pf) {
        case PixelFormat::BGR24:
        case PixelFormat::RGB24: return 3;
        case PixelFormat::YUYV:
        case PixelFormat::UYVY: return 2;
        case PixelFormat::MJPEG: return 0;
    }
    return 0;
}

inline uint8_t clamp8(int v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// BT.601, limited range (as capture devices send 4:2:2), 16.16 fixed point.
inline void yuv_to_bgr(int y, int u, int v, uint8_t* out) {
    const int c = (y - 16) * 76309;  // 1.164
    const int d = u - 128, e = v - 128;
    out[2] = clamp8((c + 104597 * e + 32768) >> 16);             // R = 1.164c + 1.596e
    out[1] = clamp8((c - 25675 * d - 53279 * e + 32768) >> 16);  // G
    out[0] = clamp8((c + 132201 * d + 32768) >> 16);             // B = 1.164c + 2.017d
}

// n pixels of 4:2:2 (whole pairs from src; an odd n reads the last pair whole) to BGR, by
// libyuv's BT.601 limited-range conversion (SIMD, chosen at run time for the processor):
// through a small 32-bit row that stays in the first-level cache.
void row_422_to_bgr(bool yuyv, const uint8_t* src, uint8_t* out, int32_t n) {
    constexpr int32_t kChunk = 512;  // even: every chunk but the last starts on a pair
    alignas(64) uint8_t argb[kChunk * 4];
    for (int32_t off = 0; off < n; off += kChunk) {
        const int32_t w = std::min(kChunk, n - off);
        if (yuyv)
            libyuv::YUY2ToARGB(src + size_t(off) * 2, 0, argb, 0, w, 1);
        else
            libyuv::UYVYToARGB(src + size_t(off) * 2, 0, argb, 0, w, 1);
        libyuv::ARGBToRGB24(argb, 0, out + size_t(off) * 3, 0, w, 1);
    }
}

// Offset in the source of row y (from the top of the picture).
inline size_t row_offset(const VideoFormat& fmt, int32_t y) {
    const int32_t stored = fmt.bottom_up ? fmt.height - 1 - y : y;
    return size_t(stored) * fmt.stride;
}

}  // namespace

size_t required_frame_bytes(const VideoFormat& fmt) {
    const int bpp = bytes_per_pixel(fmt.pixel_format);
    if (bpp == 0 || fmt.width <= 0 || fmt.height <= 0) return 0;
    // Every row but the last at its full stride; the last row needs only its pixels.
    return size_t(fmt.stride) * size_t(fmt.height - 1) + size_t(fmt.width) * size_t(bpp);
}

CropResult crop_to_bgr(const VideoFormat& fmt, const uint8_t* src, size_t length, int32_t xs,
                       int32_t ys, int32_t cx, int32_t cy, uint8_t* dst, size_t dst_stride) {
    if (cx <= 0 || cy <= 0 || xs < 0 || ys < 0 || fmt.width <= 0 || fmt.height <= 0 ||
        int64_t(xs) + cx > fmt.width || int64_t(ys) + cy > fmt.height)
        return CropResult::OutOfFrame;
    if (dst_stride < size_t(cx) * 3) return CropResult::OutOfFrame;
    if (src == nullptr) return CropResult::ShortBuffer;

    if (fmt.pixel_format == PixelFormat::MJPEG) {
        QImage img = QImage::fromData(src, int(std::min<size_t>(length, size_t(INT32_MAX))), "JPG");
        if (img.isNull()) return CropResult::DecodeFailed;
        if (img.width() != fmt.width || img.height() != fmt.height) return CropResult::DecodeFailed;
        img = img.convertToFormat(QImage::Format_RGB888);
        for (int32_t r = 0; r < cy; ++r) {
            const uint8_t* s = img.constScanLine(ys + r) + size_t(xs) * 3;
            uint8_t* d = dst + size_t(cy - 1 - r) * dst_stride;
            for (int32_t x = 0; x < cx; ++x) {
                d[3 * x] = s[3 * x + 2];
                d[3 * x + 1] = s[3 * x + 1];
                d[3 * x + 2] = s[3 * x];
            }
        }
        return CropResult::Ok;
    }

    const int bpp = bytes_per_pixel(fmt.pixel_format);
    if (bpp == 0 || fmt.stride < uint32_t(fmt.width) * uint32_t(bpp)) return CropResult::Unsupported;
    // The farthest byte read: the end of the rectangle in its lowest stored row. 4:2:2 reads
    // whole pixel pairs, so the pair of an odd last column is needed too.
    int32_t end_x = xs + cx;
    if (bpp == 2 && (end_x & 1)) end_x += 1;
    const size_t top = row_offset(fmt, ys), bottom = row_offset(fmt, ys + cy - 1);
    const size_t last_row = std::max(top, bottom);
    if (last_row + size_t(end_x) * size_t(bpp) > length) return CropResult::ShortBuffer;

    for (int32_t r = 0; r < cy; ++r) {
        const uint8_t* s = src + row_offset(fmt, ys + r);
        uint8_t* d = dst + size_t(cy - 1 - r) * dst_stride;
        switch (fmt.pixel_format) {
            case PixelFormat::BGR24:
                std::memcpy(d, s + size_t(xs) * 3, size_t(cx) * 3);
                break;
            case PixelFormat::RGB24: {
                const uint8_t* p = s + size_t(xs) * 3;
                for (int32_t x = 0; x < cx; ++x, p += 3) {
                    d[3 * x] = p[2];
                    d[3 * x + 1] = p[1];
                    d[3 * x + 2] = p[0];
                }
                break;
            }
            case PixelFormat::YUYV:
            case PixelFormat::UYVY: {
                const bool yuyv = fmt.pixel_format == PixelFormat::YUYV;
                const int yo = yuyv ? 0 : 1, uo = yuyv ? 1 : 0, vo = yuyv ? 3 : 2;
                int32_t x = 0;
                if (xs & 1) {  // the crop starts on the second pixel of a pair
                    const uint8_t* pair = s + size_t(xs - 1) * 2;
                    yuv_to_bgr(pair[2 + yo], pair[uo], pair[vo], d);
                    x = 1;
                }
                if (x < cx) row_422_to_bgr(yuyv, s + size_t(xs + x) * 2, d + size_t(x) * 3, cx - x);
                break;
            }
            case PixelFormat::MJPEG:
                break;
        }
    }
    return CropResult::Ok;
}

int decimation_factor(int64_t frame_duration, int max_fps) {
    if (max_fps <= 0 || frame_duration <= 0) return 1;
    // Smallest k with 1e7 / (duration * k) <= max_fps.
    const int64_t per = frame_duration * max_fps;
    const int64_t k = (10000000 + per - 1) / per;
    return int(std::max<int64_t>(1, k));
}

namespace {
// floor(k * max_fps / fps) with fps = 1e7 / frame_duration.
uint64_t limit_step(uint64_t k, int64_t frame_duration, int max_fps) {
    const unsigned __int128 p = (unsigned __int128)k * uint64_t(max_fps) * uint64_t(frame_duration);
    return uint64_t(p / 10000000u);
}
bool above_limit(int64_t frame_duration, int max_fps) {
    return max_fps > 0 && frame_duration > 0 && frame_duration * max_fps < 10000000;
}
}  // namespace

bool keep_limited_frame(uint64_t k, int64_t frame_duration, int max_fps) {
    if (!above_limit(frame_duration, max_fps) || k == 0) return true;
    return limit_step(k, frame_duration, max_fps) != limit_step(k - 1, frame_duration, max_fps);
}

int64_t limited_frame_duration(int64_t frame_duration, int max_fps) {
    if (!above_limit(frame_duration, max_fps)) return frame_duration;
    return (10000000 + max_fps / 2) / max_fps;
}

int64_t choose_limited_interval(const int64_t* intervals, size_t count, int max_fps) {
    if (max_fps <= 0) return 0;
    int64_t best = 0;
    for (size_t i = 0; i < count; ++i) {
        const int64_t iv = intervals[i];
        // Rate from 0.94 * max_fps to max_fps: 1e7 / iv <= max_fps and 1e7 / iv * 100 >= 94 * max_fps.
        if (iv <= 0 || iv * max_fps < 10000000 || iv * max_fps * 94 > 1000000000) continue;
        if (best == 0 || iv < best) best = iv;
    }
    return best;
}

}  // namespace kestrune::capture
