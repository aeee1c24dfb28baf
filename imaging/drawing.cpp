/*
 * Draws through DeviceContext surfaces and picture boxes, captures widgets and measures text.
 * Select_Brush and Select_Pen swap a new brush or pen into the context's shared DcObjects and hand
 * back the previous one. Restore_GDI_Object later puts that previous one back, so callers select,
 * draw, then restore, as Draw_Rectangle does. DrawWuLine writes through Line_Pixels, which goes
 * straight to the rows of a 32-bit surface and otherwise through the context's own pixel calls.
 * Fit_Font_Size builds on Get_Text_Size, and the gradient circle on its step list.
 */
#include "imaging/drawing.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "imaging/picture_box.h"

namespace kestrune {

namespace {

// Maps the HS_ hatch constants to Qt patterns; any other value gives a solid pattern.
Qt::BrushStyle hatch_style(int32_t hatch) {
    switch (hatch) {
        case HS_HORIZONTAL: return Qt::HorPattern;
        case HS_VERTICAL: return Qt::VerPattern;
        case HS_FDIAGONAL: return Qt::FDiagPattern;
        case HS_BDIAGONAL: return Qt::BDiagPattern;
        case HS_CROSS: return Qt::CrossPattern;
        case HS_DIAGCROSS: return Qt::DiagCrossPattern;
        default: return Qt::SolidPattern;
    }
}

// Maps the PS_ pen constants to Qt line styles; any other value, solid included, gives a solid
// line.
Qt::PenStyle pen_style(int32_t style) {
    switch (style) {
        case PS_DASH: return Qt::DashLine;
        case PS_DOT: return Qt::DotLine;
        case PS_DASHDOT: return Qt::DashDotLine;
        case PS_DASHDOTDOT: return Qt::DashDotDotLine;
        case PS_NULL: return Qt::NoPen;
        default: return Qt::SolidLine;
    }
}

// The primary screen's logical vertical dots per inch, rounded; 96 when there is no screen or the
// value is not positive.
int screen_dpi_y() {
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const int d = qRound(s->logicalDotsPerInchY());
        if (d > 0) return d;
    }
    return 96;
}

// The pixels a line reads and writes, as DeviceContext::get_pixel and set_pixel read and
// write them; on a 32-bit surface straight through its rows, found once per line.
class Line_Pixels {
public:
    // bits_ stays null for an invalid context or a surface that is not 32-bit, and get and set
    // then go through the context.
    explicit Line_Pixels(const DeviceContext& dc) : dc_(dc) {
        if (!dc.valid() || !Is_32bit_Format(dc.image->format())) return;
        bits_ = dc.image->bits();
        stride_ = dc.image->bytesPerLine();
        w_ = dc.image->width();
        h_ = dc.image->height();
    }
    int32_t get(int32_t x, int32_t y) const {
        if (!bits_) return dc_.get_pixel(x, y);
        // -1 marks a point outside the surface, which blend_at in DrawWuLine skips.
        if (x < 0 || y < 0 || x >= w_ || y >= h_) return -1;
        return rgb_to_colour(row(y)[x]);
    }
    void set(int32_t x, int32_t y, int32_t colour) const {
        if (!bits_) {
            dc_.set_pixel(x, y, colour);
            return;
        }
        // Writes outside the surface are dropped silently.
        if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
        row(y)[x] = colour_to_rgb(colour);
    }

private:
    // The row is counted from the top; on a bottom-up surface it maps to the stored row h - 1 - y,
    // so with h = 100, row 0 is stored row 99.
    QRgb* row(int32_t y) const {
        return reinterpret_cast<QRgb*>(bits_ + qsizetype(dc_.bottom_up ? h_ - 1 - y : y) * stride_);
    }
    // Held by reference, so a Line_Pixels must not outlive the context it was made from.
    const DeviceContext& dc_;
    uchar* bits_ = nullptr;
    qsizetype stride_ = 0;
    int32_t w_ = 0, h_ = 0;
};

}  // namespace

// BS_HOLLOW gives no fill, BS_HATCHED the hatch pattern, any other style a solid fill. The new
// brush only takes effect when the context has DcObjects; without them, previous stays default and
// restoring it does nothing.
GdiObject Select_Brush(const DeviceContext& dc, int32_t colour, int32_t hatch, int32_t style,
                       GdiObject& previous) {
    GdiObject made;
    made.kind = GdiObject::Brush;
    if (style == BS_HOLLOW)
        made.brush = QBrush(Qt::NoBrush);
    else if (style == BS_HATCHED)
        made.brush = QBrush(colour_to_qcolor(colour), hatch_style(hatch));
    else
        made.brush = QBrush(colour_to_qcolor(colour), Qt::SolidPattern);
    // Reset first so that nothing the caller passed in survives when there is nothing to swap.
    previous = GdiObject{};
    if (dc.objects) {
        previous.kind = GdiObject::Brush;
        previous.brush = dc.objects->brush;
        dc.objects->brush = made.brush;
    }
    return made;
}

