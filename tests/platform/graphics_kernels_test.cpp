#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "platform/graphics/graphics_kernels.h"

namespace kestrune {
namespace {

// An image with its own storage; padding bytes hold 0xEE so stray writes show.
struct Pic {
    Pic(int32_t w, int32_t h) : width(w), height(h), bytes(Image24::stride_for(w) * size_t(h), 0xEE) {}
    Image24 view() { return Image24{bytes.data(), width, height}; }
    // Pixel (x, y), y from the top, as one number.
    uint32_t get(int32_t x, int32_t y) const {
        const uint8_t* p = bytes.data() + size_t(height - 1 - y) * Image24::stride_for(width) + size_t(x) * 3;
        return p[0] | p[1] << 8 | p[2] << 16;
    }
    void set(int32_t x, int32_t y, uint32_t v) {
        uint8_t* p = bytes.data() + size_t(height - 1 - y) * Image24::stride_for(width) + size_t(x) * 3;
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
    }
    void number_pixels() {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) set(x, y, uint32_t(y * 1000 + x + 1));
    }
    bool padding_untouched() const {
        const size_t stride = Image24::stride_for(width), used = size_t(width) * 3;
        for (int32_t r = 0; r < height; ++r)
            for (size_t i = used; i < stride; ++i)
                if (bytes[r * stride + i] != 0xEE) return false;
        return true;
    }
    int32_t width, height;
    std::vector<uint8_t> bytes;
};

TEST(Rotate90, TurnsClockwise) {
    Pic src(3, 2), dst(2, 3);
    src.number_pixels();
    ASSERT_TRUE(Rotate90(src.view(), dst.view()));
    // The top row becomes the right column, read downwards.
    EXPECT_EQ(dst.get(1, 0), src.get(0, 0));
    EXPECT_EQ(dst.get(1, 2), src.get(2, 0));
    EXPECT_EQ(dst.get(0, 0), src.get(0, 1));
    EXPECT_EQ(dst.get(0, 2), src.get(2, 1));
    EXPECT_TRUE(dst.padding_untouched());
}

TEST(Rotate90, FourTurnsGiveTheOriginal) {
    for (auto [w, h] : {std::pair{7, 5}, {1, 9}, {33, 70}, {64, 64}}) {
        Pic a(w, h), b(h, w), c(w, h), d(h, w), e(w, h);
        a.number_pixels();
        ASSERT_TRUE(Rotate90(a.view(), b.view()));
        ASSERT_TRUE(Rotate90(b.view(), c.view()));
        ASSERT_TRUE(Rotate90(c.view(), d.view()));
        ASSERT_TRUE(Rotate90(d.view(), e.view()));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) ASSERT_EQ(e.get(x, y), a.get(x, y)) << w << "x" << h;
        EXPECT_TRUE(e.padding_untouched());
        // Two turns: upside down.
        EXPECT_EQ(c.get(0, 0), a.get(w - 1, h - 1));
    }
    // The address form takes the target as the turned size.
    Pic s(5, 3), t(3, 5);
    s.number_pixels();
    ASSERT_TRUE(Rotate90(s.bytes.data(), t.bytes.data(), 5, 3, 0));
    EXPECT_EQ(t.get(2, 0), s.get(0, 0));
}

TEST(Rotate90, RefusesMismatchedGeometryAndWorksInPlace) {
    Pic src(4, 3), wrong(4, 3);
    src.number_pixels();
    const auto before = wrong.bytes;
    EXPECT_FALSE(Rotate90(src.view(), wrong.view()));
    EXPECT_EQ(wrong.bytes, before);
    EXPECT_FALSE(Rotate90(Image24{}, wrong.view()));
    EXPECT_FALSE(Rotate90(src.view(), Image24{nullptr, 3, 4}));

    Pic sq(6, 6), ref(6, 6);
    sq.number_pixels();
    ASSERT_TRUE(Rotate90(sq.view(), ref.view()));
    ASSERT_TRUE(Rotate90(sq.view(), sq.view()));
    EXPECT_EQ(sq.bytes, ref.bytes);
}

