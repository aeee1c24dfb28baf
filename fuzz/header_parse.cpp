// Feeds arbitrary bytes to the header document as a stored header text, then reads every
// property and checks that a parsed document serialises to stable bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/errors.h"
#include "core/globals.h"
#include "header/xml_header.h"

using namespace kestrune;

namespace {

// Runs f and swallows only RuntimeError, so a getter that refuses bad input does not end the run;
// any other exception still reaches the fuzzer.
template <class F>
void quietly(F&& f) {
    try {
        f();
    } catch (const RuntimeError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    G_compiled = true;  // no message box on a failed parse
    Cls_XML_header h;
    // The input is taken as the stored header text, and the document's own serialisation is then
    // read back.
    h.XML_string(std::string(reinterpret_cast<const char*>(data), size));
    const std::string text = h.XML_string();
    // The round trip is checked only when the parse produced a document; parsing the serialised
    // text must again produce a document with identical text.
    if (h.Has_XML()) {
        Cls_XML_header again;
        again.XML_string(text);
        if (!again.Has_XML() || again.XML_string() != text) std::abort();
    }

    // Each getter is wrapped separately, so a throw from one does not skip the ones after it.
    quietly([&] { h.Update_Time(); });
    quietly([&] { h.Streams_no(); });
    quietly([&] { h.G_Frames_no(); });
    quietly([&] { h.Segments_no(); });
    quietly([&] { h.Creation_date(); });
    quietly([&] { h.Last_Capture_time(); });
    quietly([&] { h.Timing_Bias(); });
    quietly([&] { h.Comp_Name(); });
    quietly([&] { h.Capture_property(); });
    quietly([&] { h.prog_id(); });
    quietly([&] { h.Prog_Major(); });
    quietly([&] { h.comment(1); });
    quietly([&] { h.Hdr_spare1(); });
    quietly([&] { h.Event_name(); });
    quietly([&] { h.RGB_X(); });
    quietly([&] { h.RGB_Y(); });
    quietly([&] { h.RGB_Image_size(); });
    quietly([&] { h.RGB_Sample_Size(); });
    quietly([&] { h.RGB_Compressed_min_Size(); });
    quietly([&] { h.RGB_fourcc(); });
    quietly([&] { h.RGB_fps(); });
    quietly([&] { h.RGB_JPEG_codec(); });
    quietly([&] { h.RGB_JPEG_Quality(); });
    quietly([&] { h.RGB_interlaced(); });
    quietly([&] { h.RGB_Rotated(); });
    quietly([&] { h.Kest_event(); });
    quietly([&] { h.Kest_Heat_ID(); });
    quietly([&] { h.Kest_Heat_Name(); });
    quietly([&] { h.Kest_Goal_Finish(); });
    quietly([&] { h.Kest_heat_start_Local_mill(); });
    quietly([&] { h.Kest_heat_start_PC_mill(); });
    quietly([&] { h.Goal_Compensation(); });
    quietly([&] { h.Kest_box_delay(); });
    quietly([&] { h.Phidget_serial(); });
    // Box indices 0 through 9 are tried with every per-box getter, in both time variants.
    for (int16_t box = 0; box <= 9; ++box) {
        quietly([&] { h.Kest_Dog_name(box); });
        quietly([&] { h.Kest_Heat_time(box, false); });
        quietly([&] { h.Kest_Heat_time(box, true); });
        quietly([&] { h.Kest_Heat_Click_Time(box); });
        quietly([&] { h.Kest_heat_frame(box); });
        quietly([&] { h.Kest_split_frame(box); });
        quietly([&] { h.Kest_dead_heat(box); });
    }
    // Writes on whatever was parsed, then the text once more.
    quietly([&] { h.Kest_Dog_name(1, "\xC5\x81" "ajka"); });
    // A negative time value is written to box 2.
    quietly([&] { h.Kest_Heat_time(2, true, -1); });
    quietly([&] { h.Frames_no(7); });
    // The edited document is serialised one more time; the text is discarded, and only a crash or
    // abort counts as a failure.
    h.XML_string();
    return 0;
}
