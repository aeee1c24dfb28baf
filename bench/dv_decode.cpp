// Decoding a PAL DV frame (144000 bytes) into the image buffer through the video decode
// layer, beside libavcodec's bare decode of the same frame (no conversion) and the bare
// decode followed by a libswscale conversion into a plain BGR buffer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "imaging/dib_section.h"
#include "imaging/video_codec.h"

using namespace kestrune;

namespace {

// One PAL frame of a picture with some structure, encoded once.
const std::vector<uint8_t>& pal_frame() {
    static std::vector<uint8_t> frame = [] {
        cDIBSection img;
        img.Create(720, 576);
        const int32_t stride = img.BytesPerScanLine();
        for (int32_t y = 0; y < 576; ++y) {
            uint8_t* row = img.DIBSectionBitsPtr() + size_t(y) * stride;
            for (int32_t x = 0; x < 720; ++x) {
                row[3 * x] = uint8_t((x * 255) / 720);
                row[3 * x + 1] = uint8_t((y * 255) / 576);
                row[3 * x + 2] = ((x / 40 + y / 40) & 1) ? 220 : uint8_t(30 + (x * y) % 17);
            }
        }
        std::vector<uint8_t> out;
        Video_Encoder enc;
        enc.Encode(Video_Kind::DV, img.DIBSectionBitsPtr(), 720, 576, 0, out);
        return out;
    }();
    return frame;
}

double decode_plus_sws_seconds();

// x_decode_plus_sws: the layer's time per frame over the bare decode + libswscale
// conversion into a BGR buffer (the same work without the layer), measured in this run.
void BM_DecodeLayer_DV_PAL(benchmark::State& st) {
    const std::vector<uint8_t>& frame = pal_frame();
    Video_Decoder dec;
    cDIBSection image;
    if (frame.size() != 144000 || !dec.Decode(Video_Kind::DV, frame, image)) {
        st.SkipWithError("no DV frame");
        return;
    }
    const double base = decode_plus_sws_seconds();
    double total = 0;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        dec.Decode(Video_Kind::DV, frame, image);
        benchmark::DoNotOptimize(image.DIBSectionBitsPtr());
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        st.SetIterationTime(t);
        total += t;
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(frame.size()));
    st.counters["x_decode_plus_sws"] = total / double(st.iterations()) / base;
}

struct Bare {
    AVCodecContext* ctx = nullptr;
    AVPacket* pkt = nullptr;
    AVFrame* frame = nullptr;
    std::vector<uint8_t> padded;
    explicit Bare(const std::vector<uint8_t>& data) {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVVIDEO);
        ctx = avcodec_alloc_context3(codec);
        ctx->thread_count = 1;
        avcodec_open2(ctx, codec, nullptr);
        pkt = av_packet_alloc();
        frame = av_frame_alloc();
        padded.assign(data.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        std::memcpy(padded.data(), data.data(), data.size());
    }
    ~Bare() {
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
    }
    bool decode() {
        pkt->data = padded.data();
        pkt->size = int(padded.size() - AV_INPUT_BUFFER_PADDING_SIZE);
        if (avcodec_send_packet(ctx, pkt) < 0) return false;
        return avcodec_receive_frame(ctx, frame) >= 0;
    }
};

// The bare decode followed by a libswscale conversion into a plain BGR buffer: step()
// does one of each.
struct Bare_Sws {
    Bare b;
    SwsContext* sws = nullptr;
    std::vector<uint8_t> bgr = std::vector<uint8_t>(size_t(720) * 3 * 576);
    explicit Bare_Sws(const std::vector<uint8_t>& data) : b(data) {
        if (!b.decode()) return;
        sws = sws_getContext(720, 576, AVPixelFormat(b.frame->format), 720, 576, AV_PIX_FMT_BGR24, SWS_BILINEAR,
                             nullptr, nullptr, nullptr);
        av_frame_unref(b.frame);
    }
    ~Bare_Sws() { sws_freeContext(sws); }
    Bare_Sws(const Bare_Sws&) = delete;
    Bare_Sws& operator=(const Bare_Sws&) = delete;
    // The first decode worked.
    bool ready() const { return sws != nullptr; }
    void step() {
        b.decode();
        uint8_t* dst[4] = {bgr.data(), nullptr, nullptr, nullptr};
        const int dst_stride[4] = {720 * 3, 0, 0, 0};
        sws_scale(sws, b.frame->data, b.frame->linesize, 0, 576, dst, dst_stride);
        benchmark::DoNotOptimize(bgr.data());
        av_frame_unref(b.frame);
    }
};

void BM_BareLibavcodec_DV_PAL(benchmark::State& st) {
    const std::vector<uint8_t>& data = pal_frame();
    Bare b(data);
    if (!b.decode()) {
        st.SkipWithError("no DV frame");
        return;
    }
    av_frame_unref(b.frame);
    for (auto _ : st) {
        b.decode();
        benchmark::DoNotOptimize(b.frame->data[0]);
        av_frame_unref(b.frame);
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(data.size()));
}

void BM_BareLibavcodecPlusSws_DV_PAL(benchmark::State& st) {
    const std::vector<uint8_t>& data = pal_frame();
    Bare_Sws s(data);
    if (!s.ready()) {
        st.SkipWithError("no DV frame");
        return;
    }
    for (auto _ : st) s.step();
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(data.size()));
}

// Seconds per bare decode + libswscale conversion (median of five rounds of 50).
double decode_plus_sws_seconds() {
    Bare_Sws s(pal_frame());
    if (!s.ready()) return 1;
    std::vector<double> rounds;
    for (int round = 0; round < 5; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < 50; ++k) s.step();
        rounds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 50);
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[2];
}

}  // namespace

BENCHMARK(BM_DecodeLayer_DV_PAL)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareLibavcodec_DV_PAL)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareLibavcodecPlusSws_DV_PAL)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
