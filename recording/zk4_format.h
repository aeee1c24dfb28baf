#pragma once
// The ".zk4" recording: a file header, then frames of a 60-byte frame header and B bytes of
// uncompressed pixels (24-bit, bottom row first, rows padded to four bytes). Integers are
// little-endian.
//
// File header (its length H is its first field):
//   0  int16  H, the header length
//   2  int16  frame width         4  int16  frame height        6  int16  frame count
//   8  int32  B, the frame's pixel bytes
//  12  50 bytes  must-print text (8-bit, zero bytes after the text)
//  62  17 bytes  player name      79  17 bytes  selection
//  96 ... H      carried unchanged
// Frame n (1-based) starts at offset H + (n - 1) * (B + 60):
//   0  2 bytes   not interpreted  2  4 bytes  tag (not compared)
//   6  30 bytes  comment (8-bit, zero bytes after the text)
//  36  int16  club-head x        38  int16  club-head y
//  40  16 bytes  not interpreted
//  56  int32  capture tick of the frame in milliseconds
//  60  B bytes   the pixels
#include <array>
#include <cstdint>
#include <vector>

#include "imaging/dib_section.h"

namespace kestrune::zk4 {

constexpr int32_t kHeaderLenAt = 0;
constexpr int32_t kWidthAt = 2;
constexpr int32_t kHeightAt = 4;
constexpr int32_t kCountAt = 6;
constexpr int32_t kFrameBytesAt = 8;
constexpr int32_t kMustPrintAt = 12;
constexpr int32_t kMustPrintLen = 50;
constexpr int32_t kPlayerAt = 62;
constexpr int32_t kPlayerLen = 17;
constexpr int32_t kSelectionAt = 79;
constexpr int32_t kSelectionLen = 17;
constexpr int32_t kMinHeaderLen = 96;  // the fields above

constexpr int32_t kFrameHeaderLen = 60;
constexpr int32_t kTagAt = 2;
constexpr int32_t kCommentAt = 6;
constexpr int32_t kCommentLen = 30;
constexpr int32_t kClubXAt = 36;
constexpr int32_t kClubYAt = 38;
constexpr int32_t kTickAt = 56;

// What the recording object keeps of an open ".zk4" file.
struct State {
    bool Open = false;
    std::vector<uint8_t> Header;  // the H bytes of the file header as last read
    int16_t Header_Len = 0;       // H
    int16_t Width = 0, Height = 0, Header_Count = 0;
    int32_t Frame_Bytes = 0;      // B
    int32_t Frames = 0;           // whole frames in the file, at most Header_Count
    // The frame read last: its number, its frame header and where that header lies.
    int32_t Frame = 0;
    std::array<uint8_t, kFrameHeaderLen> Frame_Header{};
    int64_t Frame_Pos = 0;        // 0-based offset of the frame header
    std::vector<uint8_t> Frame_Buffer;  // B bytes
    cDIBSection Image;            // the frame as a picture
    int32_t Checksum = 0;
    // The club-head point in display units and the display scale (1 until set).
    int16_t Club_X = 0, Club_Y = 0;
    float Scale = 1.0f;
};

}  // namespace kestrune::zk4
