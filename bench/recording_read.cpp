// Viewing a recording: opening one of 100 and of 10,000 frames (the cost must not grow
// with the frame count), one scrub step (read the slot, decode, make the field full
// size, draw into the picture box) beside a bare tjDecompress2 of the same slot, and a
// jump to a heat time through the index of slot ticks.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/globals.h"
#include "header/xml_header.h"
#include "imaging/picture_box.h"
#include "platform/prompter.h"
#include "recording/video_file_handler.h"
#include "recording/zk3_format.h"

using namespace kestrune;

namespace {

constexpr int32_t kWidth = 400;
constexpr int32_t kHeight = 880;
constexpr int32_t kHeatStart = 1000000;
constexpr int32_t kFirstTick = kHeatStart - 2000;
constexpr int kDecodable = 16;  // slots holding a real stream (the others only their head)

// A picture like a race frame: sky, sand with lanes, grass, a few dark blobs.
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
        char tmpl[] = "/tmp/kestrune-bench-read-XXXXXX";
        const char* d = mkdtemp(tmpl);
        return std::string(d ? d : "/tmp");
    }();
    return f;
}

// A recording of `frames` slots 40 ms apart, written sparsely: every slot's head, and a
// real stream in the first kDecodable slots.
std::string recording(int32_t frames) {
    static std::map<int32_t, std::string> made;
    if (auto it = made.find(frames); it != made.end()) return it->second;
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
    h.Frames_no(static_cast<int16_t>(frames));
    h.Kest_heat_start_PC_mill(std::to_string(kHeatStart));

    const std::string path = folder() + "/race_" + std::to_string(frames) + ".zk3";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const zk3::HeaderBytes block = zk3::serialise_header(zk3::make_header(h.XML_string()));
    (void)!::pwrite(fd, block.data(), block.size(), 0);
    for (int32_t k = 1; k <= frames; ++k) {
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
        if (k <= kDecodable) (void)!::pwrite(fd, jpeg.data(), jpeg.size(), at + zk3::kSlotHeadSize);
        (void)!::pwrite(fd, zk3::kSlotEndTag, 4, at + zk3::kSlotHeadSize + room);
    }
    ::close(fd);
    made[frames] = path;
    return path;
}

struct Viewer {
    Viewer() {
        set_prompter(&prompter);
        box.setInnerSize(kWidth, kHeight);
    }
    ~Viewer() {
        handler.Close_File();
        set_prompter(nullptr);
    }
    RecordingPrompter prompter;
    PictureBox box;
    cls_VideoFile_handler handler;
};

void BM_OpenRecording(benchmark::State& state) {
    const std::string path = recording(static_cast<int32_t>(state.range(0)));
    Viewer v;
    for (auto _ : state) {
        if (!v.handler.Open_File(path)) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(v.handler.num_Frames());
    }
}
BENCHMARK(BM_OpenRecording)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// One step of the slider in field mode onto the next frame: read, decode, field, draw.
void BM_ScrubStepField(benchmark::State& state) {
    Viewer v;
    if (!v.handler.Open_File(recording(10000))) state.SkipWithError("open failed");
    int32_t k = 0;
    for (auto _ : state) {
        k = k % kDecodable + 1;
        v.handler.Draw_RGB_Field(2 * k - 1, v.box);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScrubStepField)->Unit(benchmark::kMicrosecond);

// The same in frame mode (no field extraction).
void BM_ScrubStepFrame(benchmark::State& state) {
    Viewer v;
    if (!v.handler.Open_File(recording(10000))) state.SkipWithError("open failed");
    int32_t k = 0;
    for (auto _ : state) {
        k = k % kDecodable + 1;
        v.handler.Draw_RGB_frame(k, v.box);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScrubStepFrame)->Unit(benchmark::kMicrosecond);

// The second field of the frame just shown: answered by the one-slot cache.
void BM_ScrubStepSecondField(benchmark::State& state) {
    Viewer v;
    if (!v.handler.Open_File(recording(10000))) state.SkipWithError("open failed");
    v.handler.Draw_RGB_Field(1, v.box);
    int32_t f = 1;
    for (auto _ : state) {
        f = f == 1 ? 2 : 1;
        v.handler.Draw_RGB_Field(f, v.box);
    }
}
BENCHMARK(BM_ScrubStepSecondField)->Unit(benchmark::kMicrosecond);

// Baseline: a bare tjDecompress2 of the same slots' streams into a bottom-up BGR picture.
void BM_BareDecompress(benchmark::State& state) {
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
BENCHMARK(BM_BareDecompress)->Unit(benchmark::kMicrosecond);

// A jump to a heat time in a recording just opened (the index starts empty).
void BM_JumpToHeatTimeCold(benchmark::State& state) {
    const std::string path = recording(static_cast<int32_t>(state.range(0)));
    Viewer v;
    uint32_t target = 0;
    for (auto _ : state) {
        state.PauseTiming();
        v.handler.Open_File(path);
        target = (target * 1103515245u + 12345u) % (static_cast<uint32_t>(state.range(0)) * 40u);
        state.ResumeTiming();
        benchmark::DoNotOptimize(v.handler.Image_For_Heat_Time(static_cast<int32_t>(target), 200, true));
    }
}
BENCHMARK(BM_JumpToHeatTimeCold)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Jumps once the index has seen the recording.
void BM_JumpToHeatTimeWarm(benchmark::State& state) {
    Viewer v;
    v.handler.Open_File(recording(10000));
    uint32_t target = 0;
    for (auto _ : state) {
        target = (target * 1103515245u + 12345u) % 400000u;
        benchmark::DoNotOptimize(v.handler.Image_For_Heat_Time(static_cast<int32_t>(target), 200, true));
    }
}
BENCHMARK(BM_JumpToHeatTimeWarm)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("KESTRUNE_TRACE_SOCKET", "/nonexistent/kestrune-bench-trace.sock", 0);
    QApplication app(argc, argv);
    g_Dog_Race_Mode = true;  // recordings carry the dog-race section, as in the program
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const std::string f = folder();
    if (f.rfind("/tmp/kestrune-bench-read-", 0) == 0) {
        for (const char* n : {"/race_100.zk3", "/race_10000.zk3"}) ::unlink((f + n).c_str());
        ::rmdir(f.c_str());
    }
    return 0;
}
