// DV fixtures: see dv_fixture.h.
#include "tests/support/dv_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace kestrune::test {

namespace {

// Blocks are 48 pixels square. Dv_Pattern_Error samples 8x8 pixels at each block's centre, from 20
// to 27 pixels into the block, so every sample lies well inside one flat colour.
constexpr int kBlock = 48;

// Dv_Pattern_RGB picks an entry modulo 8. Horizontal neighbours are one entry apart and vertical
// ones three apart, so no two adjacent blocks share a colour.
constexpr std::array<std::array<uint8_t, 3>, 8> kColours{{
    {200, 40, 40},
    {40, 190, 40},
    {40, 40, 200},
    {220, 210, 60},
    {60, 190, 200},
    {190, 60, 190},
    {225, 225, 225},
    {30, 30, 30},
}};

// DIF blocks are 80 bytes, and VAUX block i is DIF block i + 2. Packs are 5 bytes each and follow
// a 3-byte ID. For example, i = 1, j = 3 gives 240 + 3 + 10 = 253.
size_t vaux_offset(int i, int j) { return static_cast<size_t>(80 * (i + 2) + 3 + 5 * (j - 1)); }
// Subcode block k is DIF block k. Each 8-byte sync block has three ID bytes before its pack, hence
// the 6. For example, k = 1, m = 2 gives 80 + 6 + 8 = 94.
size_t subcode_offset(int k, int m) { return static_cast<size_t>(80 * k + 6 + 8 * (m - 1)); }

}  // namespace

std::array<uint8_t, 3> Dv_Pattern_RGB(int x, int y, int index) {
    // For example, x = 100, y = 50, index 2 gives bx 2, by 1 and (2 + 3 + 2) % 8 = 7, the dark
    // grey. Raising index by one shifts every block to the next colour.
    const int bx = x / kBlock, by = y / kBlock;
    return kColours[static_cast<size_t>((bx + 3 * by + index) % 8)];
}

std::vector<uint8_t> Dv_Pattern_BGR_Bottom_Up(int width, int height, int index) {
    // Rounds the row up to a multiple of 4 bytes. Width 721 gives 2163 + 3 = 2166, which becomes
    // 2164. Width 720 stays at 2160.
    const int stride = (width * 3 + 3) & ~3;
    std::vector<uint8_t> img(static_cast<size_t>(stride) * height, 0);
    for (int y = 0; y < height; ++y) {
        // Bottom-up: row y = 0 of the pattern is stored last.
        uint8_t* row = img.data() + static_cast<size_t>(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            const auto c = Dv_Pattern_RGB(x, y, index);
            row[3 * x + 0] = c[2];
            row[3 * x + 1] = c[1];
            row[3 * x + 2] = c[0];
        }
    }
    return img;
}

std::vector<uint8_t> Make_Dv_Frame(Dv_System s, int index) {
    const int w = kDvWidth, h = Dv_Height(s);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVVIDEO);
    if (!codec) {
        ADD_FAILURE() << "libavcodec has no dvvideo encoder";
        return {};
    }
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = w;
    ctx->height = h;
    // The size, pixel format and rate must form a DV profile the encoder accepts, or avcodec_open2
    // below fails.
    ctx->pix_fmt = s == Dv_System::PAL ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV411P;
    ctx->time_base = s == Dv_System::PAL ? AVRational{1, 25} : AVRational{1001, 30000};
    ctx->framerate = s == Dv_System::PAL ? AVRational{25, 1} : AVRational{30000, 1001};
    ctx->sample_aspect_ratio = s == Dv_System::PAL ? AVRational{16, 15} : AVRational{8, 9};
    std::vector<uint8_t> out;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        ADD_FAILURE() << "the dvvideo encoder does not open";
        avcodec_free_context(&ctx);
        return {};
    }
    AVFrame* frame = av_frame_alloc();
    frame->width = w;
    frame->height = h;
    frame->format = ctx->pix_fmt;
    av_frame_get_buffer(frame, 0);
    // The pattern, top row first, converted to the encoder's format.
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto c = Dv_Pattern_RGB(x, y, index);
            std::memcpy(&rgb[(static_cast<size_t>(y) * w + x) * 3], c.data(), 3);
        }
    // Converts the top-down RGB24 pattern into the encoder's planar YUV frame.
    SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_RGB24, w, h, ctx->pix_fmt, SWS_BICUBIC, nullptr, nullptr,
                                     nullptr);
    const uint8_t* src[1] = {rgb.data()};
    const int src_stride[1] = {w * 3};
    sws_scale(sws, src, src_stride, 0, h, frame->data, frame->linesize);
    sws_freeContext(sws);
    frame->pts = index;
    AVPacket* pkt = av_packet_alloc();
    // dvvideo is intra-only, so one sent frame is expected to give its packet at once. If none
    // comes, out stays empty and the size check below fails the test.
    if (avcodec_send_frame(ctx, frame) >= 0 && avcodec_receive_packet(ctx, pkt) >= 0)
        out.assign(pkt->data, pkt->data + pkt->size);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    if (out.size() != Dv_Frame_Size(s)) ADD_FAILURE() << "the dvvideo encoder gave " << out.size() << " bytes";
    return out;
}