// Colour of pixel x in row k of a field (k counted from the field's top), for the two
// fields (0: top, 1: bottom): no two pixels of the two fields alike.
uint32_t field_colour(int field, int32_t k, int32_t x) {
    return field == 0 ? 0x400000u + uint32_t(k) * 0x100u + uint32_t(x)
                      : 0x00A000u + uint32_t(k) * 0x10000u + uint32_t(x) * 3u;
}

// Writes pixel (x, y), y from the top, straight into the bytes of a bottom-up 24-bit picture
// with 4-byte rows, without the kernels' image description.
void put(std::vector<uint8_t>& bytes, int32_t w, int32_t h, int32_t x, int32_t y, uint32_t c) {
    const size_t stride = (size_t(w) * 3 + 3) / 4 * 4;
    uint8_t* p = bytes.data() + size_t(h - 1 - y) * stride + size_t(x) * 3;
    p[0] = uint8_t(c);
    p[1] = uint8_t(c >> 8);
    p[2] = uint8_t(c >> 16);
}

TEST(Deinterlace, SelectorsTakeTheTopOrBottomField) {
    // The interlaced frame is woven by hand: its top-field rows (0, 2, 4, ... from the top) are
    // the rows of one field picture, its bottom-field rows (1, 3, ...) those of another. Made
    // full size, a field shows its own picture with every row doubled: field row k on frame
    // rows 2k and 2k+1. A frame of odd height has one top-field row more; the bottom field
    // shows its last row once more there. A one-row frame has no bottom field and keeps its row.
    constexpr int32_t W = 5;
    for (int32_t H : {6, 7, 2, 1, 24, 31}) {
        Pic woven(W, H), top_expected(W, H), bottom_expected(W, H);
        const int32_t top_rows = (H + 1) / 2, bottom_rows = H / 2;
        for (int32_t x = 0; x < W; ++x) {
            for (int32_t k = 0; k < top_rows; ++k) put(woven.bytes, W, H, x, 2 * k, field_colour(0, k, x));
            for (int32_t k = 0; k < bottom_rows; ++k) put(woven.bytes, W, H, x, 2 * k + 1, field_colour(1, k, x));
            for (int32_t k = 0; k < top_rows; ++k) {
                put(top_expected.bytes, W, H, x, 2 * k, field_colour(0, k, x));
                if (2 * k + 1 < H) put(top_expected.bytes, W, H, x, 2 * k + 1, field_colour(0, k, x));
            }
            for (int32_t k = 0; k < bottom_rows; ++k) {
                put(bottom_expected.bytes, W, H, x, 2 * k, field_colour(1, k, x));
                put(bottom_expected.bytes, W, H, x, 2 * k + 1, field_colour(1, k, x));
            }
            if (H % 2 == 1)
                put(bottom_expected.bytes, W, H, x, H - 1,
                    bottom_rows > 0 ? field_colour(1, bottom_rows - 1, x) : field_colour(0, 0, x));
        }
        Pic top(W, H), bottom(W, H);
        ASSERT_TRUE(deinterlaceFrame2(woven.view(), top.view(), 2));
        ASSERT_TRUE(deinterlaceFrame2(woven.view(), bottom.view(), 1));
        // Every byte, the row padding (0xEE, untouched) included.
        EXPECT_EQ(top.bytes, top_expected.bytes) << "height " << H;
        EXPECT_EQ(bottom.bytes, bottom_expected.bytes) << "height " << H;
    }
}

