#pragma once
// Bilinear resampling of 32-bit pictures, for showing a picture smaller (or larger) than it
// is drawn. Pixel centres are aligned: destination pixel (x, y) samples the source at
// ((x + 0.5) * source width / destination width - 0.5, the same for y), limited to the
// picture; the two nearest columns and rows are weighted in steps of 1/128. Each of the
// four bytes of a pixel is resampled alone.
#include <QImage>
#include <cstdint>
#include <vector>

namespace kestrune {

class Picture_Scaler {
public:
    // `simd` false keeps to the plain code, which gives the same bytes (tests).
    explicit Picture_Scaler(bool simd = true) : simd_(simd) {}

    // dst, at its own size, becomes src resampled. Both must be 32-bit pictures (RGB32,
    // ARGB32 or ARGB32_Premultiplied) and not empty; false, writing nothing, otherwise.
    bool Scale(const QImage& src, QImage& dst);
    // The part `part` of src resampled to `size`, written into dst with that picture's
    // origin at `at`: pixel (x, y) of `part` goes to dst's pixel `at` + (x, y). Nothing
    // outside dst is written. False, writing nothing, when either picture is not 32-bit or
    // empty, or part does not lie within `size`.
    bool Scale(const QImage& src, QSize size, QImage& dst, QPoint at, const QRect& part);

    // The taps of one axis: destination position i takes (128 - frac) parts of source
    // position first and frac parts of second (0 <= frac < 128; second is first + 1,
    // or first at the picture's end and where frac is 0).
    struct Tap {
        int32_t first = 0;
        int32_t second = 0;
        int32_t frac = 0;
    };
    static std::vector<Tap> Taps(int32_t source, int32_t destination);

private:
    void plan(int32_t sw, int32_t sh, int32_t dw, int32_t dh);

    bool simd_ = true;
    int32_t sw_ = 0, sh_ = 0, dw_ = 0, dh_ = 0;
    std::vector<Tap> columns_, rows_;
    // Eight destination columns at a time, from 16 source columns read from `base`: the
    // place of each column's two taps among them (0 to 15), and the weights of each
    // pixel's four bytes in the order the kernel multiplies them.
    struct Group {
        int32_t base = 0;
        int32_t first[8] = {}, second[8] = {};
        int8_t weights[2][32] = {};
    };
    std::vector<Group> groups_;
    // The groups' columns of one row (x86 with AVX2 only).
    static void columns_avx2(const uint8_t* row, uint8_t* d, const Group* groups, size_t count);
    std::vector<uint8_t> row_;  // the two source rows weighted, one row of the source's width
};

}  // namespace kestrune
