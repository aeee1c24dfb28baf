#pragma once
// Timecode_module: the reading of a DV frame's header area (the 25 Mbit/s DIF format of
// IEC 61834 / SMPTE 314M: 144000-byte frames of the 50-field system, 120000-byte frames of
// the 60-field system, made of 80-byte DIF blocks).
//
// DV_Header_Parse reads the first six DIF blocks of a frame (480 bytes: the header block,
// two subcode blocks, three VAUX blocks) into one program-wide set of values, the DV
// metadata state: the system (50/60 fields), the display-select bits, the recording date
// and time, the camera data and the time code. Every parse clears the state first; the
// getters only read it, whichever frame or caller parsed last.
//
// The parse never touches the program-wide capture-fault flag: whether the frame starts
// with the header block id 1F 07 is kept in the state (DV_Header_ID_OK), and the caller
// decides what a frame without it means (an opening refuses the file).
#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrune {

// Frame sizes of the two systems and the part of a frame the parse reads.
constexpr size_t kDvFrameSize625 = 144000;  // 50 fields (PAL)
constexpr size_t kDvFrameSize525 = 120000;  // 60 fields (NTSC)
constexpr size_t kDvHeaderArea = 480;       // six DIF blocks of 80 bytes

// Clears the DV metadata state, then parses the 480 bytes at frame. Nothing more is done
// for a null frame, or for fewer than 480 bytes (DV_Header_Parsed() stays false). Traps in
// the built program ("DV_Header_Parse of Module Timecode_module").
void DV_Header_Parse(const uint8_t* frame, size_t size);

// True when the last parse read a whole header area (480 bytes).
bool DV_Header_Parsed();
// True when the last parse's frame starts with the header block id of DIF sequence 0,
// channel 0 (bytes 1F 07).
bool DV_Header_ID_OK();

// "yyyy-mm-dd hh:nn:ss" of the recording date and time (the year plain, the rest with two
// digits).
std::string Get_Rec_DateTime_String();
int16_t Get_Rec_Hours();
int16_t Get_Rec_Minutes();
// "hh:mm:ss frame: f" when hours <= 24, minutes <= 59 and seconds <= 59, else
// "No information".
std::string Get_Timecode_String();
// ((hours x 60 + minutes) x 60 + seconds) x 25 + frames under the same test, else 0
// (25 frames a second whatever the system).
int32_t Timecode_To_Frames();
// The display-select bits 0 and 2 are not both clear.
bool Has_DV_Info();
// "1/" and the shutter speed; "No information" when the frame carries no shutter value
// (no shutter pack, or a shutter value of 0).
std::string Get_Shutter_String();
// "Wb mode = " <mode> " ,Wb = " <white balance>.
std::string Get_WhiteBalance_String();
std::string Get_DV_Single_String();  // the F-number
std::string Get_AE_Mode_String();    // the exposure mode
std::string Get_DV_Int_String();     // the gain
std::string Get_DV_Field_A();        // the focal length, "No info" below 1
std::string Get_DV_Field_B();        // the zoom, "No info" below 1
int16_t Get_DV_Field_C();            // the system: 50, 60, or 0 without a source pack

}  // namespace kestrune
