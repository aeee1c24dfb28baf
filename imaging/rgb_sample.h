#pragma once
// RGB_Sample_Type: one frame record in memory. The fixed part has the fields of a
// recording's frame slot, in slot order; Frame_Data holds the picture bytes (a JPEG stream
// in a recording's slot, the raw 24-bit picture in a frame buffer).
//
// Only the in-memory record: the byte form of a slot (44-byte fixed part, the array
// description, the data and the end tag) is written and read by the recording store.
#include <array>
#include <cstdint>
#include <vector>

namespace kestrune {

using Tag4 = std::array<char, 4>;

constexpr Tag4 kSampleStartTag{'R', 'G', 'B', 'S'};
constexpr Tag4 kSampleDataTag{'R', 'G', 'B', 'E'};
constexpr Tag4 kSampleEndTag{'R', 'G', 'B', 'F'};
// Size in bytes of the fixed part (Start_Tag to Data_Tag).
constexpr int32_t kSampleFixedSize = 44;

struct RGB_Sample_Type {
    Tag4 Start_Tag{};         // "RGBS"
    int16_t Sample_Len = 0;   // 44 in a frame buffer; 0 in slots the capture path writes
    int16_t Sample_Flag = 0;  // how Frame_Data was filled: 0
    int32_t Capture_Mill = 0;   // millisecond tick at arrival
    int32_t Capture_Delta = 0;  // milliseconds since the previous frame
    int32_t Capture_Local = 0;  // milliseconds since local midnight at arrival
    int32_t Reserved = 0;
    int32_t Used_Quality = 0;   // JPEG quality of the slot's stream
    int16_t Capture_X = 0;
    int16_t Capture_Y = 0;
    int32_t JPEG_size = 0;      // bytes of the JPEG stream at the start of Frame_Data
    int32_t HDMI_events = 0;
    Tag4 Data_Tag{};          // "RGBE"
    // The picture bytes. Element 0 is the first byte; the lower bound the data array has
    // in its stored form (1 in a slot, 0 in a frame buffer) is noted here.
    std::vector<uint8_t> Frame_Data;
    int32_t Frame_Data_Lower_Bound = 0;
    Tag4 End_Tag{};           // "RGBF" in a slot; zero in a frame buffer
};

}  // namespace kestrune
