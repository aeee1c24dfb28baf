#pragma once
// Recordings for the benchmarks: race-like 400x880 pictures encoded once, and a recording
// of any number of 40 ms slots written sparsely (every slot's head, real streams only in
// the slots that are drawn), so a 10,000-frame file takes seconds, not minutes, to make.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/globals.h"
#include "header/xml_header.h"
#include "recording/zk3_format.h"

namespace kestrune::bench {

inline constexpr int32_t kWidth = 400;
inline constexpr int32_t kHeight = 880;
inline constexpr int32_t kPitch = (kWidth * 3 + 3) & ~3;
inline constexpr int32_t kHeatStart = 1000000;
inline constexpr int32_t kFirstTick = kHeatStart - 2000;
inline constexpr int kDecodable = 16;  // distinct streams; slot k holds stream (k - 1) % 16

// A picture like a race frame: sky, sand with lanes, grass, a few dark blobs (bottom-up
// BGR rows padded to four bytes).
inline std::vector<uint8_t> race_picture(int seed) {
    std::vector<uint8_t> px(static_cast<size_t>(kPitch) * kHeight);
    for (int32_t row = 0; row < kHeight; ++row) {
        const int32_t y = kHeight - 1 - row;
        uint8_t* line = px.data() + static_cast<size_t>(row) * kPitch;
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

inline std::vector<uint8_t> encode(const std::vector<uint8_t>& px) {
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long len = 0;
    tjCompress2(tj, px.data(), kWidth, kPitch, kHeight, TJPF_BGR, &out, &len, TJSAMP_420, 80, TJFLAG_BOTTOMUP);
    std::vector<uint8_t> jpeg(out, out + len);
    tjFree(out);
    tjDestroy(tj);
    return jpeg;
}

// The kDecodable JPEG streams, made once.
inline const std::vector<std::vector<uint8_t>>& streams() {
    static const std::vector<std::vector<uint8_t>> s = [] {
        std::vector<std::vector<uint8_t>> v;
        for (int i = 0; i < kDecodable; ++i) v.push_back(encode(race_picture(i)));
        return v;
    }();
    return s;
}

// A fresh folder under /tmp named after the prefix ("/tmp/<prefix>XXXXXX").
inline std::string make_folder(const std::string& prefix) {
    std::string tmpl = "/tmp/" + prefix + "XXXXXX";
    const char* d = mkdtemp(tmpl.data());
    return d ? std::string(d) : std::string("/tmp");
}

// What goes into a sparse recording besides its slots.
struct Sparse_Recording {
    int32_t frames = 100;
    std::function<bool(int32_t slot)> decodable;  // slots given a real stream
    std::string goal_line;                        // stored lines; empty: left as made
    std::string split_line;
    bool interlaced = true;  // false: a progressive recording, shown frame by frame
};

// An interlaced 25 fps recording of r.frames slots 40 ms apart (the first 2 s before the
// heat start), written at path.
inline void write_sparse_recording(const std::string& path, const Sparse_Recording& r) {
    size_t largest = 0;
    for (const auto& s : streams()) largest = std::max(largest, s.size());
    const int32_t room = static_cast<int32_t>((largest + 5000 + 500) / 1000 * 1000);
    const int64_t slot = zk3::slot_size(room);
    Cls_XML_header h;
    h.rgb(true);
    h.Create_Header();
    h.RGB_X(kWidth);
    h.RGB_Y(kHeight);
    h.RGB_interlaced(r.interlaced);
    h.RGB_Rotated(false);
    h.RGB_fourcc("IJL");
    h.RGB_JPEG_codec("Intel");
    h.RGB_JPEG_Quality("80");
    h.RGB_fps("25");
    h.RGB_Image_size(room);
    h.L_RGB_Sample_Size(static_cast<int32_t>(slot));
    h.Frames_no(static_cast<int16_t>(r.frames));
    h.Kest_heat_start_PC_mill(std::to_string(kHeatStart));
    if (!r.goal_line.empty()) h.Kest_Goal_Finish(r.goal_line);
    if (!r.split_line.empty()) h.Kest_Goal_Split(r.split_line);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const zk3::HeaderBytes block = zk3::serialise_header(zk3::make_header(h.XML_string()));
    (void)!::pwrite(fd, block.data(), block.size(), 0);
    for (int32_t k = 1; k <= r.frames; ++k) {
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
        if (r.decodable && r.decodable(k)) (void)!::pwrite(fd, jpeg.data(), jpeg.size(), at + zk3::kSlotHeadSize);
        (void)!::pwrite(fd, zk3::kSlotEndTag, 4, at + zk3::kSlotHeadSize + room);
    }
    ::close(fd);
}

// A recording of `frames` slots whose first kDecodable hold real streams, with a goal line
// and a split line stored: the race window's benchmarks open it.
inline void write_race_recording(const std::string& path, int32_t frames) {
    write_sparse_recording(path, {frames, [](int32_t k) { return k <= kDecodable; }, "200,88,200,792", "100,88,100,792"});
}

// Baseline of the drawing benchmarks: tjDecompress2 of stream k into a bottom-up BGR
// picture of kPitch x kHeight bytes.
class Bare_Decoder {
public:
    Bare_Decoder() : tj_(tjInitDecompress()), px_(static_cast<size_t>(kPitch) * kHeight) {
        (void)streams();  // made before any timing
    }
    ~Bare_Decoder() { tjDestroy(tj_); }
    Bare_Decoder(const Bare_Decoder&) = delete;
    Bare_Decoder& operator=(const Bare_Decoder&) = delete;
    const std::vector<uint8_t>& decode(int k) {
        const auto& jpeg = streams()[static_cast<size_t>(k % kDecodable)];
        tjDecompress2(tj_, jpeg.data(), jpeg.size(), px_.data(), kWidth, kPitch, kHeight, TJPF_BGR, TJFLAG_BOTTOMUP);
        benchmark::DoNotOptimize(px_.data());
        return px_;
    }

private:
    tjhandle tj_;
    std::vector<uint8_t> px_;
};

// The baseline loop: one bare decode an iteration, through the kDecodable streams in turn.
inline void bare_decode_loop(benchmark::State& state) {
    Bare_Decoder decoder;
    int k = 0;
    for (auto _ : state) {
        decoder.decode(k);
        k = (k + 1) % kDecodable;
    }
    state.SetItemsProcessed(state.iterations());
}

// The main of a benchmark program that works on files: offscreen Qt, no trace listener,
// `prepare` run before anything is timed and `finish` after the benchmarks, while the
// application still exists (to let go of widgets and open files); afterwards the named
// files of its folder are removed, then the folder (only a folder made for the
// benchmarks, under /tmp).
inline int run_in_application(int argc, char** argv, const std::string& folder, std::initializer_list<const char*> files,
                              const std::function<void()>& prepare = {}, const std::function<void()>& finish = {}) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("KESTRUNE_TRACE_SOCKET", "/nonexistent/kestrune-bench-trace.sock", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const bool run = !benchmark::ReportUnrecognizedArguments(argc, argv);
    if (run) {
        if (prepare) prepare();
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        if (finish) finish();
    }
    if (folder.rfind("/tmp/kestrune-bench-", 0) == 0) {
        for (const char* n : files) ::unlink((folder + "/" + n).c_str());
        ::rmdir(folder.c_str());
    }
    return run ? 0 : 1;
}

// The main of a benchmark program that opens race recordings: recordings with the
// dog-race section and the default goal-camera delay.
inline int run_benchmarks(int argc, char** argv, const std::string& folder, std::initializer_list<const char*> files) {
    return run_in_application(argc, argv, folder, files, [] {
        g_Dog_Race_Mode = true;
        g_Goal_Compensation = 200;
    });
}

}  // namespace kestrune::bench
