#pragma once
// The drawing surface handle of the system: what the drawing code paints on.
//
// A DeviceContext is a small value that names a pixel surface and the pen and brush
// selected into it. Two kinds of surface hand one out:
//   - a picture box (imaging/picture_box.h): its backing image, top row first;
//   - an image buffer (cDIBSection::hDC): a QImage view of the buffer's own bottom-up
//     bytes (no copy); `bottom_up` is set, so row 0 of the view is the picture's bottom row.
// Everything that draws through a DeviceContext works in picture coordinates (x to the
// right, y down from the top row) whatever the surface's row order. A default-constructed
// DeviceContext names nothing; drawing on it has no effect.
//
// The handle does not own the surface: it is valid while the box or buffer lives and
// until the buffer is created anew.
#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <cstdint>

namespace kestrune {

// The pen and brush selected into a surface (the surface owns one of these).
struct DcObjects {
    QPen pen{Qt::black, 1};
    QBrush brush{Qt::white, Qt::SolidPattern};
};

struct DeviceContext {
    QImage* image = nullptr;
    bool bottom_up = false;
    DcObjects* objects = nullptr;

    bool valid() const { return image != nullptr && !image->isNull(); }
    int32_t width() const { return valid() ? image->width() : 0; }
    int32_t height() const { return valid() ? image->height() : 0; }

    // The pixel at (x, y) as a colour value (red in the low byte); -1 outside the surface.
    int32_t get_pixel(int32_t x, int32_t y) const;
    // Sets one pixel; outside the surface nothing happens. Returns true when set.
    bool set_pixel(int32_t x, int32_t y, int32_t colour) const;

    // Starts `p` on the surface with picture coordinates (mirrored for bottom-up
    // surfaces). Returns false (painter not started) when the handle names nothing.
    bool begin(QPainter& p) const;

    bool operator==(const DeviceContext& o) const { return image == o.image; }
};

// Colour value (red in the low byte) <-> QColor.
QColor colour_to_qcolor(int32_t colour);
int32_t qcolor_to_colour(const QColor& c);

// The 32-bit pixel formats (one 0xAARRGGBB word a pixel) that the drawing code reads and
// writes straight through a picture's rows.
inline bool Is_32bit_Format(QImage::Format f) {
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied;
}
// Such a pixel as a colour value (red in the low byte), and a colour value as an opaque one.
inline int32_t rgb_to_colour(QRgb v) { return qRed(v) | (qGreen(v) << 8) | (qBlue(v) << 16); }
inline QRgb colour_to_rgb(int32_t colour) { return qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

}  // namespace kestrune
