#pragma once
// Form_HDMI_performance: watches the live camera. It counts the frames received since it
// was opened against the number expected at the running frame rate, and plots the interval
// between successive frames (1 pixel per frame across, 1 pixel per millisecond up) with grid
// lines at 20, 40 and 80 ms, so late and lost frames show as spikes. It listens to the
// capture engine's frame signal while it is open.
#include <QMainWindow>
#include <QMetaObject>
#include <cstdint>
#include <functional>
#include <string>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;

namespace kestrune {

class PictureBox;
class cls_Capture_HDMI;

// Frames expected after elapsed_ms at the running rate: elapsed / (1000 / rate), rounded
// to the nearest whole number, halves to even; 0 while no rate is known.
int32_t Frames_Expected(int64_t elapsed_ms, int32_t running_fps);
// "min max fps: " 1e7 / MaxInterval "/" 1e7 / MinInterval, each rounded to one decimal
// (the intervals are frame durations in 100 ns units); "" when either is not a number or 0.
std::string Min_Max_Fps_Text(const std::string& max_interval, const std::string& min_interval);
// The frame rate measured at start from the milliseconds ten frames took (rounded down);
// 0 for 0 ms.
int32_t Rate_From_10_Frames(int32_t hdmi_10_mill);

class Form_HDMI_performance : public QMainWindow {
    Q_OBJECT
public:
    ~Form_HDMI_performance() override;
    static Form_HDMI_performance* Loaded();
    // Loads the window hidden when it is not loaded (nullptr while the program is ending).
    static Form_HDMI_performance* Load();

    // The race window's command: with no frames measured yet "No active HDMI source!" and
    // nothing else; otherwise opens the window (check mark set) or closes it. `checked` is
    // the menu item's mark, kept in step with the window.
    static void Open_Or_Close(cls_Capture_HDMI* engine, QAction* checked);

    void Plot_Delta(int32_t Delta);
    void Reset_Counters();
    void HDMI_event(int32_t last_mill, int32_t Delta);
    void Show_Properties(const std::string& prop_string);
    void HDMI_Dimensions(const std::string& hddim);
    void Draw_lines();
    void Plot_Lines();
    void Fill_min_max_fps(const std::string& minmaxFps);
    // Follows the engine's frames while the window is visible (nullptr: none).
    void Listen_To(cls_Capture_HDMI* engine);
    // The rate to use while the running rate is not yet known.
    void set_Start_Rate(int32_t fps) { m_Start_Rate = fps; }

    void Form_Activate();
    void Command_copy_to_clipboard_Click();
    // Prints a grab of the window on the current printer (one-sided, no dialog unless no
    // printer is installed, Settle_Printer); the clipboard is not touched. False when
    // nothing was printed (after the message, when the page failed).
    bool Command_Print_Form_Click();
    void Command_Hide_Me_Click();
    void Label_frames_lost_Click();

    int32_t Frames_Received() const { return m_Frames_Received; }
    // Runs when the window unloads (the race window removes its check mark).
    std::function<void()> On_Unload;

    PictureBox* Picture_Scale = nullptr;
    PictureBox* Picture_Delta_Scroll = nullptr;
    QGroupBox* Frame_performance = nullptr;
    QLabel* Label_header = nullptr;
    QLabel* Label_Frames_received = nullptr;
    QLabel* Label_frames_Calculated = nullptr;
    QLabel* Label_frames_lost = nullptr;
    QLabel* Label_prop = nullptr;
    QLabel* Label_HDMI_dimensions = nullptr;
    QLabel* Label_min_max_fps = nullptr;
    QLabel* Lbl_PC_info = nullptr;
    QLabel* Label_Windows_version = nullptr;
    QPushButton* Command_copy_to_clipboard = nullptr;
    QPushButton* Command_Print_Form = nullptr;
    QPushButton* Command_Hide_Me = nullptr;
    QMenu* menu_form = nullptr;
    QAction* item_copy_to_clipboard = nullptr;
    QAction* item_print_form = nullptr;

protected:
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    Form_HDMI_performance();
    int32_t m_Frames_Received = 0;
    uint32_t m_Start_Tick = 0;
    int32_t m_Start_Rate = 0;
    int m_Text_W = 0, m_Text_H = 0;  // size of "40" in the plot's font
    QMetaObject::Connection m_Frames;
    bool m_Unloaded = false;
};

}  // namespace kestrune