TEST(Deinterlace, InPlaceAndRefusals) {
    Pic src(3, 4);
    src.number_pixels();
    Pic expect(3, 4);
    ASSERT_TRUE(deinterlaceFrame2(src.view(), expect.view(), 1));
    ASSERT_TRUE(deinterlaceFrame2(src.bytes.data(), src.bytes.data(), 3, 4, 1));
    EXPECT_EQ(src.bytes, expect.bytes);

    Pic a(3, 4), other(3, 5);
    const auto before = other.bytes;
    for (int16_t sel : {0, 3, -1}) EXPECT_FALSE(deinterlaceFrame2(a.view(), a.view(), sel));
    EXPECT_FALSE(deinterlaceFrame2(a.view(), other.view(), 1));
    EXPECT_EQ(other.bytes, before);
}

TEST(ABlend, WeightsTheThirdPicture) {
    Pic a(3, 2), b(3, 2), out(3, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) {
            a.set(x, y, 0x000000);
            b.set(x, y, 0xFFC864);  // bytes 0x64, 0xC8, 0xFF
        }
    struct Case {
        int16_t v;
        uint32_t want;
    };
    for (const Case& c : {Case{0, 0x000000}, Case{255, 0xFFC864}, Case{300, 0xFFC864},
                          Case{-5, 0x000000}, Case{51, 0x332814}}) {
        ASSERT_TRUE(ABlend(a.view(), out.view(), b.view(), c.v));
        EXPECT_EQ(out.get(2, 1), c.want) << c.v;
        EXPECT_TRUE(out.padding_untouched());
    }
    Pic small(2, 2);
    EXPECT_FALSE(ABlend(a.view(), out.view(), small.view(), 10));
    EXPECT_TRUE(ABlend(a.bytes.data(), a.bytes.data(), b.bytes.data(), 3, 2, 255));
    EXPECT_EQ(a.get(0, 0), 0xFFC864u);
}

// Pictures of many widths (whole blocks of bytes and the bytes after them), each byte
// against the nearest whole number to a x (255 - v) / 255 + b x v / 255.
TEST(ABlend, EveryByteOfWidePicturesIsTheRoundedWeightedMean) {
    std::mt19937 rng(7);
    for (int32_t width : {5, 6, 16, 37, 720}) {
        Pic a(width, 3), b(width, 3), out(width, 3);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < width; ++x) {
                a.set(x, y, rng() & 0xFFFFFF);
                b.set(x, y, rng() & 0xFFFFFF);
            }
        // The extremes of each byte too.
        a.set(0, 0, 0xFFFFFF);
        b.set(0, 0, 0xFFFFFF);
        a.set(1, 0, 0x000000);
        b.set(1, 0, 0xFFFFFF);
        for (int16_t v : {int16_t{0}, int16_t{1}, int16_t{51}, int16_t{127}, int16_t{128}, int16_t{200}, int16_t{254},
                          int16_t{255}}) {
            ASSERT_TRUE(ABlend(a.view(), out.view(), b.view(), v));
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t x = 0; x < width; ++x)
                    for (int k = 0; k < 3; ++k) {
                        const int ca = (a.get(x, y) >> (8 * k)) & 255, cb = (b.get(x, y) >> (8 * k)) & 255;
                        const long want = std::lround((ca * (255.0 - v) + cb * double(v)) / 255.0);
                        ASSERT_EQ((out.get(x, y) >> (8 * k)) & 255, want) << width << " " << v << " " << x << "," << y;
                    }
            EXPECT_TRUE(out.padding_untouched());
        }
        // Into one of its own inputs.
        Pic expect(width, 3);
        ASSERT_TRUE(ABlend(a.view(), expect.view(), b.view(), 90));
        ASSERT_TRUE(ABlend(a.view(), a.view(), b.view(), 90));
        EXPECT_EQ(a.bytes, expect.bytes) << width;
    }
}

TEST(BlendVersion, IsSixtyFourCharacters) {
    const char* v = BlendVersion();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(std::strlen(v), 64u);
    EXPECT_EQ(std::string(v).rfind("Kestrune graphics kernels ", 0), 0u);
}

}  // namespace
}  // namespace kestrune
