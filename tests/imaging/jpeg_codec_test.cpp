/*
 * Tests the JPEG save and load wrappers around cDIBSection. Saving encodes into a caller's buffer
 * and passes the length in and out. Loading resizes the target section to the stream's picture.
 * Tests build pictures with the shared quadrant helper and encode them with the local encode
 * helper. They check the result with Qt's own reader or with LoadJPGFromMemory, comparing colours
 * within a tolerance because JPEG is lossy. Failure tests check the error number and description
 * prefix, the untouched length and buffer, and, for loads, which messages reached the recording
 * prompter that Program_Scope provides.
 */
#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <vector>

#include "core/errors.h"
#include "imaging/jpeg_codec.h"
#include "platform/prompter.h"
#include "tests/imaging/imaging_helpers.h"
#include "tests/support/test_scope.h"

namespace kestrune {
namespace {

using ktest::near_colour;

// Colour values keep red in the low byte, as put_pixel stores them, so blue is 0xFF0000.
constexpr int32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

// A 64x48 picture with four coloured quadrants.
void quadrant_picture(cDIBSection& d, int32_t w = 64, int32_t h = 48) {
    ASSERT_TRUE(d.Create(w, h));
    // Top-left red, top-right green, bottom-left blue, bottom-right white; for 64x48 the split
    // lies at x 32 and y 24.
    ktest::quadrants(d, kRed, kGreen, kBlue, kWhite);
}

std::vector<uint8_t> encode(cDIBSection& d, int32_t quality = 80) {
    // The room is the uncompressed picture plus 4096 bytes.
    std::vector<uint8_t> out(d.SizeImage() + 4096);
    int32_t size = static_cast<int32_t>(out.size());
    // size goes in as the room and comes back as the stream length, so out is then cut to that
    // length.
    EXPECT_TRUE(SaveJPGToMemory(d, out.data(), size, quality));
    out.resize(size_t(size));
    return out;
}

TEST(JpegCodec, RoundTripIsUprightForAnIndependentReaderAndForUs) {
    cDIBSection d;
    quadrant_picture(d, 64, 48);
    const std::vector<uint8_t> jpg = encode(d);
    ASSERT_GT(jpg.size(), 100u);

    // Qt's reader decodes the stream independently of our loader.
    QImage q = QImage::fromData(jpg.data(), int(jpg.size()), "JPG");
    ASSERT_FALSE(q.isNull());
    ASSERT_EQ(q.width(), 64);
    ASSERT_EQ(q.height(), 48);
    auto qc = [&](int x, int y) { return qcolor_to_colour(q.pixelColor(x, y)); };
    // Each probe point lies at least 8 pixels inside its quadrant, and 24 per channel allows for
    // JPEG loss.
    EXPECT_TRUE(near_colour(qc(8, 8), kRed, 24));
    EXPECT_TRUE(near_colour(qc(56, 8), kGreen, 24));
    EXPECT_TRUE(near_colour(qc(8, 40), kBlue, 24));
    EXPECT_TRUE(near_colour(qc(56, 40), kWhite, 24));

    cDIBSection back;
    // A 5x5 target shows that loading replaces the section's size with the stream's.
    ASSERT_TRUE(back.Create(5, 5));  // another size: decoding resizes it
    ASSERT_TRUE(LoadJPGFromMemory(back, jpg.data(), int32_t(jpg.size())));
    EXPECT_EQ(back.Width(), 64);
    EXPECT_EQ(back.Height(), 48);
    EXPECT_TRUE(near_colour(back.Pixel_Long(8, 8), kRed, 24));
    EXPECT_TRUE(near_colour(back.Pixel_Long(56, 8), kGreen, 24));
    EXPECT_TRUE(near_colour(back.Pixel_Long(8, 40), kBlue, 24));
    EXPECT_TRUE(near_colour(back.Pixel_Long(56, 40), kWhite, 24));
}

// Rows of 3w bytes (3, 9, 15, 51, 1203) are never a multiple of four.
TEST(JpegCodec, OddWidthsKeepRowPadding) {
    // Widths whose rows carry padding bytes.
    for (int32_t w : {1, 3, 5, 17, 401}) {
        cDIBSection d;
        quadrant_picture(d, w, 10);
        const std::vector<uint8_t> jpg = encode(d, 95);
        cDIBSection back;
        ASSERT_TRUE(LoadJPGFromMemory(back, jpg.data(), int32_t(jpg.size()))) << w;
        ASSERT_EQ(back.Width(), w);
        // Row 9 is the bottom row of 10, and x = w - 1 is never below w / 2, so this pixel is
        // white for every width, even w = 1.
        EXPECT_TRUE(near_colour(back.Pixel_Long(w - 1, 9), kWhite, 40)) << w;
    }
}

TEST(JpegCodec, LengthOutAndBytesBeyondItUntouched) {
    cDIBSection d;
    quadrant_picture(d, 64, 48);
    const std::vector<uint8_t> ref = encode(d);
    // Both a room larger than any stream and a room just big enough.
    for (size_t room : {size_t(d.SizeImage()) * 2 + 65536, ref.size(), ref.size() + 7}) {
        // 16 guard bytes of 0xAB past the room show that nothing is written beyond the stream's
        // end.
        std::vector<uint8_t> out(room + 16, 0xAB);
        int32_t size = int32_t(room);
        ASSERT_TRUE(SaveJPGToMemory(d, out.data(), size, 80)) << room;
        EXPECT_EQ(size_t(size), ref.size()) << room;
        EXPECT_TRUE(std::equal(ref.begin(), ref.end(), out.begin())) << room;
        for (size_t i = size_t(size); i < out.size(); ++i) ASSERT_EQ(out[i], 0xAB) << room << " " << i;
    }
}

TEST(JpegCodec, EncodingFailuresRaise26001AndKeepTheLength) {
    cDIBSection d;
    quadrant_picture(d, 64, 48);
    const size_t need = encode(d).size();
    std::vector<uint8_t> out(need, 0xCD);

    struct Case {
        const char* what;
        int32_t room;
        int32_t quality;
        bool picture;
    };
    // "no picture" uses a section that was never created.
    for (const Case& c : {Case{"one byte short", int32_t(need) - 1, 80, true},
                          Case{"tiny room", 10, 80, true}, Case{"zero room", 0, 80, true},
                          Case{"quality 0", int32_t(need), 0, true},
                          Case{"quality 101", int32_t(need), 101, true},
                          Case{"no picture", int32_t(need), 80, false}}) {
        cDIBSection empty;
        cDIBSection& src = c.picture ? d : empty;
        int32_t size = c.room;
        try {
            SaveJPGToMemory(src, out.data(), size, c.quality);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), 26001) << c.what;
            EXPECT_EQ(e.description().rfind("Failed to save to JPG ", 0), 0u)
                << c.what << ": " << e.description();
        }
        // A refused save leaves the length at the room that was passed in.
        EXPECT_EQ(size, c.room) << c.what;
    }
    // A room too small never writes past itself.
    std::vector<uint8_t> small(64 + 16, 0xEE);
    int32_t size = 64;
    EXPECT_THROW(SaveJPGToMemory(d, small.data(), size, 80), RuntimeError);
    // The whole buffer, including the 64 bytes of room, must stay 0xEE, so a refusal writes
    // nothing at all.
    for (size_t i = 0; i < small.size(); ++i) ASSERT_EQ(small[i], 0xEE) << i;
}

