/*
 * Writes an AVI file through libavformat and libavcodec: DV at 720 x 480 (NTSC) or 720 x 576, or
 * MJPEG at the spec's size, with optional stereo 16-bit PCM silence and metadata tags. Context
 * owns every libav object and frees them on each return path, so any step can return early with an
 * error text. The order is fixed: open the encoder, create streams, open the file, write the
 * header, encode and interleave frames, flush, write the trailer. An empty string means success.
 */
#include "tests/support/av_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <cstring>
#include <memory>

namespace kestrune::ktest {

namespace {

// Turns a libav error code into readable text for the returned message.
std::string av_text(int rc) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, buf, sizeof buf);
    return buf;
}

struct Context {
    AVFormatContext* oc = nullptr;
    AVCodecContext* enc = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* pkt = nullptr;
    // Runs on every return; pb is closed only if avio_open got as far as setting it.
    ~Context() {
        av_packet_free(&pkt);
        av_frame_free(&frame);
        avcodec_free_context(&enc);
        if (oc) {
            if (oc->pb) avio_closep(&oc->pb);
            avformat_free_context(oc);
        }
    }
};

}  // namespace

std::string write_libav_avi(const std::string& path, const LibavAvi& spec) {
    Context c;
    // The "avi" muxer is asked for by name, whatever the path's extension.
    int rc = avformat_alloc_output_context2(&c.oc, nullptr, "avi", path.c_str());
    if (rc < 0 || !c.oc) return "no AVI muxer: " + av_text(rc);

    const bool dv = spec.kind == LibavAvi::Kind::DV;
    const AVCodec* codec = avcodec_find_encoder(dv ? AV_CODEC_ID_DVVIDEO : AV_CODEC_ID_MJPEG);
    if (!codec) return "no encoder";
    c.enc = avcodec_alloc_context3(codec);
    c.enc->width = dv ? 720 : spec.width;
    c.enc->height = dv ? (spec.ntsc ? 480 : 576) : spec.height;
    c.enc->pix_fmt = dv ? (spec.ntsc ? AV_PIX_FMT_YUV411P : AV_PIX_FMT_YUV420P) : AV_PIX_FMT_YUVJ420P;
    // NTSC DV runs at 30000/1001 frames per second, everything else at 25.
    c.enc->time_base = (dv && spec.ntsc) ? AVRational{1001, 30000} : AVRational{1, 25};
    c.enc->framerate = AVRational{c.enc->time_base.den, c.enc->time_base.num};
    if (dv) c.enc->sample_aspect_ratio = AVRational{16, 15};
    // Some muxers want codec headers once in the stream header instead of in each packet.
    if (c.oc->oformat->flags & AVFMT_GLOBALHEADER) c.enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((rc = avcodec_open2(c.enc, codec, nullptr)) < 0) return "encoder: " + av_text(rc);

    AVStream* vs = avformat_new_stream(c.oc, nullptr);
    // Copied after avcodec_open2 so the stream gets the opened encoder's parameters.
    avcodec_parameters_from_context(vs->codecpar, c.enc);
    vs->time_base = c.enc->time_base;

    AVStream* as = nullptr;
    const int rate = 48000;
    if (spec.audio) {
        as = avformat_new_stream(c.oc, nullptr);
        AVCodecParameters* p = as->codecpar;
        p->codec_type = AVMEDIA_TYPE_AUDIO;
        p->codec_id = AV_CODEC_ID_PCM_S16LE;
        p->sample_rate = rate;
        av_channel_layout_default(&p->ch_layout, 2);
        p->bits_per_coded_sample = 16;
        // Two channels of two bytes each make a 4-byte sample frame; bit rate 48000 x 4 x 8 =
        // 1536000.
        p->block_align = 4;
        p->bit_rate = int64_t{rate} * 4 * 8;
        p->format = AV_SAMPLE_FMT_S16;
        as->time_base = AVRational{1, rate};
    }
    for (const auto& [k, v] : spec.metadata) av_dict_set(&c.oc->metadata, k.c_str(), v.c_str(), 0);

    if ((rc = avio_open(&c.oc->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) return "open: " + av_text(rc);
    if ((rc = avformat_write_header(c.oc, nullptr)) < 0) return "header: " + av_text(rc);

    c.frame = av_frame_alloc();
    c.pkt = av_packet_alloc();
    c.frame->format = c.enc->pix_fmt;
    c.frame->width = c.enc->width;
    c.frame->height = c.enc->height;
    if ((rc = av_frame_get_buffer(c.frame, 0)) < 0) return "frame: " + av_text(rc);

    // Pulls every packet the encoder has ready; EAGAIN means it needs more input and EOF follows
    // the flush. Timestamps move from the encoder's time base to the stream's, which the muxer may
    // have changed in avformat_write_header.
    auto drain = [&]() -> std::string {
        for (;;) {
            int r = avcodec_receive_packet(c.enc, c.pkt);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return "";
            if (r < 0) return "encode: " + av_text(r);
            av_packet_rescale_ts(c.pkt, c.enc->time_base, vs->time_base);
            c.pkt->stream_index = vs->index;
            if ((r = av_interleaved_write_frame(c.oc, c.pkt)) < 0) return "write: " + av_text(r);
        }
    };
    // Audio samples per video frame: 48000 / 25 = 1920, or 48000 x 1001 / 30000 = 1601.6, cut to
    // 1601 for NTSC DV.
    const int samples_per_frame = static_cast<int>(int64_t{rate} * c.enc->time_base.num / c.enc->time_base.den);
    for (int i = 0; i < spec.frames; ++i) {
        // The encoder may still hold the previous buffer, so a fresh one is made before drawing.
        av_frame_make_writable(c.frame);
        // A bright bar that moves from frame to frame on a grey ground.
        for (int y = 0; y < c.frame->height; ++y)
            for (int x = 0; x < c.frame->width; ++x)
                c.frame->data[0][y * c.frame->linesize[0] + x] =
                    static_cast<uint8_t>(((x / 16 + i) % 8 == 0) ? 235 : 80 + (y & 31));
        for (int p = 1; p < 3; ++p) {
            // Chroma planes are set to 128, no colour; 4:1:1 planes have full height, 4:2:0 half
            // the height rounded up.
            const int h = (c.enc->pix_fmt == AV_PIX_FMT_YUV411P) ? c.frame->height : (c.frame->height + 1) / 2;
            for (int y = 0; y < h; ++y) std::memset(c.frame->data[p] + y * c.frame->linesize[p], 128, c.frame->linesize[p]);
        }
        c.frame->pts = i;
        if ((rc = avcodec_send_frame(c.enc, c.frame)) < 0) return "send: " + av_text(rc);
        if (std::string e = drain(); !e.empty()) return e;
        if (as) {
            // One packet of silence per video frame, samples x 4 bytes, stamped in 1/48000 units
            // so frame i starts at i x samples_per_frame.
            if ((rc = av_new_packet(c.pkt, samples_per_frame * 4)) < 0) return "audio: " + av_text(rc);
            std::memset(c.pkt->data, 0, c.pkt->size);
            c.pkt->pts = c.pkt->dts = int64_t{i} * samples_per_frame;
            c.pkt->duration = samples_per_frame;
            c.pkt->stream_index = as->index;
            c.pkt->flags |= AV_PKT_FLAG_KEY;
            if ((rc = av_interleaved_write_frame(c.oc, c.pkt)) < 0) return "write audio: " + av_text(rc);
        }
    }
    // A null frame flushes the encoder; the drain after it collects the last packets.
    avcodec_send_frame(c.enc, nullptr);
    if (std::string e = drain(); !e.empty()) return e;
    if ((rc = av_write_trailer(c.oc)) < 0) return "trailer: " + av_text(rc);
    return "";
}

}  // namespace kestrune::ktest
