#pragma once
// Drawing helpers for windows: rectangles with a temporary brush and pen, the antialiased
// (Wu) line, colour blending, the gradient lamp, window grabs and text measuring.
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/device_context.h"

class QWidget;

namespace kestrune {

class PictureBox;

// --- brushes, pens, rectangles --------------------------------------------------------
// Brush styles, hatches and pen styles by their usual numbers.
constexpr int32_t BS_SOLID = 0, BS_HOLLOW = 1, BS_HATCHED = 2;
constexpr int32_t HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2, HS_BDIAGONAL = 3,
                  HS_CROSS = 4, HS_DIAGCROSS = 5;
constexpr int32_t PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4,
                  PS_NULL = 5, PS_INSIDEFRAME = 6;

struct PointAPI {
    int32_t x = 0;
    int32_t y = 0;
};
struct PointInt {
    int16_t x = 0;
    int16_t y = 0;
};

// A pen or brush as selected into a surface.
struct GdiObject {
    enum Kind { None, Pen, Brush } kind = None;
    QPen pen;
    QBrush brush;
};

// Makes a brush {style, colour, hatch} and selects it; `previous` gets the one replaced.
GdiObject Select_Brush(const DeviceContext& dc, int32_t colour, int32_t hatch, int32_t style,
                       GdiObject& previous);
// Makes a pen and selects it; `previous` gets the one replaced.
GdiObject Select_Pen(const DeviceContext& dc, int32_t style, int32_t width, int32_t colour,
                     GdiObject& previous);
// Selects `select` back (the created object is dropped).
void Restore_GDI_Object(const DeviceContext& dc, const GdiObject& created,
                        const GdiObject& select);
// Outline with the pen, inside with the brush, from corner 1 to corner 2 (the right and
// bottom edges excluded). Non-zero when drawn; 0 when dc names nothing.
int32_t Draw_Rectangle(const DeviceContext& dc, PointAPI p1, PointAPI p2, int32_t brush_colour,
                       int32_t brush_hatch, int32_t brush_style, int32_t pen_style,
                       int32_t pen_width, int32_t pen_colour);

// --- colours --------------------------------------------------------------------------
// Three bytes in the order blue, green, red.
struct RGBQuad {
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    bool operator==(const RGBQuad& o) const {
        return blue == o.blue && green == o.green && red == o.red;
    }
};
inline int32_t RGBQuad_To_Long(RGBQuad c) {
    return int32_t(c.red) + 256 * int32_t(c.green) + 65536 * int32_t(c.blue);
}
inline RGBQuad Long_To_RGBQuad(int32_t colour) {
    RGBQuad q;
    q.red = uint8_t(colour & 255);
    q.green = uint8_t((colour / 256) & 255);
    q.blue = uint8_t((colour / 65536) & 255);
    return q;
}
// (1 - f) a + f b, rounded to the nearest integer (halves to even), limited to 0..255.
inline uint8_t Blend_Byte(uint8_t a, uint8_t b, float f) {
    const float v = (1.0f - f) * float(a) + f * float(b);
    // To the nearest integer, halves to even, as nearbyint does in the default rounding
    // mode: adding 1.5 x 2^23 leaves no bits below the units of any v within 2^22.
    const float r = (v + 0x1.8p23f) - 0x1.8p23f;
    return uint8_t(std::clamp(static_cast<int32_t>(r), 0, 255));
}
inline RGBQuad Blend_Colour(RGBQuad a, RGBQuad b, float f) {
    return RGBQuad{Blend_Byte(a.blue, b.blue, f), Blend_Byte(a.green, b.green, f), Blend_Byte(a.red, b.red, f)};
}

// --- the antialiased line -------------------------------------------------------------
// Wu's line from p1 to p2 widened to `width`: edge pixels are blended with what the
// surface holds, the pixels between get the colour. A dashed steep line draws 9 steps,
// then skips 11 and draws 10 in turn; flat lines are always solid. Nothing is drawn when
// p1 equals p2.
void DrawWuLine(const DeviceContext& dc, PointInt p1, PointInt p2, RGBQuad colour, int16_t width,
                bool dashed);

// --- the gradient lamp ----------------------------------------------------------------
struct GradientStep {
    int32_t radius;
    int32_t colour;
};
// The circles Draw_Gradient_Circle draws: radius 1, 2, ... up to `radius`, the colour going
// from inner by (outer - inner) / radius per step (rounded halves to even).
std::vector<GradientStep> Gradient_Circle_Steps(float radius, int32_t inner_colour,
                                                int32_t outer_colour);
// Draws those circles around (x, y) on the box with DrawWidth 2, then restores DrawWidth.
void Draw_Gradient_Circle(float x, float y, float radius, int32_t inner_colour,
                          int32_t outer_colour, PictureBox& box);

// --- window grabs ---------------------------------------------------------------------
// width x height pixels of the widget from (left, top): of its client area when client is
// true, else of its whole window (the frame drawn by the window system is not part of it).
QPixmap CaptureWindow(QWidget* window, bool client, int32_t left, int32_t top, int32_t width,
                      int32_t height);
// The whole window (frame size, as far as the window system lets it be read).
QPixmap CaptureForm(QWidget* form);
// The client area.
QPixmap CaptureClient(QWidget* form);
QPixmap CreateBitmapPicture(const QImage& bitmap);

// --- text -----------------------------------------------------------------------------
struct TextSize {
    int32_t cx = 0;
    int32_t cy = 0;
};
// Pixel extent of the text in the font (size rounded to whole points, at the screen's
// logical pixels per inch; bold, italic, underline and strike-out from the font).
TextSize Get_Text_Size(const std::string& text, const QFont& font);
// The largest font size, from the control's own size down in steps of 2 while at least 8,
// at which the label's or line edit's text is narrower than 0.9 of the control's width
// (6 or 7 when none of 8 or more fits). Bold and italic are not applied.
int16_t Fit_Font_Size(QWidget* control);

}  // namespace kestrune
