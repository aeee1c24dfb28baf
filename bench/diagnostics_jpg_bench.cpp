// The JPEG benchmark window's operation (ten encodes of a black crop-size picture at
// quality 80 into a 100000-byte buffer) beside a bare tjCompress2 loop on the same black
// picture; and the same operation on the structured picture of bench_imaging_jpeg, to set
// beside that program's BM_SaveJPGToMemory.
#include <benchmark/benchmark.h>
#include <random>
#include <turbojpeg.h>
#include <vector>

#include "diagnostics/class_jpg_bench.h"
#include "imaging/dib_section.h"

using namespace kestrune;

namespace {

// One iteration is one Compress_DIB: ten encodes. "ms_per_encode" is the window's own
// steady-clock average; "report_ms" the whole milliseconds its report shows.
void BM_Class_JPG_Bench(benchmark::State& st) {
    Class_JPG_Bench bench;
    int16_t report_ms = bench.JPG_Bench(int16_t(st.range(0)), int16_t(st.range(1)));
    double us = 0;
    int64_t runs = 0;
    for (auto _ : st) {
        report_ms = bench.Compress_DIB();
        us += bench.Last_Average_Us();
        ++runs;
    }
    st.counters["ms_per_encode"] = runs ? us / double(runs) / 1000.0 : 0.0;
    st.counters["report_ms"] = report_ms;
}

// The picture of bench_imaging_jpeg: gradients, edges and noise.
void make_frame(cDIBSection& d, int32_t w, int32_t h) {
    d.Create(w, h);
    std::mt19937 gen(42);
    const int32_t stride = d.BytesPerScanLine();
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = d.DIBSectionBitsPtr() + size_t(y) * stride;
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t n = uint8_t(gen() & 15);
            row[3 * x] = uint8_t((x * 255) / w) ^ n;
            row[3 * x + 1] = uint8_t((y * 255) / h);
            row[3 * x + 2] = ((x / 40 + y / 40) & 1) ? 220 : uint8_t(30 + n);
        }
    }
}

void BM_Class_JPG_Bench_Structured(benchmark::State& st) {
    Class_JPG_Bench bench;
    make_frame(bench.Image(), int32_t(st.range(0)), int32_t(st.range(1)));
    double us = 0;
    int64_t runs = 0;
    for (auto _ : st) {
        bench.Compress_DIB();
        us += bench.Last_Average_Us();
        ++runs;
    }
    st.counters["ms_per_encode"] = runs ? us / double(runs) / 1000.0 : 0.0;
}

void BM_BareTjCompress2_Black(benchmark::State& st) {
    cDIBSection d;
    d.Create(int32_t(st.range(0)), int32_t(st.range(1)));
    tjhandle h = tjInitCompress();
    std::vector<uint8_t> out(tjBufSize(d.Width(), d.Height(), TJSAMP_420));
    for (auto _ : st) {
        unsigned char* p = out.data();
        unsigned long len = out.size();
        tjCompress2(h, d.DIBSectionBitsPtr(), d.Width(), d.BytesPerScanLine(), d.Height(), TJPF_BGR, &p, &len,
                    TJSAMP_420, 80, TJFLAG_BOTTOMUP | TJFLAG_NOREALLOC);
        benchmark::DoNotOptimize(p);
    }
    tjDestroy(h);
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Args({400, 880})->Args({600, 1080})->Args({576, 720});
    b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_Class_JPG_Bench)->Apply(sizes);
BENCHMARK(BM_BareTjCompress2_Black)->Apply(sizes);
BENCHMARK(BM_Class_JPG_Bench_Structured)->Apply(sizes);

BENCHMARK_MAIN();
