// Clearing the trace records of every frame of a 10,000-frame ".sdv" file beside a bare
// loop of the same 88-byte writes at the same places. The file is sparse: only its first
// frame (checked by the opening) is written; the others are never read, only their
// records written, so it takes little disk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/globals.h"
#include "imaging/video_codec.h"
#include "platform/prompter.h"
#include "recording/video_file_handler.h"
#include "recording/video_file_legacy.h"
#include "tests/support/bench_recording.h"

using namespace kestrune;

namespace {

constexpr int64_t kFrames = 10000;
constexpr int64_t kFrame = 144000;
constexpr int64_t kDataOffset = 24000;
constexpr int64_t kTraceAt = 48008;

std::string folder() {
    static const std::string dir = bench::make_folder("kestrune-bench-traces-");
    return dir;
}

// The .sdv file: its header record, then 10,000 frames of 144000 bytes left as holes.
std::string sdv_file() {
    static std::string path = [] {
        const std::string p = folder() + "/traces_10000.sdv";
        const int fd = ::open(p.c_str(), O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC, 0644);
        std::vector<uint8_t> rec(kDataOffset, 0);
        std::memcpy(rec.data(), "XQDV", 4);
        auto put32 = [&](size_t at, uint32_t v) {
            for (int k = 0; k < 4; ++k) rec[at + k] = static_cast<uint8_t>(v >> (8 * k));
        };
        put32(4, kDataOffset);
        put32(28, 1);
        put32(32, kFrames);
        (void)!::pwrite(fd, rec.data(), rec.size(), 0);
        (void)!::ftruncate(fd, kDataOffset + kFrames * kFrame);
        // The first frame is a DV frame (the opening checks it); the others stay holes.
        const int32_t pitch = (720 * 3 + 3) & ~3;
        std::vector<uint8_t> picture(static_cast<size_t>(pitch) * 576, 128);
        std::vector<uint8_t> dv;
        Video_Encoder enc;
        if (enc.Encode(Video_Kind::DV, picture.data(), 720, 576, 100, dv) && dv.size() == kFrame)
            (void)!::pwrite(fd, dv.data(), dv.size(), kDataOffset);
        ::close(fd);
        return p;
    }();
    return path;
}

void BM_ClearAllTraces(benchmark::State& state) {
    RecordingPrompter prompter;
    set_prompter(&prompter);
    {
        cls_VideoFile_handler handler;
        if (!handler.Open_File(sdv_file()) || handler.num_Frames() != kFrames) state.SkipWithError("open failed");
        for (auto _ : state) handler.Legacy().Clear_all_Traces();
        if (prompter.messages() != 0) state.SkipWithError(prompter.last_message().c_str());
        handler.Close_File();
    }
    set_prompter(nullptr);
    state.counters["frames"] = static_cast<double>(kFrames);
}
BENCHMARK(BM_ClearAllTraces)->Unit(benchmark::kMillisecond);

// Baseline: the same 10,000 writes of 88 bytes on one descriptor.
void BM_BareRecordWrites(benchmark::State& state) {
    const int fd = ::open(sdv_file().c_str(), O_RDWR | O_CLOEXEC);
    uint8_t rec[88] = {'Z', 'K', 'T', 'D', 87};
    for (auto _ : state)
        for (int64_t n = 0; n < kFrames; ++n) (void)!::pwrite(fd, rec, sizeof rec, kDataOffset + n * kFrame + kTraceAt);
    ::close(fd);
}
BENCHMARK(BM_BareRecordWrites)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::run_in_application(argc, argv, folder(), {"traces_10000.sdv"}); }
