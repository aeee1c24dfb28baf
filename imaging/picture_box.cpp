#include "imaging/picture_box.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kestrune {

PictureBox::PictureBox(QWidget* parent) : QFrame(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    fit_backing();
}

int32_t PictureBox::ScaleWidth() const {
    return scale_ == 1.0 ? std::max(0, contentsRect().width()) : picture_size_.width();
}
int32_t PictureBox::ScaleHeight() const {
    return scale_ == 1.0 ? std::max(0, contentsRect().height()) : picture_size_.height();
}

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
    picture_size_ = QSize(std::max(0, w), std::max(0, h));
    resize_to_scale();
}

void PictureBox::setDisplayScale(double scale) {
    if (!(scale > 0.0 && scale < 1.0)) scale = 1.0;
    if (scale_ == 1.0) picture_size_ = QSize(ScaleWidth(), ScaleHeight());
    scale_ = scale;
    resize_to_scale();
}

QSize PictureBox::DisplaySize() const { return contentsRect().size(); }

QPointF PictureBox::To_Picture(const QPointF& widget_pos) const {
    const QPointF inside = widget_pos - QPointF(contentsRect().topLeft());
    return scale_ == 1.0 ? inside : inside / scale_;
}

void PictureBox::resize_to_scale() {
    // What the frame and margins take now, whatever the widget's present size.
    const int extra_w = width() - contentsRect().width();
    const int extra_h = height() - contentsRect().height();
    const int w = int(std::lround(picture_size_.width() * scale_));
    const int h = int(std::lround(picture_size_.height() * scale_));
    resize(w + extra_w, h + extra_h);
    fit_backing();
}

QSize PictureBox::sizeHint() const {
    // A box given an inner size asks for that size on the screen and its frame; one never
    // given a size asks for a small picture.
    if (picture_size_.isEmpty()) return QSize(320, 240);
    const int extra_w = width() - contentsRect().width();
    const int extra_h = height() - contentsRect().height();
    return QSize(int(std::lround(picture_size_.width() * scale_)) + extra_w,
                 int(std::lround(picture_size_.height() * scale_)) + extra_h);
}

void PictureBox::paintEvent(QPaintEvent* e) {
    QFrame::paintEvent(e);
    QPainter p(this);
    const QRect inner = contentsRect();
    p.fillRect(inner, colour_to_qcolor(back_colour_));
    if (backing_.isNull()) return;
    if (scale_ == 1.0) {
        p.drawImage(inner.topLeft(), backing_);
    } else {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(inner), backing_);
    }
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
