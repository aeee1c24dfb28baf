#include "imaging/picture_box.h"

#include <QPaintEngine>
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
    // The picture covers the inner area; the back colour shows only where there is none.
    if (backing_.isNull()) {
        p.fillRect(inner, colour_to_qcolor(back_colour_));
        return;
    }
    if (scale_ == 1.0) {
        p.drawImage(inner.topLeft(), backing_);
        return;
    }
    if (paint_scaled_on_device(p, e->region() & inner)) return;
    if (shown_.size() != inner.size() || shown_key_ != backing_.cacheKey()) {
        if (shown_.size() != inner.size()) shown_ = QImage(inner.size(), QImage::Format_RGB32);
        scaler_.Scale(backing_, shown_);
        shown_key_ = backing_.cacheKey();
    }
    p.drawImage(inner.topLeft(), shown_);
}

bool PictureBox::paint_scaled_on_device(QPainter& p, const QRegion& region) {
    // Where the painter draws straight into a 32-bit picture at whole pixels (the window's
    // own picture, which the screen then shows), the picture is resampled into it, inside
    // the region being painted only: no picture in between and no copy of it.
    QPaintEngine* engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return false;
    QImage& target = *static_cast<QImage*>(device);
    if (!target.isDetached() || target.depth() != 32) return false;
    const QTransform t = p.deviceTransform();
    if (t.type() != QTransform::TxNone && t.type() != QTransform::TxTranslate) return false;
    const QPoint offset(int(t.dx()), int(t.dy()));
    if (offset.x() != t.dx() || offset.y() != t.dy()) return false;
    const QRect inner = contentsRect();
    for (const QRect& r : region)
        if (!scaler_.Scale(backing_, inner.size(), target, inner.topLeft() + offset, r.translated(-inner.topLeft())))
            return false;
    return true;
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
