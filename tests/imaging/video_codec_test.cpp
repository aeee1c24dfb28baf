// The video decode layer and Class_VFW_CODEC, checked on pixels against the generated
// pattern the fixtures were made from.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/dib_section.h"
#include "imaging/jpeg_codec.h"
#include "imaging/vfw_codec.h"
#include "imaging/video_codec.h"
#include "tests/support/dv_fixture.h"
#include "tests/support/test_scope.h"

namespace kestrune {
namespace {

using test::Dv_System;

// Largest channel difference allowed at block centres after a lossy round trip.
constexpr int kLossyTolerance = 12;

// Returns the fixture's measure of how far the picture's pixels lie from frame `index` of the
// generated pattern, so a smaller value means closer; the tests compare it against
// kLossyTolerance.
int pattern_error(const cDIBSection& img, int index) {
    return test::Dv_Pattern_Error(img.DIBSectionBitsPtr(), img.Width(), img.Height(), index);
}

// Each case pairs a four-character code with the kind it must map to. Upper and lower case of the
// same code give the same kind, and a three-character code maps to no kind at all.
TEST(VideoCodec, FourccKinds) {
    const struct {
        const char* code;
        std::optional<Video_Kind> kind;
    } cases[] = {
        {"dvsd", Video_Kind::DV},   {"DVSD", Video_Kind::DV},     {"dv25", Video_Kind::DV},
        {"dvc ", Video_Kind::DV},   {"dvcp", Video_Kind::DV},     {"CDVC", Video_Kind::DV},
        {"MJPG", Video_Kind::MJPEG}, {"mjpg", Video_Kind::MJPEG}, {"AVRn", Video_Kind::MJPEG},
        {"DIB ", Video_Kind::Uncompressed}, {"RGB ", Video_Kind::Uncompressed},
        {"XVID", std::nullopt},     {"dvhd", std::nullopt},       {"mjp", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Video_Kind_Of_Fourcc(c.code), c.kind) << c.code;
    // A code of four zero bytes counts as uncompressed, as in a bitmap header that names no
    // compression.
    EXPECT_EQ(Video_Kind_Of_Fourcc(std::string(4, '\0')), Video_Kind::Uncompressed);
}

// One decoder and one image are reused across PAL, NTSC and PAL again. The last PAL frame checks
// that the image's height follows each frame's system rather than staying at the previous one.
TEST(VideoCodec, DecodesPalAndNtscDvFramesIntoTheImageBuffer) {
    Video_Decoder dec;
    cDIBSection img;
    for (Dv_System s : {Dv_System::PAL, Dv_System::NTSC, Dv_System::PAL}) {
        const int index = s == Dv_System::PAL ? 3 : 5;
        const std::vector<uint8_t> frame = test::Make_Dv_Frame(s, index);
        ASSERT_TRUE(dec.Decode(Video_Kind::DV, frame, img)) << dec.Last_Error();
        EXPECT_EQ(img.Width(), 720);
        EXPECT_EQ(img.Height(), test::Dv_Height(s));
        EXPECT_LE(pattern_error(img, index), kLossyTolerance);
        // A different frame of the pattern is far from it: the check can fail.
        EXPECT_GT(pattern_error(img, index + 1), 60);
    }
}

// Encodes pattern frame 2 at quality 95, then decodes it twice: once as written, and once with its
// Huffman tables removed.
TEST(VideoCodec, DecodesMjpegWithAndWithoutHuffmanTables) {
    const int w = 320, h = 240;
    cDIBSection src;
    ASSERT_TRUE(src.Create(w, h));
    const std::vector<uint8_t> bgr = test::Dv_Pattern_BGR_Bottom_Up(w, h, 2);
    std::memcpy(src.DIBSectionBitsPtr(), bgr.data(), bgr.size());
    std::vector<uint8_t> jpeg(Jpeg_Size_Bound(w, h));
    // The size goes in as the buffer's capacity and comes back as the number of bytes written,
    // which the resize below keeps.
    int32_t size = static_cast<int32_t>(jpeg.size());
    ASSERT_TRUE(SaveJPGToMemory(src, jpeg.data(), size, 95));
    jpeg.resize(static_cast<size_t>(size));

    Video_Decoder dec;
    cDIBSection img;
    ASSERT_TRUE(dec.Decode(Video_Kind::MJPEG, jpeg, img)) << dec.Last_Error();
    EXPECT_EQ(img.Width(), w);
    EXPECT_EQ(img.Height(), h);
    EXPECT_LE(pattern_error(img, 2), kLossyTolerance);

    // AVI MJPEG frames carry no Huffman tables: the standard ones are meant. The encoder
    // writes the standard tables, so the stream without its DHT segments is the same.
    std::vector<uint8_t> bare;
    // Copies the stream while skipping every DHT segment (FF C4). Its two big-endian length bytes
    // count themselves but not the marker, so a length of 0x001F skips 2 + 31 = 33 bytes.
    for (size_t i = 0; i < jpeg.size();) {
        // The `i + 3` bound makes both length bytes readable before they are used.
        if (jpeg[i] == 0xFF && i + 3 < jpeg.size() && jpeg[i + 1] == 0xC4) {
            i += 2 + (size_t{jpeg[i + 2]} << 8 | jpeg[i + 3]);
            continue;
        }
        // From the start of scan (FF DA) on, the rest is copied untouched, so bytes inside the
        // coded data are never read as markers.
        if (jpeg[i] == 0xFF && i + 1 < jpeg.size() && jpeg[i + 1] == 0xDA) {
            bare.insert(bare.end(), jpeg.begin() + static_cast<long>(i), jpeg.end());
            break;
        }
        bare.push_back(jpeg[i++]);
    }
    // Proves at least one table was removed; otherwise the comparison below would compare a stream
    // with itself.
    ASSERT_LT(bare.size(), jpeg.size());
    cDIBSection img2;
    ASSERT_TRUE(dec.Decode(Video_Kind::MJPEG, bare, img2)) << dec.Last_Error();
    // Both decodes must give identical bytes over the whole image, not merely pixels close to the
    // pattern.
    EXPECT_EQ(std::memcmp(img.DIBSectionBitsPtr(), img2.DIBSectionBitsPtr(), static_cast<size_t>(img.SizeImage())), 0);
}

TEST(VideoCodec, CopiesUncompressedFramesExactly) {
    // Each row holds 33 * 3 = 99 bytes, padded to 100, so 7 rows take 700 bytes; the refusal test
    // expects that figure in its message.
    const int w = 33, h = 7;  // rows padded: 99 -> 100 bytes
    const std::vector<uint8_t> bottom_up = test::Dv_Pattern_BGR_Bottom_Up(w, h, 1);
    const size_t stride = 100;
    ASSERT_EQ(bottom_up.size(), stride * h);
    Video_Decoder dec;
    cDIBSection img;
    // The last argument gives width, height and bits per pixel for a raw frame, which carries no
    // header of its own.
    ASSERT_TRUE(dec.Decode(Video_Kind::Uncompressed, bottom_up, img, {w, h, 24})) << dec.Last_Error();
    // Only the first w * 3 bytes of each row are compared, leaving out the padding byte.
    for (int r = 0; r < h; ++r)
        EXPECT_EQ(std::memcmp(img.DIBSectionBitsPtr() + r * stride, bottom_up.data() + r * stride, w * 3), 0);

    // Top-down (negative height): the first row given is the top one.
    std::vector<uint8_t> top_down(bottom_up.size());
    // Reverses the row order, so the same picture arrives top row first.
    for (int r = 0; r < h; ++r) std::memcpy(&top_down[r * stride], &bottom_up[(h - 1 - r) * stride], stride);
    cDIBSection img2;
    ASSERT_TRUE(dec.Decode(Video_Kind::Uncompressed, top_down, img2, {w, -h, 24}));
    EXPECT_EQ(std::memcmp(img.DIBSectionBitsPtr(), img2.DIBSectionBitsPtr(), img.SizeImage()), 0);

    // 32 bits a pixel: the fourth byte is dropped.
    std::vector<uint8_t> wide(static_cast<size_t>(w) * 4 * h);
    // A 32-bit row is 33 * 4 = 132 bytes, already a multiple of four, so it needs no padding. The
    // fourth byte is set to 0xAB to show that it never reaches the 24-bit image.
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
            std::memcpy(&wide[(static_cast<size_t>(r) * w + x) * 4], &bottom_up[r * stride + 3 * x], 3);
            wide[(static_cast<size_t>(r) * w + x) * 4 + 3] = 0xAB;
        }
    cDIBSection img3;
    ASSERT_TRUE(dec.Decode(Video_Kind::Uncompressed, wide, img3, {w, h, 32}));
    for (int r = 0; r < h; ++r)
        EXPECT_EQ(std::memcmp(img3.DIBSectionBitsPtr() + r * stride, bottom_up.data() + r * stride, w * 3), 0);
}

TEST(VideoCodec, RefusesWhatItCannotDecode) {
    Video_Decoder dec;
    cDIBSection img;
    const std::vector<uint8_t> short_raw(100);
    // 100 bytes fall short of the 700 a padded 33 x 7 frame needs. The next two calls refuse 16
    // bits a pixel and a width of zero.
    EXPECT_FALSE(dec.Decode(Video_Kind::Uncompressed, short_raw, img, {33, 7, 24}));
    EXPECT_NE(dec.Last_Error().find("700 needed"), std::string::npos) << dec.Last_Error();
    EXPECT_FALSE(dec.Decode(Video_Kind::Uncompressed, short_raw, img, {4, 4, 16}));
    EXPECT_FALSE(dec.Decode(Video_Kind::Uncompressed, short_raw, img, {0, 4, 24}));
    EXPECT_FALSE(dec.Decode(Video_Kind::DV, {}, img));
    EXPECT_FALSE(dec.Last_Error().empty());
    const std::vector<uint8_t> zeros(144000, 0);
    // 144000 zero bytes, the length of a PAL frame in the codec test, are still refused.
    EXPECT_FALSE(dec.Decode(Video_Kind::DV, zeros, img));
    const std::vector<uint8_t> noise = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0x12};
    EXPECT_FALSE(dec.Decode(Video_Kind::MJPEG, noise, img));
    // The decoder still works after refusals.
    const std::vector<uint8_t> frame = test::Make_Dv_Frame(Dv_System::PAL, 0);
    // Only the first 1000 bytes of a valid frame are passed. The result is ignored; the call just
    // must not read past the end, and the full frame after it must still decode.
    const std::vector<uint8_t> cut(frame.begin(), frame.begin() + 1000);
    (void)dec.Decode(Video_Kind::DV, cut, img);  // a cut frame never reads past its end
    EXPECT_TRUE(dec.Decode(Video_Kind::DV, frame, img)) << dec.Last_Error();
    EXPECT_LE(pattern_error(img, 0), kLossyTolerance);
}

class VfwCodecTest : public ::testing::Test {
protected:
    // The scope supplies the prompter whose last message the unknown-code test reads.
    test::Program_Scope env;
    static void fill(cDIBSection& img, int w, int h, int index) {
        ASSERT_TRUE(img.Create(w, h));
        const auto bgr = test::Dv_Pattern_BGR_Bottom_Up(w, h, index);
        std::memcpy(img.DIBSectionBitsPtr(), bgr.data(), bgr.size());
    }
    // Builds a 24-bit header whose image size rounds each row up to four bytes. For a width of 33,
    // (99 + 3) & ~3 = 100 bytes a row.
    static Bitmap_Info_Header info_of(int w, int h) {
        Bitmap_Info_Header bi;
        bi.biWidth = w;
        bi.biHeight = h;
        bi.biSizeImage = static_cast<uint32_t>(((w * 3 + 3) & ~3) * h);
        return bi;
    }
};

// DV frames have an exact compressed size: 144000 bytes for 720 x 576 and 120000 for 720 x 480.
// MJPEG sizes vary with content, so they are not checked.
TEST_F(VfwCodecTest, CompressesAndDecompressesDvAndMjpeg) {
    const struct {
        const char* code;
        int w, h;
        int size;  // exact compressed size, 0: any
    } cases[] = {{"dvsd", 720, 576, 144000}, {"dvsd", 720, 480, 120000}, {"MJPG", 320, 240, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        cDIBSection src;
        fill(src, c.w, c.h, 4);
        Class_VFW_CODEC codec;
        codec.fourcc(c.code);
        codec.Comp_Quality(10000);
        const std::span<const uint8_t> bits(src.DIBSectionBitsPtr(), static_cast<size_t>(src.SizeImage()));
        // The returned handle is the address of the compressed buffer, which holds a 40-byte
        // header followed by the image.
        const uintptr_t hc = codec.do_ICImagecompress(bits, info_of(c.w, c.h));
        ASSERT_NE(hc, 0u) << codec.Last_Error();
        EXPECT_EQ(hc, reinterpret_cast<uintptr_t>(codec.lpCompressed_DIB()));
        EXPECT_EQ(codec.lpCompressed_Image(), codec.lpCompressed_DIB() + 40);
        if (c.size) {
            EXPECT_EQ(codec.Compressed_Size(), c.size);
        }
        // The header read back from the buffer must name the code, the compressed size and the
        // width that were used.
        const Bitmap_Info_Header ch = Bitmap_Info_Header::from_bytes(codec.lpCompressed_DIB());
        EXPECT_EQ(Fourcc_Text(ch.biCompression), c.code);
        EXPECT_EQ(ch.biSizeImage, static_cast<uint32_t>(codec.Compressed_Size()));
        EXPECT_EQ(ch.biWidth, c.w);

        const std::span<const uint8_t> packed(codec.lpCompressed_Image(), static_cast<size_t>(codec.Compressed_Size()));
        // Decompression takes the packed bytes with that header and must yield a 24-bit image of
        // the source's size and bytes, close to the pattern.
        const uintptr_t hd = codec.do_ICImageDecompress(packed, ch);
        ASSERT_NE(hd, 0u) << codec.Last_Error();
        const Bitmap_Info_Header dh = Bitmap_Info_Header::from_bytes(codec.lpDeCompressed_DIB());
        EXPECT_EQ(dh.biWidth, c.w);
        EXPECT_EQ(dh.biHeight, c.h);
        EXPECT_EQ(dh.biBitCount, 24);
        EXPECT_EQ(codec.Decompressed_Size(), src.SizeImage());
        EXPECT_LE(test::Dv_Pattern_Error(codec.lpDeCompressed_Image(), c.w, c.h, 4), kLossyTolerance);
    }
}

TEST_F(VfwCodecTest, UnknownCodeShowsNoCodecHandler) {
    cDIBSection src;
    fill(src, 64, 48, 0);
    Class_VFW_CODEC codec;
    codec.fourcc("XVID");
    const std::span<const uint8_t> bits(src.DIBSectionBitsPtr(), static_cast<size_t>(src.SizeImage()));
    // With no handler for the code, compression returns 0, the prompter shows the message, and no
    // buffer or size is left behind; decompression also returns 0.
    EXPECT_EQ(codec.do_ICImagecompress(bits, info_of(64, 48)), 0u);
    EXPECT_EQ(env.prompter.last_message(), "No CODEC handler");
    EXPECT_EQ(codec.Compressed_Size(), 0);
    EXPECT_EQ(codec.lpCompressed_DIB(), nullptr);
    EXPECT_EQ(codec.do_ICImageDecompress(bits, info_of(64, 48)), 0u);
}

TEST_F(VfwCodecTest, DvRefusesOtherSizesAndShortImages) {
    cDIBSection src;
    fill(src, 640, 480, 0);
    Class_VFW_CODEC codec;
    codec.fourcc("dvsd");
    const std::span<const uint8_t> bits(src.DIBSectionBitsPtr(), static_cast<size_t>(src.SizeImage()));
    // DV takes only its frame sizes, so 640 x 480 is refused with a message naming 720 x 576. An
    // image of 1000 bytes, shorter than its 720 x 576 header describes, is also refused.
    EXPECT_EQ(codec.do_ICImagecompress(bits, info_of(640, 480)), 0u);
    EXPECT_NE(codec.Last_Error().find("720 x 576"), std::string::npos);
    EXPECT_EQ(codec.do_ICImagecompress(bits.first(1000), info_of(720, 576)), 0u);
    EXPECT_EQ(codec.Compressed_Size(), 0);
}

}  // namespace
}  // namespace kestrune
namespace kestrune {
namespace {

// The MJPEG encoder's streams are plain JPEG in full range: the program's own JPEG codec
// reads them back to the pattern.
TEST(VideoCodec, MjpegEncoderStreamsReadWithTheJpegCodec) {
    cDIBSection src;
    ASSERT_TRUE(src.Create(320, 240));
    const auto bgr = test::Dv_Pattern_BGR_Bottom_Up(320, 240, 4);
    std::memcpy(src.DIBSectionBitsPtr(), bgr.data(), bgr.size());
    Video_Encoder enc;
    std::vector<uint8_t> out;
    // At quality 100 the stream decodes back to within 4 of the pattern, tighter than
    // kLossyTolerance.
    ASSERT_TRUE(enc.Encode(Video_Kind::MJPEG, src.DIBSectionBitsPtr(), 320, 240, 100, out)) << enc.Last_Error();
    cDIBSection back;
    ASSERT_TRUE(LoadJPGFromMemory(back, out.data(), static_cast<int32_t>(out.size())));
    EXPECT_LE(pattern_error(back, 4), 4);
    // A coarser quality gives a smaller stream.
    std::vector<uint8_t> coarse;
    // Quality 1 must give a shorter stream than quality 100, which shows that the quality value
    // reaches the encoder.
    ASSERT_TRUE(enc.Encode(Video_Kind::MJPEG, src.DIBSectionBitsPtr(), 320, 240, 1, coarse));
    EXPECT_LT(coarse.size(), out.size());
}

}  // namespace
}  // namespace kestrune
