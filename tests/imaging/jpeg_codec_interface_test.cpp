// The codec interface the recording writer and reader use: encoding a bottom-up picture
// into a caller's buffer, the size bound, the declared picture size, and the same bytes
// on every thread.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "imaging/jpeg_codec.h"

namespace kestrune {
namespace {

// A noisy bottom-up BGR picture (noise is the hardest case for the stream size).
struct Noise {
    int32_t w, h, pitch;
    std::vector<uint8_t> px;
    Noise(int32_t w_, int32_t h_, unsigned seed) : w(w_), h(h_), pitch((w_ * 3 + 3) & ~3) {
        px.resize(size_t(pitch) * size_t(h));
        std::mt19937 gen(seed);
        for (uint8_t& b : px) b = uint8_t(gen());
    }
    Jpeg_Picture picture() const { return Jpeg_Picture{px.data(), w, h, pitch}; }
};

std::vector<uint8_t> encode(const Jpeg_Picture& p, int32_t q) {
    std::vector<uint8_t> out(Jpeg_Size_Bound(p.width, p.height));
    out.resize(Jpeg_Encode(p, q, out.data(), out.size()));
    return out;
}

TEST(JpegCodecInterface, TheBoundHoldsNoiseAtFullQualityAndIsZeroForNoPicture) {
    for (auto [w, h] : {std::pair{1, 1}, {7, 5}, {400, 88}, {33, 17}}) {
        const Noise n(w, h, 3);
        const size_t bound = Jpeg_Size_Bound(w, h);
        EXPECT_LE(encode(n.picture(), 100).size(), bound) << w << "x" << h;
    }
    EXPECT_EQ(Jpeg_Size_Bound(0, 10), 0u);
    EXPECT_EQ(Jpeg_Size_Bound(10, -1), 0u);
}

TEST(JpegCodecInterface, ASmallerRoomGetsTheSameStreamOrARefusalThatWritesNothingBeyondIt) {
    const Noise n(64, 48, 5);
    const std::vector<uint8_t> full = encode(n.picture(), 60);
    // Room exactly the stream: the same bytes; the guard bytes after the room untouched.
    std::vector<uint8_t> buf(full.size() + 64, 0xA5);
    EXPECT_EQ(Jpeg_Encode(n.picture(), 60, buf.data(), full.size()), full.size());
    EXPECT_TRUE(std::equal(full.begin(), full.end(), buf.begin()));
    for (size_t i = full.size(); i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xA5) << i;
    // One byte short: refused, and nothing written anywhere in the buffer.
    std::vector<uint8_t> small(full.size() + 64, 0x5A);
    EXPECT_THROW(Jpeg_Encode(n.picture(), 60, small.data(), full.size() - 1), RuntimeError);
    for (uint8_t b : small) ASSERT_EQ(b, 0x5A);
}

TEST(JpegCodecInterface, BadPicturesAndQualitiesAreRefusedWithTheCodecsError) {
    const Noise n(16, 16, 1);
    std::vector<uint8_t> out(Jpeg_Size_Bound(16, 16));
    struct Case {
        Jpeg_Picture p;
        int32_t q;
    } cases[] = {
        {Jpeg_Picture{nullptr, 16, 16, n.pitch}, 80},   // no pixels
        {Jpeg_Picture{n.px.data(), 0, 16, n.pitch}, 80},  // no width
        {Jpeg_Picture{n.px.data(), 16, 16, 47}, 80},      // rows shorter than the width
        {n.picture(), 0},
        {n.picture(), 101},
    };
    for (const Case& c : cases) {
        try {
            Jpeg_Encode(c.p, c.q, out.data(), out.size());
            ADD_FAILURE() << "accepted quality " << c.q << " width " << c.p.width << " pitch " << c.p.pitch;
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), kJpegError);
            EXPECT_EQ(e.description().rfind("Failed to save to JPG ", 0), 0u) << e.description();
        }
    }
}

TEST(JpegCodecInterface, TheDeclaredSizeIsReadAndGarbageIsNotAPicture) {
    const Noise n(37, 21, 9);
    const std::vector<uint8_t> jpg = encode(n.picture(), 80);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(Jpeg_Picture_Size(jpg.data(), jpg.size(), w, h));
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 21);
    const std::vector<uint8_t> garbage(500, 0x17);
    EXPECT_FALSE(Jpeg_Picture_Size(garbage.data(), garbage.size(), w, h));
    EXPECT_FALSE(Jpeg_Picture_Size(jpg.data(), 0, w, h));
    EXPECT_FALSE(Jpeg_Picture_Size(nullptr, 100, w, h));
    EXPECT_FALSE(Jpeg_Picture_Size(jpg.data(), 20, w, h));  // cut before the frame's size
}

TEST(JpegCodecInterface, EveryThreadGivesTheSameBytes) {
    const Noise n(120, 80, 11);
    const std::vector<uint8_t> here = encode(n.picture(), 75);
    std::vector<std::vector<uint8_t>> there(4);
    std::vector<std::thread> threads;
    for (auto& r : there)
        threads.emplace_back([&n, &r] {
            for (int i = 0; i < 3; ++i) r = encode(n.picture(), 75);
        });
    for (auto& t : threads) t.join();
    for (const auto& r : there) EXPECT_EQ(r, here);
}

}  // namespace
}  // namespace kestrune
