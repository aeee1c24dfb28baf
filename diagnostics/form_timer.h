#pragma once
// Form_timer: a diagnostic clock. In large digits the local time of day with hundredths
// and, under it, the race window's heat-time display; above them an arm sweeps a full
// circle once a second with the hundredths. Its 40 ms timer runs while the window is the
// program's active window; another window of the program taking the focus stops it,
// another application taking the focus does not.
#include <QMainWindow>
#include <cstdint>
#include <string>

class QLabel;
class QWindow;

namespace kestrune {

class PictureBox;

// The arm for the hundredths in a box of inner_w x inner_h pixels: from (x1, y1) on the
// box's edge to the centre (cx, cy), `width` pixels wide. 0 hundredths points straight up
// and the arm turns clockwise.
struct Arm_Line {
    float x1 = 0, y1 = 0;
    int cx = 0, cy = 0;
    int width = 1;
};
Arm_Line Running_Arm(int hundredths, double inner_w, double inner_h);

// The two digits after the comma of a time text (" 14:05:12,34" -> 34); 0 without them.
int Hundredths_Of(const std::string& time_text);

class Form_timer : public QMainWindow {
    Q_OBJECT
public:
    ~Form_timer() override;
    static Form_timer* Loaded();
    static Form_timer* Load();
    // The race window's "Timer": shows the window, or hides it when visible.
    static void Toggle();

    void Timer1_Timer();
    // The arm at `hundredths` (0 to 99) of the second.
    void Draw_Running_Arm(PictureBox* pBox, int32_t Arm_Color, int hundredths);
    bool Timer1_Enabled() const { return m_Timer1 != 0; }
    void Form_Activate();
    void Form_Deactivate();
    // The program's focus moved to `focus` (nullptr: to another application).
    void Focus_Window_Changed(QWindow* focus);

    PictureBox* Picture_arm = nullptr;
    QLabel* Label_time = nullptr;
    QLabel* Label_elapsed = nullptr;
    std::string m_Hundredths = "00";

protected:
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    Form_timer();
    int m_Timer1 = 0;
};

}  // namespace kestrune