TEST(JpegCodec, GreyStreamsDecodeToEqualChannels) {
    // Top five rows black and bottom five at 200, saved by Qt as a one-channel stream.
    QImage grey(20, 10, QImage::Format_Grayscale8);
    grey.fill(0);
    for (int y = 5; y < 10; ++y) std::memset(grey.scanLine(y), 200, 20);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(grey.save(&buf, "JPG", 95));

    cDIBSection d;
    ASSERT_TRUE(LoadJPGFromMemory(d, reinterpret_cast<const uint8_t*>(bytes.constData()),
                                  int32_t(bytes.size())));
    ASSERT_EQ(d.Width(), 20);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            const int32_t c = d.Pixel_Long(x, y);
            const int red = c & 0xFF;
            // Equal channels means c is red times 0x010101, for example 200 gives 0xC8C8C8.
            ASSERT_EQ(c, red * 0x010101) << x << "," << y;
        }
    EXPECT_NEAR(d.Pixel_Long(10, 1) & 0xFF, 0, 8);
    EXPECT_NEAR(d.Pixel_Long(10, 8) & 0xFF, 200, 8);
}

// Offset of the frame header's height field (after FF C0 and its length, precision).
size_t sof_size_field(const std::vector<uint8_t>& jpg) {
    // Looks for an SOF0 or SOF2 marker; i + 5 skips the two marker bytes, two length bytes and the
    // precision byte. The i + 9 bound keeps the four size bytes inside the stream; 0 means no
    // frame header was found.
    for (size_t i = 0; i + 9 < jpg.size(); ++i)
        if (jpg[i] == 0xFF && (jpg[i + 1] == 0xC0 || jpg[i + 1] == 0xC2)) return i + 5;
    return 0;
}

