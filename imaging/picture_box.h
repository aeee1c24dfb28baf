#pragma once
// A picture box: a framed widget holding a backing image of its inner area, into which
// frames, lines and lamps are drawn, shown upright at 1:1. Windows reuse it wherever a
// picture is drawn (the race window's Picture_out, the live picture, lamps).
//
// Drawing goes to the backing image through hDC() and is shown after Refresh(). The inner
// area is measured in pixels (ScaleWidth x ScaleHeight); the backing image follows the
// widget's size, keeping what was drawn where it still fits.
//
// A display scale below 1 shows the picture smaller than it is drawn: ScaleWidth and
// ScaleHeight, the backing image and every drawing stay in picture pixels, the widget takes
// the scaled size, and To_Picture turns a position on the widget into picture pixels.
#include <QFrame>
#include <QImage>
#include <cstdint>

#include "imaging/device_context.h"
#include "imaging/picture_scale.h"

namespace kestrune {

class PictureBox : public QFrame {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

    // Inner width and height in pixels.
    int32_t ScaleWidth() const;
    int32_t ScaleHeight() const;

    // The backing image as a drawing surface.
    DeviceContext hDC();
    QImage& image() { return backing_; }
    const QImage& image() const { return backing_; }

    // Shows what was drawn (schedules a repaint of the widget).
    void Refresh();
    // Fills the backing image with the back colour.
    void Cls();

    // Back colour (colour value, red in the low byte), used by Cls and on growth.
    int32_t BackColor() const { return back_colour_; }
    void setBackColor(int32_t colour);

    // Pen width of Circle (pixels, at least 1).
    int32_t DrawWidth() const { return draw_width_; }
    void setDrawWidth(int32_t w);

    // Draws the outline of a circle of radius r around (x, y) in the colour, DrawWidth
    // pixels wide, without antialiasing.
    void Circle(float x, float y, float r, int32_t colour);

    // Sets the size of the inner area in picture pixels (the widget grows by the frame and
    // follows the display scale).
    void setInnerSize(int32_t w, int32_t h);

    // Shows the picture at this scale (0 < scale <= 1; anything else is 1) without changing
    // its size in picture pixels.
    void setDisplayScale(double scale);
    double DisplayScale() const { return scale_; }
    // The inner area's size on the screen.
    QSize DisplaySize() const;
    // A position in widget coordinates as picture pixels.
    QPointF To_Picture(const QPointF& widget_pos) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    bool paint_scaled_on_device(QPainter& p, const QRegion& region);
    void fit_backing();
    void resize_to_scale();

    QImage backing_;
    QImage shown_;
    Picture_Scaler scaler_;
    qint64 shown_key_ = 0;
    DcObjects objects_;
    int32_t back_colour_ = 0;
    int32_t draw_width_ = 1;
    double scale_ = 1.0;
    QSize picture_size_;  // the inner size in picture pixels while scale_ is not 1
};

}  // namespace kestrune
