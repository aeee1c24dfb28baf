#include "imaging/jpeg_codec.h"

#include <cstring>
#include <memory>
#include <turbojpeg.h>
#include <vector>

#include "core/errors.h"
#include "core/trace.h"
#include "platform/prompter.h"

namespace kestrune {

namespace {

// The settings of every stream.
constexpr int kSubsampling = TJSAMP_420;
constexpr int kEncodeFlags = TJFLAG_BOTTOMUP | TJFLAG_NOREALLOC;
constexpr int kDecodeFlags = TJFLAG_BOTTOMUP | TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;

struct TjHandle {
    tjhandle h = nullptr;
    ~TjHandle() {
        if (h) tjDestroy(h);
    }
};

// One compressor and one decompressor per thread, made on first use and kept: starting
// TurboJPEG for every frame would cost more than a small frame's encode.
// After a failure the handle is dropped and made anew at the next call, so no state of a
// damaged stream can reach the next frame.
TjHandle& compressor_slot() {
    thread_local TjHandle c;
    return c;
}
TjHandle& decompressor_slot() {
    thread_local TjHandle d;
    return d;
}

tjhandle compressor() {
    TjHandle& c = compressor_slot();
    if (!c.h) c.h = tjInitCompress();
    return c.h;
}

tjhandle decompressor() {
    TjHandle& d = decompressor_slot();
    if (!d.h) d.h = tjInitDecompress();
    return d.h;
}

void drop(TjHandle& slot) {
    if (slot.h) tjDestroy(slot.h);
    slot.h = nullptr;
}

// The encoder's own output room when the caller's buffer is smaller than the worst case.
std::vector<uint8_t>& scratch() {
    thread_local std::vector<uint8_t> s;
    return s;
}

std::string tj_text(tjhandle h) {
    const char* t = tjGetErrorStr2(h);
    return t ? t : "";
}

[[noreturn]] void save_failed(int code, const std::string& why) {
    drop(compressor_slot());
    Raise(kJpegError, "Failed to save to JPG " + std::to_string(code) + (why.empty() ? "" : ": " + why));
}

}  // namespace

size_t Jpeg_Size_Bound(int32_t width, int32_t height) {
    if (width < 1 || height < 1) return 0;
    const unsigned long worst = tjBufSize(width, height, kSubsampling);
    return worst == static_cast<unsigned long>(-1) ? 0 : static_cast<size_t>(worst);
}

size_t Jpeg_Encode(const Jpeg_Picture& picture, int32_t quality, uint8_t* out, size_t capacity) {
    tjhandle h = compressor();
    if (!h) Raise(kJpegError, "Failed to initialise the IJL library: " + tj_text(nullptr));
    const int w = picture.width, ht = picture.height;
    if (!picture.bits || w < 1 || ht < 1) save_failed(-1, "the image buffer holds no picture");
    if (picture.pitch < w * 3) save_failed(-1, "the picture's rows are shorter than its width");
    if (quality < 1 || quality > 100) save_failed(-1, "quality outside 1..100");
    if (!out || capacity == 0) save_failed(-1, "no output room");

    const size_t worst = Jpeg_Size_Bound(w, ht);
    if (worst == 0) save_failed(-1, "the picture is too large");
    // Never hand the encoder less than the worst case (it would write past it): a smaller
    // room gets the stream through the thread's scratch buffer.
    const bool direct = capacity >= worst;
    uint8_t* room = out;
    if (!direct) {
        std::vector<uint8_t>& s = scratch();
        if (s.size() < worst) s.resize(worst);
        room = s.data();
    }
    unsigned char* dst = room;
    unsigned long len = static_cast<unsigned long>(direct ? capacity : worst);
    const int r = tjCompress2(h, picture.bits, w, picture.pitch, ht, TJPF_BGR, &dst, &len, kSubsampling, quality,
                              kEncodeFlags);
    if (r != 0) save_failed(r, tj_text(h));
    if (!direct) {
        if (len > capacity)
            save_failed(-1, "the stream of " + std::to_string(len) + " bytes does not fit the buffer of " +
                                std::to_string(capacity));
        std::memcpy(out, room, len);
    }
    return static_cast<size_t>(len);
}

bool Jpeg_Picture_Size(const uint8_t* ptr, size_t size, int32_t& width, int32_t& height) {
    tjhandle h = decompressor();
    if (!h || !ptr || size == 0) return false;
    int w = 0, ht = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(h, ptr, static_cast<unsigned long>(size), &w, &ht, &subsamp, &colorspace) != 0) {
        drop(decompressor_slot());
        return false;
    }
    if (w < 1 || ht < 1) return false;  // cut short before the frame's size
    width = w;
    height = ht;
    return true;
}

