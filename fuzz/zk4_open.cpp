// Fuzz target: any bytes opened as a ".zk4" recording, then every frame read, drawn and
// checksummed as far as the file goes. Nothing may crash, hang or allocate without bound,
// and viewing must leave the file exactly as it was.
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
#include "recording/video_file_handler.h"
#include "recording/video_file_legacy.h"
#include "tests/support/fuzz_program.h"

using namespace kestrune;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)fuzz::program<fuzz::Fuzz_Program>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Fuzz_Program& env = fuzz::program<fuzz::Fuzz_Program>();
    const std::string path = env.folder + "/fuzz.zk4";
    fuzz::write_all(path, data, size);
    {
        cls_VideoFile_handler& h = *env.handler;
        if (h.Open_File(path)) {
            cls_VideoFile_legacy& l = h.Legacy();
            const int32_t frames = l.ZK4_Frames();
            // Frames outside the file are refused with an error the program's traps take.
            for (int32_t k : {0, 1, 2, frames, frames + 1}) {
                try {
                    l.Draw_ZK4_Frame(k, *env.box);
                    (void)l.ZK4_Checksum();
                    (void)l.ZK4_Frame_Comment();
                    int16_t x = 0, y = 0;
                    l.Get_ClubHead(x, y);
                } catch (const RuntimeError&) {
                }
            }
            try {
                (void)l.Must_Print();
                (void)l.Player_name();
                (void)l.Selection_box();
            } catch (const RuntimeError&) {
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
