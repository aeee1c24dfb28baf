#pragma once
// Form_Kestrune, "Kestrune HDMI": the race window. Creating it builds its controls; its
// Form_Load runs the program's start-up and Kestrune_End its shut-down.
//
// One class, one file per concern. Each concern builds its own controls in its
// Build_<concern>_controls(), called by the constructor in the order listed below, and
// keeps its members in its own section of this header:
//   form_kestrune.cpp              the frame: regions, trap helper, window events
//   form_kestrune_startup.cpp      start-up, first activation, unload, shut-down
//   form_kestrune_startbox.cpp     the start box (interface kit)
//   form_kestrune_live.cpp         live camera control
//   form_kestrune_heat.cpp         recording initiation, heat start and finish
//   form_kestrune_capture_end.cpp  capture start and end
//   form_kestrune_heat_panel.cpp   the heat panel (heat number, event and dog names)
//   form_kestrune_viewing.cpp      opening, closing and scrubbing a recording
//   form_kestrune_lines.cpp        goal and split lines
//   form_kestrune_times.cpp        setting times
//   form_kestrune_ranking.cpp      result array and ranking
//   form_kestrune_menus.cpp        menus and hidden commands
//   form_kestrune_printing.cpp     photo-finish printing
//
// Layout regions the frame creates before the concerns build (children of the central
// widget, placed in pixels like the rest of the window; Arrange_form moves them):
//   Picture_out       the picture, top left
//   Slider_play       the frame slider, right under the picture
//   Frame_settimes    "Set times", under the slider (hidden until a recording is open)
//   Frame_controls    the column right of the picture: camera, heat and file controls.
//                     Concerns append their widgets to Controls_Column() in build order.
//   Frame_Control_status  "Control status", below the controls column
//   Frame_dogs_Heat   "Heat data", hidden panel beside the controls column
//   Status_row        a row under everything for the status labels (file size, fps ...)
#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/errors.h"

class QCheckBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;
class QVBoxLayout;

namespace kestrune {

class PictureBox;
class cls_VideoFile_handler;
class cls_Capture_HDMI;
namespace kit {
class InterfaceKit;
}

// Point of Picture_out in pixels.
struct Point_Type {
    int32_t x = 0;
    int32_t y = 0;
};

// The fixed error-location texts of the race window, one per trapping procedure:
// "<procedure> of Form Form_Kestrune". Race_Window_Location gives the text of a procedure
// of the table; a name missing from the table is a programming error (it still gets the
// text, and the miss is traced so a test can find it).
std::string Race_Window_Location(std::string_view proc);
bool Race_Window_Location_Known(std::string_view proc);

class Form_Kestrune : public QMainWindow {
    Q_OBJECT

public:
    explicit Form_Kestrune(QWidget* parent = nullptr);
    ~Form_Kestrune() override;
    Form_Kestrune(const Form_Kestrune&) = delete;
    Form_Kestrune& operator=(const Form_Kestrune&) = delete;

    // The race window of the run (the last one created and not yet destroyed), or nullptr.
    static Form_Kestrune* Instance();

    // ==== Frame: trap helper, regions, window events (form_kestrune.cpp) ================
    // Runs body under the window's error trap (armed in the built program) with the
    // procedure's fixed location text. True when the body completed.
    template <class F>
    bool Trap_Proc(std::string_view proc, F&& body, TrapMode mode = TrapMode::Compiled) {
        return Trap(Race_Window_Location(proc), std::forward<F>(body), mode);
    }
    // The widget of that name inside the window, or nullptr (controls of other concerns
    // are reached this way where their member is not needed).
    QWidget* Control(const char* name) const;
    // The column of Frame_controls; concerns append their frames and buttons here.
    QVBoxLayout* Controls_Column() const { return controls_column_; }
    // The row under everything for status labels.
    QHBoxLayout* Status_Row() const { return status_row_; }

    void Form_Resize();
    void Form_Click();
    void Form_MouseDown();
    void Form_KeyDown(int key_code);
    void Command1_Click();       // "Hide" of "Control status"
    void Command_hide_Click();   // "Hide" of "Heat data"

    PictureBox* Picture_out = nullptr;
    QSlider* Slider_play = nullptr;
    QGroupBox* Frame_settimes = nullptr;
    QGroupBox* Frame_controls = nullptr;
    QGroupBox* Frame_Control_status = nullptr;
    QPushButton* Command1 = nullptr;
    QGroupBox* Frame_dogs_Heat = nullptr;
    QPushButton* Command_hide = nullptr;
    QWidget* Status_row = nullptr;
    bool m_Arranging = false;           // Arrange_form is re-arranging the window
    double m_Current_X_stretch = 1;     // picture width = stretch x m_Picture_Width
    int32_t m_Picture_Width = 400;      // unstretched picture width, pixels
    int32_t m_Picture_Height = 880;     // unstretched picture height, pixels

