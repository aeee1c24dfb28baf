// Timecode_module: the DV header-area parse and its getters (see timecode_module.h).
//
// Layout read (offsets in the frame, 0-based):
//   DIF block 0 (header): bytes 0 and 1 are the block id (1F 07 for sequence 0, channel 0);
//   DIF blocks 1 and 2 (subcode): a 3-byte id, then six sync blocks of 8 bytes (2-byte id,
//     one byte, a 5-byte pack): pack m of block k begins at 80k + 6 + 8(m - 1);
//   DIF blocks 3 to 5 (VAUX): a 3-byte id, then fifteen 5-byte packs: pack j of VAUX block
//     i (1 to 3) begins at 80(i + 2) + 3 + 5(j - 1).
// A pack is its type byte followed by four data bytes PC1 to PC4.
#include "recording/timecode_module.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/errors.h"
#include "core/sysinfo.h"

namespace kestrune {

namespace {

struct DV_Metadata {
    bool Parsed = false;
    bool ID_OK = false;
    bool Timecode_Found = false;
    int16_t TC_Hours = 0, TC_Minutes = 0, TC_Seconds = 0;
    int32_t TC_Frames = 0;
    int16_t Rec_Year = 0, Rec_Month = 0, Rec_Day = 0;
    int16_t Rec_Hours = 0, Rec_Minutes = 0, Rec_Seconds = 0;
    int16_t System = 0;
    int16_t Display_Select = 0;
    float F_Number = 0;
    std::string AE_Mode;
    int16_t Gain = 0;
    std::string WB_Mode;
    std::string WB;
    float Shutter = 0;  // 0: no information
    int16_t Focal_Length = 0;
    int16_t Zoom = 0;
};

// The program-wide DV metadata state.
DV_Metadata g_DV;

// Two BCD-style digits: tens from the bits under tens_mask (shifted down 4), units from
// the low four bits.
int16_t digits(uint8_t b, uint8_t tens_mask) {
    return static_cast<int16_t>(10 * ((b & tens_mask) >> 4) + (b & 0x0F));
}

std::string two(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

const char* ae_mode_text(int code) {
    switch (code) {
        case 0: return "Fully automatic";
        case 1: return "Gain priority";
        case 2: return "Shutter priority";
        case 3: return "Iris priority";
        case 4: return "Manual";
        default: return "No information";
    }
}

const char* wb_mode_text(int code) {
    switch (code) {
        case 0: return "auto";
        case 1: return "Hold";
        case 2: return "One Push";
        case 3: return "Preset";
        case 7: return "No Information";
        default: return "Invalid";  // 4 to 6
    }
}

const char* wb_text(int code) {
    switch (code) {
        case 0: return "Candle";
        case 1: return "Incandescent lamp";
        case 2: return "Incandescent lamp (low temperature)";
        case 3: return "Incandescent lamp (high temperature)";
        case 4: return "Sunlight";
        case 5: return "Cloudiness";
        case 6: return "Others";
        default: return "No information";
    }
}

void vaux_pack(const uint8_t* p) {
    const uint8_t pc1 = p[1], pc2 = p[2], pc3 = p[3], pc4 = p[4];
    switch (p[0]) {
        case 0x60:  // VAUX source
            g_DV.System = (pc3 & 0x20) ? 50 : 60;
            break;
        case 0x61:  // VAUX source control
            g_DV.Display_Select = static_cast<int16_t>(pc2 & 0x05);
            break;
        case 0x62: {  // recording date
            g_DV.Rec_Day = digits(pc2, 0x30);
            g_DV.Rec_Month = digits(pc3, 0x10);
            const int16_t y = digits(pc4, 0xF0);
            g_DV.Rec_Year = static_cast<int16_t>(y >= 40 ? 1900 + y : 2000 + y);
            break;
        }
        case 0x63:  // recording time
            g_DV.Rec_Seconds = digits(pc2, 0x70);
            g_DV.Rec_Minutes = digits(pc3, 0x70);
            g_DV.Rec_Hours = digits(pc4, 0x30);
            break;
        case 0x70: {  // consumer camera 1
            const int iris = pc1 & 0x3F;
            g_DV.F_Number = static_cast<float>(std::nearbyint(std::pow(2.0, iris / 8.0) * 10.0) / 10.0);
            g_DV.AE_Mode = ae_mode_text(pc2 >> 4);
            g_DV.Gain = static_cast<int16_t>(pc2 & 0x0F);
            g_DV.WB_Mode = wb_mode_text(pc3 >> 5);
            g_DV.WB = wb_text(pc3 & 0x1F);
            break;
        }
        case 0x71:  // consumer camera 2
            if (pc3 != 0xFF) g_DV.Focal_Length = pc3;
            if (pc4 != 0xFF) g_DV.Zoom = static_cast<int16_t>((pc4 & 0x70) >> 4);
            break;
        case 0x7F: {  // shutter
            // A shutter value of 0 carries no information (the exposure would be 0).
            const int value = 256 * (pc4 & 0x7F) + pc3;
            g_DV.Shutter = value == 0 ? 0.0f : static_cast<float>(std::nearbyint(15000.0 / value));
            break;
        }
        default:
            break;
    }
}

void parse(const uint8_t* frame) {
    std::array<uint8_t, kDvHeaderArea> b;
    std::memcpy(b.data(), frame, b.size());
    g_DV.Parsed = true;
    g_DV.ID_OK = b[0] == 0x1F && b[1] == 0x07;

    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 15; ++j) vaux_pack(&b[static_cast<size_t>(80 * (i + 2) + 3 + 5 * (j - 1))]);

    for (int k = 1; k <= 2; ++k) {
        for (int m = 1; m <= 6; ++m) {
            const uint8_t* p = &b[static_cast<size_t>(80 * k + 6 + 8 * (m - 1))];
            if (p[0] != 0x13 || g_DV.Timecode_Found) continue;
            g_DV.TC_Frames = digits(p[1], 0x30);
            g_DV.TC_Seconds = digits(p[2], 0x70);
            g_DV.TC_Minutes = digits(p[3], 0x70);
            g_DV.TC_Hours = digits(p[4], 0x30);
            g_DV.Timecode_Found = true;
        }
    }
}

bool timecode_valid() { return g_DV.TC_Hours <= 24 && g_DV.TC_Minutes <= 59 && g_DV.TC_Seconds <= 59; }

}  // namespace

void DV_Header_Parse(const uint8_t* frame, size_t size) {
    g_DV = DV_Metadata{};
    if (frame == nullptr || size < kDvHeaderArea) return;
    Trap(Of_Module("DV_Header_Parse", "Timecode_module"), [&] { parse(frame); });
}

bool DV_Header_Parsed() { return g_DV.Parsed; }
bool DV_Header_ID_OK() { return g_DV.ID_OK; }

std::string Get_Rec_DateTime_String() {
    return std::to_string(g_DV.Rec_Year) + "-" + two(g_DV.Rec_Month) + "-" + two(g_DV.Rec_Day) + " " +
           two(g_DV.Rec_Hours) + ":" + two(g_DV.Rec_Minutes) + ":" + two(g_DV.Rec_Seconds);
}

int16_t Get_Rec_Hours() { return g_DV.Rec_Hours; }
int16_t Get_Rec_Minutes() { return g_DV.Rec_Minutes; }

std::string Get_Timecode_String() {
    if (!timecode_valid()) return "No information";
    return two(g_DV.TC_Hours) + ":" + two(g_DV.TC_Minutes) + ":" + two(g_DV.TC_Seconds) + " frame: " +
           std::to_string(g_DV.TC_Frames);
}

int32_t Timecode_To_Frames() {
    if (!timecode_valid()) return 0;
    return ((g_DV.TC_Hours * 60 + g_DV.TC_Minutes) * 60 + g_DV.TC_Seconds) * 25 + g_DV.TC_Frames;
}

bool Has_DV_Info() { return g_DV.Display_Select > 0; }

std::string Get_Shutter_String() {
    if (g_DV.Shutter <= 0) return "No information";
    return "1/" + std::to_string(static_cast<int32_t>(g_DV.Shutter));
}

std::string Get_WhiteBalance_String() { return "Wb mode = " + g_DV.WB_Mode + " ,Wb = " + g_DV.WB; }

std::string Get_DV_Single_String() { return Short_Decimal(g_DV.F_Number, 1); }
std::string Get_AE_Mode_String() { return g_DV.AE_Mode; }
std::string Get_DV_Int_String() { return std::to_string(g_DV.Gain); }

std::string Get_DV_Field_A() { return g_DV.Focal_Length >= 1 ? std::to_string(g_DV.Focal_Length) : "No info"; }
std::string Get_DV_Field_B() { return g_DV.Zoom >= 1 ? std::to_string(g_DV.Zoom) : "No info"; }
int16_t Get_DV_Field_C() { return g_DV.System; }

}  // namespace kestrune
