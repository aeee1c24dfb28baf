/*
 * Converts between the program's colour values (red in the low byte, blue in the third) and
 * QColor, and reads, writes and paints the pixels of a DeviceContext in picture coordinates. Each
 * pixel access checks the bounds first and then flips the row for bottom-up surfaces. It then
 * picks a path by format: raw bytes for 24-bit BGR, one word for the 32-bit formats, and QImage's
 * colour calls for any other format. begin() gives a painter the same flip.
 */
#include "imaging/device_context.h"

namespace kestrune {

QColor colour_to_qcolor(int32_t colour) {
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

int32_t qcolor_to_colour(const QColor& c) {
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

int32_t DeviceContext::get_pixel(int32_t x, int32_t y) const {
    if (!valid() || x < 0 || y < 0 || x >= image->width() || y >= image->height()) return -1;
    // The row as stored: on a 10-row bottom-up surface, picture row y = 0 is stored row 9.
    const int32_t row = bottom_up ? image->height() - 1 - y : y;
    switch (image->format()) {
        case QImage::Format_BGR888: {
            const uint8_t* p = image->constScanLine(row) + size_t(x) * 3;
            // BGR888 stores blue, green, red in that byte order, so p[2] is red and goes to the
            // low byte.
            return p[2] | (p[1] << 8) | (p[0] << 16);
        }
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied: {
            return rgb_to_colour(reinterpret_cast<const QRgb*>(image->constScanLine(row))[x]);
        }
        default:
            return qcolor_to_colour(image->pixelColor(x, row));
    }
}

bool DeviceContext::set_pixel(int32_t x, int32_t y, int32_t colour) const {
    if (!valid() || x < 0 || y < 0 || x >= image->width() || y >= image->height()) return false;
    const int32_t row = bottom_up ? image->height() - 1 - y : y;
    switch (image->format()) {
        case QImage::Format_BGR888: {
            uint8_t* p = image->scanLine(row) + size_t(x) * 3;
            // The same byte order as get_pixel reads: blue first, red last.
            p[0] = (colour >> 16) & 0xFF;
            p[1] = (colour >> 8) & 0xFF;
            p[2] = colour & 0xFF;
            return true;
        }
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
            reinterpret_cast<QRgb*>(image->scanLine(row))[x] = colour_to_rgb(colour);
            return true;
        default:
            image->setPixelColor(x, row, colour_to_qcolor(colour));
            return true;
    }
}

bool DeviceContext::begin(QPainter& p) const {
    if (!valid()) return false;
    if (!p.begin(image)) return false;
    // Translating by the height and then mirroring y maps picture row 0 to the last stored row,
    // the same flip that get_pixel and set_pixel apply.
    if (bottom_up) {
        p.translate(0, image->height());
        p.scale(1, -1);
    }
    return true;
}

}  // namespace kestrune
