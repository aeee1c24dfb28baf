// The JPEG compression benchmark.
#include "diagnostics/class_jpg_bench.h"

#include <chrono>
#include <vector>

#include "core/globals.h"
#include "core/time_helpers.h"
#include "imaging/jpeg_codec.h"
#include "platform/clock.h"
#include "core/crop_text.h"
#include "platform/prompter.h"

namespace kestrune {

// Each call replaces the picture with a fresh X by Y one, so anything drawn through Image()
// beforehand is lost. The result is also kept for Last_Average.
int16_t Class_JPG_Bench::JPG_Bench(int16_t X, int16_t Y) {
    m_DIB.Create(X, Y);  // all zero: a black picture
    m_Last_Average = Compress_DIB();
    return m_Last_Average;
}

int16_t Class_JPG_Bench::Compress_DIB() {
    std::vector<uint8_t> out(static_cast<size_t>(kBuffer_Size));
    const uint32_t start = clock().tick();
    const auto t0 = std::chrono::steady_clock::now();
    for (int run = 0; run < kRuns; ++run) {
        // Every run starts with the whole buffer's size, whatever an earlier encode left in size.
        int32_t size = kBuffer_Size;
        bool ok = false;
        // A throwing encoder counts as a failure just like a false return: the message shows and
        // the remaining runs still go, so the timing always spans kRuns tries.
        try {
            ok = SaveJPGToMemory(m_DIB, out.data(), size, kQuality);
        } catch (const std::exception&) {
            ok = false;
        }
        if (!ok) prompter().message("JPEG comp error!");
    }
    const auto t1 = std::chrono::steady_clock::now();
    const uint32_t end = clock().tick();
    m_Last_Average_Us = std::chrono::duration<double, std::micro>(t1 - t0).count() / kRuns;
    // The tick difference is taken in uint32_t, so a tick count that wrapped between start and end
    // still gives the elapsed count. The division truncates, e.g. 37 ticks over 10 runs give 3.
    return static_cast<int16_t>(static_cast<uint32_t>(end - start) / kRuns);
}

std::string JPEG_Bench_Report(const std::vector<std::string>& crop_captions, Class_JPG_Bench& bench) {
    std::string r = "JPG compression benchmark at: " + Now_String() + "\r\n";
    r += "Computer name = " + g_Comp_Name + "\r\n";
    r += "CPU info: " + g_Comp_CPUInfo + " \r\n";
    for (const std::string& caption : crop_captions) {
        const Crop_Size crop = Crop_From_Text_Or_Raise(caption);
        const int16_t avg = bench.JPG_Bench(static_cast<int16_t>(crop.x), static_cast<int16_t>(crop.y));
        r += "\r\n" + caption + " =  " + std::to_string(avg) + "ms";
    }
    r += "\r\n---Report end---";
    return r;
}

}  // namespace kestrune
