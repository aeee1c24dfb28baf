#include "imaging/picture_scale.h"

#include "imaging/device_context.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace kestrune {

namespace {

// (128 - frac) parts of a and frac parts of b, to the nearest unit (halves up).
inline uint8_t weigh(uint8_t a, uint8_t b, int32_t frac) {
    return uint8_t((a * (128 - frac) + b * frac + 64) >> 7);
}

void blend_rows_scalar(const uint8_t* a, const uint8_t* b, uint8_t* d, int32_t n, int32_t frac) {
    for (int32_t i = 0; i < n; ++i) d[i] = weigh(a[i], b[i], frac);
}

void columns_scalar(const uint8_t* row, uint8_t* d, const Picture_Scaler::Tap* taps, int32_t from, int32_t to) {
    for (int32_t x = from; x < to; ++x) {
        const uint8_t* a = row + size_t(taps[x].first) * 4;
        const uint8_t* b = row + size_t(taps[x].second) * 4;
        for (int c = 0; c < 4; ++c) d[size_t(x) * 4 + c] = weigh(a[c], b[c], taps[x].frac);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The same sums 32 bytes at a time: each byte pair (a, b) multiplied by (128 - frac,
// frac) and added in 16 bits, which holds 255 x 128 and the rounding.
__attribute__((target("avx2"))) void blend_rows_avx2(const uint8_t* a, const uint8_t* b, uint8_t* d, int32_t n,
                                                     int32_t frac) {
    const __m256i w = _mm256_set1_epi16(int16_t((frac << 8) | (128 - frac)));
    const __m256i half = _mm256_set1_epi16(64);
    int32_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        __m256i lo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(va, vb), w);
        __m256i hi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(va, vb), w);
        lo = _mm256_srli_epi16(_mm256_add_epi16(lo, half), 7);
        hi = _mm256_srli_epi16(_mm256_add_epi16(hi, half), 7);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_packus_epi16(lo, hi));
    }
    blend_rows_scalar(a + i, b + i, d + i, n - i, frac);
}

bool have_avx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}
#else
bool have_avx2() { return false; }
#endif

}  // namespace

#if defined(__x86_64__) || defined(__i386__)
// Eight destination pixels from the 16 source pixels at the group's base: each tap taken
// out of the half that holds it, the two taps' bytes paired and weighted.
__attribute__((target("avx2"))) void Picture_Scaler::columns_avx2(const uint8_t* row, uint8_t* d, const Group* g,
                                                                  size_t count) {
    const __m256i half = _mm256_set1_epi16(64);
    const __m256i eight = _mm256_set1_epi32(8);
    for (size_t k = 0; k < count; ++k, d += 32) {
        const uint32_t* s = reinterpret_cast<const uint32_t*>(row) + g[k].base;
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 8));
        const __m256i i = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g[k].first));
        const __m256i j = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g[k].second));
        const __m256i a = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(high, i), _mm256_permutevar8x32_epi32(low, i),
                                             _mm256_cmpgt_epi32(eight, i));
        const __m256i b = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(high, j), _mm256_permutevar8x32_epi32(low, j),
                                             _mm256_cmpgt_epi32(eight, j));
        __m256i lo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b),
                                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g[k].weights[0])));
        __m256i hi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b),
                                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g[k].weights[1])));
        lo = _mm256_srli_epi16(_mm256_add_epi16(lo, half), 7);
        hi = _mm256_srli_epi16(_mm256_add_epi16(hi, half), 7);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_packus_epi16(lo, hi));
    }
}
#endif

std::vector<Picture_Scaler::Tap> Picture_Scaler::Taps(int32_t source, int32_t destination) {
    std::vector<Tap> taps(size_t(std::max(destination, 0)));
    if (source <= 0 || destination <= 0) return taps;
    const int64_t last = int64_t(source - 1) * 128;
    for (int32_t i = 0; i < destination; ++i) {
        // The sampling position in 1/128 of a source pixel, to the nearest (halves up):
        // ((2i + 1) source / (2 destination) - 1/2) x 128.
        const int64_t t = (int64_t(2 * i + 1) * source * 128 + destination) / (2 * int64_t(destination)) - 64;
        const int64_t at = std::clamp<int64_t>(t, 0, last);
        Tap& tap = taps[size_t(i)];
        tap.first = int32_t(at >> 7);
        tap.frac = int32_t(at & 127);
        tap.second = tap.frac ? tap.first + 1 : tap.first;
    }
    return taps;
}

