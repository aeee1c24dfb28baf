#pragma once
// Class_VFW_CODEC: compresses and decompresses single images with a video codec chosen by
// its four-character code, over the video decode layer (imaging/video_codec.h): the DV
// codes (25 Mbit/s DV, PAL and NTSC sizes only), the MJPEG codes and the uncompressed
// codes. A code that none of them serves shows "No CODEC handler".
//
// Results are packed bitmaps, a 40-byte bitmap info header followed by the image data,
// owned by the object: each one stays valid until the next call of the same kind or the
// object's end, and is released then. The "handle" of a result is the address of its
// packed bitmap (0: no result).
//
// Input images are 24-bit bottom-up BGR with rows padded to 4 bytes (the image buffer's
// layout); decompressed results are in the same layout.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "imaging/video_codec.h"

namespace kestrune {

// The 40-byte bitmap info header (little-endian on disk and in packed bitmaps).
struct Bitmap_Info_Header {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;  // positive: bottom-up
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 24;
    uint32_t biCompression = 0;  // four-character code, first character in the low byte; 0: uncompressed
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;

    // The header's 40 bytes, and back.
    std::array<uint8_t, 40> bytes() const;
    static Bitmap_Info_Header from_bytes(const uint8_t* p);
};

// The four characters as a code (first character in the low byte), and back.
uint32_t Fourcc_Code(const std::string& fourcc);
std::string Fourcc_Text(uint32_t code);

class Class_VFW_CODEC {
public:
    Class_VFW_CODEC();
    ~Class_VFW_CODEC();
    Class_VFW_CODEC(const Class_VFW_CODEC&) = delete;
    Class_VFW_CODEC& operator=(const Class_VFW_CODEC&) = delete;

    // A slot callers may read and write; the class does not use it.
    int32_t h_Compressor = 0;

    void fourcc(const std::string& code) { m_Fourcc = code; }
    const std::string& fourcc() const { return m_Fourcc; }
    // The quality handed to the compressor: 0 (worst) .. 10000 (best); -1: the codec's
    // default. Only MJPEG has a quality.
    void Comp_Quality(int32_t q) { m_Quality = q; }
    int32_t Comp_Quality() const { return m_Quality; }

    int32_t Compressed_Size() const { return m_Comp_Size; }
    const uint8_t* lpCompressed_Image() const { return m_Comp.empty() ? nullptr : m_Comp.data() + 40; }
    const uint8_t* lpCompressed_DIB() const { return m_Comp.empty() ? nullptr : m_Comp.data(); }
    int32_t Decompressed_Size() const { return m_Decomp_Size; }
    const uint8_t* lpDeCompressed_Image() const { return m_Decomp.empty() ? nullptr : m_Decomp.data() + 40; }
    const uint8_t* lpDeCompressed_DIB() const { return m_Decomp.empty() ? nullptr : m_Decomp.data(); }

    // Opens the codec of the stored code for compressing or decompressing; a code no codec
    // serves shows "No CODEC handler" and opens nothing.
    void do_ICopen(bool compress);
    // Compresses the image (bits: the rows as the header describes them, 24-bit). Returns
    // the result's handle, 0 on failure (also while a compression is under way).
    uintptr_t do_ICImagecompress(std::span<const uint8_t> bits, const Bitmap_Info_Header& info);
    // Decompresses the data (info: the compressed picture's size, code and data size) into
    // a 24-bit bottom-up image. Returns the result's handle, 0 on failure.
    uintptr_t do_ICImageDecompress(std::span<const uint8_t> bits, const Bitmap_Info_Header& info);

    // Why the last compress or decompress gave 0 (empty after a success).
    const std::string& Last_Error() const { return m_Error; }

private:
    std::string m_Fourcc;
    int32_t m_Quality = -1;
    bool m_Comp_Open = false, m_Decomp_Open = false;
    Video_Kind m_Comp_Kind = Video_Kind::Uncompressed, m_Decomp_Kind = Video_Kind::Uncompressed;
    std::unique_ptr<Video_Encoder> m_Encoder;
    std::unique_ptr<Video_Decoder> m_Decoder;
    std::vector<uint8_t> m_Comp, m_Decomp;  // the packed results
    int32_t m_Comp_Size = 0, m_Decomp_Size = 0;
    bool m_Comp_Busy = false, m_Decomp_Busy = false;
    std::string m_Error;
};

}  // namespace kestrune
