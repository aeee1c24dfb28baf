// The JPEG benchmark window's operation (ten encodes of a black crop-size picture at
// quality 80 into a 100000-byte buffer) beside a bare tjCompress2 loop on the same black
// picture, both as milliseconds per encode (x_bare_tjCompress2: the window's over the bare); and the same operation on the structured picture of bench_imaging_jpeg, to set
// beside that program's BM_SaveJPGToMemory.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <algorithm>
#include <chrono>
#include <vector>

#include "diagnostics/class_jpg_bench.h"
#include "imaging/dib_section.h"
#include "tests/support/bench_picture.h"

using namespace kestrune;

namespace {

// Milliseconds per bare tjCompress2 of a black w x h picture at quality 80 into a held
// buffer (median of five rounds of ten): the per-encode figure the window's is set beside.
double bare_ms_per_encode(int32_t w, int32_t hgt) {
    cDIBSection d;
    d.Create(w, hgt);
    tjhandle h = tjInitCompress();
    std::vector<uint8_t> out(tjBufSize(d.Width(), d.Height(), TJSAMP_420));
    std::vector<double> rounds;
    for (int round = 0; round < 5; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < 10; ++k) {
            unsigned char* p = out.data();
            unsigned long len = out.size();
            tjCompress2(h, d.DIBSectionBitsPtr(), d.Width(), d.BytesPerScanLine(), d.Height(), TJPF_BGR, &p, &len,
                        TJSAMP_420, 80, TJFLAG_BOTTOMUP | TJFLAG_NOREALLOC);
            benchmark::DoNotOptimize(p);
        }
        rounds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / 10);
    }
    tjDestroy(h);
    std::sort(rounds.begin(), rounds.end());
    return rounds[2];
}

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
    st.counters["x_bare_tjCompress2"] =
        st.counters["ms_per_encode"] / bare_ms_per_encode(int32_t(st.range(0)), int32_t(st.range(1)));
}

void BM_Class_JPG_Bench_Structured(benchmark::State& st) {
    Class_JPG_Bench bench;
    bench::structured_picture(bench.Image(), int32_t(st.range(0)), int32_t(st.range(1)));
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
    // One encode per iteration: the iteration time is the figure per encode.
    st.counters["ms_per_encode"] = bare_ms_per_encode(int32_t(st.range(0)), int32_t(st.range(1)));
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
