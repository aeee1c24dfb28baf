#pragma once
// Window-free rules of the viewer: which images the slider steps through, the heat time of
// the image shown, the heat-start tick read from a recording, and the horizontal stretch of
// the picture.
#include <cstdint>
#include <string>

namespace kestrune {

// The slider steps through single fields only for a recording marked interlaced whose
// frame rate is 40 or less; every other recording is shown frame by frame.
bool Show_Fields_For(bool interlaced, int32_t measured_fps);

// Number of slider positions: the frames, or twice the frames in field mode. Every image of
// the recording has its position (the slider and the stored box frames are 32-bit).
int32_t Slider_Images(int32_t frames, bool fields);

// The image behind a slider value: the frame, and the field (1 or 2, or 99 for a whole
// frame). In field mode value n is field 1 (n odd) or field 2 (n even) of frame (n + 1) / 2.
struct Slider_Image {
    int32_t frame = 0;
    int16_t field = 99;
    bool operator==(const Slider_Image&) const = default;
};
Slider_Image Image_For_Slider(int32_t value, bool fields);

// The heat time of a shown image in ms: its capture tick less the heat-start tick (a tick
// difference, modulo 2^32, read as signed 32 bits), plus 2, plus 20 when the second field of
// a frame is shown, less the goal-camera delay. Not rounded to the frame period.
int32_t Image_Heat_Time(uint32_t capture_tick, uint32_t heat_start_tick, int16_t field_shown,
                        int32_t goal_compensation);

// The heat-start tick stored in a recording's header text: a number read as 64 bits and cut
// to the 32-bit tick (so a tick stored unsigned reads as the same tick); 0 (never started)
// for a text that is not a number.
int32_t Start_Tick_From_Text(const std::string& text);

// The horizontal stretch of the picture for an entry of the "X-stretch" menu: 0 "1/1" -> 1,
// 1 "1/1,5" -> 1.5, 2 "1/2" -> 2; any other index -> 1.
float X_Stretch_For_Index(int index);

}  // namespace kestrune
