// Fuzz target: the older multi-stream files (".zk1", ".zk2", ".sdv") opened and drawn as
// the frame reader and the field drawing do. The input chooses the kind, the stream and
// frame counts, and bytes to overwrite in a file laid down from the formats (header record
// or DV header record, header text, DV frames); its last two bytes choose one field of one
// stream, turned or not, to draw, and one of the other viewing steps to take after it (the
// line-doubled field, the overlays and their blend, a panned frame, the reports). One
// drawing per input keeps the target fast; across inputs every field and step is reached.
// Nothing may crash, hang or allocate without bound, the capture-fault flag stays clear,
// and the file must be left exactly as it was.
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
#include "imaging/video_codec.h"
#include "platform/prompter.h"
#include "recording/video_file_handler.h"
#include "recording/video_file_legacy.h"
#include "tests/support/fuzz_program.h"

using namespace kestrune;

namespace {

struct Environment : fuzz::Fuzz_Program {
    Environment() {
        cDIBSection img;
        img.Create(720, 576);
        for (int32_t i = 0; i < img.SizeImage(); ++i) img.DIBSectionBitsPtr()[i] = static_cast<uint8_t>(i * 7);
        Video_Encoder().Encode(Video_Kind::DV, img.DIBSectionBitsPtr(), 720, 576, 0, pal);
        box->setInnerSize(96, 64);
    }
    std::vector<uint8_t> pal;
};

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = static_cast<uint8_t>(v >> (8 * i));
}

std::string header_text(int frames, int streams, bool rotated) {
    std::string t = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<ZKX_header>\r\n<file_data>\r\n<num_frames>" +
                    std::to_string(frames) + "</num_frames>\r\n<num_streams>" + std::to_string(streams) +
                    "</num_streams>\r\n";
    for (int s = 1; s <= streams; ++s)
        t += "<stream_header id=\"" + std::to_string(s) + "\"><b_stream_active>t</b_stream_active><b_stream_rotated>" +
             (rotated ? "t" : "f") + "</b_stream_rotated><camera_pos>" + std::to_string(s) +
             "</camera_pos><selrect_top>0</selrect_top><selrect_bottom>576</selrect_bottom><selrect_left>0</"
             "selrect_left><selrect_right>720</selrect_right></stream_header>\r\n";
    return t + "</file_data>\r\n</ZKX_header>\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)fuzz::program<Environment>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Environment& env = fuzz::program<Environment>();
    if (size < 2) return 0;
    const int kind = data[0] % 3;  // zk1, zk2, sdv
    const int streams = 1 + (data[1] & 3) % 3;
    const int frames = 1 + (data[1] >> 2) % 3;
    const bool rotated = data[1] & 0x40;
    static std::vector<uint8_t> file;  // kept for the run: no fresh large buffer per input
    file.clear();
    size_t header = 0;
    if (kind < 2) {
        const std::string text = header_text(frames, streams, rotated);
        header = 20 + text.size() + 16;
        file.assign(header, 0);
        std::memcpy(file.data(), "ZKX1", 4);
        put32(file, 4, static_cast<uint32_t>(header));
        put32(file, 12, static_cast<uint32_t>(text.size()));
        std::memcpy(file.data() + 20, text.data(), text.size());
    } else {
        header = 23356;
        file.assign(header, 0);
        std::memcpy(file.data(), "XQDV", 4);
        put32(file, 4, static_cast<uint32_t>(header));
        put32(file, 28, static_cast<uint32_t>(streams));
        put32(file, 32, static_cast<uint32_t>(frames));
    }
    for (int i = 0; i < frames * streams; ++i) file.insert(file.end(), env.pal.begin(), env.pal.end());
    if (data[1] & 0x80) file.resize(file.size() - 1 - data[1] % 64);  // a cut last frame
    // Bytes overwritten: in the header (record, text, DV header record) and in the first
    // bytes of each frame.
    for (size_t i = 2; i + 2 < size; i += 3) {
        const size_t pick = size_t{data[i]} << 8 | data[i + 1];
        size_t off = pick % (header + 600);
        if (off >= header) off = header + size_t(pick % size_t(frames * streams)) * 144000 + (off - header);
        if (off < file.size()) file[off] = data[i + 2];
    }
    const std::string path = env.folder + (kind == 0 ? "/fuzz.zk1" : kind == 1 ? "/fuzz.zk2" : "/fuzz.sdv");
    fuzz::write_all(path, file.data(), file.size());
    {
        cls_VideoFile_handler& handler = *env.handler;
        env.prompter.calls.clear();
        if (handler.Open_File(path)) {
            cls_VideoFile_legacy& L = handler.Legacy();
            PictureBox& box = *env.box;
            const uint8_t pick = data[size - 1];
            const uint8_t which = size >= 3 ? data[size - 2] : 0;
            const int16_t s = static_cast<int16_t>(1 + which % 3);
            const int32_t field = -1 + (which / 3) % (2 * frames + 4);
            if (pick & 1) L.Draw_Field(field, box, (field & 1) != 0, s);
            else L.Draw_field_3(field, box, false, s, (pick & 2) != 0);
            switch ((pick >> 2) % 8) {
                case 0:
                    break;
                case 1: {
                    int32_t n = 0;
                    L.Store_frame(n, "target");
                    L.Store_OL_Source();
                    L.Read_ff();
                    L.Restore_target(2);
                    break;
                }
                case 2:
                    L.Store_OL_Source();
                    L.Blend_faktor(static_cast<int16_t>(pick >> 5) * 15);
                    L.A_Blend(box);
                    break;
                case 3: {
                    const int16_t modes[] = {0, 1, 4};
                    L.Overlay(modes[(pick >> 5) % 3]);
                    L.Reset_Overlay(box);
                    L.Refresh_frame(box);
                    break;
                }
                case 4:
                    L.Refresh_field(box, (pick & 0x20) != 0);
                    break;
                case 5: {
                    int32_t length = 0;
                    const uint8_t* p = nullptr;
                    L.Get_Frame(frames + 1, length, p);
                    break;
                }
                case 6:
                    L.Draw_Panned_frame(1 + field / 2, box, 700, 500);
                    break;
                case 7:
                    (void)handler.Timestamp_long();
                    (void)handler.Timestamp_formatted();
                    try {
                        (void)L.Property_String();
                    } catch (const RuntimeError&) {
                    }
                    break;
            }
        }
        handler.Close_File();
    }
    if (g_Error_Flag) std::abort();  // viewing never sets the capture-fault flag
    if (!fuzz::file_holds(path, file.data(), file.size())) std::abort();  // viewing never writes
    return 0;
}
