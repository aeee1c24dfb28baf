#pragma once
// Recordings for the viewing tests, written by the program's own recording writer: frames
// of a known size with chosen capture ticks, a heat start, and the heat data the race
// window writes at initiation.
#include <gtest/gtest.h>

#include <QLocale>
#include <charconv>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/globals.h"
#include "imaging/video_buffer.h"
#include "recording/video_file_handler.h"
#include "tests/support/fixtures.h"
#include "tests/support/race_frames.h"
#include "tests/support/test_scope.h"

#include "tests/support/locale_text.h"

namespace kestrune::ktest {

using Bytes = std::vector<uint8_t>;

inline Bytes file_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// The file-size label as the operator reads it: segments, "/ ", the file's megabytes to one
// decimal in the system's decimal point, " MB".
inline std::string size_label(int segments, const std::string& path) {
    char mb[32];
    const auto r = std::to_chars(mb, mb + sizeof mb, double(std::filesystem::file_size(path)) / 1048576.0,
                                 std::chars_format::fixed, 1);
    return std::to_string(segments) + "/ " + shown(std::string(mb, r.ptr)) + " MB";
}

struct Heat_Recording_Spec {
    int32_t width = 64;
    int32_t height = 48;
    bool interlaced = true;
    int16_t fps = 25;
    std::vector<int32_t> ticks;       // capture tick of every frame
    std::vector<int32_t> deltas;      // interval to the previous frame (default 40, 0 first)
    std::string start_tick = "";      // heat-start text; empty: never started
    std::string goal_line = "32,4,32,43";
    std::string split_line = "20,4,20,43";
    std::string heat_length = "480";
};

// Ticks of n frames, step ms apart from first.
inline std::vector<int32_t> even_ticks(int n, int32_t first, int32_t step) {
    std::vector<int32_t> t;
    for (int i = 0; i < n; ++i) t.push_back(static_cast<int32_t>(static_cast<uint32_t>(first) + uint32_t(i * step)));
    return t;
}

// Writes the recording at path with the program's writer, in the race window's order: the
// frames given (captured ones), or frames of the spec's ticks.
inline void write_heat_recording(const std::string& path, const Heat_Recording_Spec& s,
                                 FrameCollection* captured = nullptr) {
    FrameCollection made;
    made.set_memory_limit(size_t{1} << 30);
    FrameCollection& frames = captured ? *captured : made;
    for (size_t i = 0; !captured && i < s.ticks.size(); ++i)
        frames.Add(make_frame(s.width, s.height, static_cast<uint32_t>(i + 1), FrameLook::Race, s.ticks[i],
                              36000000 + static_cast<int32_t>(i) * 40,
                              i < s.deltas.size() ? s.deltas[i] : (i == 0 ? 0 : 40)));
    cls_VideoFile_handler h;
    h.ID_string("Public");
    h.Set_Frame_Source(&frames);
    h.RGB_interlaced(s.interlaced);
    h.File_name(path);
    h.Cropped_X(s.width);
    h.Cropped_Y(s.height);
    h.Initiate_ZK3_File(path);
    h.Running_Fps(s.fps);
    h.Kest_Goal_Finish(s.goal_line);
    h.Kest_Goal_Split(s.split_line);
    for (int16_t box = 1; box <= 6; ++box) h.Kest_Dog_name(box, "Dog " + std::to_string(box));
    h.Kest_event("Test Event");
    h.Kest_Heat_ID("3");
    h.Kest_Heat_Name("Test Heat");
    h.Kest_Heat_Length(s.heat_length);
    h.Kest_box_delay("0");
    h.Kest_Goal_compensation("200");
    h.Kest_Split_compensation("200");
    h.Phidget_serial("12345");
    if (!s.start_tick.empty()) {
        h.Header().Kest_heat_start_PC_mill(s.start_tick);
        h.Kest_start_DateTime("2026-05-16 14:30:00");
    }
    h.Write_XML_Header();
    h.Close_File();
    if (frames.Count() > 0) {
        h.Calculate_Compressed_Size(frames);
        h.Measured_fps(s.fps);
        h.Open_zk3_for_Append();
        for (int32_t i = 1; i <= frames.Count(); ++i) h.Append_RGB_Frame(static_cast<int16_t>(i));
        h.Close_File();
    }
}

// The program scope (fake clock, recording prompter, recorded error reports, dog-race mode;
// every program-wide value put back afterwards), with traps unarmed unless a test arms them.
class ViewingTest : public ::testing::Test {
protected:
    test::Program_Scope env{{.traps_armed = false}};
    TempDir dir;
    std::vector<ErrorReportArgs>& reports = env.errors.reports;
};

}  // namespace kestrune::ktest
