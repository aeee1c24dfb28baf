// Inspecting and indexing a large AVI file: the inspector's ReadFile and the recording
// object's Get_AVI_indexes on a 2 GB AVI file with 150,000 "idx1" entries (a sparse file:
// only its headers, the first frame's chunk header and the index are written), beside a
// bare read of the same index bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/globals.h"
#include "platform/prompter.h"
#include "recording/avi_info.h"
#include "recording/video_file_handler.h"
#include "recording/video_file_legacy.h"
#include "tests/support/bench_recording.h"
#include "tests/support/riff_writer.h"

using namespace kestrune;

namespace {

constexpr int64_t kEntries = 150000;
constexpr int64_t kFrameBytes = 14300;  // 150,000 chunks of 14,308 bytes: about 2 GB

namespace riff = ktest::riff;

struct Large_Avi {
    std::string folder, path;
    int64_t idx1 = 0;  // offset of the "idx1" chunk header
    int64_t size = 0;

    Large_Avi() {
        folder = bench::make_folder("kestrune-bench-avi-");
        path = folder + "/large.avi";

        // Headers: RIFF, "hdrl" with the main header and one Motion-JPEG stream, "movi".
        riff::MainHeader avih;
        avih.total_frames = static_cast<uint32_t>(kEntries);
        avih.suggested_buffer_size = static_cast<uint32_t>(kFrameBytes);
        avih.width = 720;
        avih.height = 576;
        riff::StreamHeader strh;
        strh.length = static_cast<uint32_t>(kEntries);
        strh.suggested_buffer_size = static_cast<uint32_t>(kFrameBytes);
        riff::Bytes strf = riff::bitmap_info(720, 576, 24, "MJPG");
        std::fill(strf.begin() + 20, strf.begin() + 24, uint8_t{0});  // image size 0: allowed when compressed
        const riff::Bytes hdrl = riff::list(
            "hdrl", {riff::chunk("avih", riff::main_header(avih)),
                     riff::list("strl", {riff::chunk("strh", riff::stream_header(strh)), riff::chunk("strf", strf)})});

        // The "movi" list holds kEntries chunks of kFrameBytes; only the first one's header is written.
        const int64_t movi = 12 + static_cast<int64_t>(hdrl.size());
        const int64_t chunk_len = 8 + kFrameBytes;
        const int64_t movi_len = 4 + kEntries * chunk_len;
        idx1 = movi + 8 + movi_len;
        riff::Bytes entries;
        for (int64_t k = 0; k < kEntries; ++k) {
            riff::put_fourcc(entries, "00dc");
            riff::put32(entries, 0x10);
            riff::put32(entries, static_cast<uint32_t>(4 + k * chunk_len));  // from the "movi" type
            riff::put32(entries, static_cast<uint32_t>(kFrameBytes));
        }
        const riff::Bytes ix = riff::chunk("idx1", entries);
        size = idx1 + static_cast<int64_t>(ix.size());

        riff::Bytes h;
        riff::put_fourcc(h, "RIFF");
        riff::put32(h, static_cast<uint32_t>(size - 8));
        riff::put_fourcc(h, "AVI ");
        riff::put_bytes(h, hdrl);
        riff::put_fourcc(h, "LIST");
        riff::put32(h, static_cast<uint32_t>(movi_len));
        riff::put_fourcc(h, "movi");
        riff::put_bytes(h, riff::chunk("00dc", {}, static_cast<uint32_t>(kFrameBytes)));

        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool ok = fd >= 0 && ::ftruncate(fd, size) == 0 &&
                  ::pwrite(fd, h.data(), h.size(), 0) == static_cast<ssize_t>(h.size()) &&
                  ::pwrite(fd, ix.data(), ix.size(), idx1) == static_cast<ssize_t>(ix.size());
        if (fd >= 0) ::close(fd);
        if (!ok) {
            std::fprintf(stderr, "cannot write the sparse AVI file %s\n", path.c_str());
            std::exit(1);
        }
    }
    ~Large_Avi() {
        ::unlink(path.c_str());
        ::rmdir(folder.c_str());
    }
};

Large_Avi& large() {
    static Large_Avi f;
    return f;
}

struct Quiet {
    RecordingPrompter prompter;
    Quiet() { set_prompter(&prompter); }
    ~Quiet() { set_prompter(nullptr); }
};

void BM_AVIInfo_ReadFile(benchmark::State& state) {
    Quiet q;
    clsAVIInfo info;
    for (auto _ : state) benchmark::DoNotOptimize(info.ReadFile(large().path));
    if (info.IndexOffset() != large().idx1) state.SkipWithError("the index was not found");
    state.counters["file_GB"] = static_cast<double>(large().size) / 1e9;
}
BENCHMARK(BM_AVIInfo_ReadFile)->Unit(benchmark::kMicrosecond);

void BM_Get_AVI_indexes(benchmark::State& state) {
    Quiet q;
    cls_VideoFile_handler h;
    if (!h.Legacy().Open_AVI_For_Readers(large().path)) {
        state.SkipWithError("the AVI file does not open");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(h.Legacy().Get_AVI_indexes(large().path));
    if (h.Legacy().AVI_Index_0_Count() != kEntries) state.SkipWithError("not every entry was read");
    state.counters["entries"] = static_cast<double>(h.Legacy().AVI_Index_0_Count());
    h.Close_File();
}
BENCHMARK(BM_Get_AVI_indexes)->Unit(benchmark::kMillisecond);

// The AVI readers' opening of the file: ReadFile, the header copies, the index and the chunk walk.
void BM_Open_AVI_File(benchmark::State& state) {
    Quiet q;
    cls_VideoFile_handler h;
    for (auto _ : state) {
        benchmark::DoNotOptimize(h.Legacy().Open_AVI_For_Readers(large().path));
        h.Close_File();
    }
}
BENCHMARK(BM_Open_AVI_File)->Unit(benchmark::kMillisecond);

// Baseline: one bare read of the index bytes and a pass over the entries' identifiers.
void BM_Bare_Index_Read(benchmark::State& state) {
    const int fd = ::open(large().path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<uint8_t> b(static_cast<size_t>(kEntries * 16));
    for (auto _ : state) {
        if (::pread(fd, b.data(), b.size(), large().idx1 + 8) != static_cast<ssize_t>(b.size())) state.SkipWithError("read");
        int64_t n = 0;
        for (size_t k = 0; k < b.size(); k += 16) n += std::memcmp(b.data() + k, "00dc", 4) == 0;
        benchmark::DoNotOptimize(n);
    }
    ::close(fd);
}
BENCHMARK(BM_Bare_Index_Read)->Unit(benchmark::kMillisecond);

}  // namespace

// The large file removes itself when the program ends.
int main(int argc, char** argv) { return bench::run_in_application(argc, argv, "", {}, [] { large(); }); }
