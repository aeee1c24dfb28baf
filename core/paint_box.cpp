/*
 * Measures text on a picture, fits fonts to a picture's size and paints a start-box number in its
 * colours. Every measurement goes through metrics(), so sizes are in the picture's own pixels when
 * it has any and the screen's otherwise. Fit_Box_Font and Max_Font_Size both shrink a font step by
 * step and stop at the first size whose measured text fits. Paint_Box_Number then fills the
 * picture and draws with the font it is given, so the Paint_box template fits the font first and
 * paints after.
 */
#include "core/paint_box.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <cmath>

#include "platform/clock.h"

namespace kestrune {

namespace {
// Picture_Text_Height, Picture_Text_Width and Fit_Box_Font measure through this.
QFontMetricsF metrics(const QFont& font, const QImage& picture) {
    // A picture without pixels has no resolution of its own: measure at the screen's.
    return picture.isNull() ? QFontMetricsF(font) : QFontMetricsF(font, &picture);
}
}  // namespace

Box_Colours Box_Colour(int16_t box) {
    switch (box) {
        case 1: return {QColor(181, 0, 0), QColor(255, 255, 255)};
        case 2: return {QColor(64, 117, 202), QColor(255, 255, 255)};
        case 3: return {QColor(255, 255, 255), QColor(0, 0, 0)};
        case 4: return {QColor(0, 0, 0), QColor(255, 255, 255)};
        case 5: return {QColor(231, 177, 27), QColor(0, 0, 0)};
        case 6: return {QColor(255, 255, 255), QColor(255, 0, 0)};
        default: return {QColor(255, 255, 255), QColor(0, 0, 0)};
    }
}

QColor Box_Band_Colour() {
    // The palette is read only when a full QApplication runs; otherwise, for example with only a
    // core application, a fixed mid grey stands in.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        return QApplication::palette().color(QPalette::Active, QPalette::Dark);
    return QColor(160, 160, 160);
}

void Pump_Events_Once() { clock().pump(); }

double Picture_Text_Height(const QFont& font, const QImage& picture, const std::string& text) {
    if (text.empty()) return 0;
    const QString t = QString::fromStdString(text);
    // One font height per line: "a\nb" holds one newline, so it measures two heights.
    return metrics(font, picture).height() * static_cast<double>(t.count('\n') + 1);
}

double Picture_Text_Width(const QFont& font, const QImage& picture, const std::string& text) {
    if (text.empty()) return 0;
    const QFontMetricsF fm = metrics(font, picture);
    double w = 0;
    // The widest of the lines, each measured on its own.
    for (const QString& line : QString::fromStdString(text).split('\n')) w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

QFont Fit_Box_Font(const QImage& picture, int height) {
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    int size = 64;
    font.setPointSize(size);
    // Shrinks until the digit fits; a picture without height stops at 1 point.
    while (size > 1) {
        // Rounded before comparing, e.g. a height of 109.6 counts as 110.
        const double h = std::round(Picture_Text_Height(font, picture, "8"));
        // Stops at the first size where 0.9 of the digit's height is below the picture height:
        // with a height of 100, a rounded 110 gives 99 and stops there.
        if (0.9 * h < height) break;
        --size;
        font.setPointSize(size);
    }
    return font;
}

void Paint_Box_Number(QImage& picture, const QFont& font, int16_t box) {
    // Also guards a picture without pixels, which QPainter could not paint on.
    if (box < 1 || box > 6 || picture.isNull()) return;
    const Box_Colours c = Box_Colour(box);
    picture.fill(c.back);
    QPainter p(&picture);
    if (box == 6) {
        const double w = picture.width(), h = picture.height();
        // The two bands cover the second and the fourth quarter of the height, from h/4 to h/2 and
        // from 3h/4 to the bottom.
        p.fillRect(QRectF(QPointF(0, h / 4), QPointF(w, h / 2)), Box_Band_Colour());
        p.fillRect(QRectF(QPointF(0, h * 3 / 4), QPointF(w, h)), Box_Band_Colour());
    }
    // A number prints with a blank before (the place of its sign) and one after.
    p.setFont(font);
    p.setPen(c.digit);
    // Measured on the picture, so placing the baseline at the ascent puts the top of the text at
    // row 0.
    const QFontMetricsF fm(font, &picture);
    p.drawText(QPointF(0, fm.ascent()), QStringLiteral(" %1 ").arg(box));
}

int16_t Max_Font_Size(QFont& font, const QImage& picture, int width, int height, const std::string& text) {
    const double W = std::round(static_cast<double>(width));
    const double H = std::round(static_cast<double>(height));
    // Tries 110, 108, down to 8, returning the first size that fits both ways, so it is the
    // largest of these that fits.
    for (int size = 110; size >= 8; size -= 2) {
        font.setFamily(QStringLiteral("Arial"));
        font.setPointSize(size);
        // Both tests are strict: a text exactly as wide as the box does not fit.
        if (std::round(Picture_Text_Width(font, picture, text)) < W &&
            std::round(Picture_Text_Height(font, picture, text)) < H)
            return static_cast<int16_t>(size);
    }
    // Nothing fit: the font was last set to 8 in the loop and stays there.
    return 8;
}

}  // namespace kestrune
