#pragma once
// Small pictures for the imaging tests.
#include <cstdint>

#include "imaging/dib_section.h"

namespace kestrune::ktest {

// Sets pixel (x, y), y counted from the top, to a colour value (red in the low byte).
inline void put_pixel(cDIBSection& d, int32_t x, int32_t y, int32_t colour) {
    uint8_t* p = d.DIBSectionBitsPtr() + size_t(d.Height() - 1 - y) * d.BytesPerScanLine() +
                 size_t(x) * 3;
    p[0] = uint8_t(colour >> 16);
    p[1] = uint8_t(colour >> 8);
    p[2] = uint8_t(colour);
}

// Fills the four quadrants (top-left, top-right, bottom-left, bottom-right) with colours.
inline void quadrants(cDIBSection& d, int32_t tl, int32_t tr, int32_t bl, int32_t br) {
    for (int32_t y = 0; y < d.Height(); ++y)
        for (int32_t x = 0; x < d.Width(); ++x) {
            const bool top = y < d.Height() / 2, left = x < d.Width() / 2;
            put_pixel(d, x, y, top ? (left ? tl : tr) : (left ? bl : br));
        }
}

// True when every channel of a and b differs by at most tol.
inline bool near_colour(int32_t a, int32_t b, int tol) {
    for (int s = 0; s < 24; s += 8) {
        const int ca = (a >> s) & 0xFF, cb = (b >> s) & 0xFF;
        if (ca - cb > tol || cb - ca > tol) return false;
    }
    return true;
}

}  // namespace kestrune::ktest
