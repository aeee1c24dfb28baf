// The graphics kernels at the frame sizes the store draws: turning by 90 degrees and
// field extraction, each beside a memcpy of the same bytes.
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

#include "platform/graphics/graphics_kernels.h"

using namespace kestrune;

namespace {

struct Frame {
    // bits is set only after the vector is filled and points into this Frame's own vector, so a
    // copy of a Frame would still point at the original's bytes.
    Frame(int32_t w, int32_t h) : bytes(Image24::stride_for(w) * size_t(h)), im{nullptr, w, h} {
        // Multiplying by 31 and truncating to a byte gives a varying, non-constant pattern.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 31);
        im.bits = bytes.data();
    }
    std::vector<uint8_t> bytes;
    Image24 im;
};

void BM_Rotate90(benchmark::State& st) {
    const int32_t w = int32_t(st.range(0)), h = int32_t(st.range(1));
    // The destination has the turned shape: a 1080 x 600 source gets a 600 x 1080 destination.
    Frame src(w, h), dst(h, w);
    for (auto _ : st) {
        Rotate90(src.im, dst.im);
        benchmark::DoNotOptimize(dst.bytes.data());
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(src.bytes.size()));
}

void BM_deinterlaceFrame2(benchmark::State& st) {
    const int32_t w = int32_t(st.range(0)), h = int32_t(st.range(1));
    Frame src(w, h), dst(w, h);
    int16_t sel = 1;
    for (auto _ : st) {
        deinterlaceFrame2(src.im, dst.im, sel);
        // The selector alternates 1, 2, 1, 2 (3 - 1 = 2, 3 - 2 = 1), so both field choices are
        // timed equally.
        sel = int16_t(3 - sel);
        benchmark::DoNotOptimize(dst.bytes.data());
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(src.bytes.size()));
}

void BM_MemcpyFrame(benchmark::State& st) {
    const int32_t w = int32_t(st.range(0)), h = int32_t(st.range(1));
    Frame src(w, h), dst(w, h);
    for (auto _ : st) {
        // The plain copy of the same byte count is the floor for any single pass over the frame.
        std::memcpy(dst.bytes.data(), src.bytes.data(), src.bytes.size());
        benchmark::DoNotOptimize(dst.bytes.data());
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(src.bytes.size()));
}

void sizes(benchmark::internal::Benchmark* b) {
    // Width then height, reported in microseconds.
    b->Args({1080, 600})->Args({720, 576})->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_Rotate90)->Apply(sizes);
BENCHMARK(BM_deinterlaceFrame2)->Apply(sizes);
BENCHMARK(BM_MemcpyFrame)->Apply(sizes);

BENCHMARK_MAIN();
