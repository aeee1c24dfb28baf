// Fuzz target: any bytes opened as a recording, then viewed as the race window views
// one (frames, fields, the jump to a heat time, the reports). Nothing may crash, hang or
// allocate without bound, and the file must be left exactly as it was.
#include <sys/stat.h>
#include <QApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/globals.h"
#include "imaging/picture_box.h"
#include "platform/prompter.h"
#include "recording/reports.h"
#include "recording/video_file_handler.h"
#include "tests/support/fuzz_program.h"

using namespace kestrune;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)fuzz::program<fuzz::Fuzz_Program>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Fuzz_Program& env = fuzz::program<fuzz::Fuzz_Program>();
    const std::string path = env.folder + "/fuzz.zk3";
    fuzz::write_all(path, data, size);
    // Read-only, as a recording under review is: opening a writable one may rightly repair it
    // (frames recovered after a crash, a torn header restored), which recording_repair fuzzes.
    ::chmod(path.c_str(), 0444);
    {
        cls_VideoFile_handler& h = *env.handler;
        if (h.Open_File(path)) {
            const int32_t frames = h.num_Frames();
            const int32_t fields = h.Num_fields();
            for (int32_t k = 0; k <= std::min(frames, 3) + 1; ++k) h.Draw_RGB_frame(k, *env.box);
            h.Draw_RGB_frame(frames, *env.box);
            for (int32_t f = 1; f <= std::min(fields, 4); ++f) h.Draw_RGB_Field(f, *env.box);
            h.Draw_RGB_Field(fields, *env.box);
            (void)h.Timestamp_long();
            (void)h.RGB_Checksum();
            (void)h.Image_For_Heat_Time(0, 200, true);
            (void)h.Image_For_Heat_Time(-5000, 200, false);
            try {
                (void)h.ZK3_Properties();
                (void)h.ZK3_Capture_Delta();
                (void)Write_Timestamp_Report(h);
            } catch (const RuntimeError&) {
                // Passed to the caller's trap in the program.
            }
        }
        h.Close_File();
    }
    env.prompter.clear();
    if (!fuzz::file_holds(path, data, size)) {
        std::fprintf(stderr, "the recording was changed by viewing it\n");
        std::abort();
    }
    return 0;
}
