// Fuzz target: any bytes parsed as a DV frame's header area, then every getter and the
// frame's decode. Nothing may crash or read past the bytes given; a parse of fewer than 480
// bytes must leave nothing parsed, and the capture-fault flag is never set.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "core/errors.h"
#include "core/globals.h"
#include "imaging/dib_section.h"
#include "imaging/video_codec.h"
#include "recording/timecode_module.h"

using namespace kestrune;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    G_compiled = true;
    set_error_report_sink([](const ErrorReportArgs&) { std::abort(); });  // the parse cannot fail
    g_Error_Flag = false;
    DV_Header_Parse(data, size);
    if (DV_Header_Parsed() != (size >= kDvHeaderArea)) std::abort();
    std::string all = Get_Rec_DateTime_String() + Get_Timecode_String() + Get_Shutter_String() +
                      Get_WhiteBalance_String() + Get_DV_Single_String() + Get_AE_Mode_String() +
                      Get_DV_Int_String() + Get_DV_Field_A() + Get_DV_Field_B();
    (void)Get_Rec_Hours();
    (void)Get_Rec_Minutes();
    (void)Has_DV_Info();
    const int32_t frames = Timecode_To_Frames();
    const int16_t system = Get_DV_Field_C();
    if (frames < 0 || (system != 0 && system != 50 && system != 60) || all.empty()) std::abort();
    if (g_Error_Flag) std::abort();

    // The same bytes as a DV frame for the decode layer (a copy of exactly this size, so a
    // read past it is caught).
    static Video_Decoder dec;
    static cDIBSection image;
    (void)dec.Decode(Video_Kind::DV, std::span<const uint8_t>(data, size), image);
    return 0;
}
