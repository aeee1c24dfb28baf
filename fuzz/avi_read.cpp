// Fuzz target: any bytes inspected as an AVI file (clsAVIInfo::ReadFile), refused by the
// recording object's Open_File, and opened by its AVI readers (header copies, "idx1" index,
// chunk walk, header document from "ZKXM"), then the OpenDML index search and the readers
// run again by hand. Nothing may crash, hang or allocate without bound, and the file must
// be left exactly as it was.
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
#include "platform/prompter.h"
#include "recording/avi_info.h"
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
    const std::string path = env.folder + "/fuzz.avi";
    fuzz::write_all(path, data, size);
    {
        clsAVIInfo info;
        std::string last_error;
        info.ReadError = [&](const std::string& m) { last_error = m; };
        if (info.ReadFile(path)) {
            std::vector<int32_t> ids;
            const int32_t n = info.GetInfoList(ids);
            for (int32_t i = 0; i < n; ++i) {
                (void)info.QueryInfo(ids[static_cast<size_t>(i)]);
                (void)clsAVIInfo::GetInfoName(ids[static_cast<size_t>(i)]);
            }
            (void)info.CodecToName(info.VideoCodec());
            (void)info.FormatTime(info.PlayLength());
        }

        cls_VideoFile_handler& h = *env.handler;
        try {
            // The program's open refuses every ".avi" path; the AVI readers open it themselves.
            if (h.Open_File(path)) {
                std::fprintf(stderr, "an .avi file was opened by Open_File\n");
                std::abort();
            }
            cls_VideoFile_legacy& l = h.Legacy();
            if (l.Open_AVI_For_Readers(path)) {
                (void)l.Read_ix00_Index();
                (void)l.Read_ix00_Index(l.AVI_Info().MovieOffset());
                (void)l.Get_AVI_indexes(path);
                l.Read_Headers();
                l.Parse_Chunks();
                l.read_AVI_XML_string();
                (void)h.Has_XML_header();
                (void)l.get_AVI_strh().size();
                (void)l.get_AVI_strf().size();
            }
        } catch (const RuntimeError&) {
            // Passed to the caller's trap in the program.
        }
        h.Close_File();
    }
    env.prompter.clear();
    if (!fuzz::file_holds(path, data, size)) {
        std::fprintf(stderr, "the AVI file was changed by reading it\n");
        std::abort();
    }
    return 0;
}
