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

using namespace kestrune;

namespace {

struct Environment {
    Environment() {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("KESTRUNE_TRACE_SOCKET", "/nonexistent/kestrune-fuzz-trace.sock", 1);
        char tmpl[] = "/tmp/kestrune-fuzz-XXXXXX";
        const char* d = mkdtemp(tmpl);
        folder = d ? d : "/tmp";
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        static int argc = 1;
        static char name[] = "fuzz_zk4_open";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
        G_compiled = true;  // traps armed, as in the program
        set_prompter(&prompter);
        set_error_report_sink([](const ErrorReportArgs&) {});
        box = new PictureBox();
        box->setInnerSize(64, 48);
    }
    std::string folder;
    QApplication* app = nullptr;
    RecordingPrompter prompter;
    PictureBox* box = nullptr;
};

std::vector<uint8_t> read_all(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Environment env;
    const std::string path = env.folder + "/fuzz.zk4";
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    {
        cls_VideoFile_handler h;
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
    const std::vector<uint8_t> after = read_all(path);
    if (after.size() != size || (size && std::memcmp(after.data(), data, size) != 0)) {
        std::fprintf(stderr, "the recording was changed by viewing it\n");
        std::abort();
    }
    return 0;
}
