#pragma once
// cDIBSection: the system's in-memory picture. A 24-bit bottom-up image: rows of
// width x 3 bytes in the order blue, green, red, each padded to BytesPerScanLine =
// (width x 3 + 3) with the two low bits cleared, the bottom row of the picture first.
//
// The same bytes are reached three ways, never copied:
//   - DIBSectionBitsPtr(): the raw bytes (the JPEG codec and the kernels work on them);
//   - hDC(): a drawing surface over a QImage view of the bytes (see device_context.h);
//   - DIB_PaintPicture / DIB_DrawDib2: drawn upright and stretched into a picture box or
//     any other surface.
//
// Width(), Height() and the header values are the size last asked of Create, also after a
// failed Create or ClearUp; has_picture() tells whether pixels exist.
#include <QImage>
#include <cstdint>
#include <memory>
#include <string>

#include "imaging/device_context.h"
#include "platform/graphics/graphics_kernels.h"

namespace kestrune {

class PictureBox;

// Raster operations for the unstretched copy.
constexpr int32_t vbSrcCopy = 0x00CC0020;

class cDIBSection {
public:
    cDIBSection();
    ~cDIBSection();
    cDIBSection(const cDIBSection&) = delete;
    cDIBSection& operator=(const cDIBSection&) = delete;

    // --- stored values --------------------------------------------------------------
    int32_t Capture_events() const { return capture_events_; }
    void set_Capture_events(int32_t v) { capture_events_ = v; }
    int32_t Capture_Local() const { return capture_local_; }
    void set_Capture_Local(int32_t v) { capture_local_ = v; }
    int32_t Capture_Mill() const { return capture_mill_; }
    void set_Capture_Mill(int32_t v) { capture_mill_ = v; }
    const std::string& ID_string() const { return id_string_; }
    void set_ID_string(const std::string& s) { id_string_ = s; }
    const std::string& Extra_string() const { return extra_string_; }
    void set_Extra_string(const std::string& s) { extra_string_ = s; }

    // True while the drawing handle is open (opened on first output).
    bool UseDrawDib() const { return draw_dib_open_; }
    void set_UseDrawDib(bool on) { draw_dib_open_ = on; }

    // --- creation -------------------------------------------------------------------
    // Releases any earlier picture and makes one of width x height, all bytes zero (a
    // picture of that size already held is cleared and kept, at the same address).
    // False (and no picture) when a side is below 1 or the image would pass 2^31 bytes,
    // or memory cannot be had. The drawing handle keeps its state.
    bool Create(int32_t width, int32_t height);
    // The lower step of Create: fills the header and allocates. `section` receives a
    // non-zero handle on success.
    bool CreateDIB(int32_t width, int32_t height, uintptr_t& section);
    // Makes the object as a new one (no picture, sizes 0, no stored values, the drawing
    // objects as made, the drawing handle closed) but sets its own picture's memory aside:
    // the next Create of the same byte size takes it, cleared, instead of allocating.
    void Renew();
    // Releases the picture (and memory set aside) and closes the drawing handle. Sizes
    // keep their values.
    void ClearUp();
    // Copies a picture (QImage, any format) into a buffer of its size.
    void CreateFromPicture(const QImage& picture);

    // --- geometry -------------------------------------------------------------------
    int32_t BytesPerScanLine() const;
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t SizeImage() const;
    int16_t BitCount() const { return 24; }
    int16_t ClrImportant() const { return 0; }
    int16_t ClrUsed() const { return 0; }
    int32_t Compression() const { return 0; }
    int16_t Planes() const { return 1; }
    int16_t SizeInfoHeader() const { return 40; }
    int32_t XPelsPerMeter() const { return 0; }
    int32_t YPelsPerMeter() const { return 0; }
    // The 40-byte bitmap info header followed by the zero colour entry (44 bytes).
    const uint8_t* pBitmapInfo() const { return info_; }
    const uint8_t* Addr_InfoHeader() const { return info_; }

    // Shows `bits` (a width x height picture laid out as this one's, owned by the caller,
    // who keeps it alive while it is shown) instead of a picture of its own. False (and no
    // picture) for a null pointer or a size below 1.
    bool Attach(uint8_t* bits, int32_t width, int32_t height);
    // The picture shown is the caller's (Attach), not its own.
    bool attached() const { return bits_ != nullptr && !owned_; }
    bool has_picture() const { return bits_ != nullptr; }
    uint8_t* DIBSectionBitsPtr() const { return bits_; }
    uintptr_t hDib() const { return reinterpret_cast<uintptr_t>(bits_); }
    // The pixels as a kernel image (empty when there is no picture).
    Image24 image24() const;
    // The drawing surface over the buffer's bytes (names nothing when there is no picture).
    DeviceContext hDC();