bool SaveJPGToMemory(cDIBSection& dib, uint8_t* ptr, int32_t& size, int32_t quality) {
    if (!dib.has_picture()) {
        if (!compressor()) Raise(kJpegError, "Failed to initialise the IJL library: -1");
        save_failed(-1, "the image buffer holds no picture");
    }
    if (!ptr || size <= 0) save_failed(-1, "no output room");
    const Jpeg_Picture picture{dib.DIBSectionBitsPtr(), dib.Width(), dib.Height(), dib.BytesPerScanLine()};
    size = static_cast<int32_t>(Jpeg_Encode(picture, quality, ptr, static_cast<size_t>(size)));
    return true;
}

bool LoadJPGFromMemory(cDIBSection& dib, const uint8_t* ptr, int32_t size) {
    tjhandle h = decompressor();
    if (!h) {
        Trace("LoadJPGFromMemory", "Failed to initialise the IJL library: -1");
        return false;
    }
    // A stream whose header cannot be read is said so; the caller paints its own picture.
    auto unreadable = [](const std::string& why) {
        Trace("LoadJPGFromMemory", "Failed to read JPG", why);
        prompter().message("Failed to read JPG", MsgButtons::OK, MsgIcon::Exclamation);
        return false;
    };
    if (!ptr || size <= 0) return unreadable("empty stream");
    int w = 0, ht = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(h, ptr, static_cast<unsigned long>(size), &w, &ht, &subsamp,
                            &colorspace) != 0) {
        const std::string why = tj_text(h);
        drop(decompressor_slot());
        return unreadable(why);
    }
    // A header cut short before the frame's size reads as a picture of no size.
    if (w < 1 || ht < 1) return unreadable("no picture size");
    if (w > kJpegMaxSide || ht > kJpegMaxSide) {
        Trace("LoadJPGFromMemory", "JPG size refused", w, ht);
        return false;
    }
    if (!dib.has_picture() || dib.Width() != w || dib.Height() != ht) {
        if (!dib.Create(w, ht)) {
            Trace("LoadJPGFromMemory", "Create failed", w, ht);
            return false;
        }
    }
    // A warning (a stream cut short, damaged data) stops the decode and counts as failure.
    if (tjDecompress2(h, ptr, static_cast<unsigned long>(size), dib.DIBSectionBitsPtr(), w,
                      dib.BytesPerScanLine(), ht, TJPF_BGR, kDecodeFlags) != 0) {
        Trace("LoadJPGFromMemory", "JPG decode failed", tj_text(h));
        drop(decompressor_slot());
        return false;
    }
    return true;
}

bool Jpeg_Decode_Upright32(const uint8_t* ptr, size_t size, uint8_t* bits, int32_t width, int32_t height,
                           int32_t pitch) {
    tjhandle h = decompressor();
    if (!h || !ptr || size == 0 || !bits || width < 1 || height < 1 || pitch < width * 4) return false;
    int w = 0, ht = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(h, ptr, static_cast<unsigned long>(size), &w, &ht, &subsamp, &colorspace) != 0) {
        drop(decompressor_slot());
        return false;
    }
    if (w != width || ht != height) return false;
    // TurboJPEG fills the fourth byte of an extended pixel with 255.
    if (tjDecompress2(h, ptr, static_cast<unsigned long>(size), bits, w, pitch, ht, TJPF_BGRX,
                      kDecodeFlags & ~TJFLAG_BOTTOMUP) != 0) {
        drop(decompressor_slot());
        return false;
    }
    return true;
}

}  // namespace kestrune