TEST(JpegCodec, DamagedCutAndOversizedStreamsAreRefused) {
    // Program_Scope supplies env.prompter, which records each message call.
    test::Program_Scope env;
    // Only a stream whose header cannot be read is said so, once, as the operator sees it.
    auto said_unreadable = [&](bool unreadable) {
        const auto calls = env.prompter.calls;
        env.prompter.clear();
        if (!unreadable) return calls.empty();
        return calls.size() == 1 && calls[0].kind == RecordingPrompter::Call::Message &&
               calls[0].text == "Failed to read JPG" && calls[0].buttons == MsgButtons::OK &&
               calls[0].icon == MsgIcon::Exclamation && calls[0].title.empty();
    };
    cDIBSection d;
    ASSERT_TRUE(d.Create(64, 48));
    std::mt19937 gen(7);
    for (int32_t i = 0; i < d.SizeImage(); ++i) d.DIBSectionBitsPtr()[i] = uint8_t(gen());
    const std::vector<uint8_t> good = encode(d, 90);

    cDIBSection target;
    ASSERT_TRUE(target.Create(3, 2));
    // A known fill shows whether a failed load left the target's size and pixels unchanged.
    target.Fill_with_RGB(0x123456);
    auto keeps_picture = [&] {
        return target.Width() == 3 && target.Height() == 2 && target.Pixel_Long(2, 1) == 0x123456;
    };

    std::vector<uint8_t> garbage(500);
    for (auto& b : garbage) b = uint8_t(gen());
    // Streams whose header cannot be read.
    EXPECT_FALSE(LoadJPGFromMemory(target, garbage.data(), int32_t(garbage.size())));
    EXPECT_TRUE(said_unreadable(true));
    EXPECT_TRUE(keeps_picture());
    EXPECT_FALSE(LoadJPGFromMemory(target, good.data(), 0));
    EXPECT_TRUE(said_unreadable(true));
    EXPECT_FALSE(LoadJPGFromMemory(target, nullptr, 100));
    EXPECT_TRUE(said_unreadable(true));
    EXPECT_FALSE(LoadJPGFromMemory(target, good.data(), 20));  // header cut
    EXPECT_TRUE(said_unreadable(true));
    EXPECT_TRUE(keeps_picture());

    // Cut in the middle of the picture data: a failure, not a half picture, and no message.
    for (size_t keep : {good.size() / 2, good.size() - 3}) {
        EXPECT_FALSE(LoadJPGFromMemory(target, good.data(), int32_t(keep))) << keep;
        EXPECT_TRUE(said_unreadable(false)) << keep;
    }

    // Sides above 8192 are refused before any memory is taken; sides above 65500 are more
    // than the decoder reads a header of.
    const size_t at = sof_size_field(good);
    ASSERT_NE(at, 0u);
    struct Big {
        int h, w;
        bool unreadable;
    };
    // Height is written big-endian before width, for example 9000 becomes 0x23 0x28. The first two
    // cases exceed 8192 and fail silently; 65535 by 65535 makes the header itself unreadable, so
    // one message is shown.
    for (auto [h, w, unreadable] : {Big{9000, 64, false}, Big{48, 8193, false}, Big{65535, 65535, true}}) {
        std::vector<uint8_t> big = good;
        big[at] = uint8_t(h >> 8);
        big[at + 1] = uint8_t(h);
        big[at + 2] = uint8_t(w >> 8);
        big[at + 3] = uint8_t(w);
        // The target is recreated for each case so keeps_picture checks this case alone.
        ASSERT_TRUE(target.Create(3, 2));
        target.Fill_with_RGB(0x123456);
        EXPECT_FALSE(LoadJPGFromMemory(target, big.data(), int32_t(big.size()))) << w << "x" << h;
        EXPECT_TRUE(said_unreadable(unreadable)) << w << "x" << h;
        EXPECT_TRUE(keeps_picture());
    }
    // A good stream decodes without a word.
    EXPECT_TRUE(LoadJPGFromMemory(target, good.data(), int32_t(good.size())));
    EXPECT_TRUE(said_unreadable(false));
}

TEST(JpegCodec, TheLargestSideStillDecodes) {
    cDIBSection d;
    // A picture exactly kJpegMaxSide wide must still encode and decode.
    ASSERT_TRUE(d.Create(kJpegMaxSide, 8));
    d.Fill_with_RGB(0x808080);
    const std::vector<uint8_t> jpg = encode(d);
    cDIBSection back;
    ASSERT_TRUE(LoadJPGFromMemory(back, jpg.data(), int32_t(jpg.size())));
    EXPECT_EQ(back.Width(), kJpegMaxSide);
    EXPECT_TRUE(near_colour(back.Pixel_Long(kJpegMaxSide - 1, 7), 0x808080, 4));
}

}  // namespace
}  // namespace kestrune
