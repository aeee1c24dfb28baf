// Showing a frame: an image buffer drawn upright into a picture box, at 1:1 and stretched,
// beside a plain conversion of the same pixels into a held 32-bit image of the same size.
#include <QApplication>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "imaging/dib_section.h"
#include "imaging/picture_box.h"
#include "imaging/drawing.h"

using namespace kestrune;

namespace {

void make(cDIBSection& d, int32_t w, int32_t h) {
    d.Create(w, h);
    for (int32_t i = 0; i < d.SizeImage(); ++i) d.DIBSectionBitsPtr()[i] = uint8_t(i * 7);
}

// The bare baseline: the same bytes turned upright into a held 32-bit image of the same
// size (one pass, no scaling, no image made per call); seconds per picture, median of 5
// rounds of 50.
double held_convert(int32_t w, int32_t h) {
    cDIBSection d;
    make(d, w, h);
    QImage out(w, h, QImage::Format_RGB32);
    std::vector<double> rounds;
    for (int round = 0; round < 5; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < 50; ++k) {
            for (int32_t y = 0; y < h; ++y) {
                const uint8_t* s = d.DIBSectionBitsPtr() + size_t(h - 1 - y) * size_t(d.BytesPerScanLine());
                auto* o = reinterpret_cast<uint32_t*>(out.scanLine(y));
                for (int32_t x = 0; x < w; ++x)
                    o[x] = 0xFF000000u | uint32_t(s[3 * x + 2]) << 16 | uint32_t(s[3 * x + 1]) << 8 | s[3 * x];
            }
            benchmark::DoNotOptimize(out.constBits());
            benchmark::ClobberMemory();
        }
        rounds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 50);
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[2];
}

// Args: picture width, height, box width, height. x_held_convert: the ratio to the
// baseline above for the picture's size.
void BM_DIB_DrawDib2(benchmark::State& st) {
    cDIBSection d;
    make(d, int32_t(st.range(0)), int32_t(st.range(1)));
    PictureBox box;
    box.setInnerSize(int32_t(st.range(2)), int32_t(st.range(3)));
    const double base = held_convert(d.Width(), d.Height());
    double total = 0;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        d.DIB_DrawDib2(box, 0, 0, int16_t(d.Width()), int16_t(d.Height()));
        benchmark::DoNotOptimize(box.image().constBits());
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        st.SetIterationTime(t);
        total += t;
    }
    st.counters["x_held_convert"] = total / double(st.iterations()) / base;
}

// The baseline on its own, for the record.
void BM_HeldConvert(benchmark::State& st) {
    for (auto _ : st) st.SetIterationTime(held_convert(int32_t(st.range(0)), int32_t(st.range(1))));
}

void BM_DrawWuLine(benchmark::State& st) {
    PictureBox box;
    box.setInnerSize(1080, 600);
    const DeviceContext dc = box.hDC();
    for (auto _ : st) DrawWuLine(dc, PointInt{540, 0}, PointInt{560, 599}, RGBQuad{0, 0, 255}, 2, false);
}

}  // namespace

BENCHMARK(BM_DIB_DrawDib2)->Args({1080, 600, 1080, 600})->Args({400, 880, 400, 880})
    ->Args({880, 400, 1280, 582})->Args({720, 576, 360, 288})->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeldConvert)->Args({1080, 600})->Args({400, 880})->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawWuLine)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
