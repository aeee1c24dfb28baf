#pragma once
// Small window utilities shared by the windows: always on top, greying the close box,
// the edges of a control, the screen size, a picture of the active window on the
// clipboard, fonts, and twips.
#include <QFont>
#include <cstdint>
#include <string>

class QWidget;

namespace kestrune {

// Twips are 1/1440 inch; on the screen 15 twips make one pixel.
int Twips_To_Px(double twips);
double Px_To_Twips(int px);

// Greys (enable False) or restores (True) the window's close command: while greyed the
// close box is hidden and a close asked for by the window system (close box, Alt+F4) is
// refused; close() called by the program still works. Returns 0 on success and also when
// there is nothing to change (already greyed, or not greyed), -1 when w is no window.
int16_t EnableCloseButton(QWidget* w, bool enable);
bool Close_Button_Greyed(const QWidget* w);

// Puts the window in the always-on-top band without moving or sizing it.
void Set_TopMost(QWidget* w);

// Left + width and top + height of a control, in its container's pixels.
double Get_Right_Edge(const QWidget* ctrl);
double Get_Bottom_Edge(const QWidget* ctrl);

// The primary screen's size in pixels (the units of window positions); 0 with no screen.
int32_t Screen_Width_Px();
int32_t Screen_Height_Px();

// Puts a picture of the active window (the whole primary screen when no window is
// active) on the clipboard, then waits 500 ms with events processed.
void Print_Screen();

// A font for drawing: the face, a height of points at the screen's vertical resolution,
// the weight (0 to 1000, 0 = normal), italic when italic is non-zero, proof quality. The
// angle (in degrees, counter-clockwise) is kept with it in tenths of a degree, for the
// painter to rotate by.
struct Created_Font {
    QFont font;
    int32_t escapement = 0;  // tenths of a degree
    int32_t pixel_height = 0;
};
Created_Font Create_Font(int16_t points, int16_t italic, int32_t angle, int32_t weight,
                         const std::string& face);

}  // namespace kestrune
