#pragma once
// Shared set-up of the recording writer's tests: a temporary folder, a fake clock, the
// error reports collected, a frame collection of captured-looking frames, and the race
// window's order of calls for initiating a recording and ending a capture.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <turbojpeg.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/globals.h"
#include "header/xml_header.h"
#include "recording/video_file_handler.h"
#include "recording/video_file_legacy.h"
#include "recording/zk3_format.h"
#include "tests/support/fixtures.h"
#include "tests/support/race_frames.h"
#include "tests/support/test_scope.h"

namespace kestrune::ktest {

using Bytes = std::vector<uint8_t>;

inline Bytes read_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

inline void write_bytes(const std::string& path, const Bytes& b) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline std::string tag_at(const Bytes& b, size_t off) {
    return std::string(reinterpret_cast<const char*>(b.data() + off), 4);
}

// The header document stored in a recording's bytes.
inline std::unique_ptr<Cls_XML_header> stored_header(const Bytes& file) {
    auto doc = std::make_unique<Cls_XML_header>();
    const zk3::ZK3_Header_Type h = zk3::parse_header(file.data());
    doc->XML_string(zk3::header_text8(h));
    return doc;
}

// The stream the writer must produce for a frame: baseline 4:2:0 from the bottom-up BGR
// rows, as the JPEG codec of the program encodes.
inline Bytes reference_jpeg(const CVideobuff_RGB& f, int32_t w, int32_t h, int q) {
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long len = 0;
    const int r = tjCompress2(tj, f.Video_Adress(), w, frame_pitch(w), h, TJPF_BGR, &out, &len, TJSAMP_420, q,
                              TJFLAG_BOTTOMUP);
    Bytes b;
    if (r == 0) b.assign(out, out + len);
    tjFree(out);
    tjDestroy(tj);
    return b;
}

class WriteTest : public ::testing::Test {
protected:
    void SetUp() override { frames.set_memory_limit(size_t{4} << 30); }
    void TearDown() override { chmod(dir.path().c_str(), 0700); }

    std::unique_ptr<cls_VideoFile_handler> make_handler() {
        auto h = std::make_unique<cls_VideoFile_handler>();
        h->ID_string("Public");
        h->Set_Frame_Source(&frames);
        return h;
    }

    void add_frames(int n, FrameLook look = FrameLook::Race, uint32_t seed0 = 1) {
        for (int i = 0; i < n; ++i) {
            const auto k = static_cast<int32_t>(frames.Count());
            frames.Add(make_frame(width, height, seed0 + static_cast<uint32_t>(i), look, 500000 + k * 20,
                                  52200000 + k * 20, k == 0 ? 0 : 20));
        }
    }

    // A handler with a small (64x48) recording initiated at path.
    std::unique_ptr<cls_VideoFile_handler> initiated_small(const std::string& path) {
        width = 64;
        height = 48;
        auto h = make_handler();
        initiate(*h, path);
        return h;
    }

    // Initiating a recording, in the race window's order.
    void initiate(cls_VideoFile_handler& h, const std::string& path) {
        h.RGB_interlaced(true);
        h.File_name(path);
        h.Cropped_X(width);
        h.Cropped_Y(height);
        h.Initiate_ZK3_File(path);
        h.Running_Fps(50);
        h.Kest_Goal_Finish("200,0,200,879");
        h.Kest_Goal_Split("0,0,0,0");
        for (int16_t box = 1; box <= 6; ++box) h.Kest_Dog_name(box, "Dog " + std::to_string(box));
        h.Kest_event("Test Event");
        h.Kest_Heat_ID("1");
        h.Kest_Heat_Name("Test Heat");
        h.Kest_box_delay("0");
        h.Kest_Goal_compensation("0");
        h.Kest_Split_compensation("0");
        h.Phidget_serial("12345");
        h.Write_XML_Header();
        h.Close_File();
    }

    // Ending a capture, in the race window's order, then emptying the collection.
    void capture_end(cls_VideoFile_handler& h) {
        if (h.Rounded_Compressed_Size() == 0) h.Calculate_Compressed_Size(frames);
        const int32_t n = frames.Count();
        h.Measured_fps(50);
        h.Close_File();
        h.Open_zk3_for_Append();
        for (int32_t i = 1; i <= n; ++i) h.Append_RGB_Frame(static_cast<int16_t>(i));
        h.Close_File();
        frames.Clear();
    }

    // Headers carry the dog-race section, as in the program; traps unarmed unless a test
    // arms them.
    test::Program_Scope env{{.traps_armed = false}};
    TempDir dir;
    FrameCollection frames;
    std::vector<ErrorReportArgs>& reports = env.errors.reports;
    int32_t width = 400;
    int32_t height = 880;
};

}  // namespace kestrune::ktest
