#pragma once
// The slider control: a QSlider that looks and behaves as one, and draws its tick marks
// from a picture made once per look (size, range, tick interval and position, state,
// palette, style). A recording of thousands of images has thousands of tick marks, which
// the style would otherwise draw again on every step; the groove and the handle are drawn
// by the style as usual, in the style's own order around the tick marks.
#include <QImage>
#include <QSlider>
#include <QStyleOptionSlider>

namespace kestrune {

class Slider : public QSlider {
public:
    Slider(Qt::Orientation orientation, QWidget* parent);

    // Tick-mark pictures made so far (tests).
    int Tick_Pictures_Made() const { return tick_pictures_made_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    // True when the tick marks drawn for `opt` look as those of the held picture.
    bool same_ticks(const QStyleOptionSlider& opt) const;

    QImage ticks_;
    QStyleOptionSlider ticks_for_;
    const QStyle* ticks_style_ = nullptr;
    int tick_pictures_made_ = 0;
};

}  // namespace kestrune
