#pragma once
// Pixel kernels on 24-bit images: bottom-up rows of width x 3 bytes (blue, green, red),
// each row padded to a multiple of four bytes. Turning a frame by 90 degrees, making one
// field of an interlaced frame full size, and blending two pictures.
//
// Every kernel is given each image's own geometry and touches no byte outside it; a call
// whose geometry does not fit (null pixels, sizes that disagree, a bad selector) writes
// nothing and returns false.
#include <cstddef>
#include <cstdint>

namespace kestrune {

// One 24-bit bottom-up picture in memory (not owned).
struct Image24 {
    uint8_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;

    // (width x 3 + 3) with the two low bits cleared.
    static size_t stride_for(int32_t width) {
        return width > 0 ? ((static_cast<size_t>(width) * 3 + 3) & ~size_t(3)) : 0;
    }
    size_t stride() const { return stride_for(width); }
    size_t size() const { return height > 0 ? stride() * static_cast<size_t>(height) : 0; }
    bool valid() const { return bits != nullptr && width > 0 && height > 0; }
};

// Turns src clockwise by 90 degrees into dst: the picture's top row becomes dst's right
// column. dst must be src.height wide and src.width high. src and dst may be the same
// memory (a scratch copy is made then).
bool Rotate90(const Image24& src, const Image24& dst);

// The library form: the target is taken as src_height wide and src_width high; `reserved`
// is 0 and not used.
bool Rotate90(const uint8_t* src, uint8_t* dst, int32_t src_width, int32_t src_height,
              int32_t reserved = 0);

// Makes one field of the interlaced frame src full size in dst (same width and height).
// Selector 2: the top field (the top picture row and every second row below it);
// selector 1: the bottom field (the second picture row and every second row below it).
// Each field row fills its own row and the row that pairs with it (rows 0+1, 2+3, ...
// counted from the top); a last unpaired row of the bottom field repeats the row above.
// src and dst may be the same memory.
bool deinterlaceFrame2(const Image24& src, const Image24& dst, int16_t selector);
// The row of the frame (counted from the top) that fills row r of field `selector` made
// full size, in a picture `height` rows high: the rule deinterlaceFrame2 follows.
int32_t Field_Source_Row(int32_t r, int32_t height, int16_t selector);
bool deinterlaceFrame2(const uint8_t* src, uint8_t* dst, int16_t width, int16_t height,
                       int16_t selector);

// dst := blend of a and b, all three of the same size: per byte
// (a x (255 - v) + b x v + 127) / 255, v being `blend` limited to 0..255 (0 gives a,
// 255 gives b). dst may be the same memory as a or b.
bool ABlend(const Image24& a, const Image24& dst, const Image24& b, int16_t blend);
bool ABlend(const uint8_t* a, uint8_t* dst, const uint8_t* b, int16_t width, int16_t height,
            int16_t blend);

// The kernels' version: the address of 64 bytes of 8-bit text, padded with spaces
// (a terminating zero follows the 64 bytes).
const char* BlendVersion();

}  // namespace kestrune
