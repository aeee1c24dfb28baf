#include "imaging/jpeg_codec.h"

#include <cstring>
#include <memory>
#include <turbojpeg.h>
#include <vector>

#include "core/errors.h"
#include "core/trace.h"

namespace kestrune {

namespace {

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

bool SaveJPGToMemory(cDIBSection& dib, uint8_t* ptr, int32_t& size, int32_t quality) {
    tjhandle h = compressor();
    if (!h) Raise(kJpegError, "Failed to initialise the IJL library: -1");
    if (!dib.has_picture()) save_failed(-1, "the image buffer holds no picture");
    if (quality < 1 || quality > 100) save_failed(-1, "quality outside 1..100");
    if (!ptr || size <= 0) save_failed(-1, "no output room");

    const int w = dib.Width(), ht = dib.Height();
    const unsigned long worst = tjBufSize(w, ht, TJSAMP_420);
    const int flags = TJFLAG_BOTTOMUP | TJFLAG_NOREALLOC;
    unsigned long out_len = 0;
    if (static_cast<unsigned long>(size) >= worst) {
        // The caller's room holds any stream: encode straight into it.
        unsigned char* out = ptr;
        out_len = static_cast<unsigned long>(size);
        const int r = tjCompress2(h, dib.DIBSectionBitsPtr(), w, dib.BytesPerScanLine(), ht,
                                  TJPF_BGR, &out, &out_len, TJSAMP_420, quality, flags);
        if (r != 0) save_failed(r, tj_text(h));
    } else {
        std::vector<uint8_t>& s = scratch();
        if (s.size() < worst) s.resize(worst);
        unsigned char* out = s.data();
        out_len = static_cast<unsigned long>(s.size());
        const int r = tjCompress2(h, dib.DIBSectionBitsPtr(), w, dib.BytesPerScanLine(), ht,
                                  TJPF_BGR, &out, &out_len, TJSAMP_420, quality, flags);
        if (r != 0) save_failed(r, tj_text(h));
        if (out_len > static_cast<unsigned long>(size))
            save_failed(-1, "the stream of " + std::to_string(out_len) +
                                " bytes does not fit the buffer of " + std::to_string(size));
        std::memcpy(ptr, s.data(), out_len);
    }
    size = static_cast<int32_t>(out_len);
    return true;
}

bool LoadJPGFromMemory(cDIBSection& dib, const uint8_t* ptr, int32_t size) {
    tjhandle h = decompressor();
    if (!h) {
        Trace("LoadJPGFromMemory", "Failed to initialise the IJL library: -1");
        return false;
    }
    if (!ptr || size <= 0) {
        Trace("LoadJPGFromMemory", "Failed to read JPG", "empty stream");
        return false;
    }
    int w = 0, ht = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(h, ptr, static_cast<unsigned long>(size), &w, &ht, &subsamp,
                            &colorspace) != 0) {
        Trace("LoadJPGFromMemory", "Failed to read JPG", tj_text(h));
        drop(decompressor_slot());
        return false;
    }
    if (w < 1 || ht < 1 || w > kJpegMaxSide || ht > kJpegMaxSide) {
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
    const int flags = TJFLAG_BOTTOMUP | TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
    if (tjDecompress2(h, ptr, static_cast<unsigned long>(size), dib.DIBSectionBitsPtr(), w,
                      dib.BytesPerScanLine(), ht, TJPF_BGR, flags) != 0) {
        Trace("LoadJPGFromMemory", "JPG decode failed", tj_text(h));
        drop(decompressor_slot());
        return false;
    }
    return true;
}

}  // namespace kestrune