GdiObject Select_Pen(const DeviceContext& dc, int32_t style, int32_t width, int32_t colour,
                     GdiObject& previous) {
    GdiObject made;
    made.kind = GdiObject::Pen;
    made.pen = QPen(colour_to_qcolor(colour));
    made.pen.setStyle(pen_style(style));
    // A width below 1 is drawn as 1, so 0 and negative widths give a one-pixel pen.
    made.pen.setWidth(std::max(1, width));
    made.pen.setJoinStyle(Qt::MiterJoin);
    made.pen.setCapStyle(Qt::SquareCap);
    previous = GdiObject{};
    if (dc.objects) {
        previous.kind = GdiObject::Pen;
        previous.pen = dc.objects->pen;
        dc.objects->pen = made.pen;
    }
    return made;
}

// Puts back whichever pen or brush select holds, chosen by its kind; the created object is not
// used.
void Restore_GDI_Object(const DeviceContext& dc, const GdiObject& /*created*/,
                        const GdiObject& select) {
    if (!dc.objects) return;
    if (select.kind == GdiObject::Pen) dc.objects->pen = select.pen;
    if (select.kind == GdiObject::Brush) dc.objects->brush = select.brush;
}

// Corners may come in any order. Returns 1 for a drawn or empty rectangle, and 0 for an invalid
// context or a painter that cannot begin. The caller's pen and brush are restored before
// returning.
int32_t Draw_Rectangle(const DeviceContext& dc, PointAPI p1, PointAPI p2, int32_t brush_colour,
                       int32_t brush_hatch, int32_t brush_style, int32_t pen_style_,
                       int32_t pen_width, int32_t pen_colour) {
    if (!dc.valid()) return 0;
    DcObjects local;
    DeviceContext d = dc;
    // The context is copied, and a local DcObjects stands in when it has none, so the selections
    // always have a target and the caller's context is left as it was.
    if (!d.objects) d.objects = &local;
    GdiObject old_brush, old_pen;
    const GdiObject brush = Select_Brush(d, brush_colour, brush_hatch, brush_style, old_brush);
    const GdiObject pen = Select_Pen(d, pen_style_, pen_width, pen_colour, old_pen);

    const int32_t l = std::min(p1.x, p2.x), r = std::max(p1.x, p2.x);
    const int32_t t = std::min(p1.y, p2.y), b = std::max(p1.y, p2.y);
    int32_t result = 0;
    // A zero-width or zero-height rectangle is skipped; p1 = (5, 5) and p2 = (5, 20) draw nothing
    // but still return 1.
    if (r - l >= 1 && b - t >= 1) {
        QPainter p;
        if (d.begin(p)) {
            p.setRenderHint(QPainter::Antialiasing, false);
            // The inside first, then the outline over it; right and bottom edges excluded.
            if (d.objects->brush.style() != Qt::NoBrush)
                p.fillRect(QRect(l, t, r - l, b - t), d.objects->brush);
            const QPen& pn = d.objects->pen;
            if (pn.style() != Qt::NoPen) {
                // With a one-pixel pen, drawRect of a width of r - l - 1 lights columns l to r -
                // 1, keeping the outline inside the exclusive right and bottom edges.
                if (pn.width() <= 1) {
                    p.setPen(pn);
                    p.setBrush(Qt::NoBrush);
                    p.drawRect(QRect(l, t, r - l - 1, b - t - 1));
                } else {
                    // A wide pen: bands of the pen's width inside the rectangle.
                    const int32_t w = pn.width();
                    const QBrush band(pn.color());
                    // Each band is clipped to the rectangle. With t = 0, b = 4 and a pen width of
                    // 6, the top and bottom bands each cover the whole height.
                    p.fillRect(QRect(l, t, r - l, std::min(w, b - t)), band);
                    p.fillRect(QRect(l, std::max(t, b - w), r - l, std::min(w, b - t)), band);
                    p.fillRect(QRect(l, t, std::min(w, r - l), b - t), band);
                    p.fillRect(QRect(std::max(l, r - w), t, std::min(w, r - l), b - t), band);
                }
            }
            p.end();
            result = 1;
        }
    } else {
        result = 1;  // an empty rectangle draws nothing but is not an error
    }
    Restore_GDI_Object(d, brush, old_brush);
    Restore_GDI_Object(d, pen, old_pen);
    return result;
}

