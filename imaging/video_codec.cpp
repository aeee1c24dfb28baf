// The video decode layer (see video_codec.h): libavcodec decoders and encoders, libswscale
// conversion into and out of the bottom-up BGR image buffer.
#include "imaging/video_codec.h"

#include <algorithm>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include "core/file_helpers.h"
#include "imaging/jpeg_codec.h"

namespace kestrune {

namespace {

// Bytes in one row of a 24-bit picture, rounded up to a multiple of four; e.g. width 5 gives 15,
// then (15 + 3) & ~3 = 16, and width 720 gives 2160 unchanged.
int32_t stride_of(int32_t width) { return (width * 3 + 3) & ~3; }

std::string av_error_text(int rc) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, buf, sizeof buf);
    return buf;
}

// libavcodec writes its complaints about damaged streams to the standard error; the
// layer reports failures itself.
void quiet_libav() {
    // av_log_set_level is process-wide, so the level covers every libav user in the process;
    // call_once sets it a single time however many decoders and encoders are built, from any
    // thread.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

// The full-range YUV formats the JPEG decoder gives, as their plain forms (the range is
// told to the scaler separately).
AVPixelFormat plain_format(AVPixelFormat f, bool& full_range) {
    // full_range starts true and only the default branch clears it; e.g. YUVJ420P returns YUV420P
    // with full_range true, while any other format comes back unchanged with false.
    full_range = true;
    switch (f) {
        case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
        case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
        case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
        case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
        case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
        default: full_range = false; return f;
    }
}

// One scaler, made again when the conversion changes.
struct Scaler {
    // The cached key of the context; the scaler only converts the pixel format, so source and
    // destination share one width and height.
    SwsContext* ctx = nullptr;
    int w = 0, h = 0;
    AVPixelFormat src = AV_PIX_FMT_NONE, dst = AV_PIX_FMT_NONE;
    bool full_range = false;

    ~Scaler() { sws_freeContext(ctx); }

    SwsContext* get(int width, int height, AVPixelFormat from, AVPixelFormat to, bool full) {
        // Reuse needs every key field equal and a live context; because ctx stays null after a
        // failed sws_getContext, the next call tries again even with the same key.
        if (ctx && w == width && h == height && src == from && dst == to && full_range == full) return ctx;
        sws_freeContext(ctx);
        // Encoding takes the exact path: the fast BGR to 4:2:0 converter writes limited
        // range whatever it is told.
        const int flags = to == AV_PIX_FMT_BGR24 ? SWS_BILINEAR : SWS_BILINEAR | SWS_ACCURATE_RND;
        // The key is stored even when ctx is null, which is harmless since the reuse test also
        // needs ctx.
        ctx = sws_getContext(width, height, from, width, height, to, flags, nullptr, nullptr, nullptr);
        w = width;
        h = height;
        src = from;
        dst = to;
        full_range = full;
        if (ctx) {
            // Source range (decoding) or destination range (encoding) of the YUV side.
            const int* coeffs = sws_getCoefficients(SWS_CS_ITU601);
            // The range arguments: when decoding, the YUV source takes full or limited range and
            // the BGR output is full; when encoding, the BGR input is full and the YUV output is
            // full only when asked (MJPEG passes true, DV false).
            const bool yuv_in = to == AV_PIX_FMT_BGR24;
            sws_setColorspaceDetails(ctx, coeffs, yuv_in ? (full ? 1 : 0) : 1, coeffs, yuv_in ? 1 : (full ? 1 : 0), 0,
                                     1 << 16, 1 << 16);
        }
        return ctx;
    }
};

// Frees the context on destruction; avcodec_free_context also sets ctx back to null.
struct Codec_Context {
    AVCodecContext* ctx = nullptr;
    ~Codec_Context() { avcodec_free_context(&ctx); }
};

}  // namespace

