#pragma once
// The program's one JPEG codec (TurboJPEG underneath). Every stream the program writes or
// reads goes through here, so the promise that a picture encodes to the same bytes on any
// thread rests on one set of settings: baseline, 4:2:0, the picture taken from a 24-bit
// BGR image buffer that is stored bottom-up with rows padded to 4 bytes, stored upright
// in the stream. Each thread has its own encoder and decoder, made on first use.
//
// TurboJPEG writes past an output buffer smaller than its worst-case size when asked not
// to reallocate it (TJFLAG_NOREALLOC); the encoder here only ever hands it a buffer of at
// least Jpeg_Size_Bound bytes (its own scratch room when the caller's is smaller).
#include <cstddef>
#include <cstdint>

#include "imaging/dib_section.h"

namespace kestrune {

// Error number of an encoding failure.
constexpr int32_t kJpegError = 26001;
// Largest side a stream may have to be decoded.
constexpr int32_t kJpegMaxSide = 8192;

// A picture to encode: 24-bit BGR, bottom-up (the first row in memory is the bottom
// one), pitch bytes from row to row.
struct Jpeg_Picture {
    const uint8_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
};

// The largest stream a picture of width x height can give at any quality (0 for a size
// that is not a picture).
size_t Jpeg_Size_Bound(int32_t width, int32_t height);

// Encodes the picture at the quality (1..100) into out, which has room for capacity
// bytes; returns the stream's length. Raises 26001 "Failed to save to JPG ..." when the
// picture is empty or its pitch too small, the quality is outside 1..100 or the stream
// does not fit ("Failed to initialise the IJL library: ..." when the encoder cannot be
// started). Bytes of out beyond the stream keep their values.
size_t Jpeg_Encode(const Jpeg_Picture& picture, int32_t quality, uint8_t* out, size_t capacity);

// The picture size a stream declares; false when its header cannot be read.
bool Jpeg_Picture_Size(const uint8_t* ptr, size_t size, int32_t& width, int32_t& height);

// Encodes the whole picture of dib at the quality (1..100) into ptr. size: the capacity
// of ptr on entry, the number of JPEG bytes written on return; bytes of ptr beyond them
// keep their values. Raises 26001 "Failed to save to JPG ..." when the stream does not
// fit, the quality is outside 1..100 or the buffer holds no picture ("Failed to
// initialise the IJL library: ..." when the encoder cannot be started); size then keeps
// its value. Returns true when encoded.
bool SaveJPGToMemory(cDIBSection& dib, uint8_t* ptr, int32_t& size, int32_t quality);

// Decodes the stream of size bytes at ptr into dib, sized to the picture (a grey stream
// gives blue = green = red). False when the header cannot be read, after the message
// "Failed to read JPG" (exclamation icon, OK; dib then keeps its picture); false, with a
// trace line and no message box, when a side is above kJpegMaxSide or the data are
// damaged or cut short.
bool LoadJPGFromMemory(cDIBSection& dib, const uint8_t* ptr, int32_t size);

// Decodes the stream straight into an upright 32-bit picture of width x height, pitch
// bytes from row to row: per pixel blue, green, red and 255 (QImage's RGB32), the same
// colours LoadJPGFromMemory gives. False, without a trace, when the stream is not a
// picture of that size or its data are damaged or cut short; the picture's bytes are then
// left part written.
bool Jpeg_Decode_Upright32(const uint8_t* ptr, size_t size, uint8_t* bits, int32_t width, int32_t height,
                           int32_t pitch);

}  // namespace kestrune
