#pragma once
// Small window utilities shared by the windows: a watch on a window that may go while
// events run, always on top, greying the close box,
// the edges of a control, the screen size, a picture of the active window on the
// clipboard, fonts, and twips.
#include <QFont>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <cstdint>
#include <string>
#include <vector>

class QWidget;

class QLineEdit;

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

// Tells whether a window went while its command waited with events running (a dialog, a
// message box, a pumped wait): deleted, or closed (a close it accepted: it is hidden then,
// whether or not it is deleted later). A window shut by a close it refused, or merely hidden,
// has not gone. Watching no window (nullptr), nothing goes.
//
// While the watch lives, a window that deletes itself on close is kept: a close only hides
// it, and the deletion is asked for when the watch ends, so that it happens in the event
// loop once the command, and the menu or button that started it, have returned. A command
// that waits therefore never has its window, its menus or the code that called it destroyed
// under it. (A delete or deleteLater of the program's own is not held.)
class Window_Watch : public QObject {
public:
    explicit Window_Watch(QWidget* window);
    ~Window_Watch() override;
    Window_Watch(const Window_Watch&) = delete;
    Window_Watch& operator=(const Window_Watch&) = delete;
    bool gone() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QPointer<QWidget> window_;
    bool watched_ = false;
    bool close_seen_ = false;
    bool delete_on_close_ = false;  // the window deletes itself on close; held meanwhile
};

// The shortcuts of the window's own commands (its actions, the items of its menus) act
// wherever the focus is in the window, as a menu's shortcut does: a text or number box of
// the window with the focus does not take such a key as an editing key of its own (Ctrl+X
// as Cut, say). Keys that are no shortcut of the window stay the box's.
void Keep_Window_Shortcuts(QWidget* window);

// Puts the window in the always-on-top band without moving or sizing it.
void Set_TopMost(QWidget* w);

// Left + width and top + height of a control, in its container's pixels.
double Get_Right_Edge(const QWidget* ctrl);
double Get_Bottom_Edge(const QWidget* ctrl);

// The primary screen's size in pixels (the units of window positions); 0 with no screen.
int32_t Screen_Width_Px();
int32_t Screen_Height_Px();

// ---- Keeping windows on the screen -------------------------------------------------------
// The screens as the windows see them: the available area of each (the screen less its
// panels), the primary one first. Override_Screens replaces them (an empty list gives the
// platform's screens back), so a window can be laid out for a screen of a chosen size.
std::vector<QRect> Available_Screens();
void Override_Screens(std::vector<QRect> available);
// The available area of the primary screen (the first of Available_Screens), in the
// coordinates of the whole desktop: its top left need not be (0, 0) where another screen lies
// left of it or above it.
QRect Primary_Screen_Rect();
// The available area of the screen holding the point; the first screen's when none does.
QRect Available_Screen_Rect(const QPoint& at);
// The available area of the screen holding the window's centre (or its position).
QRect Available_Screen_Rect(const QWidget* w);
// The window system's frame around a top-level window: as measured once the window is shown
// and framed, an allowance for a title bar and borders before that, none where the platform
// draws no frames (offscreen).
QMargins Window_Frame_Margins(const QWidget* w);
// The room for the client area of a window on its screen: the available area less the frame.
QSize Client_Room(const QWidget* w);
// The window system gives a top-level window its size when it is maximized or tiled, from
// the room its panels leave, and does not tell the program that room (Wayland: the screen's
// available area is the whole output). A window there takes the size it is given: one whose
// minimum is larger than it is ended by the compositor.
bool Desktop_Sizes_Windows();
// Puts a top-level window at wanted (the frame's top left) when the title bar lies on a
// screen there, otherwise on the screen nearest to it; a window larger than the screen is
// made smaller where its minimum size allows, and then kept whole on the screen, title bar
// first. A window made but not framed by the window system yet is given the place for its
// frame, title bar included, and the frame it is given is looked at once it comes (until it
// settles) and brought back onto the screen where it is not. Returns the frame's new top left.
QPoint Place_On_Screen(QWidget* w, const QPoint& wanted);
// Place_On_Screen at the window's present position.
void Keep_On_Screen(QWidget* w);
// Keeps the window on the screen every time it is shown: a position it was given is kept
// when it lies on a screen and brought back when not; a window never positioned opens in
// the middle of the screen.
void Keep_On_Screen_When_Shown(QWidget* w);
// Puts other beside the window w on the same screen (right of it where there is room, else
// left of it, else at the screen's right edge), and raises it.
void Place_Beside(QWidget* other, const QWidget* w);

// The text box takes at most max_chars characters, however they come (typed, pasted or
// set): a longer text is cut between two characters. A box's own maximum length counts
// UTF-16 units, so it would take fewer letters beyond 16 bits and cut one in two.
void Limit_Characters(QLineEdit* box, int max_chars);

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
