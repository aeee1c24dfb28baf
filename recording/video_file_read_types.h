#pragma once
// What the reading side of the recording-file object needs in its declaration: the
// image buffers it decodes, extracts fields and turns frames in, the picture box it
// draws into, the index of slot ticks, and the types of the reading operations no path
// of the program uses (stream table, events, their state).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/device_context.h"
#include "imaging/dib_section.h"
#include "imaging/picture_box.h"
#include "recording/slot_index.h"
#include "recording/zk3_format.h"

namespace kestrune {

// One video stream of an older multi-stream recording (held in memory only).
struct Stream_Info_Type {
    int16_t Active = 0;
    int16_t Rotated = 0;
    int16_t Camera_Pos = 0;
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // the selection rectangle
    int16_t Width = 0;   // Right - Left
    int16_t Height = 0;  // Bottom - Top
};

// The events the recording-file object raises (nothing in the program listens to them).
struct VideoFile_Events {
    std::function<void()> StartPreread;           // the file is about to be read into memory
    std::function<void()> EndPreread;             // reading it into memory has ended
    std::function<void(int16_t pct)> Prereadpct;  // pre-read progress in percent; -1 at the end
    std::function<void()> MismatchSize;           // a field draw had to re-size the field image
};

// Reading state of the operations no path of the program uses. It lives in the reading
// state, so closing the recording clears it: the memory surfaces, the overlay images, the
// bitmap collection and a file held in memory are released there.
struct Extra_Read_State {
    // The memory surfaces of the frame size made at opening (bitmap 1 is the surface
    // Mem_DC draws on) and the overlay images made anew at every opening.
    std::unique_ptr<cDIBSection> Mem_Bitmap_1, Mem_Bitmap_2;
    std::unique_ptr<cDIBSection> OL_Source, OL_Target, OL_First_Frame;
    // The bitmap collection (one image per frame) and whether it is held.
    std::vector<std::unique_ptr<cDIBSection>> Bitmaps;
    bool Bitmaps_Held = false;
    // The whole file held in memory.
    bool File_In_Memory = false;
    std::vector<uint8_t> File_Bytes;
    // The drive of the path and its kind.
    std::string Drive;
    int32_t Drive_Type = 0;
    // Older multi-stream recordings: the stream table and the camera positions seen; the
    // copy of the header text handed out by address.
    std::array<Stream_Info_Type, 5> Stream_Info{};
    std::array<bool, 6> Pos_Present{}, Pos_Active{};
    int16_t Counted_Streams = 0;
    bool Has_Position_3 = false;
    std::string XML_Copy;
    // Values the readers of the other recording kinds set; 0 or empty for a .zk3 file.
    int32_t Calculated_frames = 0;
    int32_t Fields_Gross = 0;
    int32_t Frame_Rate = 0;
    bool NTSC = false;
    std::string Video_Codec = "0";
    float Frame_time = 0;
    int32_t Frame_in_store = 0;
    int32_t Frame_Length = 0;
    int32_t eff_frameno = 0;
    int32_t Capture_mill_time = 0;
    std::vector<uint8_t> Single_Frame_Buffer;  // one AVI chunk with its 8-byte head
    std::vector<uint8_t> Multi_Stream_Buffer;  // the current frame of a DV-kind file
    int32_t Old_HeatStart = 0;                 // an older heat-start tick
    int32_t Multi_Offset = 0;                  // an offset of the second stream, in ms
};

}  // namespace kestrune
