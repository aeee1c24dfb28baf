// Showing a frame: an image buffer drawn upright into a picture box, at 1:1 and stretched,
// beside a plain conversion of the same pixels into the box's image.
#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>

#include "imaging/dib_section.h"
#include "imaging/picture_box.h"
#include "imaging/drawing.h"

using namespace kestrune;

namespace {

void make(cDIBSection& d, int32_t w, int32_t h) {
    d.Create(w, h);
    for (int32_t i = 0; i < d.SizeImage(); ++i) d.DIBSectionBitsPtr()[i] = uint8_t(i * 7);
}

// Args: picture width, height, box width, height.
void BM_DIB_DrawDib2(benchmark::State& st) {
    cDIBSection d;
    make(d, int32_t(st.range(0)), int32_t(st.range(1)));
    PictureBox box;
    box.setInnerSize(int32_t(st.range(2)), int32_t(st.range(3)));
    for (auto _ : st) {
        d.DIB_DrawDib2(box, 0, 0, int16_t(d.Width()), int16_t(d.Height()));
        benchmark::DoNotOptimize(box.image().constBits());
    }
}

// The bare baseline: a QImage conversion of the same bytes (upright, no scaling).
void BM_QImageConvert(benchmark::State& st) {
    cDIBSection d;
    make(d, int32_t(st.range(0)), int32_t(st.range(1)));
    const QImage view(d.DIBSectionBitsPtr(), d.Width(), d.Height(), d.BytesPerScanLine(),
                      QImage::Format_BGR888);
    for (auto _ : st) {
        QImage out = view.convertToFormat(QImage::Format_RGB32);
        benchmark::DoNotOptimize(out.constBits());
    }
}

void BM_DrawWuLine(benchmark::State& st) {
    PictureBox box;
    box.setInnerSize(1080, 600);
    const DeviceContext dc = box.hDC();
    for (auto _ : st) DrawWuLine(dc, PointInt{540, 0}, PointInt{560, 599}, RGBQuad{0, 0, 255}, 2, false);
}

}  // namespace

BENCHMARK(BM_DIB_DrawDib2)->Args({1080, 600, 1080, 600})->Args({400, 880, 400, 880})
    ->Args({880, 400, 1280, 582})->Args({720, 576, 360, 288})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QImageConvert)->Args({1080, 600})->Args({400, 880})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawWuLine)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
