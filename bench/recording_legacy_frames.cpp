// The DV picture path of the older recording kinds, each step beside a bare loop doing
// the same work without the recording object: decoding one DV frame (beside the decode
// layer called directly), making one field full size and turning it (beside a memcpy of
// the same bytes), reading one 144000-byte frame of a ".zk1" file that is in the cache
// (beside a bare pread), and a whole field draw of a two-stream file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/globals.h"
#include "imaging/picture_box.h"
#include "imaging/video_codec.h"
#include "platform/prompter.h"
#include "recording/video_file_handler.h"
#include "recording/video_file_legacy.h"
#include "tests/support/bench_recording.h"
#include "tests/support/multi_stream_writer.h"

using namespace kestrune;

namespace {

constexpr size_t kDv = 144000;

// The folder of the ".zk1" file, removed when the program ends.
const std::string& folder() {
    static const std::string f = bench::make_folder("kestrune-bench-legacy-");
    return f;
}
constexpr const char* kZk1Name = "bench_2.zk1";

// A ".zk1" file of `frames` groups of two DV frames (the sample frame).
std::string zk1_file(const std::vector<uint8_t>& frame, int frames) {
    const std::string path = folder() + "/" + kZk1Name;
    ktest::Zkx_File f;
    f.header_text = ktest::Multi_Stream_Header_Text(frames, 2);
    f.groups.assign(static_cast<size_t>(frames), {frame, frame});
    const std::vector<uint8_t> b = ktest::Build_Zkx(f);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return path;
}

struct Fixture {
    Fixture() {
        set_prompter(&prompter);
        g_Program_Ending = false;
        handler.Legacy().Bench_Prepare();
        sample = handler.Legacy().Bench_Sample();
        path = zk1_file(sample, 4);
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

// Made before anything is timed; let go of before the application ends (it holds a widget).
std::unique_ptr<Fixture>& fixture() {
    static std::unique_ptr<Fixture> f;
    return f;
}
Fixture& fx() {
    if (!fixture()) fixture() = std::make_unique<Fixture>();
    return *fixture();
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

int main(int argc, char** argv) {
    return bench::run_in_application(argc, argv, folder(), {kZk1Name}, [] { fx(); }, [] { fixture().reset(); });
}
