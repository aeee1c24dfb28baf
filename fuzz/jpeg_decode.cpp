// Feeds arbitrary bytes to the JPEG decoder as a recording slot's stream would be.
#include <cstddef>
#include <cstdint>

#include "imaging/dib_section.h"
#include "imaging/jpeg_codec.h"
#include "platform/prompter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // A stream whose header cannot be read is said so in a message box: here it is only
    // recorded, and forgotten after each input.
    static kestrune::RecordingPrompter quiet;
    kestrune::set_prompter(&quiet);
    static kestrune::cDIBSection dib;
    if (kestrune::LoadJPGFromMemory(dib, data, static_cast<int32_t>(size))) {
        // A decoded picture must be complete and in bounds.
        volatile uint8_t sink = 0;
        const uint8_t* p = dib.DIBSectionBitsPtr();
        for (int32_t i = 0; i < dib.SizeImage(); i += 4093) sink = sink ^ p[i];
        (void)sink;
    }
    quiet.clear();
    return 0;
}