std::optional<Video_Kind> Video_Kind_Of_Fourcc(const std::string& fourcc) {
    // The length is checked first, so the later comparisons always see four bytes.
    if (fourcc.size() != 4) return std::nullopt;
    if (fourcc == std::string(4, '\0')) return Video_Kind::Uncompressed;
    // Only the DV and MJPEG codes are compared in lower case; "DIB ", "RGB " and "raw " must match
    // exactly, so "rgb " gives no kind.
    const std::string low = LCase(fourcc);
    for (const char* dv : {"dvsd", "dv25", "dvc ", "dvcp", "cdvc", "dvpp"})
        if (low == dv) return Video_Kind::DV;
    for (const char* mj : {"mjpg", "avrn", "dmb1", "jpeg"})
        if (low == mj) return Video_Kind::MJPEG;
    if (fourcc == "DIB " || fourcc == "RGB " || fourcc == "raw ") return Video_Kind::Uncompressed;
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// Decoding

struct Video_Decoder::Impl {
    // One context per compressed kind, each opened on first use, so frames of alternating kinds do
    // not reopen a decoder.
    Codec_Context dv, mjpeg;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // Reused for later packets while it is large enough and writable, i.e. no other reference
    // (such as one the decoder kept) still holds it.
    AVBufferRef* buffer = nullptr;  // the packet copy with its padding
    Scaler scaler;

    Impl() {
        frame = av_frame_alloc();
        packet = av_packet_alloc();
    }
    ~Impl() {
        av_buffer_unref(&buffer);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }

    AVCodecContext* decoder(Video_Kind kind, std::string& error) {
        Codec_Context& c = kind == Video_Kind::DV ? dv : mjpeg;
        // A context that failed to open was freed, so the next call tries again and sets the error
        // again.
        if (c.ctx) return c.ctx;
        const AVCodec* codec = avcodec_find_decoder(kind == Video_Kind::DV ? AV_CODEC_ID_DVVIDEO : AV_CODEC_ID_MJPEG);
        if (!codec) {
            error = kind == Video_Kind::DV ? "libavcodec has no DV decoder" : "libavcodec has no MJPEG decoder";
            return nullptr;
        }
        c.ctx = avcodec_alloc_context3(codec);
        if (!c.ctx) {
            error = "Out of memory for the decoder";
            return nullptr;
        }
        // A single decoding thread; max_pixels makes libavcodec refuse pictures with more than
        // kJpegMaxSide squared pixels.
        c.ctx->thread_count = 1;
        c.ctx->max_pixels = static_cast<int64_t>(kJpegMaxSide) * kJpegMaxSide;
        const int rc = avcodec_open2(c.ctx, codec, nullptr);
        if (rc < 0) {
            error = "The decoder does not open: " + av_error_text(rc);
            avcodec_free_context(&c.ctx);
            return nullptr;
        }
        return c.ctx;
    }

    // The packet copied into the padded buffer.
    bool load_packet(std::span<const uint8_t> data, std::string& error) {
        // The upper bound keeps size plus padding within INT32_MAX, so the size fits the int
        // packet->size.
        if (data.empty() || data.size() > static_cast<size_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) {
            error = data.empty() ? "The frame is empty" : "The frame is too large";
            return false;
        }
        const size_t need = data.size() + AV_INPUT_BUFFER_PADDING_SIZE;
        // A new buffer is made when there is none, it is too small, or it is shared.
        if (!buffer || buffer->size < need || !av_buffer_is_writable(buffer)) {
            av_buffer_unref(&buffer);
            buffer = av_buffer_alloc(need);
            if (!buffer) {
                error = "Out of memory for the frame";
                return false;
            }
        }
        std::memcpy(buffer->data, data.data(), data.size());
        // The padding is zeroed on every load because the decoder may read that far past the
        // frame's end.
        std::memset(buffer->data + data.size(), 0, AV_INPUT_BUFFER_PADDING_SIZE);
        av_packet_unref(packet);
        // The packet holds its own reference, so the buffer stays alive while the decoder uses the
        // packet; Decode drops that reference right after sending.
        packet->buf = av_buffer_ref(buffer);
        if (!packet->buf) {
            error = "Out of memory for the frame";
            return false;
        }
        packet->data = buffer->data;
        packet->size = static_cast<int>(data.size());
        return true;
    }
};

Video_Decoder::Video_Decoder() : d_(std::make_unique<Impl>()) { quiet_libav(); }
Video_Decoder::~Video_Decoder() = default;

namespace {

bool ensure_image(cDIBSection& image, int32_t w, int32_t h, std::string& error) {
    // A matching image keeps its buffer and old pixels; only a size change makes a new one.
    if (image.has_picture() && image.Width() == w && image.Height() == h) return true;
    if (!image.Create(w, h)) {
        error = "No memory for an image of " + std::to_string(w) + " x " + std::to_string(h);
        return false;
    }
    return true;
}

bool copy_raw(std::span<const uint8_t> data, cDIBSection& image, const Raw_Frame_Format& raw, std::string& error) {
    const int32_t w = raw.width;
    // A negative height means a top-down frame; negating INT32_MIN would overflow int32, so it
    // becomes 0 and fails the size check below.
    const int32_t h = raw.height < 0 ? -int64_t{raw.height} > INT32_MAX ? 0 : -raw.height : raw.height;
    if (raw.bit_count != 24 && raw.bit_count != 32) {
        error = "Uncompressed frames of " + std::to_string(raw.bit_count) + " bits per pixel are not read";
        return false;
    }
    if (w < 1 || h < 1 || w > kJpegMaxSide || h > kJpegMaxSide) {
        error = "Invalid frame size " + std::to_string(raw.width) + " x " + std::to_string(raw.height);
        return false;
    }
    // Source rows are padded to four bytes; e.g. width 5 at 24 bits gives 16 bytes, while 32-bit
    // rows are always a multiple of four.
    const size_t src_stride = (static_cast<size_t>(w) * (raw.bit_count / 8) + 3) & ~size_t{3};
    const size_t need = src_stride * static_cast<size_t>(h);
    // A longer frame is accepted and its extra bytes are ignored.
    if (data.size() < need) {
        error = "The frame holds " + std::to_string(data.size()) + " bytes, " + std::to_string(need) + " needed";
        return false;
    }
    if (!ensure_image(image, w, h, error)) return false;
    uint8_t* dst = image.DIBSectionBitsPtr();
    // The destination stride comes from the image, not from the source stride.
    const size_t dst_stride = static_cast<size_t>(image.BytesPerScanLine());
    for (int32_t r = 0; r < h; ++r) {
        // Row r of the buffer is the bottom-up row r of the picture.
        const uint8_t* s = data.data() + src_stride * static_cast<size_t>(raw.height < 0 ? h - 1 - r : r);
        uint8_t* t = dst + dst_stride * static_cast<size_t>(r);
        if (raw.bit_count == 24) {
            std::memcpy(t, s, static_cast<size_t>(w) * 3);
        } else {
            // 32-bit pixels drop their fourth byte, leaving blue, green and red.
            for (int32_t x = 0; x < w; ++x) std::memcpy(t + 3 * x, s + 4 * x, 3);
        }
    }
    return true;
}

}  // namespace

bool Video_Decoder::Decode(Video_Kind kind, std::span<const uint8_t> packet, cDIBSection& image,
                           const Raw_Frame_Format& raw) {
    // The error is cleared on entry, so Last_Error only describes this call.
    error_.clear();
    if (kind == Video_Kind::Uncompressed) return copy_raw(packet, image, raw, error_);

    if (kind == Video_Kind::DV && (packet.size() < 2 || packet[0] != 0x1F || packet[1] != 0x07)) {
        // Not the header block of a DV frame's first DIF sequence (an all-zero frame
        // included): the decoder would make a picture of anything.
        error_ = "Not a DV frame (no DV header block at its start)";
        return false;
    }
    AVCodecContext* ctx = d_->decoder(kind, error_);
    if (!ctx) return false;
    if (!d_->load_packet(packet, error_)) return false;
    int rc = avcodec_send_packet(ctx, d_->packet);
    // The packet's reference is dropped at once; the next load_packet can then usually reuse the
    // buffer.
    av_packet_unref(d_->packet);
    if (rc < 0) {
        error_ = "The frame cannot be decoded: " + av_error_text(rc);
        // A flush after a failure clears the decoder's state, so the next packet starts afresh.
        avcodec_flush_buffers(ctx);
        return false;
    }
    // One packet must give one frame right away; a decoder asking for more input (EAGAIN) counts
    // as a failure here.
    rc = avcodec_receive_frame(ctx, d_->frame);
    if (rc < 0) {
        error_ = "The frame cannot be decoded: " + av_error_text(rc);
        avcodec_flush_buffers(ctx);
        return false;
    }
    AVFrame* f = d_->frame;
    const int w = f->width, h = f->height;
    bool full_range = false;
    const AVPixelFormat src = plain_format(static_cast<AVPixelFormat>(f->format), full_range);
    // A color_range of JPEG also marks plain YUV formats as full range.
    if (f->color_range == AVCOL_RANGE_JPEG) full_range = true;
    bool ok = false;
    if (w < 1 || h < 1 || w > kJpegMaxSide || h > kJpegMaxSide) {
        error_ = "Invalid picture size " + std::to_string(w) + " x " + std::to_string(h);
    } else if (ensure_image(image, w, h, error_)) {
        SwsContext* sws = d_->scaler.get(w, h, src, AV_PIX_FMT_BGR24, full_range);
        if (!sws) {
            error_ = "The picture's pixel format cannot be converted";
        } else {
            // The bottom row of the buffer first: write from the last row up.
            const int stride = image.BytesPerScanLine();
            // Starting at the last buffer row with a negative stride writes the picture's top row
            // to the bottom row; for h = 480 the first row written is row 479.
            uint8_t* dst[4] = {image.DIBSectionBitsPtr() + static_cast<size_t>(stride) * (h - 1), nullptr, nullptr,
                               nullptr};
            const int dst_stride[4] = {-stride, 0, 0, 0};
            // sws_scale returns the height of the rows it wrote, so anything short of h fails.
            ok = sws_scale(sws, f->data, f->linesize, 0, h, dst, dst_stride) == h;
            if (!ok) error_ = "The picture cannot be converted";
        }
    }
    // The frame is released on every path, so the next receive starts from an empty frame.
    av_frame_unref(f);
    return ok;
}

// ---------------------------------------------------------------------------------------
// Encoding

struct Video_Encoder::Impl {
    Codec_Context enc;
    Video_Kind kind = Video_Kind::Uncompressed;
    // The key of the open encoder; the context, frame and key are rebuilt together by open.
    int w = 0, h = 0, quality = -1;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    Scaler scaler;

    Impl() { packet = av_packet_alloc(); }
    ~Impl() {
        av_frame_free(&frame);
        av_packet_free(&packet);
    }

    bool open(Video_Kind k, int width, int height, int q, std::string& error) {
        // The encoder is reused only for the same kind, size and quality; any change frees it and
        // its frame and builds both again.
        if (enc.ctx && kind == k && w == width && h == height && quality == q) return true;
        avcodec_free_context(&enc.ctx);
        av_frame_free(&frame);
        const bool dv = k == Video_Kind::DV;
        const AVCodec* codec = avcodec_find_encoder(dv ? AV_CODEC_ID_DVVIDEO : AV_CODEC_ID_MJPEG);
        if (!codec) {
            error = dv ? "libavcodec has no DV encoder" : "libavcodec has no MJPEG encoder";
            return false;
        }
        enc.ctx = avcodec_alloc_context3(codec);
        if (!enc.ctx) {
            error = "Out of memory for the encoder";
            return false;
        }
        AVCodecContext* c = enc.ctx;
        c->width = width;
        c->height = height;
        c->thread_count = 1;
        if (dv) {
            // PAL (height 576) uses 4:2:0 at 25 frames/s; the 480-line case uses 4:1:1 at
            // 30000/1001.
            const bool pal = height == 576;
            c->pix_fmt = pal ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV411P;
            c->time_base = pal ? AVRational{1, 25} : AVRational{1001, 30000};
            c->framerate = pal ? AVRational{25, 1} : AVRational{30000, 1001};
        } else {
            c->pix_fmt = AV_PIX_FMT_YUVJ420P;
            c->color_range = AVCOL_RANGE_JPEG;
            c->time_base = AVRational{1, 25};
            // Quality 100 gives the finest quantiser (2), 1 the coarsest (31).
            const int qscale = 2 + (100 - std::clamp(q, 1, 100)) * 29 / 99;
            c->flags |= AV_CODEC_FLAG_QSCALE;
            // With AV_CODEC_FLAG_QSCALE the encoder uses a fixed quantiser, given in lambda units
            // (FF_QP2LAMBDA per step); Encode copies it into each frame's quality.
            c->global_quality = FF_QP2LAMBDA * qscale;
        }
        const int rc = avcodec_open2(c, codec, nullptr);
        if (rc < 0) {
            error = "The encoder does not open: " + av_error_text(rc);
            avcodec_free_context(&enc.ctx);
            return false;
        }
        // The frame and its pixel buffers are allocated in the encoder's pixel format once and
        // reused by every Encode at this key.
        frame = av_frame_alloc();
        if (!frame) {
            error = "Out of memory for the encoder";
            avcodec_free_context(&enc.ctx);
            return false;
        }
        frame->width = width;
        frame->height = height;
        frame->format = c->pix_fmt;
        if (av_frame_get_buffer(frame, 0) < 0) {
            error = "Out of memory for the encoder";
            av_frame_free(&frame);
            avcodec_free_context(&enc.ctx);
            return false;
        }
        // The key is stored only after full success, so a failed open leaves no context and the
        // next call retries.
        kind = k;
        w = width;
        h = height;
        quality = q;
        return true;
    }
};

Video_Encoder::Video_Encoder() : d_(std::make_unique<Impl>()) { quiet_libav(); }
Video_Encoder::~Video_Encoder() = default;

bool Video_Encoder::Encode(Video_Kind kind, const uint8_t* bits, int32_t width, int32_t height, int32_t quality,
                           std::vector<uint8_t>& out) {
    error_.clear();
    out.clear();
    if (!bits || width < 1 || height < 1 || width > kJpegMaxSide || height > kJpegMaxSide) {
        error_ = "No picture to encode";
        return false;
    }
    const size_t stride = static_cast<size_t>(stride_of(width));
    if (kind == Video_Kind::Uncompressed) {
        // No encoder is involved: the output is stride times height bytes, so bits must hold every
        // padded row.
        out.assign(bits, bits + stride * static_cast<size_t>(height));
        return true;
    }
    if (kind == Video_Kind::DV && !(width == 720 && (height == 576 || height == 480))) {
        error_ = "DV frames are 720 x 576 or 720 x 480, not " + std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    // Even sides are needed for the 4:2:0 chroma planes.
    if (kind == Video_Kind::MJPEG && (width % 2 || height % 2)) {
        error_ = "MJPEG frames have even sides, not " + std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    // Forcing quality to 0 keeps differing caller qualities from rebuilding the DV encoder.
    if (kind == Video_Kind::DV) quality = 0;  // DV has one rate
    if (!d_->open(kind, width, height, quality, error_)) return false;
    AVCodecContext* c = d_->enc.ctx;
    AVFrame* f = d_->frame;
    // If the encoder still references the frame's buffers, av_frame_make_writable gives the frame
    // its own copy before it is overwritten.
    if (av_frame_make_writable(f) < 0) {
        error_ = "Out of memory for the encoder";
        return false;
    }
    // YUVJ420P is handed to the scaler as YUV420P with full range on; DV passes its own format
    // with limited range.
    SwsContext* sws = d_->scaler.get(width, height, AV_PIX_FMT_BGR24, c->pix_fmt == AV_PIX_FMT_YUVJ420P
                                                                          ? AV_PIX_FMT_YUV420P
                                                                          : c->pix_fmt,
                                     kind == Video_Kind::MJPEG);
    if (!sws) {
        error_ = "The picture cannot be converted";
        return false;
    }
    // Reading from the last row with a negative stride turns the bottom-up picture into the
    // top-down order libavcodec expects.
    const uint8_t* src[4] = {bits + stride * static_cast<size_t>(height - 1), nullptr, nullptr, nullptr};
    const int src_stride[4] = {-static_cast<int>(stride), 0, 0, 0};
    sws_scale(sws, src, src_stride, 0, height, f->data, f->linesize);
    if (kind == Video_Kind::MJPEG) f->quality = c->global_quality;
    int rc = avcodec_send_frame(c, f);
    // One frame in must give one packet out; an encoder waiting for more frames counts as a
    // failure.
    if (rc >= 0) rc = avcodec_receive_packet(c, d_->packet);
    if (rc < 0) {
        error_ = "The picture cannot be encoded: " + av_error_text(rc);
        // An encoder that failed is made anew for the next picture.
        avcodec_free_context(&d_->enc.ctx);
        return false;
    }
    // The packet data is copied out, then the packet is released for the next call.
    out.assign(d_->packet->data, d_->packet->data + d_->packet->size);
    av_packet_unref(d_->packet);
    return true;
}

}  // namespace kestrune
