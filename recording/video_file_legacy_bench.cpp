// The recording object's companion (cls_VideoFile_legacy), benchmarks of the DV picture
// path: decoding one DV frame, making one field of it full size, turning it, and reading
// one frame from the open file. The sample DV frame is made at run time: a generated
// picture encoded by the video encoder, exactly 144000 bytes, so the decoder never reads
// past it.
#include <vector>

#include "core/errors.h"
#include "core/trace.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/graphics/graphics_kernels.h"
#include "platform/prompter.h"
#include "recording/reports.h"
#include "recording/video_file_legacy.h"

namespace kestrune {

namespace {

constexpr int32_t kW = 720, kH = 576;
constexpr size_t kDvFrame = 144000;
constexpr int64_t kGetfileOffset = 2879999;  // 0-based; position 2880000
constexpr int kGetfileReads = 20;

}  // namespace

std::vector<uint8_t> cls_VideoFile_legacy::Make_Sample_DV_Frame() {
    // Eight vertical colour bars over a brightness ramp from top to bottom.
    static const uint8_t bars[8][3] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                                       {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};
    const size_t stride = Image24::stride_for(kW);
    std::vector<uint8_t> bgr(stride * kH);
    for (int32_t y = 0; y < kH; ++y) {
        uint8_t* row = bgr.data() + size_t(kH - 1 - y) * stride;
        const int32_t shade = 128 + y * 127 / (kH - 1);
        for (int32_t x = 0; x < kW; ++x) {
            const uint8_t* c = bars[x * 8 / kW];
            for (int k = 0; k < 3; ++k) row[x * 3 + k] = static_cast<uint8_t>(c[2 - k] * shade / 255);
        }
    }
    Video_Encoder enc;
    std::vector<uint8_t> out;
    if (!enc.Encode(Video_Kind::DV, bgr.data(), kW, kH, 100, out) || out.size() != kDvFrame)
        Raise(err::InvalidCall, "The sample DV frame cannot be made: " + enc.Last_Error());
    return out;
}

void cls_VideoFile_legacy::Bench_Prepare() {
    H.m_DIB_Deint_source.Create(kW, kH);
    m_Bench.Sample = Make_Sample_DV_Frame();
    H.m_DIB_Deint_target.Create(kW, kH);
    H.m_DIB_Rotate_Target.Create(kH, kW);
}

void cls_VideoFile_legacy::Benchmark_Decomp_Once() {
    auto& b = m_Bench;
    if (!b.Decomp_Prepared) {
        b.Decomp_Frame = Make_Sample_DV_Frame();
        H.m_DIB_Deint_source.Create(kW, kH);
        H.m_DIB_Deint_target.Create(kW, kH);
        H.m_DIB_Rotate_Target.Create(kH, kW);
        b.Decomp_Prepared = true;
    }
    if (!m_Decoder) m_Decoder = std::make_unique<Video_Decoder>();
    // Exactly the sample's 144000 bytes are handed to the decoder.
    if (!m_Decoder->Decode(Video_Kind::DV, std::span<const uint8_t>(b.Decomp_Frame), H.m_DIB_Deint_source))
        Trace("*Benchmark_Decomp_Once, ", m_Decoder->Last_Error());
}

void cls_VideoFile_legacy::Benchmark_Deint_Once() {
    deinterlaceFrame2(H.m_DIB_Deint_source.image24(), H.m_DIB_Deint_target.image24(),
                      static_cast<int16_t>(m_Frames.Field_To_Show));
}

void cls_VideoFile_legacy::Benchmark_Rotate_Once() {
    const Image24 src = H.m_DIB_Deint_target.image24();
    const Image24 dst = H.m_DIB_Rotate_Target.image24();
    // Only images of the sizes the turn needs (the kernel checks them too).
    if (src.width != kW || src.height != kH || dst.width != kH || dst.height != kW) return;
    Rotate90(src, dst);
}

void cls_VideoFile_legacy::benchmark_getfile() {
    if (H.m_fd < 0) Raise(err::BadFileName, "Bad file name or number: no file is open");
    int64_t length = 0;
    Raise_If_Failed(file_io::file_length(H.m_fd, length), "Reading the file's length failed");
    if (length < kGetfileOffset + static_cast<int64_t>(kDvFrame)) {
        prompter().message("The file is too short for the read benchmark: it needs " +
                           std::to_string(kGetfileOffset + static_cast<int64_t>(kDvFrame)) + " bytes, " +
                           H.m_File_Name + " holds " + std::to_string(length));
        return;
    }
    std::vector<uint8_t> buf(kDvFrame);
    const uint32_t t0 = clock().tick();
    for (int i = 0; i < kGetfileReads; ++i)
        Raise_If_Failed(file_io::read_exact(H.m_fd, buf.data(), buf.size(), kGetfileOffset),
                        "Reading the benchmark frame failed");
    const uint32_t t1 = clock().tick();
    prompter().message("Get time = " + Report_Number_Text(tick_diff(t1, t0) / static_cast<double>(kGetfileReads)));
}

}  // namespace kestrune