int Dv_Pattern_Error(const uint8_t* bgr, int width, int height, int index) {
    const int stride = (width * 3 + 3) & ~3;
    int worst = 0;
    for (int by = 0; by * kBlock < height; ++by)
        for (int bx = 0; bx * kBlock < width; ++bx) {
            const int cx = bx * kBlock + kBlock / 2, cy = by * kBlock + kBlock / 2;
            // Skips blocks whose centre square would cross the right or bottom edge. For example,
            // width 100 gives bx = 2, cx = 120, and 124 > 100. The 720x576 and 720x480 frames
            // divide into whole blocks, so none are skipped there.
            if (cx + 4 > width || cy + 4 > height) continue;
            for (int y = cy - 4; y < cy + 4; ++y)
                for (int x = cx - 4; x < cx + 4; ++x) {
                    const auto c = Dv_Pattern_RGB(x, y, index);
                    // The image is bottom-up and stored as BGR, so p[2] holds red.
                    const uint8_t* p = bgr + static_cast<size_t>(height - 1 - y) * stride + 3 * x;
                    worst = std::max({worst, std::abs(p[2] - c[0]), std::abs(p[1] - c[1]), std::abs(p[0] - c[2])});
                }
        }
    return worst;
}

void Dv_Put_Vaux_Pack(std::vector<uint8_t>& frame, int i, int j, const std::array<uint8_t, 5>& pack) {
    // The frame must reach vaux_offset(i, j) + 5 bytes, as a full frame from Make_Dv_Frame does.
    std::memcpy(frame.data() + vaux_offset(i, j), pack.data(), 5);
}

void Dv_Put_Subcode_Pack(std::vector<uint8_t>& frame, int k, int m, const std::array<uint8_t, 5>& pack) {
    std::memcpy(frame.data() + subcode_offset(k, m), pack.data(), 5);
}

// For example, frames 4 is written as 0xC0 | 0x04 = 0xC4.
void Dv_Put_Timecode(std::vector<uint8_t>& frame, int hours, int minutes, int seconds, int frames, int k, int m) {
    // The flag bits (colour frame, drop frame, polarity, binary group) are set, as a camera
    // may set them; the reader must ignore them.
    Dv_Put_Subcode_Pack(frame, k, m,
                        {0x13, static_cast<uint8_t>(0xC0 | Dv_Bcd(frames)), static_cast<uint8_t>(0x80 | Dv_Bcd(seconds)),
                         static_cast<uint8_t>(0x80 | Dv_Bcd(minutes)), static_cast<uint8_t>(0xC0 | Dv_Bcd(hours))});
}

// For example, year 2007 is stored as BCD 07.
void Dv_Put_Rec_Date(std::vector<uint8_t>& frame, int year, int month, int day) {
    // PC1: time zone (no information); PC2 bits 6-7 and PC3 bits 5-7 reserved (1).
    Dv_Put_Vaux_Pack(frame, 1, 3,
                     {0x62, 0xFF, static_cast<uint8_t>(0xC0 | Dv_Bcd(day)), static_cast<uint8_t>(0xE0 | Dv_Bcd(month)),
                      Dv_Bcd(year % 100)});
}

void Dv_Put_Rec_Time(std::vector<uint8_t>& frame, int hours, int minutes, int seconds) {
    Dv_Put_Vaux_Pack(frame, 1, 4,
                     {0x63, 0xFF, static_cast<uint8_t>(0x80 | Dv_Bcd(seconds)),
                      static_cast<uint8_t>(0x80 | Dv_Bcd(minutes)), static_cast<uint8_t>(0xC0 | Dv_Bcd(hours))});
}

// Only iris is masked. ae_mode and gain share PC2, so out-of-range values spill into the other
// field. For example, ae_mode 2 and gain 5 give 0x25.
void Dv_Put_Camera1(std::vector<uint8_t>& frame, int iris, int ae_mode, int gain, int wb_mode, int wb) {
    Dv_Put_Vaux_Pack(frame, 1, 5,
                     {0x70, static_cast<uint8_t>(0xC0 | (iris & 0x3F)), static_cast<uint8_t>((ae_mode << 4) | gain),
                      static_cast<uint8_t>((wb_mode << 5) | wb), 0xFF});
}

void Dv_Put_Camera2(std::vector<uint8_t>& frame, int focal_length, int zoom) {
    // For example, zoom 3 gives 0x80 | 0x30 | 0x0F = 0xBF.
    const uint8_t pc4 = zoom < 0 ? 0xFF : static_cast<uint8_t>(0x80 | ((zoom & 7) << 4) | 0x0F);
    Dv_Put_Vaux_Pack(frame, 1, 6, {0x71, 0xFF, 0xFF, static_cast<uint8_t>(focal_length), pc4});
}

void Dv_Put_Shutter(std::vector<uint8_t>& frame, int value) {
    // The low 8 bits go to PC3 and the next 7 bits go to PC4 under a set top bit. For example,
    // 0x1234 gives PC3 0x34 and PC4 0x92.
    Dv_Put_Vaux_Pack(frame, 1, 7,
                     {0x7F, 0xFF, 0xFF, static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(0x80 | ((value >> 8) & 0x7F))});
}

// Checks all 45 pack slots of the three VAUX blocks of sequence 0 and rewrites only type-61 packs,
// keeping the upper five bits of PC2. For example, 0xFF with disp 2 becomes 0xFA. A frame with no
// type-61 pack is left unchanged.
void Dv_Put_Display_Select(std::vector<uint8_t>& frame, int disp) {
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 15; ++j) {
            uint8_t* p = frame.data() + vaux_offset(i, j);
            if (p[0] == 0x61) p[2] = static_cast<uint8_t>((p[2] & ~0x07) | (disp & 0x07));
        }
}

void Write_Dv_File(const std::string& path, const std::vector<std::vector<uint8_t>>& frames) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    // After a failed write the stream stays failed, so the single check below reports it.
    for (const auto& fr : frames) f.write(reinterpret_cast<const char*>(fr.data()), static_cast<std::streamsize>(fr.size()));
    if (!f) ADD_FAILURE() << "cannot write " << path;
}

}  // namespace kestrune::test
