#pragma once
// Byte layout of a ".zk3" recording and its little-endian serialisation.
//
// A recording is a 32016-byte header block followed by frame slots of one size S:
//
//   header block (offset 0)
//     0     4      "ZKX3"
//     4     4      Header_Len, 32016
//     8     4      XML_Len, length of the header text in characters (never clipped)
//     12    32000  XML_Text, the 8-bit header text, zero-filled; all zero when the text
//                  is longer than 32000 characters
//     32012 4      "ZKXX"
//
//   slot k (k = 1, 2, ...) at 32016 + (k - 1) * S, with S = N + 58
//     0   4  "RGBS"         4  2 Sample_Len     6  2 Sample_Flag
//     8   4  Capture_Mill  12  4 Capture_Delta 16  4 Capture_Local
//     20  4  Reserved      24  4 Used_Quality  28  2 Capture_X   30 2 Capture_Y
//     32  4  JPEG_size     36  4 HDMI_events   40  4 "RGBE"
//     44  2  dimension count (1)   46 4 element count (N)   50 4 lower bound (1)
//     54  N  JPEG room: the stream in its first JPEG_size bytes
//     54+N 4 "RGBF"
//
// Integers are little-endian two's complement; offsets are 64-bit throughout.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "imaging/rgb_sample.h"
#include "recording/header_seal.h"
#include "recording/le_bytes.h"

