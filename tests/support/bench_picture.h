#pragma once
// The picture the JPEG benchmarks encode: gradients, edges and noise, so the streams have
// a typical size. The same seed every time, so every program encodes the same pixels.
#include <cstdint>
#include <random>

#include "imaging/dib_section.h"

namespace kestrune::bench {

inline void structured_picture(cDIBSection& d, int32_t w, int32_t h) {
    d.Create(w, h);
    std::mt19937 gen(42);
    const int32_t stride = d.BytesPerScanLine();
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = d.DIBSectionBitsPtr() + size_t(y) * stride;
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t n = uint8_t(gen() & 15);
            row[3 * x] = uint8_t((x * 255) / w) ^ n;
            row[3 * x + 1] = uint8_t((y * 255) / h);
            row[3 * x + 2] = ((x / 40 + y / 40) & 1) ? 220 : uint8_t(30 + n);
        }
    }
}

}  // namespace kestrune::bench
