// The DV picture path of the older recording kinds, each step beside a bare loop doing
// the same work without the recording object: decoding one DV frame (beside the decode
// layer called directly), making one field full size and turning it (beside a memcpy of
// the same bytes), reading one 144000-byte frame of a ".zk1" file that is in the cache
// (beside a bare pread), and a whole field draw of a two-stream file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstring>
#include <fstream>
#include <vector>

#include "core/globals.h"
#include "imaging/picture_box.h"
#include "imaging/video_codec.h"
#include "platform/prompter.h"
#include "recording/video_file_handler.h"
#include "recording/video_file_legacy.h"

using namespace kestrune;

namespace {

constexpr size_t kDv = 144000;

QApplication& app() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication a(argc, argv);
    return a;
}

// A ".zk1" file of `frames` groups of `streams` DV frames (the sample frame), in a
// temporary folder that lives as long as the program.
std::string zk1_file(const std::vector<uint8_t>& frame, int frames, int streams) {
    static QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/bench_" + std::to_string(streams) + ".zk1";
    std::string text = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<ZKX_header>\r\n<file_data>\r\n<num_frames>" +
                       std::to_string(frames) + "</num_frames>\r\n<num_streams>" + std::to_string(streams) +
                       "</num_streams>\r\n";
    for (int s = 1; s <= streams; ++s)
        text += "<stream_header id=\"" + std::to_string(s) +
                "\"><b_stream_active>t</b_stream_active><b_stream_rotated>f</b_stream_rotated><camera_pos>" +
                std::to_string(s) +
                "</camera_pos><selrect_top>0</selrect_top><selrect_bottom>576</selrect_bottom><selrect_left>0</"
                "selrect_left><selrect_right>720</selrect_right></stream_header>\r\n";
    text += "</file_data>\r\n</ZKX_header>\r\n";
    const int32_t header_len = 100005;
    std::vector<uint8_t> b(header_len, 0);
    std::memcpy(b.data(), "ZKX1", 4);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put32(4, header_len);
    put32(12, uint32_t(text.size()));
    std::memcpy(b.data() + 20, text.data(), text.size());
    for (int i = 0; i < frames * streams; ++i) b.insert(b.end(), frame.begin(), frame.end());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return path;
}

struct Fixture {
    QApplication& application = app();  // first: the widgets below need it
    Fixture() {
        set_prompter(&prompter);
        g_Program_Ending = false;
        handler.Legacy().Bench_Prepare();
        sample = handler.Legacy().Bench_Sample();
        path = zk1_file(sample, 4, 2);
        if (!handler.Open_File(path)) std::abort();
        box.setInnerSize(720, 576);
        handler.Legacy().Draw_field_3(1, box, false, 1, false);  // a field to extract from
        handler.Legacy().Bench_Prepare();
    }
    RecordingPrompter prompter;
    cls_VideoFile_handler handler;
    std::vector<uint8_t> sample;
    std::string path;
    PictureBox box;
};

Fixture& fx() {
    static Fixture f;
    return f;
}

void BM_Legacy_Decomp_Once(benchmark::State& st) {
    auto& L = fx().handler.Legacy();
    for (auto _ : st) L.Benchmark_Decomp_Once();
}

void BM_Bare_Decode_Layer(benchmark::State& st) {
    Video_Decoder dec;
    cDIBSection img;
    const auto& s = fx().sample;
    for (auto _ : st) benchmark::DoNotOptimize(dec.Decode(Video_Kind::DV, std::span<const uint8_t>(s), img));
}

void BM_Legacy_Deint_Once(benchmark::State& st) {
    auto& L = fx().handler.Legacy();
    L.Benchmark_Decomp_Once();
    for (auto _ : st) L.Benchmark_Deint_Once();
}

void BM_Legacy_Rotate_Once(benchmark::State& st) {
    auto& L = fx().handler.Legacy();
    for (auto _ : st) L.Benchmark_Rotate_Once();
}

void BM_Bare_Memcpy_Field(benchmark::State& st) {
    const size_t n = Image24::stride_for(720) * 576;
    std::vector<uint8_t> a(n, 7), b(n);
    for (auto _ : st) {
        std::memcpy(b.data(), a.data(), n);
        benchmark::DoNotOptimize(b.data());
    }
}

void BM_Legacy_Read_Frame_Warm(benchmark::State& st) {
    auto& L = fx().handler.Legacy();
    int32_t n = 1;
    for (auto _ : st) {
        benchmark::DoNotOptimize(L.Read_Frame(n, 1));
        n = n == 4 ? 1 : n + 1;
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kDv));
}

void BM_Bare_Pread_Warm(benchmark::State& st) {
    const int fd = ::open(fx().path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<uint8_t> buf(kDv);
    int64_t n = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(::pread(fd, buf.data(), kDv, 100005 + n * 2 * int64_t(kDv)));
        n = (n + 1) % 4;
    }
    ::close(fd);
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kDv));
}

// A scrub step: the next field of one stream (a decode every second field), turned.
void BM_Legacy_Draw_field_3_Turned(benchmark::State& st) {
    auto& f = fx();
    auto& L = f.handler.Legacy();
    PictureBox box;
    box.setInnerSize(1152, 720);
    int32_t field = 1;
    for (auto _ : st) {
        L.Draw_field_3(field, box, false, 1, true);
        field = field == 8 ? 1 : field + 1;
    }
}

}  // namespace

BENCHMARK(BM_Legacy_Decomp_Once)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bare_Decode_Layer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Legacy_Deint_Once)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Legacy_Rotate_Once)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bare_Memcpy_Field)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Legacy_Read_Frame_Warm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bare_Pread_Warm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Legacy_Draw_field_3_Turned)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
