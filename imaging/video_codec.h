#pragma once
// The video decode layer: one compressed frame of the older recording kinds in, the
// program's image buffer out (24-bit BGR, bottom-up, rows padded to 4 bytes).
//
//   - DV (25 Mbit/s DIF, PAL and NTSC): libavcodec's dvvideo decoder, for every DV kind
//     whatever code the file's header names;
//   - MJPEG: libavcodec's mjpeg decoder (also streams without their own Huffman tables,
//     as AVI files carry them);
//   - uncompressed: a plain copy of a 24-bit (or 32-bit) bottom-up or top-down frame.
// Decoded pictures are converted with libswscale straight into the image buffer, which is
// made at the picture's size when its size differs. Each packet is copied into a buffer of
// its own with the zeroed padding the decoder reads past the end, so a packet never has to
// carry that padding itself, and a packet that ends early never lets the decoder read
// past it.
//
// The encoders (DV, MJPEG, uncompressed) serve the codec wrapper Class_VFW_CODEC and tests.
// Every failure is reported as a result (false, with the reason in Last_Error()); nothing
// here raises or shows a message.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "imaging/dib_section.h"

namespace kestrune {

enum class Video_Kind { DV, MJPEG, Uncompressed };

// The kind of a four-character code (as AVI stream headers and bitmap headers name it):
// the 25 Mbit/s DV codes "dvsd", "dv25", "dvc ", "dvcp", "cdvc", "dvpp" (any case) -> DV;
// "MJPG", "AVRn", "dmb1", "jpeg" (any case) -> MJPEG; "DIB ", "RGB ", "raw " and four zero
// bytes -> Uncompressed; anything else: none.
std::optional<Video_Kind> Video_Kind_Of_Fourcc(const std::string& fourcc);

// What the decoder needs to know of an uncompressed frame (the compressed kinds carry
// their own size).
struct Raw_Frame_Format {
    int32_t width = 0;
    int32_t height = 0;      // negative: the top row comes first
    int16_t bit_count = 24;  // 24 or 32 (blue, green, red, unused)
};

class Video_Decoder {
public:
    Video_Decoder();
    ~Video_Decoder();
    Video_Decoder(const Video_Decoder&) = delete;
    Video_Decoder& operator=(const Video_Decoder&) = delete;

    // Decodes one frame into image (made anew at the picture's size when it differs; a
    // failed decode leaves its pixels undefined but its size valid or no picture). raw
    // describes an uncompressed frame and is not read for the other kinds.
    bool Decode(Video_Kind kind, std::span<const uint8_t> packet, cDIBSection& image,
                const Raw_Frame_Format& raw = {});
    const std::string& Last_Error() const { return error_; }

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    std::string error_;
};

class Video_Encoder {
public:
    Video_Encoder();
    ~Video_Encoder();
    Video_Encoder(const Video_Encoder&) = delete;
    Video_Encoder& operator=(const Video_Encoder&) = delete;

    // Encodes a 24-bit bottom-up BGR picture (rows padded to 4 bytes) of width x height.
    // DV takes 720 x 576 (PAL, 144000 bytes) or 720 x 480 (NTSC, 120000 bytes) only;
    // MJPEG any size with even sides up to 8192; quality 1 (worst) .. 100 (best), used by
    // MJPEG only. Uncompressed gives the rows as they are.
    bool Encode(Video_Kind kind, const uint8_t* bits, int32_t width, int32_t height, int32_t quality,
                std::vector<uint8_t>& out);
    const std::string& Last_Error() const { return error_; }

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    std::string error_;
};

}  // namespace kestrune
