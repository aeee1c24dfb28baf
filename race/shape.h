#pragma once
// A shape control: a filled circle or rectangle laid over other controls, used as a lamp
// or a marker. Colours are colour values (red in the low byte).
#include <QWidget>
#include <cstdint>

namespace kestrune {

// Colour values used by the race window (red in the low byte).
constexpr int32_t Colour_RGB(int r, int g, int b) { return r | (g << 8) | (b << 16); }
// The system's button-face colour as a colour value.
int32_t Button_Face_Colour();

class Shape : public QWidget {
public:
    enum Kind { Rectangle, Circle };
    Shape(Kind kind, QWidget* parent);

    int32_t FillColor() const { return fill_; }
    void setFillColor(int32_t c);
    int32_t BackColor() const { return back_; }
    void setBackColor(int32_t c);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    Kind kind_;
    int32_t fill_ = 0;
    int32_t back_ = 0xFFFFFF;
    bool show_fill_ = true;  // the colour set last is the one shown
};

}  // namespace kestrune
