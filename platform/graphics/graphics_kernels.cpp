#include "platform/graphics/graphics_kernels.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrune {

namespace {

bool overlaps(const uint8_t* a, size_t na, const uint8_t* b, size_t nb) {
    return a < b + nb && b < a + na;
}

// Row r of the picture counted from the top, in a bottom-up image.
inline uint8_t* top_row(const Image24& im, int32_t r) {
    return im.bits + static_cast<size_t>(im.height - 1 - r) * im.stride();
}

}  // namespace

bool Rotate90(const Image24& src, const Image24& dst) {
    if (!src.valid() || !dst.valid()) return false;
    if (dst.width != src.height || dst.height != src.width) return false;

    std::vector<uint8_t> scratch;
    Image24 s = src;
    if (overlaps(src.bits, src.size(), dst.bits, dst.size())) {
        scratch.assign(src.bits, src.bits + src.size());
        s.bits = scratch.data();
    }
    // Clockwise in picture coordinates (y down): source (x, y) goes to target
    // (H - 1 - y, x). With bottom-up storage, source memory row m = H - 1 - y and target
    // memory row n = W - 1 - x, so target column = m and the mapping is
    // dst[n = W-1-x][col = m] = src[m][x].
    const int32_t W = s.width, H = s.height;
    const size_t ss = s.stride(), ds = dst.stride();
    constexpr int32_t B = 16;  // tiles keep both sides in cache
    for (int32_t m0 = 0; m0 < H; m0 += B) {
        const int32_t m1 = std::min(H, m0 + B);
        for (int32_t x0 = 0; x0 < W; x0 += B) {
            const int32_t x1 = std::min(W, x0 + B);
            for (int32_t m = m0; m < m1; ++m) {
                const uint8_t* sp = s.bits + size_t(m) * ss + size_t(x0) * 3;
                uint8_t* d = dst.bits + static_cast<size_t>(W - 1 - x0) * ds + size_t(m) * 3;
                for (int32_t x = x0; x < x1; ++x) {
                    d[0] = sp[0];
                    d[1] = sp[1];
                    d[2] = sp[2];
                    sp += 3;
                    d -= ds;
                }
            }
        }
    }
    return true;
}

bool Rotate90(const uint8_t* src, uint8_t* dst, int32_t src_width, int32_t src_height,
              int32_t /*reserved*/) {
    return Rotate90(Image24{const_cast<uint8_t*>(src), src_width, src_height},
                    Image24{dst, src_height, src_width});
}

bool deinterlaceFrame2(const Image24& src, const Image24& dst, int16_t selector) {
    if (!src.valid() || !dst.valid()) return false;
    if (src.width != dst.width || src.height != dst.height) return false;
    if (selector != 1 && selector != 2) return false;
    const int32_t H = src.height;
    const size_t row_bytes = static_cast<size_t>(src.width) * 3;
    for (int32_t r = 0; r < H; ++r) {
        const uint8_t* s = top_row(src, Field_Source_Row(r, H, selector));
        uint8_t* d = top_row(dst, r);
        if (s != d) std::memmove(d, s, row_bytes);
    }
    return true;
}

int32_t Field_Source_Row(int32_t r, int32_t height, int16_t selector) {
    // Field row of each pair (rows 2k and 2k+1 from the top): 2k for the top field, 2k+1
    // for the bottom field (the row above when the last row has no partner).
    const int32_t from = (selector == 2) ? (r & ~1) : (r | 1);
    return from < height ? from : std::max(height - 2, 0);
}

bool deinterlaceFrame2(const uint8_t* src, uint8_t* dst, int16_t width, int16_t height,
                       int16_t selector) {
    return deinterlaceFrame2(Image24{const_cast<uint8_t*>(src), width, height},
                             Image24{dst, width, height}, selector);
}

bool ABlend(const Image24& a, const Image24& dst, const Image24& b, int16_t blend) {
    if (!a.valid() || !dst.valid() || !b.valid()) return false;
    if (a.width != dst.width || a.height != dst.height || b.width != dst.width ||
        b.height != dst.height)
        return false;
    const uint32_t v = static_cast<uint32_t>(std::clamp<int32_t>(blend, 0, 255));
    const uint32_t u = 255 - v;
    const size_t row_bytes = static_cast<size_t>(dst.width) * 3, stride = dst.stride();
    for (int32_t r = 0; r < dst.height; ++r) {
        const uint8_t* pa = a.bits + size_t(r) * stride;
        const uint8_t* pb = b.bits + size_t(r) * stride;
        uint8_t* pd = dst.bits + size_t(r) * stride;
        size_t i = 0;
#if defined(__SSE2__)
        // Sixteen bytes at a time in 16-bit lanes: a x u + b x v + 127 stays below 2^16,
        // and for such t, (t + 1 + (t >> 8)) >> 8 is exactly t / 255.
        const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1), half = _mm_set1_epi16(127);
        const __m128i wu = _mm_set1_epi16(static_cast<int16_t>(u)), wv = _mm_set1_epi16(static_cast<int16_t>(v));
        auto lanes = [&](__m128i x, __m128i y) {
            const __m128i t = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(x, wu), _mm_mullo_epi16(y, wv)), half);
            return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, one), _mm_srli_epi16(t, 8)), 8);
        };
        for (; i + 16 <= row_bytes; i += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + i));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + i));
            const __m128i lo = lanes(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(y, zero));
            const __m128i hi = lanes(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(y, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pd + i), _mm_packus_epi16(lo, hi));
        }
#endif
        for (; i < row_bytes; ++i)
            pd[i] = static_cast<uint8_t>((pa[i] * u + pb[i] * v + 127) / 255);
    }
    return true;
}

bool ABlend(const uint8_t* a, uint8_t* dst, const uint8_t* b, int16_t width, int16_t height,
            int16_t blend) {
    return ABlend(Image24{const_cast<uint8_t*>(a), width, height}, Image24{dst, width, height},
                  Image24{const_cast<uint8_t*>(b), width, height}, blend);
}

const char* BlendVersion() {
    static const std::array<char, 65> version = [] {
        std::array<char, 65> v{};
        const char* name = "Kestrune graphics kernels " KESTRUNE_VERSION;
        std::memset(v.data(), ' ', 64);
        std::memcpy(v.data(), name, std::min<size_t>(64, std::strlen(name)));
        return v;
    }();
    return version.data();
}

}  // namespace kestrune
