#pragma once
// Painting a start-box number in its racing colours, and the largest font that fits a
// text, on a picture box.
//
// A picture box here is any widget that keeps its picture in a QImage of its inner area:
// it offers image() (QImage&), Cls(), Refresh(), ScaleWidth(), ScaleHeight() and the
// widget's font()/setFont() (the picture box of imaging/picture_box.h is one). The work
// itself is done on the image and a font, so it can be tested without a screen.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <string>
#include <type_traits>

#include "core/errors.h"
#include "platform/prompter.h"

namespace kestrune {

// Background and digit colours of a start box (1 to 6).
struct Box_Colours {
    QColor back;
    QColor digit;
};
Box_Colours Box_Colour(int16_t box);
// The colour of box 6's two bands (the system's button-shadow colour).
QColor Box_Band_Colour();

// Height and width of a text in the font on the picture, in pixels; "" measures 0.
double Picture_Text_Height(const QFont& font, const QImage& picture, const std::string& text);
double Picture_Text_Width(const QFont& font, const QImage& picture, const std::string& text);

// The font Paint_box uses for a picture of inner height `height`: bold Arial from 64
// points down until 0.9 times the height of "8" is less than the height; never below 1
// point (a picture without height stops there).
QFont Fit_Box_Font(const QImage& picture, int height);

// Paints box (1 to 6) on the picture: its background, box 6's bands, and " n " in its
// digit colour at the top-left. Other numbers paint nothing.
void Paint_Box_Number(QImage& picture, const QFont& font, int16_t box);

// Clears pic and paints the box number in its colours, in bold Arial fitted to the
// picture's height; other numbers leave it cleared. Pumps the events once when the fitted
// size is above 32 points. Trapped in the built program ("Paint_box of Module
// Module_Kestrune"). pic keeps the fitted font.
template <class Pic>
void Paint_box(Pic* pic, int16_t box);

// The largest size from 110 down to 8 in steps of 2 at which text in Arial is narrower
// than pic's inner width and lower than its inner height; pic keeps Arial of the last
// size tried. 8 when none fits. An error shows "Max_Font error! " with its number and
// description and gives 8.
template <class Pic>
int16_t Max_Font(Pic* pic, const std::string& text);

// Max_Font's search on a font and an inner size (the font ends at the last size tried).
int16_t Max_Font_Size(QFont& font, const QImage& picture, int width, int height, const std::string& text);

void Pump_Events_Once();

// ---- Templates ---------------------------------------------------------------------------

template <class Pic>
void Paint_box(Pic* pic, int16_t box) {
    Trap("Paint_box of Module Module_Kestrune", [&] {
        if (!pic) Raise(err::ObjectRequired, "Object required");
        if constexpr (requires { pic->hDC(); }) pic->hDC();  // brings the picture to the widget's size
        pic->Cls();
        pic->Refresh();
        QFont font = Fit_Box_Font(pic->image(), pic->ScaleHeight());
        pic->setFont(font);
        if (font.pointSize() > 32) {
            // Events run here: the picture's window may close and go meanwhile.
            if constexpr (std::is_base_of_v<QObject, Pic>) {
                const QPointer<Pic> alive(pic);
                Pump_Events_Once();
                if (!alive) return;
            } else {
                Pump_Events_Once();
            }
        }
        Paint_Box_Number(pic->image(), font, box);
        pic->Refresh();
    });
}

template <class Pic>
int16_t Max_Font(Pic* pic, const std::string& text) {
    try {
        if (!pic) Raise(err::ObjectRequired, "Object required");
        QFont font = pic->font();
        int16_t size = Max_Font_Size(font, pic->image(), pic->ScaleWidth(), pic->ScaleHeight(), text);
        pic->setFont(font);
        return size;
    } catch (...) {
        ErrorReportArgs a = describe_current_exception();
        prompter().message("Max_Font error! " + std::to_string(a.number) + " " + a.description);
        return 8;
    }
}

}  // namespace kestrune
