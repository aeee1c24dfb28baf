// The race window's viewing road on a recording of 10,000 frames: one scrub step (a
// slider value to the drawn picture with its line and heat-time label) and a jump to a heat
// time (Goto_Time: the index of slot ticks, then one redraw), each beside a bare
// tjDecompress2 of the same streams.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <QApplication>
#include <QSlider>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/globals.h"
#include "header/xml_header.h"
#include "platform/prompter.h"
#include "race/form_kestrune.h"
#include "recording/video_file_handler.h"
#include "recording/zk3_format.h"

using namespace kestrune;

namespace {

constexpr int32_t kWidth = 400;
constexpr int32_t kHeight = 880;
constexpr int32_t kFrames = 10000;
constexpr int32_t kHeatStart = 1000000;
constexpr int32_t kFirstTick = kHeatStart - 2000;
constexpr int kDecodable = 16;  // real streams in the first and the last 16 slots

std::vector<uint8_t> race_picture(int seed) {
    const int32_t pitch = (kWidth * 3 + 3) & ~3;
    std::vector<uint8_t> px(static_cast<size_t>(pitch) * kHeight);
    for (int32_t row = 0; row < kHeight; ++row) {
        const int32_t y = kHeight - 1 - row;
        uint8_t* line = px.data() + static_cast<size_t>(row) * pitch;
        for (int32_t x = 0; x < kWidth; ++x) {
            uint8_t b = 90, g = 150, r = 190;
            if (y < kHeight / 5) {
                b = 230, g = 190, r = 150;
            } else if (y > kHeight * 4 / 5) {
                b = 40, g = static_cast<uint8_t>(120 + (x * 7 + y * 3) % 30), r = 50;
            } else if ((y / 40) % 2 == 0) {
                g = 140;
            }
            for (int dog = 0; dog < 6; ++dog) {
                const int cx = (seed * 13 + dog * 57) % kWidth, cy = kHeight / 5 + 60 + dog * 100;
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < 600) b = g = r = static_cast<uint8_t>(30 + dog * 10);
            }
            line[x * 3 + 0] = b;
            line[x * 3 + 1] = g;
            line[x * 3 + 2] = r;
        }
    }
    return px;
}

std::vector<uint8_t> encode(const std::vector<uint8_t>& px) {
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long len = 0;
    tjCompress2(tj, px.data(), kWidth, (kWidth * 3 + 3) & ~3, kHeight, TJPF_BGR, &out, &len, TJSAMP_420, 80,
                TJFLAG_BOTTOMUP);
    std::vector<uint8_t> jpeg(out, out + len);
    tjFree(out);
    tjDestroy(tj);
    return jpeg;
}

const std::vector<std::vector<uint8_t>>& streams() {
    static const std::vector<std::vector<uint8_t>> s = [] {
        std::vector<std::vector<uint8_t>> v;
        for (int i = 0; i < kDecodable; ++i) v.push_back(encode(race_picture(i)));
        return v;
    }();
    return s;
}

std::string folder() {
    static const std::string f = [] {
        char tmpl[] = "/tmp/kestrune-bench-view-XXXXXX";
        const char* d = mkdtemp(tmpl);
        return std::string(d ? d : "/tmp");
    }();
    return f;
}

bool decodable(int32_t k) { return k <= kDecodable || k > kFrames - kDecodable; }