namespace kestrune::zk3 {

// Frame counts are 16-bit in the header: a recording holds at most this many frames.
constexpr int32_t kMaxFrames = 32767;
// Why a frame past them is not stored.
inline std::string frame_cap_text() {
    return "the recording holds the most frames it can count (" + std::to_string(kMaxFrames) + ")";
}

// --- Header block ---------------------------------------------------------------------
constexpr int32_t kHeaderBlockSize = 32016;
constexpr int32_t kXmlTextSize = 32000;
constexpr int32_t kOffTag = 0;
constexpr int32_t kOffHeaderLen = 4;
constexpr int32_t kOffXmlLen = 8;
constexpr int32_t kOffXmlText = 12;
constexpr int32_t kOffEndTag = 32012;

constexpr char kHeaderTag[4] = {'Z', 'K', 'X', '3'};
constexpr char kHeaderEndTag[4] = {'Z', 'K', 'X', 'X'};

// The header block as held in memory (ZK3_Header_Type).
struct ZK3_Header_Type {
    std::array<char, 4> Tag{};
    int32_t Header_Len = 0;
    int32_t XML_Len = 0;
    std::array<uint8_t, kXmlTextSize> XML_Text{};
    std::array<char, 4> End_Tag{};
};

using HeaderBytes = std::array<uint8_t, kHeaderBlockSize>;

// The block that stores an 8-bit header text: tags, lengths, the text when it fits
// (L <= 32000) and zeros after it; a longer text leaves the text area all zero while
// XML_Len still holds its full length.
ZK3_Header_Type make_header(std::string_view text8);

void serialise_header(const ZK3_Header_Type& h, uint8_t* out /* kHeaderBlockSize bytes */);
HeaderBytes serialise_header(const ZK3_Header_Type& h);
ZK3_Header_Type parse_header(const uint8_t* in /* kHeaderBlockSize bytes */);

// The 8-bit header text a block holds: at most min(XML_Len, 32000) bytes (none for a
// negative length), ending before the first zero byte.
std::string header_text8(const ZK3_Header_Type& h);

// The header area that a rewrite seals (recording/header_seal.h): the block up to its end
// tag, the text after the 12-byte prefix, 4 zero bytes before the seal.
constexpr seal::Area_Form kHeaderArea{kOffXmlText, kOffXmlLen, 4};
inline std::span<const uint8_t> header_area(const HeaderBytes& b) { return {b.data(), size_t{kOffEndTag}}; }
// The block that holds a sealed area's primary bytes (prefix and text) alone.
HeaderBytes block_of_primary(std::span<const uint8_t> primary);

// --- Frame slots ----------------------------------------------------------------------
constexpr int32_t kSlotFixedSize = 44;   // Start_Tag .. Data_Tag
constexpr int32_t kSlotArrayDesc = 10;   // dimension count, element count, lower bound
constexpr int32_t kSlotHeadSize = kSlotFixedSize + kSlotArrayDesc;  // 54: JPEG room starts here
constexpr int32_t kSlotOverhead = kSlotHeadSize + 4;                // 58: S = N + 58

constexpr int32_t kSlotOffStartTag = 0;
constexpr int32_t kSlotOffSampleLen = 4;
constexpr int32_t kSlotOffSampleFlag = 6;
constexpr int32_t kSlotOffCaptureMill = 8;
constexpr int32_t kSlotOffCaptureDelta = 12;
constexpr int32_t kSlotOffCaptureLocal = 16;
constexpr int32_t kSlotOffReserved = 20;
constexpr int32_t kSlotOffUsedQuality = 24;
constexpr int32_t kSlotOffCaptureX = 28;
constexpr int32_t kSlotOffCaptureY = 30;
constexpr int32_t kSlotOffJpegSize = 32;
constexpr int32_t kSlotOffHdmiEvents = 36;
constexpr int32_t kSlotOffDataTag = 40;
constexpr int32_t kSlotOffDims = 44;
constexpr int32_t kSlotOffCount = 46;
constexpr int32_t kSlotOffLower = 50;
constexpr int32_t kSlotOffData = 54;

constexpr char kSlotStartTag[4] = {'R', 'G', 'B', 'S'};
constexpr char kSlotDataTag[4] = {'R', 'G', 'B', 'E'};
constexpr char kSlotEndTag[4] = {'R', 'G', 'B', 'F'};

// The fixed part of a slot and its array description, as stored (first 54 bytes).
struct SlotHead {
    std::array<char, 4> Start_Tag{};
    int16_t Sample_Len = 0;
    int16_t Sample_Flag = 0;
    int32_t Capture_Mill = 0;
    int32_t Capture_Delta = 0;
    int32_t Capture_Local = 0;
    int32_t Reserved = 0;
    int32_t Used_Quality = 0;
    int16_t Capture_X = 0;
    int16_t Capture_Y = 0;
    int32_t JPEG_size = 0;
    int32_t HDMI_events = 0;
    std::array<char, 4> Data_Tag{};
    int16_t Dims = 0;          // 1
    int32_t Element_Count = 0; // N
    int32_t Lower_Bound = 0;   // 1
};

void serialise_slot_head(const SlotHead& s, uint8_t* out /* kSlotHeadSize bytes */);
// The fixed part of a slot written from a slot record whose data array holds `room` bytes.
SlotHead slot_head_of(const RGB_Sample_Type& u, int32_t room);
SlotHead parse_slot_head(const uint8_t* in /* kSlotHeadSize bytes */);

// Slot size S for a JPEG room N.
constexpr int64_t slot_size(int64_t room) { return room + kSlotOverhead; }
// Offset of slot k (1-based) for slot size S.
constexpr int64_t slot_offset(int64_t k, int64_t slot_sz) {
    return int64_t{kHeaderBlockSize} + (k - 1) * slot_sz;
}

// --- Little-endian helpers ------------------------------------------------------------
using le::get_i16;
using le::get_i32;
using le::put_i16;
using le::put_i32;

// --- The older header form (".zk1" / ".zk2") -------------------------------------------
//   0   4  "ZKX1"      4  4 Header_Len: the offset at which the frames begin
//   8   4  reserved    12 4 XML_Len: length of the header text
//   16  4  reserved    20 XML_Len bytes of header text, then 100 zero bytes
//   99999 6 "hdrend"   (the frames follow at Header_Len, 100005 once the mark is written)
constexpr int32_t kZkx1RecordSize = 20;
constexpr int32_t kZkx1TextOffset = 20;
constexpr int32_t kZkx1TextPadding = 100;
constexpr int32_t kZkx1MarkOffset = 99999;
constexpr char kZkx1Mark[6] = {'h', 'd', 'r', 'e', 'n', 'd'};
constexpr char kZkx1Tag[4] = {'Z', 'K', 'X', '1'};
// The older form's header area: up to the end mark (or the frames, when they begin
// before it); the text after the 20-byte record, its 100 zero bytes before the seal. The
// older form is written plain; the seal and copy are only read, in files an earlier build
// sealed.
constexpr seal::Area_Form kZkx1Area{kZkx1TextOffset, 12, kZkx1TextPadding};
inline int64_t zkx1_area_end(int32_t header_len) {
    return header_len > kZkx1TextOffset && header_len < kZkx1MarkOffset ? header_len : kZkx1MarkOffset;
}

struct ZKX1_Header_Type {
    std::array<char, 4> Tag{};
    int32_t Header_Len = 0;
    int32_t Reserved1 = 0;
    int32_t XML_Len = 0;
    int32_t Reserved2 = 0;
};

inline void serialise_zkx1(const ZKX1_Header_Type& h, uint8_t* out /* kZkx1RecordSize bytes */) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(h.Tag[static_cast<size_t>(i)]);
    put_i32(out + 4, h.Header_Len);
    put_i32(out + 8, h.Reserved1);
    put_i32(out + 12, h.XML_Len);
    put_i32(out + 16, h.Reserved2);
}
inline ZKX1_Header_Type parse_zkx1(const uint8_t* in /* kZkx1RecordSize bytes */) {
    ZKX1_Header_Type h;
    for (int i = 0; i < 4; ++i) h.Tag[static_cast<size_t>(i)] = static_cast<char>(in[i]);
    h.Header_Len = get_i32(in + 4);
    h.Reserved1 = get_i32(in + 8);
    h.XML_Len = get_i32(in + 12);
    h.Reserved2 = get_i32(in + 16);
    return h;
}

}  // namespace kestrune::zk3
