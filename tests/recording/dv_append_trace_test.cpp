// Append_DV_frame's trace of a time code that does not follow the previous one.
#include <cstdlib>

#include "core/trace.h"
#include "platform/trace_transport.h"
#include "recording/timecode_module.h"
#include "tests/recording/write_fixture.h"
#include "tests/support/dv_fixture.h"

namespace kestrune::ktest {
namespace {

using test::Dv_System;

TEST(DvAppendTrace, TimecodeGapsAreTraced) {
    test::Program_Scope env{{.traps_armed = false}};
    TempDir dir;
    const std::string path = dir.file("trace.zk1");
    cls_VideoFile_handler h;
    h.File_name(path);
    h.Cropped_X(720);
    h.Cropped_Y(576);
    h.Legacy().Initiate_ZKX_File();  // held: the appends write no other trace line

    const std::string sock = dir.file("t.sock");
    const char* old = std::getenv("KESTRUNE_TRACE_SOCKET");
    const std::string saved = old ? old : "";
    setenv("KESTRUNE_TRACE_SOCKET", sock.c_str(), 1);
    std::vector<std::string> lines;
    {
        TraceListener viewer(sock);
        detail::reset_tracer_for_test();
        Bytes f = test::Make_Dv_Frame(Dv_System::PAL, 0);
        auto append_with = [&](int h_, int m, int s, int fr) {
            test::Dv_Put_Timecode(f, h_, m, s, fr);
            DV_Header_Parse(f.data(), f.size());
            h.Legacy().Append_DV_frame(f);
        };
        append_with(0, 0, 0, 5);   // t = 5: not above 10, nothing
        append_with(1, 0, 0, 0);   // the first above 10: compared with 0 + 1
        append_with(1, 0, 0, 1);   // follows: nothing
        append_with(1, 0, 0, 3);   // a gap
        std::string line;
        while (viewer.receive(line, 200)) lines.push_back(line);
    }
    if (old) setenv("KESTRUNE_TRACE_SOCKET", saved.c_str(), 1); else unsetenv("KESTRUNE_TRACE_SOCKET");
    detail::reset_tracer_for_test();
    ASSERT_EQ(lines.size(), 2u);
    // One argument, no separator between the expected number and "Received".
    EXPECT_NE(lines[0].find(": Expected DV frame 1Received frame 90000\t"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(": Expected DV frame 90002Received frame 90003\t"), std::string::npos) << lines[1];
    EXPECT_EQ(h.Legacy().DV_frames_appended(), 4);
    h.Close_File();
}

}  // namespace
}  // namespace kestrune::ktest