// Steps along the longer axis and splits the shorter coordinate into whole and fractional parts.
// The pixels at -half and +rest are blended with weight frac, the colour first on one edge and
// second on the other, and the pixels between get the plain colour. A zero-length line draws
// nothing.
void DrawWuLine(const DeviceContext& dc, PointInt p1, PointInt p2, RGBQuad colour, int16_t width,
                bool dashed) {
    if (p1.x == p2.x && p1.y == p2.y) return;
    if (!dc.valid()) return;
    // A width of 3 gives half 1 and rest 2, so the edges are y - 1 and y + 2 and the solid pixels
    // are y and y + 1. A width of 1 gives two blended pixels and no solid ones.
    const int32_t half = width / 2;
    const int32_t rest = width - half;
    const int32_t full = RGBQuad_To_Long(colour);

    const Line_Pixels px(dc);
    auto blend_at = [&](int32_t x, int32_t y, bool colour_first, float frac) {
        const int32_t present = px.get(x, y);
        if (present < 0) return;  // outside the surface
        // A weight of 0 gives the first colour back exactly: no blend to work out.
        if (frac == 0.0f) {
            px.set(x, y, colour_first ? full : present);
            return;
        }
        const RGBQuad now = Long_To_RGBQuad(present);
        const RGBQuad out =
            colour_first ? Blend_Colour(colour, now, frac) : Blend_Colour(now, colour, frac);
        px.set(x, y, RGBQuad_To_Long(out));
    };

    const int32_t dx = std::abs(int32_t(p2.x) - p1.x);
    const int32_t dy = std::abs(int32_t(p2.y) - p1.y);
    // Lines where dx equals dy take the second branch, which is also the only one that honours
    // dashed.
    if (dx > dy) {
        const PointInt a = p1.x < p2.x ? p1 : p2;
        const PointInt b = p1.x < p2.x ? p2 : p1;
        const int32_t run = b.x - a.x;
        const int32_t rise = b.y - a.y;
        for (int32_t i = 0; i <= run; ++i) {
            // With run 4 and rise 2, step i = 1 gives f = 0.5: row a.y with frac 0.5.
            const float f = (float(i) / float(run)) * float(rise);
            const float fl = std::floor(f);
            const float frac = f - fl;
            const int32_t x = a.x + i;
            const int32_t y = int16_t(int32_t(fl) + a.y);
            blend_at(x, y - half, true, frac);
            blend_at(x, y + rest, false, frac);
            for (int32_t k = y - half + 1; k <= y + rest - 1; ++k) px.set(x, k, full);
        }
    } else {
        const PointInt a = p1.y < p2.y ? p1 : p2;
        const PointInt b = p1.y < p2.y ? p2 : p1;
        const int32_t run = b.y - a.y;
        const int32_t across = b.x - a.x;
        int32_t counter = 0;
        for (int32_t j = 0; j <= run; ++j) {
            // counter values 1 to 9 draw, 10 to 20 skip, and 21 resets to 0 and draws. After the
            // first cycle this repeats every 21 steps, with 10 drawn and 11 skipped.
            if (dashed) {
                ++counter;
                if (counter > 20)
                    counter = 0;
                else if (counter >= 10)
                    continue;
            }
            const float f = (float(j) / float(run)) * float(across);
            const float fl = std::floor(f);
            const float frac = f - fl;
            const int32_t x = int16_t(int32_t(fl) + a.x);
            const int32_t y = a.y + j;
            blend_at(x - half, y, true, frac);
            blend_at(x + rest, y, false, frac);
            for (int32_t k = x - half + 1; k <= x + rest - 1; ++k) px.set(k, y, full);
        }
    }
}

