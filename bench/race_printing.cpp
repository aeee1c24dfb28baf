// The goal photo series of six dogs: the whole print command (the six goal images decoded
// and drawn as the slider draws them, their overlays, the page composed and written as a
// PDF), the page composition alone from six pictures already drawn, each beside decoding
// the same six frames alone with tjDecompress2.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPageSize>
#include <QPrinter>
#include <QSlider>
#include <string>
#include <vector>

#include "tests/support/bench_recording.h"
#include "tests/support/bench_window.h"
#include "core/globals.h"
#include "core/printing.h"
#include "imaging/picture_box.h"
#include "platform/prompter.h"
#include "race/form_kestrune.h"
#include "race/photo_print.h"
#include "race/result_array.h"
#include "recording/video_file_handler.h"

using namespace kestrune;

namespace {

constexpr int kDogs = 6;

std::string folder() {
    static const std::string f = bench::make_folder("kestrune-bench-print-");
    return f;
}

std::string pdf_path() { return folder() + "/series.pdf"; }

// A recording of 100 frames whose first 16 hold real streams.
const std::string& recording() {
    static const std::string path = [] {
        const std::string p = folder() + "/heat.zk3";
        bench::write_race_recording(p, 100);
        return p;
    }();
    return path;
}

void print_to_pdf() {
    QPrinter& p = Program_Printer();
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(QString::fromStdString(pdf_path()));
    p.setPageSize(QPageSize(QPageSize::A4));
    p.setPageOrientation(QPageLayout::Portrait);
}

// The race window with the recording open and six timed dogs, box 1 first, each on a
// frame of its own (fields 1, 3, ..., 11: frames 1 to 6).
struct Window : bench::Viewing_Window {
    Window() : Viewing_Window(folder(), recording()) {
        cls_VideoFile_handler& f = w.Recording_Object();
        for (int16_t box = 1; box <= kDogs; ++box) {
            f.Kest_Dog_name(box, "Dog number " + std::to_string(box));
            f.Kest_Heat_time(box, false, 3000 + 40 * box);
            f.Kest_heat_frame(box, static_cast<int16_t>(2 * box - 1));
        }
        w.Handle_results();
    }
};

// The whole command: six goal images drawn through the slider, overlays, page, PDF.
void BM_PrintSeriesPage(benchmark::State& state) {
    print_to_pdf();
    Window v;
    if (!v.w.Recording_Object().File_open()) state.SkipWithError("open failed");
    for (auto _ : state) {
        if (!v.w.Print_Frame(true)) state.SkipWithError("the page was not printed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrintSeriesPage)->Unit(benchmark::kMillisecond);

// The page alone: six pictures of the window's size already drawn, the table, the PDF.
void BM_ComposeSeriesPage(benchmark::State& state) {
    print_to_pdf();
    Photo_Page page;
    page.series = true;
    page.event_name = "Spring Cup";
    page.heat_line = "Heat: 3 Puppy final at: 2026-05-16 14:30:00";
    bench::Bare_Decoder decoder;
    Result_Array rows{};
    for (int i = 0; i < kDogs; ++i) {
        const std::vector<uint8_t>& px = decoder.decode(i);
        const QImage bottom_up(px.data(), bench::kWidth, bench::kHeight, bench::kPitch, QImage::Format_BGR888);
        QImage picture = bottom_up.mirrored(false, true).convertToFormat(QImage::Format_RGB32);
        Draw_Print_Overlay(picture, std::to_string(i + 1) + "     Dog:" + std::to_string(i + 1),
                           "Dog number " + std::to_string(i + 1), false);
        page.pictures.push_back(std::move(picture));
        rows[static_cast<size_t>(i)].Box = static_cast<int16_t>(i + 1);
        rows[static_cast<size_t>(i)].Time = 3000 + 40 * i;
        rows[static_cast<size_t>(i)].Split = kTime_Unset;
        rows[static_cast<size_t>(i)].Name = "Dog number " + std::to_string(i + 1);
    }
    page.table = Print_Table(rows, 0);
    page.file_name = "heat.zk3";
    page.printed_by = "Printed by Kestrune_HDMI";
    page.footer = "Photo finish by Kestrune";
    std::string reason;
    for (auto _ : state) {
        if (!Compose_Photo_Page(Program_Printer(), page, reason)) state.SkipWithError(reason.c_str());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComposeSeriesPage)->Unit(benchmark::kMillisecond);

// Baseline: the same six frames decoded alone.
void BM_DecodeSixFrames(benchmark::State& state) {
    bench::Bare_Decoder decoder;
    for (auto _ : state)
        for (int i = 0; i < kDogs; ++i) decoder.decode(i);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeSixFrames)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_benchmarks(argc, argv, folder(), {"heat.zk3", "series.pdf", "bench.ini"});
}