    // ==== Start-up and shut-down (form_kestrune_startup.cpp) ============================
    // The start-up. Returns normally also when it was cut short; the process may have been
    // ended (End_Process) on a failed check.
    void Form_Load();
    // The first activation; later calls do nothing.
    void Form_Activate();
    // The unload request: unless the program is ending, removes the keyboard hook and
    // runs Kestrune_End. Never cancels.
    void Form_QueryUnload(bool& cancel, int unload_mode);
    void Kestrune_End();
    // The Exit command's way in: removes the hook, sets the ending flag, Kestrune_End.
    void Exit_Program();
    // Load_Compensations of the race window: the delays from the settings, trapped.
    void Load_Compensations();
    // Start-up reached its end (for tests and the camera commands).
    bool Load_Completed() const { return m_Load_Completed; }
    bool Activated() const { return me_Activated; }
    const std::string& Command_Path() const { return m_Command_Path; }
    int32_t Max_Picture_Height() const { return m_Max_Picture_Height; }
    // The keyboard hook is installed (an application event filter).
    bool Hook_Installed() const { return m_Hook_Installed; }
    void Install_Hook();
    void Remove_Hook();
    // The command line the start-up reads (the arguments after the program, joined by
    // blanks as the platform hands them over).
    static void Set_Command_Line(const std::string& cmd);

    std::unique_ptr<cls_VideoFile_handler> obj_ZK3_Handler;
    std::unique_ptr<cls_Capture_HDMI> obj_Capture_HDMI;
    std::unique_ptr<kit::InterfaceKit> obj_Phidget;
    std::string m_Command_Path;
    int32_t m_Max_Picture_Height = 0;
    int32_t m_Megabyte = 0;

    // ==== Start box (form_kestrune_startbox.cpp) ========================================
    // Wires obj_Phidget's events to the handlers below (the start-up calls it right after
    // creating the kit, before opening it).
    void Connect_Phidget_Events();
    void obj_Phidget_OnAttach();
    void obj_Phidget_OnDetach();
    void obj_Phidget_OnInputChange(int Index, bool NewState);
    void Check_Attached();
    bool m_Phidget_Attached = false;

    // ==== Live camera (form_kestrune_live.cpp) ==========================================
    void load_Capture_Folder();
    void Stop_Camera();
    // "Start camera" and the capture commands greyed when the start-up could not make the
    // camera usable (no engine, no crop).
    void Disable_Camera_Commands();
    // Called by the start-up right after obj_Capture_HDMI is created (wire its frame event).
    void Engine_Created();
    bool m_Camera_Unusable = false;  // set by Disable_Camera_Commands
    std::string m_Capture_Folder;
    bool m_Live_View = false;

    // ==== Heat recording (form_kestrune_heat.cpp) =======================================
    uint32_t m_Heat_start = 0;
    std::string m_Recording_Path;

    // ==== Capture start and end (form_kestrune_capture_end.cpp) =========================
    void Stop_all_cams();
    // Ends a held capture and appends its frames; the shut-down calls it before the
    // capture engine is released. Does nothing when no capture is held.
    void End_Held_Capture();
    bool m_Capture_Held = false;

    // ==== Heat panel (form_kestrune_heat_panel.cpp) =====================================
    void UpDown_heat_Change();
    void Display_Heat_Data();
    QGroupBox* Frame_heat = nullptr;
    QSpinBox* UpDown_heat = nullptr;
    QLabel* Label_heat_num = nullptr;
    QLabel* Label_heat_name = nullptr;
    QLabel* Label_event = nullptr;
    QLabel* Label_day = nullptr;
    QLabel* Label_heat_length = nullptr;
    QLabel* Label_event_file = nullptr;
    QLabel* Label_event_name = nullptr;
    QLabel* Label_heat_number2 = nullptr;
    QLabel* Label_heat_name2 = nullptr;
    QLabel* Label_dog[6] = {};
    PictureBox* Picture_dognum[6] = {};

    // ==== Viewing (form_kestrune_viewing.cpp) ===========================================
    void Read_Last_Crop();
    void Handle_Open(const std::string& path);
    void Slider_play_Scroll();
    // Keyboard messages delivered by the keyboard hook (an application event filter).
    void IWindowsHook_HookProc(int key_code);
    QLabel* Label_read_framesize = nullptr;

    // ==== Goal and split lines (form_kestrune_lines.cpp) ================================
    void Option_selected_camera_Click(int index);
    // Reads both lines from the settings; a malformed setting raises to the caller.
    void Read_Goal_Lines();

    // ==== Setting times (form_kestrune_times.cpp) =======================================

    // ==== Result array and ranking (form_kestrune_ranking.cpp) ==========================

    // ==== Menus and hidden commands (form_kestrune_menus.cpp) ===========================
    QMenu* menu_debug = nullptr;
    QMenu* Menu_notime = nullptr;

    // ==== Photo-finish printing (form_kestrune_printing.cpp) ============================

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The frame's own regions, then one builder per concern (in this order).
    void Build_frame_controls();
    void Place_Regions();
    void Build_startup_controls();
    void Build_startbox_controls();
    void Build_live_controls();
    void Build_heat_controls();
    void Build_capture_end_controls();
    void Build_heat_panel_controls();
    void Build_viewing_controls();
    void Build_lines_controls();
    void Build_times_controls();
    void Build_ranking_controls();
    void Build_menus_controls();
    void Build_printing_controls();

    // Start-up steps after the checks (trapped as one by Form_Load).
    void Form_Load_After_Checks();

    QVBoxLayout* controls_column_ = nullptr;
    QHBoxLayout* status_row_ = nullptr;
    bool m_Load_Completed = false;
    bool me_Activated = false;
    bool m_Hook_Installed = false;
    bool m_Shutdown_Started_From_Close = false;
};

}  // namespace kestrune
