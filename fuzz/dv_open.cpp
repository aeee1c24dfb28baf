// Fuzz target: a raw ".dv" file opened and viewed. The input either is the file (first
// byte even) or patches a real DV frame made at start-up (first byte odd): byte 1 chooses
// PAL or NTSC and the number of frames (1 to 3), and the rest are (offset, value) pairs
// written into the first frame's header area and beyond; the last byte chooses the one
// frame read and decoded. Nothing may crash, hang or allocate without bound, the
// capture-fault flag is never set, and the file must be left exactly as it was.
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
#include "imaging/dib_section.h"
#include "imaging/video_codec.h"
#include "platform/prompter.h"
#include "recording/timecode_module.h"
#include "recording/video_file_handler.h"
#include "recording/video_file_legacy.h"
#include "tests/support/fuzz_program.h"

using namespace kestrune;

namespace {

struct Environment : fuzz::Fuzz_Program {
    Environment() {
        // One frame of each system, encoded from a plain picture.
        Video_Encoder enc;
        for (int h : {576, 480}) {
            cDIBSection img;
            img.Create(720, h);
            for (int32_t i = 0; i < img.SizeImage(); ++i) img.DIBSectionBitsPtr()[i] = static_cast<uint8_t>(i * 13);
            enc.Encode(Video_Kind::DV, img.DIBSectionBitsPtr(), 720, h, 0, h == 576 ? pal : ntsc);
        }
    }
    std::vector<uint8_t> pal, ntsc;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)fuzz::program<Environment>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Environment& env = fuzz::program<Environment>();
    static std::vector<uint8_t> file;  // kept for the run: no fresh large buffer per input
    file.clear();
    if (size >= 2 && (data[0] & 1)) {
        const std::vector<uint8_t>& frame = (data[1] & 1) ? env.ntsc : env.pal;
        const int count = 1 + (data[1] >> 1) % 3;
        for (int i = 0; i < count; ++i) file.insert(file.end(), frame.begin(), frame.end());
        if (data[1] & 0x80) file.resize(file.size() - 1 - data[1] % 64);  // a cut last frame
        for (size_t i = 2; i + 2 < size; i += 3) {
            const size_t off = (size_t{data[i]} << 8 | data[i + 1]) % 2000;
            if (off < file.size()) file[off] = data[i + 2];
        }
    } else {
        file.assign(data, data + size);
    }
    const std::string path = env.folder + "/fuzz.dv";
    fuzz::write_all(path, file.data(), file.size());
    g_Error_Flag = false;
    {
        cls_VideoFile_handler& h = *env.handler;
        if (h.Open_File(path)) {
            auto& x = h.Legacy();
            (void)x.Timecode_string();
            (void)x.Wide_Screen();
            (void)x.Timestamp_string();
            x.Do_Read_DV_extra_data();
            try {
                (void)x.Property_String();
            } catch (const RuntimeError&) {
            }
            static Video_Decoder dec;
            static cDIBSection image;
            // One frame read and decoded per input, the last byte choosing which (one past
            // the last included).
            const int32_t n = 1 + (size ? data[size - 1] : 0) % (std::min(h.num_Frames(), 3) + 1);
            if (x.Read_DV_File_Frame(n)) {
                const uint8_t* p = x.Frame_address();
                (void)p;
                (void)dec.Decode(Video_Kind::DV, std::span<const uint8_t>(x.Multi_Stream_Buffer()), image);
            }
        }
        h.Close_File();
    }
    env.prompter.clear();
    if (g_Error_Flag) {
        std::fprintf(stderr, "viewing a DV file set the capture-fault flag\n");
        std::abort();
    }
    if (!fuzz::file_holds(path, file.data(), file.size())) {
        std::fprintf(stderr, "the DV file was changed by viewing it\n");
        std::abort();
    }
    return 0;
}
