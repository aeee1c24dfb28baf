// JPEG encode and decode of frame-sized pictures through the image buffer, each beside a
// bare TurboJPEG loop on the same pixels.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <vector>

#include "imaging/dib_section.h"
#include "tests/support/bench_picture.h"
#include "imaging/jpeg_codec.h"

using namespace kestrune;

namespace {

// The slot room the store gives a frame: generous enough for quality 80.
int32_t room_for(const cDIBSection& d) { return d.SizeImage() / 4 + 65536; }

void BM_SaveJPGToMemory(benchmark::State& st) {
    cDIBSection d;
    bench::structured_picture(d, int32_t(st.range(0)), int32_t(st.range(1)));
    // The room is a quarter of the image's byte size plus 64 KiB: an image of 1,056,000 bytes gets
    // 264,000 + 65,536 = 329,536 bytes.
    std::vector<uint8_t> out(size_t(room_for(d)));
    int64_t bytes = 0;
    for (auto _ : st) {
        // size goes in as the room and comes back as the encoded length (encoded() resizes to it),
        // so it is reset to the full room before every call.
        int32_t size = int32_t(out.size());
        SaveJPGToMemory(d, out.data(), size, 80);
        bytes = size;
        benchmark::DoNotOptimize(out.data());
    }
    // Only the length from the last iteration is reported.
    st.counters["jpeg_bytes"] = double(bytes);
}

void BM_BareTjCompress2(benchmark::State& st) {
    cDIBSection d;
    bench::structured_picture(d, int32_t(st.range(0)), int32_t(st.range(1)));
    tjhandle h = tjInitCompress();
    // tjBufSize gives the largest JPEG that 4:2:0 subsampling can produce at this size. With
    // TJFLAG_NOREALLOC the library writes into this buffer instead of allocating, so p and len are
    // reset on each pass.
    std::vector<uint8_t> out(tjBufSize(d.Width(), d.Height(), TJSAMP_420));
    for (auto _ : st) {
        unsigned char* p = out.data();
        unsigned long len = out.size();
        // TJFLAG_BOTTOMUP reads the rows last to first, which matches the image buffer's bottom-up
        // row order; the buffer's own stride is passed as the pitch.
        tjCompress2(h, d.DIBSectionBitsPtr(), d.Width(), d.BytesPerScanLine(), d.Height(), TJPF_BGR,
                    &p, &len, TJSAMP_420, 80, TJFLAG_BOTTOMUP | TJFLAG_NOREALLOC);
        benchmark::DoNotOptimize(p);
    }
    tjDestroy(h);
}

// The picture is encoded once at quality 80 and trimmed to the returned length, so both decode
// benchmarks read exactly the JPEG bytes.
std::vector<uint8_t> encoded(int32_t w, int32_t h) {
    cDIBSection d;
    bench::structured_picture(d, w, h);
    std::vector<uint8_t> out(size_t(room_for(d)));
    int32_t size = int32_t(out.size());
    SaveJPGToMemory(d, out.data(), size, 80);
    out.resize(size_t(size));
    return out;
}

void BM_LoadJPGFromMemory(benchmark::State& st) {
    const std::vector<uint8_t> jpg = encoded(int32_t(st.range(0)), int32_t(st.range(1)));
    cDIBSection d;
    for (auto _ : st) {
        LoadJPGFromMemory(d, jpg.data(), int32_t(jpg.size()));
        benchmark::DoNotOptimize(d.DIBSectionBitsPtr());
    }
}

void BM_BareTjDecompress2(benchmark::State& st) {
    const int32_t w = int32_t(st.range(0)), h = int32_t(st.range(1));
    const std::vector<uint8_t> jpg = encoded(w, h);
    cDIBSection d;
    // The bare decode writes into a buffer made once at the picture's size, using its stride and
    // the bottom-up flag, so only decompression is timed.
    d.Create(w, h);
    tjhandle t = tjInitDecompress();
    for (auto _ : st) {
        tjDecompress2(t, jpg.data(), jpg.size(), d.DIBSectionBitsPtr(), w, d.BytesPerScanLine(), h,
                      TJPF_BGR, TJFLAG_BOTTOMUP);
        benchmark::DoNotOptimize(d.DIBSectionBitsPtr());
    }
    tjDestroy(t);
}

// Crop sizes (width, height) and a full HD frame.
void sizes(benchmark::internal::Benchmark* b) {
    // Arguments are width then height: three portrait crop sizes and a full HD frame, reported in
    // milliseconds.
    b->Args({400, 880})->Args({600, 1080})->Args({576, 720})->Args({1920, 1080});
    b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_SaveJPGToMemory)->Apply(sizes);
BENCHMARK(BM_BareTjCompress2)->Apply(sizes);
BENCHMARK(BM_LoadJPGFromMemory)->Apply(sizes);
BENCHMARK(BM_BareTjDecompress2)->Apply(sizes);

BENCHMARK_MAIN();