// An interlaced 25 fps recording of kFrames slots 40 ms apart, written sparsely: every
// slot's head, and real streams in the first and last kDecodable slots.
const std::string& recording() {
    static const std::string path = [] {
        size_t largest = 0;
        for (const auto& s : streams()) largest = std::max(largest, s.size());
        const int32_t room = static_cast<int32_t>((largest + 5000 + 500) / 1000 * 1000);
        const int64_t slot = zk3::slot_size(room);
        Cls_XML_header h;
        h.rgb(true);
        h.Create_Header();
        h.RGB_X(kWidth);
        h.RGB_Y(kHeight);
        h.RGB_interlaced(true);
        h.RGB_Rotated(false);
        h.RGB_fourcc("IJL");
        h.RGB_JPEG_codec("Intel");
        h.RGB_JPEG_Quality("80");
        h.RGB_fps("25");
        h.RGB_Image_size(room);
        h.L_RGB_Sample_Size(static_cast<int32_t>(slot));
        h.Frames_no(static_cast<int16_t>(kFrames));
        h.Kest_heat_start_PC_mill(std::to_string(kHeatStart));
        h.Kest_Goal_Finish("200,88,200,792");
        h.Kest_Goal_Split("100,88,100,792");
        const std::string p = folder() + "/view_10000.zk3";
        const int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const zk3::HeaderBytes block = zk3::serialise_header(zk3::make_header(h.XML_string()));
        (void)!::pwrite(fd, block.data(), block.size(), 0);
        for (int32_t k = 1; k <= kFrames; ++k) {
            const auto& jpeg = streams()[static_cast<size_t>((k - 1) % kDecodable)];
            zk3::SlotHead head;
            std::memcpy(head.Start_Tag.data(), zk3::kSlotStartTag, 4);
            head.Capture_Mill = kFirstTick + (k - 1) * 40;
            head.Capture_Delta = 40;
            head.Capture_Local = 36000000 + (k - 1) * 40;
            head.Used_Quality = 80;
            head.JPEG_size = static_cast<int32_t>(jpeg.size());
            std::memcpy(head.Data_Tag.data(), zk3::kSlotDataTag, 4);
            head.Dims = 1;
            head.Element_Count = room;
            head.Lower_Bound = 1;
            uint8_t bytes[zk3::kSlotHeadSize];
            zk3::serialise_slot_head(head, bytes);
            const int64_t at = zk3::slot_offset(k, slot);
            (void)!::pwrite(fd, bytes, sizeof bytes, at);
            if (decodable(k)) (void)!::pwrite(fd, jpeg.data(), jpeg.size(), at + zk3::kSlotHeadSize);
            (void)!::pwrite(fd, zk3::kSlotEndTag, 4, at + zk3::kSlotHeadSize + room);
        }
        ::close(fd);
        return p;
    }();
    return path;
}

// The race window with the recording open (no start-up: only the recording object).
struct Window {
    Window() {
        set_prompter(&prompter);
        g_ini_File_Path = folder() + "/bench.ini";
        w.obj_ZK3_Handler = std::make_unique<cls_VideoFile_handler>();
        w.Handle_Open(recording());
    }
    ~Window() {
        w.Do_Close();
        set_prompter(nullptr);
    }
    RecordingPrompter prompter;
    Form_Kestrune w;
};

// One slider step onto the next frame in field mode: the window's redraw (read, decode,
// field, draw, goal line, heat-time and field labels).
void BM_WindowScrubStep(benchmark::State& state) {
    Window v;
    if (!v.w.obj_ZK3_Handler->File_open()) state.SkipWithError("open failed");
    int32_t k = 0;
    for (auto _ : state) {
        k = k % kDecodable + 1;
        v.w.Slider_play->setValue(2 * k - 1);  // field 1 of frame k
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WindowScrubStep)->Unit(benchmark::kMicrosecond);

// Goto_Time between a heat time near the start and one near the end of the recording: the
// index search, then one redraw of the image found.
void BM_WindowGotoTime(benchmark::State& state) {
    Window v;
    if (!v.w.obj_ZK3_Handler->File_open()) state.SkipWithError("open failed");
    // Heat time of frame f's first field: (f - 1) * 40 - 2000 + 2 - delay.
    const int32_t early = 5 * 40 - 2000 + 2 - g_Goal_Compensation;
    const int32_t late = (kFrames - 6) * 40 - 2000 + 2 - g_Goal_Compensation;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        v.w.Goto_Time(flip ? late : early);
    }
    if (v.w.Slider_play->value() != 2 * 6 - 1 && v.w.Slider_play->value() != 2 * (kFrames - 5) - 1)
        state.SkipWithError("Goto_Time landed elsewhere");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WindowGotoTime)->Unit(benchmark::kMicrosecond);

// Baseline: a bare tjDecompress2 of the same streams.
void BM_BareDecode(benchmark::State& state) {
    tjhandle tj = tjInitDecompress();
    const int32_t pitch = (kWidth * 3 + 3) & ~3;
    std::vector<uint8_t> px(static_cast<size_t>(pitch) * kHeight);
    int32_t k = 0;
    for (auto _ : state) {
        const auto& jpeg = streams()[static_cast<size_t>(k)];
        k = (k + 1) % kDecodable;
        tjDecompress2(tj, jpeg.data(), jpeg.size(), px.data(), kWidth, pitch, kHeight, TJPF_BGR, TJFLAG_BOTTOMUP);
        benchmark::DoNotOptimize(px.data());
    }
    tjDestroy(tj);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareDecode)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("KESTRUNE_TRACE_SOCKET", "/nonexistent/kestrune-bench-trace.sock", 0);
    QApplication app(argc, argv);
    g_Dog_Race_Mode = true;  // recordings carry the dog-race section, as in the program
    g_Goal_Compensation = 200;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const std::string f = folder();
    if (f.rfind("/tmp/kestrune-bench-view-", 0) == 0) {
        for (const char* n : {"/view_10000.zk3", "/bench.ini"}) ::unlink((f + n).c_str());
        ::rmdir(f.c_str());
    }
    return 0;
}
