/*
 * Draws a QSlider whose tick marks come from a cached picture. paintEvent checks the current style
 * option against the one the picture was made for, through same_ticks. It redraws the picture only
 * when something affecting the marks differs, then paints the groove, the picture and the handle
 * in that order. With no tick marks, the base class paints as usual.
 */
#include "race/slider.h"

#include <QPainter>
#include <QStyle>

namespace kestrune {

Slider::Slider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {}

bool Slider::same_ticks(const QStyleOptionSlider& opt) const {
    const QStyleOptionSlider& h = ticks_for_;
    // Everything that can change the tick marks; the value and the handle's state cannot.
    return !ticks_.isNull() && ticks_style_ == style() && ticks_.devicePixelRatio() == devicePixelRatio() &&
           h.rect == opt.rect && h.state == opt.state && h.direction == opt.direction &&
           h.palette == opt.palette && h.palette.currentColorGroup() == opt.palette.currentColorGroup() &&
           h.orientation == opt.orientation && h.minimum == opt.minimum && h.maximum == opt.maximum &&
           h.tickPosition == opt.tickPosition && h.tickInterval == opt.tickInterval &&
           h.upsideDown == opt.upsideDown && h.singleStep == opt.singleStep && h.pageStep == opt.pageStep;
}

void Slider::paintEvent(QPaintEvent* e) {
    if (tickPosition() == NoTicks) {
        QSlider::paintEvent(e);
        return;
    }
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    QPainter p(this);
    QStyle* const s = style();
    if (!same_ticks(opt)) {
        const qreal dpr = devicePixelRatio();
        // The picture is sized in device pixels and tagged with the ratio, so drawing it at (0,0)
        // covers the widget at its logical size on high-density screens.
        ticks_ = QImage((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        ticks_.setDevicePixelRatio(dpr);
        ticks_.fill(Qt::transparent);
        QPainter tp(&ticks_);
        QStyleOptionSlider only_ticks = opt;
        // Only the tick marks go into the transparent picture, so the groove and handle are still
        // drawn fresh on each paint.
        only_ticks.subControls = QStyle::SC_SliderTickmarks;
        s->drawComplexControl(QStyle::CC_Slider, &only_ticks, &tp, this);
        // The kept option still lists all sub-controls; same_ticks does not compare that field.
        ticks_for_ = opt;
        ticks_style_ = s;
        ++tick_pictures_made_;
    }
    // The groove, the tick marks over it, the handle over both.
    opt.subControls = QStyle::SC_SliderGroove;
    s->drawComplexControl(QStyle::CC_Slider, &opt, &p, this);
    p.drawImage(0, 0, ticks_);
    opt.subControls = QStyle::SC_SliderHandle;
    s->drawComplexControl(QStyle::CC_Slider, &opt, &p, this);
}

}  // namespace kestrune
