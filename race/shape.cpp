/*
 * Paints a shape control as a circle or a rectangle with a one-pixel black outline, filled with
 * the colour from whichever setter ran last.
 */
#include "race/shape.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

#include "imaging/device_context.h"

namespace kestrune {

int32_t Button_Face_Colour() { return qcolor_to_colour(QApplication::palette().color(QPalette::Button)); }

Shape::Shape(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    // Clicks pass through to the controls beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Shape::setFillColor(int32_t c) {
    fill_ = c;
    show_fill_ = true;
    update();
}

void Shape::setBackColor(int32_t c) {
    back_ = c;
    show_fill_ = false;
    update();
}

void Shape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, kind_ == Circle);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(colour_to_qcolor(show_fill_ ? fill_ : back_));
    // Inset by half a pixel so the one-pixel pen lies on pixel centres inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (kind_ == Circle)
        p.drawEllipse(r);
    else
        p.drawRect(r);
}

}  // namespace kestrune
