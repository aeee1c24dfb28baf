// Class_VFW_CODEC over the video decode layer (see vfw_codec.h).
#include "imaging/vfw_codec.h"

#include <algorithm>
#include <cstring>

#include "core/busy_guard.h"
#include "core/errors.h"
#include "core/file_helpers.h"
#include "core/trace.h"
#include "platform/prompter.h"

namespace kestrune {

namespace {

// Passed with each method's name to Of_Class, so errors caught by Trap name this class.
const char* const kClass = "Class_VFW_CODEC";

// Writes v least significant byte first: put32(p, 0x11223344) leaves 44 33 22 11 in p[0..3].
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
// Reads back what put32 wrote; each byte is widened to uint32_t before shifting, so the top byte
// never passes through a signed int.
uint32_t get32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The compressor's quality (0..10000, -1 default) as the encoder's 1..100.
int32_t encoder_quality(int32_t q) {
    // Any negative quality takes 85, not only -1.
    if (q < 0) return 85;
    if (q > 10000) q = 10000;
    // Rounds to the nearest hundredth: 4949 gives (4949 + 50) / 100 = 49, and 0..49 would give 0,
    // which max raises to 1.
    return std::max<int32_t>(1, (q + 50) / 100);
}

// A packed bitmap: the header, then the data.
void pack(std::vector<uint8_t>& out, Bitmap_Info_Header h, const uint8_t* data, size_t size) {
    // The header's image size is always replaced by the data's length, whatever the caller put
    // there.
    h.biSizeImage = static_cast<uint32_t>(size);
    out.resize(40 + size);
    const auto b = h.bytes();
    std::memcpy(out.data(), b.data(), 40);
    // Skipped when size is 0, so an empty vector's data pointer is never handed to memcpy.
    if (size) std::memcpy(out.data() + 40, data, size);
}

}  // namespace

// Fields go at offsets 0 to 36 in declaration order; signed fields are stored as their
// two's-complement bit pattern through the cast.
std::array<uint8_t, 40> Bitmap_Info_Header::bytes() const {
    std::array<uint8_t, 40> b{};
    put32(&b[0], biSize);
    put32(&b[4], static_cast<uint32_t>(biWidth));
    put32(&b[8], static_cast<uint32_t>(biHeight));
    put16(&b[12], biPlanes);
    put16(&b[14], biBitCount);
    put32(&b[16], biCompression);
    put32(&b[20], biSizeImage);
    put32(&b[24], static_cast<uint32_t>(biXPelsPerMeter));
    put32(&b[28], static_cast<uint32_t>(biYPelsPerMeter));
    put32(&b[32], biClrUsed);
    put32(&b[36], biClrImportant);
    return b;
}

// Inverse of bytes(); p must have 40 readable bytes, which nothing here checks.
Bitmap_Info_Header Bitmap_Info_Header::from_bytes(const uint8_t* p) {
    Bitmap_Info_Header h;
    h.biSize = get32(p);
    h.biWidth = static_cast<int32_t>(get32(p + 4));
    h.biHeight = static_cast<int32_t>(get32(p + 8));
    h.biPlanes = get16(p + 12);
    h.biBitCount = get16(p + 14);
    h.biCompression = get32(p + 16);
    h.biSizeImage = get32(p + 20);
    h.biXPelsPerMeter = static_cast<int32_t>(get32(p + 24));
    h.biYPelsPerMeter = static_cast<int32_t>(get32(p + 28));
    h.biClrUsed = get32(p + 32);
    h.biClrImportant = get32(p + 36);
    return h;
}

uint32_t Fourcc_Code(const std::string& fourcc) { return String_To_FourCC(fourcc); }

std::string Fourcc_Text(uint32_t code) { return FourCC_To_String(code); }

Class_VFW_CODEC::Class_VFW_CODEC() = default;
Class_VFW_CODEC::~Class_VFW_CODEC() = default;

void Class_VFW_CODEC::do_ICopen(bool compress) {
    Trap(Of_Class("do_ICopen", kClass), [&] {
        // The kind is looked up again on each call, so the open kind follows the current m_Fourcc.
        const auto kind = Video_Kind_Of_Fourcc(m_Fourcc);
        if (!kind) {
            prompter().message("No CODEC handler");
            // An unknown code leaves both open flags and kinds as they were.
            return;
        }
        if (compress) {
            // The encoder and decoder are made once and kept across later opens.
            if (!m_Encoder) m_Encoder = std::make_unique<Video_Encoder>();
            m_Comp_Kind = *kind;
            m_Comp_Open = true;
        } else {
            if (!m_Decoder) m_Decoder = std::make_unique<Video_Decoder>();
            m_Decomp_Kind = *kind;
            m_Decomp_Open = true;
        }
    });
}

uintptr_t Class_VFW_CODEC::do_ICImagecompress(std::span<const uint8_t> bits, const Bitmap_Info_Header& info) {
    // While a compression runs, a nested call returns 0 at once and leaves m_Error untouched.
    Busy_Guard g(m_Comp_Busy);
    if (!g.entered()) return 0;
    // Cleared first so every failure below reports a size of 0.
    m_Comp_Size = 0;
    uintptr_t result = 0;
    Trap(Of_Class("do_ICImagecompress", kClass), [&] {
        if (!m_Comp_Open) do_ICopen(true);
        // Checked again because do_ICopen returns without opening for a code no codec serves.
        if (!m_Comp_Open) {
            m_Error = "No codec is open for \"" + m_Fourcc + "\"";
            return;
        }
        const int32_t w = info.biWidth, h = info.biHeight;
        // biHeight must be positive, so top-down headers with a negative height are refused.
        if (info.biBitCount != 24 || w < 1 || h < 1 || w > 8192 || h > 8192) {
            m_Error = "Only 24-bit bottom-up images are compressed";
            return;
        }
        // Rows padded to 4 bytes: w = 641 gives 1923, rounded up to 1924 bytes a row, times h; w
        // at most 8192 keeps w * 3 + 3 within int.
        const size_t need = static_cast<size_t>((w * 3 + 3) & ~3) * static_cast<size_t>(h);
        if (bits.size() < need) {
            m_Error = "The image holds " + std::to_string(bits.size()) + " bytes, " + std::to_string(need) + " needed";
            return;
        }
        std::vector<uint8_t> out;
        if (!m_Encoder->Encode(m_Comp_Kind, bits.data(), w, h, encoder_quality(m_Quality), out)) {
            m_Error = m_Encoder->Last_Error();
            return;
        }
        Bitmap_Info_Header oh = info;
        oh.biSize = 40;
        oh.biCompression = m_Comp_Kind == Video_Kind::Uncompressed ? 0 : Fourcc_Code(m_Fourcc);
        pack(m_Comp, oh, out.data(), out.size());
        // Counts the encoded data only, not the 40 header bytes.
        m_Comp_Size = static_cast<int32_t>(out.size());
        m_Error.clear();
        // The address stays valid until the next compression resizes m_Comp.
        result = reinterpret_cast<uintptr_t>(m_Comp.data());
    });
    if (!result) Trace("*do_ICImagecompress failed: ", m_Error);
    return result;
}

uintptr_t Class_VFW_CODEC::do_ICImageDecompress(std::span<const uint8_t> bits, const Bitmap_Info_Header& info) {
    Busy_Guard g(m_Decomp_Busy);
    if (!g.entered()) return 0;
    m_Decomp_Size = 0;
    uintptr_t result = 0;
    Trap(Of_Class("do_ICImageDecompress", kClass), [&] {
        if (!m_Decomp_Open) do_ICopen(false);
        if (!m_Decomp_Open) {
            m_Error = "No codec is open for \"" + m_Fourcc + "\"";
            return;
        }
        // The data handed over: the header's image size when it gives one and it fits.
        std::span<const uint8_t> data = bits;
        // A biSizeImage of 0, or one larger than bits, hands over the whole span.
        if (info.biSizeImage > 0 && info.biSizeImage <= bits.size()) data = bits.first(info.biSizeImage);
        Raw_Frame_Format raw;
        raw.width = info.biWidth;
        raw.height = info.biHeight;
        raw.bit_count = static_cast<int16_t>(info.biBitCount);
        cDIBSection image;
        if (!m_Decoder->Decode(m_Decomp_Kind, data, image, raw)) {
            m_Error = m_Decoder->Last_Error();
            return;
        }
        // Built from defaults (40-byte, 24-bit, uncompressed); pack fills in the image size.
        Bitmap_Info_Header oh;
        oh.biWidth = image.Width();
        oh.biHeight = image.Height();
        pack(m_Decomp, oh, image.DIBSectionBitsPtr(), static_cast<size_t>(image.SizeImage()));
        m_Decomp_Size = image.SizeImage();
        m_Error.clear();
        result = reinterpret_cast<uintptr_t>(m_Decomp.data());
    });
    if (!result) Trace("*do_ICImageDecompress failed: ", m_Error);
    return result;
}

}  // namespace kestrune
