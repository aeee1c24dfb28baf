#pragma once
// DV fixtures made by the tests themselves: frames encoded with libavcodec's dvvideo
// encoder (PAL 720x576 4:2:0, 144000 bytes; NTSC 720x480 4:1:1, 120000 bytes) from a
// generated pattern, and byte-level writers of the packs the encoder leaves empty
// (recording date and time, camera data, shutter, time code), so tests check the
// reader against values they wrote themselves.
//
//     auto f = kestrune::test::Make_Dv_Frame(Dv_System::PAL, 0);
//     Dv_Put_Timecode(f, 1, 2, 3, 4);            // 01:02:03 frame 4
//     Dv_Put_Rec_Date(f, 2007, 6, 5);
//     Write_Dv_File(path, {f, f2});
//
// The pattern (Dv_Pattern_RGB) is made of flat 48x48 blocks, so a decoded frame can be
// checked against it at block centres within a small tolerance (Dv_Pattern_Error).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrune::test {

enum class Dv_System { PAL, NTSC };

constexpr int kDvWidth = 720;
inline int Dv_Height(Dv_System s) { return s == Dv_System::PAL ? 576 : 480; }
inline size_t Dv_Frame_Size(Dv_System s) { return s == Dv_System::PAL ? 144000 : 120000; }

// The pattern's colour at (x, y) (y counted from the top) of frame `index`: red, green,
// blue. Flat 48x48 blocks; the block colours move by one block per frame index.
std::array<uint8_t, 3> Dv_Pattern_RGB(int x, int y, int index);

// The pattern as a 24-bit bottom-up BGR image with rows padded to 4 bytes (the program's
// image buffer layout), width x height.
std::vector<uint8_t> Dv_Pattern_BGR_Bottom_Up(int width, int height, int index);

// One DV frame of the pattern, encoded by libavcodec (the packs it leaves empty hold FF).
// Fails the calling test (and returns an empty vector) when the encoder is missing.
std::vector<uint8_t> Make_Dv_Frame(Dv_System s, int index);

// Largest difference of any colour channel between a decoded image (24-bit bottom-up BGR,
// rows padded to 4 bytes, width x height) and the pattern of `index`, over the centres
// (8x8 pixels each) of every block.
int Dv_Pattern_Error(const uint8_t* bgr_bottom_up, int width, int height, int index);

// --- Packs ------------------------------------------------------------------------------
// Writes a 5-byte pack at VAUX pack j (1..15) of VAUX block i (1..3) of DIF sequence 0.
void Dv_Put_Vaux_Pack(std::vector<uint8_t>& frame, int i, int j, const std::array<uint8_t, 5>& pack);
// Writes a 5-byte pack at sync block m (1..6) of subcode block k (1..2).
void Dv_Put_Subcode_Pack(std::vector<uint8_t>& frame, int k, int m, const std::array<uint8_t, 5>& pack);
// Two BCD digits.
inline uint8_t Dv_Bcd(int v) { return static_cast<uint8_t>(((v / 10) << 4) | (v % 10)); }

// The time code pack (type 13) at subcode block k, sync block m (default 1, 1).
void Dv_Put_Timecode(std::vector<uint8_t>& frame, int hours, int minutes, int seconds, int frames, int k = 1,
                     int m = 1);
// Recording date (type 62, two-digit year) and time (type 63), at VAUX block 1, packs 3 and 4.
void Dv_Put_Rec_Date(std::vector<uint8_t>& frame, int year, int month, int day);
void Dv_Put_Rec_Time(std::vector<uint8_t>& frame, int hours, int minutes, int seconds);
// Consumer camera 1 (type 70) at VAUX block 1 pack 5: iris code (0..63), exposure mode
// code (0..15), gain (0..15), white-balance mode code (0..7), white-balance code (0..31).
void Dv_Put_Camera1(std::vector<uint8_t>& frame, int iris, int ae_mode, int gain, int wb_mode, int wb);
// Consumer camera 2 (type 71) at VAUX block 1 pack 6: PC3 (focal length, FF: none) and
// the zoom in PC4 bits 4-6 (-1: PC4 = FF).
void Dv_Put_Camera2(std::vector<uint8_t>& frame, int focal_length, int zoom);
// Shutter (type 7F) at VAUX block 1 pack 7: the 15-bit shutter value.
void Dv_Put_Shutter(std::vector<uint8_t>& frame, int value);
// The display-select field (bits 0-2 of PC2) of every VAUX source control pack (type 61).
void Dv_Put_Display_Select(std::vector<uint8_t>& frame, int disp);

// Writes the frames one after another to path (replacing it).
void Write_Dv_File(const std::string& path, const std::vector<std::vector<uint8_t>>& frames);

}  // namespace kestrune::test