void Picture_Scaler::plan(int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
    if (sw == sw_ && sh == sh_ && dw == dw_ && dh == dh_) return;
    sw_ = sw, sh_ = sh, dw_ = dw, dh_ = dh;
    columns_ = Taps(sw, dw);
    rows_ = Taps(sh, dh);
    row_.assign(size_t(sw) * 4, 0);
    groups_.clear();
    if (sw < 16) return;
    // Whole groups whose taps lie within 16 source columns; the columns after the last
    // such group go the plain way.
    for (int32_t x = 0; x + 8 <= dw; x += 8) {
        Group g;
        g.base = std::min(columns_[size_t(x)].first, sw - 16);
        bool fits = true;
        for (int k = 0; k < 8; ++k) {
            const Tap& t = columns_[size_t(x + k)];
            g.first[k] = t.first - g.base;
            g.second[k] = t.second - g.base;
            fits = fits && g.second[k] <= 15;
            // unpacklo pairs pixels 0, 1 | 4, 5; unpackhi 2, 3 | 6, 7 (one per 16-byte lane).
            int8_t* w = g.weights[(k / 2) % 2] + (k / 4) * 16 + (k % 2) * 8;
            // A tap of frac 0 reads one pixel twice: half and half (128 does not fit a byte).
            const int8_t w0 = int8_t(t.frac ? 128 - t.frac : 64), w1 = int8_t(t.frac ? t.frac : 64);
            for (int c = 0; c < 4; ++c) w[2 * c] = w0, w[2 * c + 1] = w1;
        }
        if (!fits) break;
        groups_.push_back(g);
    }
}

bool Picture_Scaler::Scale(const QImage& src, QImage& dst) {
    return Scale(src, dst.size(), dst, QPoint(0, 0), dst.rect());
}

bool Picture_Scaler::Scale(const QImage& src, QSize size, QImage& dst, QPoint at, const QRect& part) {
    if (src.isNull() || dst.isNull() || !Is_32bit_Format(src.format()) || !Is_32bit_Format(dst.format())) return false;
    if (size.isEmpty() || !QRect(QPoint(0, 0), size).contains(part)) return false;
    // Only what lands inside dst.
    const QRect area = part & dst.rect().translated(-at);
    if (area.isEmpty()) return true;
    plan(src.width(), src.height(), size.width(), size.height());
    const bool avx2 = simd_ && have_avx2();
    // The groups wholly inside the columns asked for; the columns on either side of them
    // go the plain way.
    const int32_t x0 = area.left(), x1 = area.right() + 1;
    const size_t g0 = avx2 ? size_t((x0 + 7) / 8) : 0;
    const size_t g1 = avx2 ? std::max(g0, std::min(groups_.size(), size_t(x1 / 8))) : 0;
    const int32_t simd_from = int32_t(g0) * 8, simd_to = int32_t(g1) * 8;
    const int32_t row_bytes = sw_ * 4;
    uchar* const out = dst.bits();
    const qsizetype out_stride = dst.bytesPerLine();
    for (int32_t y = area.top(); y <= area.bottom(); ++y) {
        const Tap& r = rows_[size_t(y)];
        const uint8_t* row = src.constScanLine(r.first);
        const uint8_t* next = src.constScanLine(r.second);
        // Rows alike weigh to the same row (a field made full size is rows in pairs).
        if (r.frac && std::memcmp(row, next, size_t(row_bytes)) != 0) {
#if defined(__x86_64__) || defined(__i386__)
            if (avx2)
                blend_rows_avx2(row, next, row_.data(), row_bytes, r.frac);
            else
#endif
                blend_rows_scalar(row, next, row_.data(), row_bytes, r.frac);
            row = row_.data();
        }
        // Destination column x of the picture lands at dst column at.x() + x.
        uint8_t* d = out + (at.y() + y) * out_stride + qsizetype(at.x()) * 4;
        if (g1 > g0) {
            columns_scalar(row, d, columns_.data(), x0, simd_from);
#if defined(__x86_64__) || defined(__i386__)
            columns_avx2(row, d + size_t(simd_from) * 4, groups_.data() + g0, g1 - g0);
#endif
            columns_scalar(row, d, columns_.data(), simd_to, x1);
        } else {
            columns_scalar(row, d, columns_.data(), x0, x1);
        }
    }
    return true;
}

}  // namespace kestrune