// Gives one step for each whole radius from 1 to floor(radius), starting at the inner colour and
// moving each channel by (outer - inner) / radius per step. With radius 4 and red going from 0 to
// 200, the reds are 0, 50, 100 and 150, so the outer colour itself is never reached. A radius
// below 1, or NaN, gives no steps.
std::vector<GradientStep> Gradient_Circle_Steps(float radius, int32_t inner_colour,
                                                int32_t outer_colour) {
    std::vector<GradientStep> steps;
    if (!(radius >= 1.0f)) return steps;
    float red = float(inner_colour & 0xFF);
    float green = float((inner_colour >> 8) & 0xFF);
    float blue = float((inner_colour >> 16) & 0xFF);
    const float d_red = (float(outer_colour & 0xFF) - red) / radius;
    const float d_green = (float((outer_colour >> 8) & 0xFF) - green) / radius;
    const float d_blue = (float((outer_colour >> 16) & 0xFF) - blue) / radius;
    // Rounds in the current rounding mode (half to even by default) and clamps to 0..255.
    auto channel = [](float v) {
        return std::clamp(static_cast<int32_t>(std::nearbyint(v)), 0, 255);
    };
    for (int32_t r = 1; float(r) <= radius; ++r) {
        steps.push_back(GradientStep{r, channel(red) | (channel(green) << 8) | (channel(blue) << 16)});
        red += d_red;
        green += d_green;
        blue += d_blue;
    }
    return steps;
}

// Draws a circle of pen width 2 for each step, smallest first, so each larger ring overlaps the
// one inside it; the box's draw width is restored afterwards.
void Draw_Gradient_Circle(float x, float y, float radius, int32_t inner_colour,
                          int32_t outer_colour, PictureBox& box) {
    const int32_t old_width = box.DrawWidth();
    box.setDrawWidth(2);
    for (const GradientStep& s : Gradient_Circle_Steps(radius, inner_colour, outer_colour))
        box.Circle(x, y, float(s.radius), s.colour);
    box.setDrawWidth(old_width);
}

// With client false, the grab is taken from the top-level window that contains the widget. The
// rectangle is in that widget's coordinates. A null widget or a size below 1 gives a null pixmap.
QPixmap CaptureWindow(QWidget* window, bool client, int32_t left, int32_t top, int32_t width,
                      int32_t height) {
    if (!window || width <= 0 || height <= 0) return QPixmap();
    QWidget* w = client ? window : window->window();
    return w->grab(QRect(left, top, width, height));
}

QPixmap CaptureForm(QWidget* form) {
    if (!form) return QPixmap();
    const QRect frame = form->frameGeometry();
    return CaptureWindow(form, false, 0, 0, frame.width(), frame.height());
}

QPixmap CaptureClient(QWidget* form) {
    if (!form) return QPixmap();
    return CaptureWindow(form, true, 0, 0, form->width(), form->height());
}

QPixmap CreateBitmapPicture(const QImage& bitmap) { return QPixmap::fromImage(bitmap); }

// Builds a font from the family only, sized in pixels from the rounded points at the screen's dpi:
// 12 pt at 96 dpi gives 16 px. A font without a positive point size measures at 1 px. Bold is
// measured as ExtraBold.
TextSize Get_Text_Size(const std::string& text, const QFont& font) {
    QFont f(font.family());
    const int points = qRound(font.pointSizeF() > 0 ? font.pointSizeF() : 0.0);
    // Pixel height as the points at the screen's logical pixels per inch, rounded.
    const int pixels = static_cast<int>(std::lround(double(points) * screen_dpi_y() / 72.0));
    f.setPixelSize(std::max(1, pixels));
    f.setWeight(font.bold() ? QFont::ExtraBold : QFont::Normal);
    f.setItalic(font.italic());
    f.setUnderline(font.underline());
    f.setStrikeOut(font.strikeOut());
    const QFontMetrics m(f);
    const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    return TextSize{m.horizontalAdvance(s), m.height()};
}

// Takes the text of a label, line edit or text edit (otherwise empty). Starting at the control's
// point size, it steps down by 2 until the text is narrower than 90% of the width or the size
// falls below 8. Starting at 11 without fitting gives 11, 9 and then 7, which is returned; a start
// below 8 is returned unchanged.
int16_t Fit_Font_Size(QWidget* control) {
    if (!control) return 0;
    const int32_t width = control->width();
    std::string text;
    if (auto* label = qobject_cast<QLabel*>(control))
        text = label->text().toStdString();
    else if (auto* edit = qobject_cast<QLineEdit*>(control))
        text = edit->text().toStdString();
    else if (auto* te = qobject_cast<QTextEdit*>(control))
        text = te->toPlainText().toStdString();
    QFont measuring(control->font().family());
    int16_t size = static_cast<int16_t>(control->font().pointSize());
    while (size >= 8) {
        measuring.setPointSize(size);
        const TextSize ts = Get_Text_Size(text, measuring);
        // For a width of 200, the text fits once its advance is below 180.
        if (0.9 * width > ts.cx) break;
        size = static_cast<int16_t>(size - 2);
    }
    return size;
}

}  // namespace kestrune
