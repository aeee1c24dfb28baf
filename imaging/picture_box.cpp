#include "imaging/picture_box.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace kestrune {

PictureBox::PictureBox(QWidget* parent) : QFrame(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    fit_backing();
}

int32_t PictureBox::ScaleWidth() const { return std::max(0, contentsRect().width()); }
int32_t PictureBox::ScaleHeight() const { return std::max(0, contentsRect().height()); }

DeviceContext PictureBox::hDC() {
    fit_backing();
    return DeviceContext{&backing_, false, &objects_};
}

void PictureBox::Refresh() { update(); }

void PictureBox::Cls() { backing_.fill(colour_to_qcolor(back_colour_)); }

void PictureBox::setBackColor(int32_t colour) { back_colour_ = colour & 0xFFFFFF; }

void PictureBox::setDrawWidth(int32_t w) { draw_width_ = std::max(1, w); }

void PictureBox::Circle(float x, float y, float r, int32_t colour) {
    fit_backing();
    if (backing_.isNull()) return;
    QPainter p(&backing_);
    QPen pen(colour_to_qcolor(colour));
    pen.setWidth(draw_width_);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(x, y), r, r);
}

void PictureBox::setInnerSize(int32_t w, int32_t h) {
    // What the frame and margins take now, whatever the widget's present size.
    const int extra_w = width() - contentsRect().width();
    const int extra_h = height() - contentsRect().height();
    resize(std::max(0, w) + extra_w, std::max(0, h) + extra_h);
    fit_backing();
}

QSize PictureBox::sizeHint() const { return QSize(320, 240); }

void PictureBox::paintEvent(QPaintEvent* e) {
    QFrame::paintEvent(e);
    QPainter p(this);
    const QRect inner = contentsRect();
    p.fillRect(inner, colour_to_qcolor(back_colour_));
    if (!backing_.isNull()) p.drawImage(inner.topLeft(), backing_);
}

void PictureBox::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    fit_backing();
}

void PictureBox::fit_backing() {
    const int w = ScaleWidth(), h = ScaleHeight();
    if (backing_.width() == w && backing_.height() == h && !backing_.isNull()) return;
    if (w <= 0 || h <= 0) {
        backing_ = QImage();
        return;
    }
    QImage next(w, h, QImage::Format_RGB32);
    next.fill(colour_to_qcolor(back_colour_));
    if (!backing_.isNull()) {
        QPainter p(&next);
        p.drawImage(0, 0, backing_);
    }
    backing_ = std::move(next);
}

}  // namespace kestrune
