// Inspecting and indexing a large AVI file: the inspector's ReadFile and the recording
// object's Get_AVI_indexes on a 2 GB AVI file with 150,000 "idx1" entries (a sparse file:
// only its headers, the first frame's chunk header and the index are written), beside a
// bare read of the same index bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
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

using namespace kestrune;

namespace {

constexpr int64_t kEntries = 150000;
constexpr int64_t kFrameBytes = 14300;  // 150,000 chunks of 14,308 bytes: about 2 GB

void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put4(std::vector<uint8_t>& b, const char* cc) { b.insert(b.end(), cc, cc + 4); }

struct Large_Avi {
    std::string folder, path;
    int64_t idx1 = 0;  // offset of the "idx1" chunk header
    int64_t size = 0;

    Large_Avi() {
        char tmpl[] = "/tmp/kestrune-bench-avi-XXXXXX";
        const char* d = mkdtemp(tmpl);
        folder = d ? d : "/tmp";
        path = folder + "/large.avi";

        // Headers: RIFF, "hdrl" with the main header and one Motion-JPEG stream, "movi".
        std::vector<uint8_t> h;
        put4(h, "RIFF");
        put32(h, 0);  // patched below
        put4(h, "AVI ");
        put4(h, "LIST");
        put32(h, 4 + 64 + 12 + 64 + 48);
        put4(h, "hdrl");
        put4(h, "avih");
        put32(h, 56);
        for (uint32_t v : {40000u, 0u, 0u, 0x10u, uint32_t(kEntries), 0u, 1u, uint32_t(kFrameBytes), 720u, 576u, 0u, 0u,
                           0u, 0u})
            put32(h, v);
        put4(h, "LIST");
        put32(h, 4 + 64 + 48);
        put4(h, "strl");
        put4(h, "strh");
        put32(h, 56);
        put4(h, "vids");
        put4(h, "MJPG");
        for (uint32_t v : {0u, 0u, 0u, 1u, 25u, 0u, uint32_t(kEntries), uint32_t(kFrameBytes), 0xFFFFFFFFu, 0u, 0u, 0u})
            put32(h, v);
        put4(h, "strf");
        put32(h, 40);
        for (uint32_t v : {40u, 720u, 576u}) put32(h, v);
        h.push_back(1), h.push_back(0), h.push_back(24), h.push_back(0);
        put4(h, "MJPG");
        for (int i = 0; i < 5; ++i) put32(h, 0);
        const int64_t movi = static_cast<int64_t>(h.size());
        const int64_t chunk = 8 + kFrameBytes;
        const int64_t movi_len = 4 + kEntries * chunk;
        put4(h, "LIST");
        put32(h, static_cast<uint32_t>(movi_len));
        put4(h, "movi");
        put4(h, "00dc");  // the first frame's chunk header
        put32(h, static_cast<uint32_t>(kFrameBytes));

        idx1 = movi + 8 + movi_len;
        std::vector<uint8_t> ix;
        put4(ix, "idx1");
        put32(ix, static_cast<uint32_t>(kEntries * 16));
        for (int64_t k = 0; k < kEntries; ++k) {
            put4(ix, "00dc");
            put32(ix, 0x10);
            put32(ix, static_cast<uint32_t>(4 + k * chunk));  // from the "movi" type
            put32(ix, static_cast<uint32_t>(kFrameBytes));
        }
        size = idx1 + static_cast<int64_t>(ix.size());
        const uint32_t riff_len = static_cast<uint32_t>(size - 8);
        std::memcpy(h.data() + 4, &riff_len, 4);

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
    if (!h.Open_File(large().path)) {
        state.SkipWithError("the AVI file does not open");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(h.Legacy().Get_AVI_indexes(large().path));
    if (h.Legacy().AVI_Index_0_Count() != kEntries) state.SkipWithError("not every entry was read");
    state.counters["entries"] = static_cast<double>(h.Legacy().AVI_Index_0_Count());
    h.Close_File();
}
BENCHMARK(BM_Get_AVI_indexes)->Unit(benchmark::kMillisecond);

// Opening the file as a recording: ReadFile, the header copies, the index and the chunk walk.
void BM_Open_AVI_File(benchmark::State& state) {
    Quiet q;
    cls_VideoFile_handler h;
    for (auto _ : state) {
        benchmark::DoNotOptimize(h.Open_File(large().path));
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
