#pragma once
// Captured-looking frames for tests and benchmarks: 24-bit bottom-up pictures with rows
// padded to four bytes, as the capture engine stores them, in frame buffers with time
// stamps. Deterministic for a seed.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/video_buffer.h"

namespace kestrune::ktest {

enum class FrameLook {
    Race,   // sky, track and grass, dogs at seed-dependent places, light sensor noise
    Flat,   // one grey, nothing else
    Noise,  // every byte random: the worst case for JPEG
};

inline int32_t frame_pitch(int32_t w) { return (w * 3 + 3) & ~3; }

// Pixels of one frame (pitch x h bytes, bottom row first).
inline std::vector<uint8_t> make_frame_pixels(int32_t w, int32_t h, uint32_t seed, FrameLook look) {
    const int32_t pitch = frame_pitch(w);
    std::vector<uint8_t> px(static_cast<size_t>(pitch) * h, 0);
    uint32_t rng = seed * 2654435761u + 12345u;
    auto next = [&rng] {
        rng ^= rng << 13;
        rng ^= rng >> 17;
        rng ^= rng << 5;
        return rng;
    };
    for (int32_t row = 0; row < h; ++row) {
        const int32_t y = h - 1 - row;  // picture row, top = 0
        uint8_t* line = px.data() + static_cast<size_t>(row) * pitch;
        for (int32_t x = 0; x < w; ++x) {
            uint8_t b = 128, g = 128, r = 128;
            if (look == FrameLook::Noise) {
                const uint32_t v = next();
                b = static_cast<uint8_t>(v);
                g = static_cast<uint8_t>(v >> 8);
                r = static_cast<uint8_t>(v >> 16);
            } else if (look == FrameLook::Race) {
                if (y < h / 5) {  // sky
                    b = static_cast<uint8_t>(230 - y * 60 / (h / 5));
                    g = static_cast<uint8_t>(190 - y * 30 / (h / 5));
                    r = 150;
                } else if (y < h * 4 / 5) {  // sand track with lanes
                    b = 90;
                    g = 150;
                    r = 190;
                    if ((y / 40) % 2 == 0) g = 140;
                    if (x == w / 2 || x == w / 2 + 1) b = g = r = 250;  // finish line
                } else {  // grass
                    b = 40;
                    g = static_cast<uint8_t>(120 + (x * 7 + y * 3) % 30);
                    r = 50;
                }
                // Six dogs, moved by the seed.
                for (int dog = 0; dog < 6; ++dog) {
                    const int32_t cx = static_cast<int32_t>((seed * 7 + dog * 53) % static_cast<uint32_t>(w));
                    const int32_t cy = h / 5 + 40 + dog * (h * 3 / 5 - 80) / 6;
                    const int32_t dx = x - cx, dy = y - cy;
                    if (dx * dx * 4 + dy * dy * 16 < 1600) {
                        b = static_cast<uint8_t>(dog * 40);
                        g = static_cast<uint8_t>(200 - dog * 30);
                        r = static_cast<uint8_t>(60 + dog * 30);
                    }
                }
                const int32_t n = static_cast<int32_t>(next() % 9) - 4;  // sensor noise
                b = static_cast<uint8_t>(std::clamp(b + n, 0, 255));
                g = static_cast<uint8_t>(std::clamp(g + n, 0, 255));
                r = static_cast<uint8_t>(std::clamp(r + n, 0, 255));
            }
            line[x * 3] = b;
            line[x * 3 + 1] = g;
            line[x * 3 + 2] = r;
        }
    }
    return px;
}

// A frame buffer holding such a frame, stamped tick / local / delta.
inline std::unique_ptr<CVideobuff_RGB> make_frame(int32_t w, int32_t h, uint32_t seed, FrameLook look,
                                                  int32_t tick, int32_t local, int32_t delta) {
    auto buf = std::make_unique<CVideobuff_RGB>();
    const std::vector<uint8_t> px = make_frame_pixels(w, h, seed, look);
    buf->set_RGB_Length(static_cast<int32_t>(px.size()));
    buf->FillData_RGB(px.data(), px.size());
    buf->PutTimestamp(tick, local, delta);
    return buf;
}

}  // namespace kestrune::ktest
