#pragma once
// JPEG to and from memory for image buffers (TurboJPEG underneath). Pictures are stored
// upright in the stream; the image buffer stays bottom-up. Baseline, 4:2:0.
#include <cstdint>

#include "imaging/dib_section.h"

namespace kestrune {

// Error number of an encoding failure.
constexpr int32_t kJpegError = 26001;
// Largest side a stream may have to be decoded.
constexpr int32_t kJpegMaxSide = 8192;

// Encodes the whole picture of dib at the quality (1..100) into ptr. size: the capacity
// of ptr on entry, the number of JPEG bytes written on return; bytes of ptr beyond them
// keep their values. Raises 26001 "Failed to save to JPG ..." when the stream does not
// fit, the quality is outside 1..100 or the buffer holds no picture ("Failed to
// initialise the IJL library: ..." when the encoder cannot be started); size then keeps
// its value. Returns true when encoded.
bool SaveJPGToMemory(cDIBSection& dib, uint8_t* ptr, int32_t& size, int32_t quality);

// Decodes the stream of size bytes at ptr into dib, sized to the picture (a grey stream
// gives blue = green = red). False, with a trace line and no message box, when the header
// cannot be read (dib then keeps its picture), a side is above kJpegMaxSide, or the data
// are damaged or cut short.
bool LoadJPGFromMemory(cDIBSection& dib, const uint8_t* ptr, int32_t size);

}  // namespace kestrune