    // --- pixels ---------------------------------------------------------------------
    // Colour value red + 256 x green + 65536 x blue of (column, row), the row counted from
    // the top. Raises 9 (subscript out of range) outside the picture.
    int32_t Pixel_Long(int32_t column, int32_t row) const;
    // 0.3 red + 0.59 green + 0.11 blue of the same pixel; 0 when the height is 0.
    float Pixel_Luminance(int32_t column, int32_t row) const;
    // Mean of blue+green+red over every fifth row (and every fifth pixel of those rows),
    // rounded halves to even; 0 when the height is 0.
    int16_t Image_Brightness() const;
    // Mean distance of the same samples from their rounded mean, rounded.
    int16_t Image_Contrast() const;
    // Sets every pixel to the colour (red in the low byte); the padding bytes keep their
    // values. A colour outside 0..&HFFFFFF raises 6 (overflow) before anything is written.
    void Fill_with_RGB(int32_t colour);
    // Random pixels: blue 0, green and red random; with grey one value for all three.
    void RandomiseBits(bool grey = false);

    // --- files and copies -----------------------------------------------------------
    // Writes a bitmap file: 14-byte file header, the 40-byte info header, one zero colour
    // entry, then the rows as held (file size SizeImage + 58). Raises 17 with the system's
    // text when the file cannot be created; false after a failed write or with no picture.
    bool SavePicture(const std::string& file_name) const;
    // A new buffer of new_width x new_height (height first, as the callers pass it) made
    // by bilinear resampling; an exact copy when the size is the same. A source one pixel
    // wide or high repeats its edge. nullptr when the new buffer cannot be created or
    // there is no picture.
    std::unique_ptr<cDIBSection> Resample(int32_t new_height, int32_t new_width) const;
    // Unstretched copy from a surface into this buffer at (0, 0); a negative size stands
    // for this buffer's own.
    void LoadPictureBlt(const DeviceContext& src, int32_t src_left = 0, int32_t src_top = 0,
                        int32_t src_width = -1, int32_t src_height = -1,
                        int32_t rop = vbSrcCopy);

    // --- output ---------------------------------------------------------------------
    // Draws the picture upright into dc at (left, top), stretched to width x height (a
    // negative size is the picture's own), from the source offset (src_left, src_top)
    // with the picture's full size, clipped to the picture. An error inside is reported
    // with the message "DIB_paintpicture error".
    void DIB_PaintPicture(const DeviceContext& dc, int32_t left = 0, int32_t top = 0,
                          int32_t width = -1, int32_t height = -1, int32_t src_left = 0,
                          int32_t src_top = 0, int32_t rop = vbSrcCopy);
    // Unstretched copy of width x height pixels from (src_left, src_top) to (left, top).
    void PaintPicture(const DeviceContext& dc, int32_t left = 0, int32_t top = 0,
                      int32_t width = -1, int32_t height = -1, int32_t src_left = 0,
                      int32_t src_top = 0, int32_t rop = vbSrcCopy);
    // The source rectangle (src_left, src_top, src_width, src_height), clipped to the
    // picture, stretched over the box's whole inner area. The top offset comes first.
    // Ignored while the same buffer is already drawing; errors are ignored.
    void DIB_DrawDib2(PictureBox& box, int16_t src_top, int16_t src_left, int16_t src_width,
                      int16_t src_height);
    // The whole picture stretched over the box's inner area.
    void DIB_DrawDib(PictureBox& box);
    // The whole picture upright and stretched over the whole surface, pixel for pixel as
    // DIB_DrawDib draws it into a box of the surface's size.
    void Draw_Over(const DeviceContext& dc) const;
    void StretchPicture(PictureBox& box);
    // Field `selector` of this interlaced picture made full size (the rows deinterlaceFrame2
    // gives) and drawn 1:1 over the whole of an upright 32-bit surface of the picture's
    // size, pixel for pixel as the field image drawn by DIB_DrawDib2 would be, with no field
    // image in between. False, drawing nothing, when the surface is not of that kind or the
    // selector is not 1 or 2.
    bool Draw_Field_Over(const DeviceContext& dc, int16_t selector) const;

private:
    void fill_info(int32_t width, int32_t height);
    // The 1:1 draw into an upright 32-bit surface as a row copy; false when the draw is
    // not of that kind (the painter does it then).
    bool copy_upright(const DeviceContext& dc, int32_t left, int32_t top, int32_t width, int32_t height, int32_t l,
                      int32_t t, int32_t r, int32_t b) const;
    void draw_stretched(const DeviceContext& dc, int32_t left, int32_t top, int32_t width,
                        int32_t height, int32_t src_left, int32_t src_top, int32_t src_width,
                        int32_t src_height) const;

    uint8_t* bits_ = nullptr;
    bool owned_ = true;  // bits_ was allocated here (else Attach's caller owns it)
    uint8_t* spare_ = nullptr;  // memory set aside by Renew, spare_bytes_ long
    size_t spare_bytes_ = 0;
    QImage view_;
    DcObjects objects_;
    uint8_t info_[44] = {};
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::string id_string_;
    int32_t capture_mill_ = 0;
    int32_t capture_local_ = 0;
    int32_t capture_events_ = 0;
    std::string extra_string_;
    bool draw_dib_open_ = false;
    bool drawing_ = false;
};

}  // namespace kestrune
