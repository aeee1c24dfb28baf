#pragma once
// Form_Kestrune, "Kestrune HDMI": the race window. Creating it builds its controls; its
// Form_Load runs the program's start-up and Kestrune_End its shut-down.
//
// One class, one file per concern. Each concern builds its own controls in its
// Build_<concern>_controls(), called by the constructor in the order listed below, keeps
// its functions and controls in its own section of this header, and its state in its own
// private struct (end of this header), which only its file touches; other concerns and
// other windows go through its functions. The public data members are the named controls
// only.
//   file                           concern                               state it owns
//   form_kestrune.cpp              frame: regions, trap helper, events   m_Frame
//   form_kestrune_startup.cpp      start-up, activation, shut-down       m_Startup, m_Objects
//   form_kestrune_startbox.cpp     the start box (interface kit)         m_Start_Box
//   form_kestrune_live.cpp         live camera control, the live road    m_Live
//   form_kestrune_heat.cpp         initiation, heat start and finish     m_Heat
//   form_kestrune_capture_end.cpp  capture start and end                 m_Capture
//   form_kestrune_heat_panel.cpp   heat panel (heat, event, dog names)   none (its controls)
//   form_kestrune_viewing.cpp      opening, closing, scrubbing           m_Viewing
//   form_kestrune_lines.cpp        goal and split lines                  m_Lines
//   form_kestrune_times.cpp        setting times and their modifiers     m_Times
//   form_kestrune_ranking.cpp      result array and ranking              none (Result_Rows())
//   form_kestrune_menus.cpp        menus and hidden commands             m_Menus
//   form_kestrune_printing.cpp     photo-finish printing                 m_Printing
// m_Objects holds the objects the start-up makes (the recording object, the capture engine,
// the start box's kit); every concern reaches them through Recording_Object(),
// Capture_Engine() and Start_Box_Kit().
// Other windows (diagnostics, results window, benches) use the face below Instance():
// the picture on show and its size, the recording object and the viewed recording, the
// capture engine, the crop captions and the print dog name; benches and tests that skip
// the start-up put their objects in with Set_Recording_Object() and Set_Capture_Engine().
//
// Layout regions the frame creates before the concerns build (children of the central
// widget, placed in pixels like the rest of the window; Arrange_form moves them):
//   Picture_out       the picture, top left
//   Slider_play       the frame slider, right under the picture
//   Frame_settimes    "Set times", under the slider (hidden until a recording is open)
//   Frame_controls    the column right of the picture: camera, heat and file controls.
//                     Concerns append their widgets to Controls_Column() in build order.
//   Frame_Control_status  "Control status", below the controls column where that keeps
//                     one column, else under the slider; shown from the start, hidden for
//                     the run by its "Hide", Heat finish and an open
//   Frame_dogs_Heat   "Heat data", hidden panel opening over the picture's top left
//   Status_row        a row under everything for the status labels (file size, fps ...)
#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/crop_text.h"
#include "core/errors.h"
#include "events/form_kest_results.h"
#include "race/goal_lines.h"
#include "race/live_rules.h"
#include "race/time_setting.h"

class QAction;
class QCheckBox;
class QKeyEvent;
class QRadioButton;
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

namespace live {
class Header_Names;
}

class PictureBox;
class Shape;
class cls_VideoFile_handler;
class cls_Capture_HDMI;
struct Goal_Photo_View;
namespace kit {
class InterfaceKit;
}

// The fixed error-location texts of the race window, one per trapping procedure:
// "<procedure> of Form Form_Kestrune". Race_Window_Location gives the text of a procedure
// of the table; a name missing from the table is a programming error (it still gets the
// text, and the miss is traced so a test can find it).
std::string Race_Window_Location(std::string_view proc);
bool Race_Window_Location_Known(std::string_view proc);

// The file name of a header dump: "xmldump", the date, the operator's mark without path
// separators, ".." or control characters, ".xml"; ":", "-" and "," become "_".
std::string Header_Dump_Name(const std::string& iso_date, const std::string& mark);

class Form_Kestrune : public QMainWindow {
    Q_OBJECT

public:
    explicit Form_Kestrune(QWidget* parent = nullptr);
    ~Form_Kestrune() override;
    Form_Kestrune(const Form_Kestrune&) = delete;
    Form_Kestrune& operator=(const Form_Kestrune&) = delete;

    // The race window of the run (the last one created and not yet destroyed), or nullptr.
    static Form_Kestrune* Instance();

    // ==== The face other windows use (diagnostics, results window, printing, benches) =====
    // The picture on show, and its size in the picture's own pixels before the X-stretch
    // (the crop in live view, the recording's size while one is viewed).
    PictureBox& Picture_On_Show() const { return *Picture_out; }
    int32_t Picture_Width() const { return m_Frame.picture_width; }
    int32_t Picture_Height() const { return m_Frame.picture_height; }
    // The recording object (made at start-up), and the recording open for viewing in it or
    // nullptr.
    cls_VideoFile_handler& Recording_Object() const { return *m_Objects.recording; }
    bool Has_Recording_Object() const { return m_Objects.recording != nullptr; }
    cls_VideoFile_handler* Viewed_Recording() const;
    // The capture engine (nullptr before start-up made it, and after the shut-down).
    cls_Capture_HDMI* Capture_Engine() const { return m_Objects.capture.get(); }
    // The start box's interface kit (nullptr when none is present).
    kit::InterfaceKit* Start_Box_Kit() const { return m_Objects.start_box.get(); }
    // The recording object and the capture engine as the start-up makes them (benchmarks
    // and tests that skip the start-up put theirs in; nullptr releases one).
    void Set_Recording_Object(std::unique_ptr<cls_VideoFile_handler> object);
    void Set_Capture_Engine(std::unique_ptr<cls_Capture_HDMI> engine);
    // The crop sizes the "Crop size" menu offers, in its order ("400*880" ...).
    std::vector<std::string> Crop_Captions() const;
    // The crop chosen in the "Crop size" menu or taken from the settings at start-up, which
    // the camera's frames are cropped to; 400*880 before any choice.
    Crop_Size Chosen_Crop() const;
    // The dog name the next frame print writes over the picture ("" for none).
    void Set_Print_Dog_Name(const std::string& name) { m_Printing.dog_name = name; }
    const std::string& Print_Dog_Name() const { return m_Printing.dog_name; }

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
    // The picture's size before the X-stretch (Picture_Width/Height above); setting it
    // sizes the picture at the stretch.
    void Set_Picture_Size(int32_t width, int32_t height);
    // The X-stretch: the picture is shown stretch x Picture_Width() wide (0 is read as 1).
    double X_Stretch() const { return m_Frame.x_stretch; }
    void Set_X_Stretch(double stretch);
    // Runs body while the window arranges itself: Form_Resize leaves the picture alone.
    void While_Arranging(const std::function<void()>& body);
    // The most height the picture is shown at (0: no limit); the start-up sets it from the
    // screen, and a move to another screen from that one.
    int32_t Max_Picture_Height() const { return m_Frame.max_picture_height; }
    void Set_Max_Picture_Height(int32_t height);
    // Measures the picture's room on the window's screen (the screen's height less the
    // window's frame and "Set times") into Max_Picture_Height.
    void Measure_Max_Picture_Height();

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
    // The system asks the program to end (a signal: system shut-down, task manager, the
    // terminal closed, Ctrl+C): the same unload as the close box, without a question. An
    // append under way ends first (the close waits for it, as the close box's does); a
    // message box or dialog left open is waited for; a request while the shut-down runs
    // does nothing.
    void System_Unload_Request(int signo);
    // Load_Compensations of the race window: the delays from the settings, trapped.
    void Load_Compensations();
    // Start-up reached its end (for tests and the camera commands).
    bool Load_Completed() const { return m_Startup.load_completed; }
    bool Activated() const { return m_Startup.activated; }
    // The recording named on the command line ("" none), opened at the first activation.
    const std::string& Command_Path() const { return m_Startup.command_path; }
    // The bytes of a megabyte the start-up sets for the size displays (0 before it).
    int32_t Megabyte() const { return m_Startup.megabyte; }
    // The keyboard hook is installed (an application event filter).
    bool Hook_Installed() const { return m_Startup.hook_installed; }
    void Install_Hook();
    void Remove_Hook();
    // The command line the start-up reads (the arguments after the program, joined by
    // blanks as the platform hands them over).
    static void Set_Command_Line(const std::string& cmd);


    // ==== Start box (form_kestrune_startbox.cpp) ========================================
    // Wires the start box kit's events to the handlers below (the start-up calls it right after
    // creating the kit, before opening it).
    void Connect_Phidget_Events();
    void obj_Phidget_OnAttach();
    void obj_Phidget_OnDetach();
    void obj_Phidget_OnInputChange(int Index, bool NewState);
    // What an input change does, handled now or after a step (the signal's moment taken
    // when it came).
    void Handle_Input_Change(int Index, bool NewState, const live::Start_Signal& signal);
    void Check_Attached();
    void Draw_Start_Switch(bool Armed);
    void draw_LED();
    void Update_LED();
    // The lamp test: a mouse button held down on Picture_LED.
    void Picture_LED_MouseDown();
    void Picture_LED_MouseUp();
    // The start box is attached (its last event was an attach).
    bool Phidget_Attached() const { return m_Start_Box.attached; }
    QGroupBox* Frame_Control_box = nullptr;
    QLabel* Label_attached = nullptr;
    PictureBox* Picture_LED = nullptr;
    QLabel* Label_GS[3] = {};  // 0 "Start", 2 "Capture"
    Shape* Shape_start = nullptr;
    QLabel* Label_remote_start = nullptr;
    Shape* Shape_capture = nullptr;
    QLabel* Label_RM = nullptr;
    PictureBox* Picture_lamps = nullptr;
    Shape* Shape_RM_open = nullptr;
    Shape* Shape_camera[4] = {};  // 2 "Goal", 3 "Split"
    PictureBox* Picture_armed_switch = nullptr;
    Shape* Shape_lever = nullptr;
    Shape* Shape_switchcenter = nullptr;
    QLabel* Label_Phidget_attached = nullptr;

    // ==== Live camera (form_kestrune_live.cpp) ==========================================
    void load_Capture_Folder();
    void Stop_Camera();
    // "Start camera" and the capture commands greyed when the start-up could not make the
    // camera usable (no engine, no crop).
    void Disable_Camera_Commands();
    // Called by the start-up right after the capture engine is created (wire its frame event).
    void Engine_Created();
    void Command_start_camera_Click();
    void Start_camera();
    void Do_Stop_Cams();
    void Clear_Running_arm();
    void obj_Capture_HDMI_HDMIreceived();
    void HDMI_event();
    void Do_Abort();
    void cmd_live_view_Click();
    void Timer_2_Timer();
    void Update_Running_Fps();
    void Label_capture_folder_Click();
    // The camera runs: the button's caption is not "Start camera".
    bool Camera_Running() const;
    // Marks a capture fault (the capture-fault flag, the status text in red): captures and
    // initiations are refused until the camera is started again.
    void Show_Capture_Fault(const std::string& why);
    // Before the first camera start: the saved source, or (none saved, or the saved one not
    // present) the first listed source and its first format, said in the status row.
    void Choose_Video_Source();
    // The folder chooser: given the current folder, the chosen one or "" (tests replace it;
    // the program shows a folder dialog owned by the race window).
    static std::function<std::string(QWidget* owner, const std::string& folder)>& Folder_Dialog();
    // The camera commands are greyed for the run (Disable_Camera_Commands).
    bool Camera_Unusable() const { return m_Live.camera_unusable; }
    // The folder new recordings are made in, as the settings hold it ("Click to change!"
    // until one is chosen); setting it does not save it.
    const std::string& Capture_Folder() const { return m_Live.capture_folder; }
    void Set_Capture_Folder(const std::string& folder);
    // The live picture is drawn ("Live view off" on the button); setting it leaves the
    // button's caption alone (benchmarks that skip the button).
    bool Live_View_On() const { return m_Live.live_view; }
    void Set_Live_View(bool on);
    QPushButton* Command_start_camera = nullptr;
    QPushButton* cmd_live_view = nullptr;
    PictureBox* Picture_arm = nullptr;
    QLabel* Label_running_fps = nullptr;
    QLabel* Label_Coll_count = nullptr;
    QLabel* Label_capture_folder = nullptr;
    QLabel* Label_capture_fault = nullptr;
    QLabel* Label_video_source = nullptr;  // the source taken when none was chosen

    // ---- The live road, one step at a time ------------------------------------------
    // A heat start (its initiation and messages included), an initiation, a capture end and
    // a heat finish are steps: while one runs (a Live_Road_Step lives), the recording object's disk waits
    // go through Disk_Waiter(), and the start box's input changes, "Start heat" and the
    // Capture button pass Pass_Live_Road, which keeps them for the end of the outermost
    // step and runs them then, in order (live::Step_Gate).
    class Live_Road_Step {
    public:
        Live_Road_Step(Form_Kestrune& w, bool admits_capture_switch);
        ~Live_Road_Step();
        Live_Road_Step(const Live_Road_Step&) = delete;
        Live_Road_Step& operator=(const Live_Road_Step&) = delete;

    private:
        Form_Kestrune& w_;
        live::Step_Gate::Step step_;
    };
    void Pass_Live_Road(live::Step_Gate::Kind kind, const char* what, std::function<void()> event);
    // How a step waits for the disk: runs the work (a header store or flush of the
    // recording) on a thread while the window's events go on. Tests replace it (a slow
    // disk that lets events in).
    using Disk_Wait_Function = std::function<void(const std::function<void()>& work)>;
    static Disk_Wait_Function& Disk_Waiter();

    // ==== Heat recording (form_kestrune_heat.cpp) =======================================
    void Command_initiate_file_Click();
    // Writes the heat's dog names into the recording's header; a name too long for it is
    // cut and noted in `names`.
    void Update_Dog_names(live::Header_Names& names);
    // Checks the capture folder; false (after a message) when it is missing or cannot take
    // a new file.
    bool Validate_Folder();
    void Command_start_heat_Click();
    // A start signal now; and one whose moment was taken when it came (a signal handled
    // after a step of the live road keeps its own moment).
    void Handle_Start();
    void Handle_Start(const live::Start_Signal& signal);
    static live::Start_Signal Start_Signal_Now();
    void Timer1_Timer();
    void Update_heat_time();
    void Command_finish_Click();
    void Do_Heat_Finish();
    // Ends the initiation (path cleared, heat start 0, heat clock stopped): opening another
    // recording calls it, so nothing is ever written into a viewed recording. An initiated
    // recording becomes the last heat ("last_file"), and the operator is told which heat
    // was ended.
    void End_Initiation();
    // The recording-file object holds the initiated recording (not one opened for viewing).
    bool Initiated_File_Held() const;
    // The goal and split lines on show into the header of the recording being made.
    void Write_Lines_Into_Header();
    // "Open last heat" after a finish, when the settings ask for it.
    void Open_Last_Heat();
    // The tick of the heat start (0: no heat running) and the initiated recording ("" none).
    uint32_t Heat_Start() const { return m_Heat.start; }
    // Heat finish is under way (a held capture being appended first): no capture begins.
    bool Heat_Finishing() const { return m_Heat.finishing; }
    const std::string& Recording_Path() const { return m_Heat.recording_path; }
    // An aborted heat: no heat runs any more (the initiated recording stays).
    void Clear_Heat_Start() { m_Heat.start = 0; }
    // An initiated recording and a heat start taken as they stand, as if the initiation and
    // the start had made them (benchmarks and tests that skip those steps); "" and 0 end them.
    void Set_Heat(const std::string& recording_path, uint32_t start);
    QPushButton* Command_initiate_file = nullptr;
    QPushButton* Command_start_heat = nullptr;
    QPushButton* Command_finish = nullptr;

    // ==== Capture start and end (form_kestrune_capture_end.cpp) =========================
    void Stop_all_cams();
    // Ends a held capture and appends its frames; the shut-down calls it before the
    // capture engine is released. Does nothing when no capture is held.
    void End_Held_Capture();
    void Cmd_capture_MouseDown();
    void Cmd_capture_MouseUp();
    void Handle_Capture_Start();
    void Handle_Capture_End();
    void Update_File_Size(const std::string& file_path);
    // A capture is held: the camera's frames are stored for it.
    bool Capture_Held() const { return m_Capture.held; }
    // A capture held (or not) as it stands, as if the button had been pressed (benchmarks
    // and tests that skip the press); nothing else changes.
    void Set_Capture_Held(bool held);
    // The window's close while a capture's frames are being appended: true when the close
    // is put off until the append ends (the window then closes itself).
    bool Close_Waits_For_Capture_End();
    // The capture's flush of its slots, on a thread, while the window keeps painting.
    void Flush_Appended_Slots(cls_VideoFile_handler& f);
    QPushButton* Cmd_capture = nullptr;
    QLabel* Label_filesize = nullptr;
    QLabel* Label_capture_loss = nullptr;
    // Shows (and traces) what the last capture end stored and could not record.
    void Show_Capture_Loss(int64_t stored, const live::Capture_Loss& loss);
    // The loss text belongs to the recording it was told for: it goes when the file box no
    // longer shows that recording (closed, a camera start, a new one initiated, another opened).
    void Follow_Shown_Recording();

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
    // The menu of that name in the menu bar, made (with the caption) when missing.
    QMenu* Menu_For(const char* name, const char* caption);
    void item_open_file_Click();
    void item_last_heat_Click();
    void Handle_Open(const std::string& path);
    void Do_Close();
    void Slider_play_Scroll();
    void Slider_play_KeyDown(int key_code);
    // x in pixels from the slider's left end.
    void Slider_play_MouseDown(int button, int x);
    void Slider_play_MouseUp();
    // The slider takes the keyboard focus; when the focus is in another window (the results
    // window), the race window becomes the active window, so that the next arrow key the
    // operator presses reaches the slider. False when the slider is hidden or disabled.
    bool Slider_Take_Focus();
    // Keyboard messages delivered by the keyboard hook (an application event filter), as
    // key codes (Virtual_Key_Code). True when it moved the goal line (a displace key it
    // acted on), so the slider's own key handler leaves that press alone.
    bool IWindowsHook_HookProc(int key_code);
    // The key code of a key event: 37 Left, 39 Right, 100 / 102 for the keypad's 4 / 6
    // whatever the Num Lock state, letters and digits as their upper-case character.
    static int Virtual_Key_Code(const QKeyEvent& e);
    void Handle_Goal_Offset(int keycode);
    void NumLock_on();
    void Goto_Time(int32_t Target_time);
    void Arrange_form();
    void Set_Cropping(int X_crop, int Y_crop);
    void Read_Last_Crop();
    void item_crop_size_Click(int Index);
    void item_extension_Click(int Index);
    void item_display_sample_data_Click();
    void item_displace_goalline_Click();
    // The open dialog: given the initial folder, returns the chosen path or "" (tests
    // replace it; the program shows a file dialog).
    static std::function<std::string(const std::string& folder)>& Open_Dialog();
    QLabel* Label_read_framesize = nullptr;
    QLineEdit* Text_filename = nullptr;
    QLabel* Label_heat_time = nullptr;
    QLabel* Label_field = nullptr;
    QMenu* Menu_Form = nullptr;
    QMenu* Menu_x_extension = nullptr;
    QMenu* menu_crop_size = nullptr;
    QAction* item_open_file = nullptr;
    QAction* item_last_heat = nullptr;
    QAction* item_close_file = nullptr;
    QAction* item_displace_goalline = nullptr;
    QAction* item_display_sample_data = nullptr;
    QAction* item_extension[3] = {};
    QAction* item_crop_size[3] = {};
    // A key press as the keyboard hook sees it, at its delivery to target: IWindowsHook_HookProc,
    // remembering the press when it moved the goal line. True when the press moved the focus
    // to the slider from target: the press has then been handed to the slider, and target
    // must not have it.
    bool Hook_Key_Press(QWidget* target, const QKeyEvent& press);
    // A key press delivered to the slider: its key handler, which leaves alone a displace
    // the hook already made for that press.
    void Slider_Key_Press(const QEvent* press, int key_code);
    // The recording last chosen or opened for viewing ("" none), and how it is shown: as
    // fields or frames, its heat start (milliseconds of the recording's clock, 0: never
    // started), the heat time of the image on show, and the goal line's displacement.
    const std::string& Viewed_Path() const { return m_Viewing.file_name; }
    bool Showing_Fields() const { return m_Viewing.show_fields; }
    int32_t Viewed_Start_Mill() const { return m_Viewing.start_pc_mill; }
    int32_t Heat_Time_On_Show() const { return m_Viewing.heat_time; }
    int32_t Goal_Displacement() const { return m_Viewing.goal_displacement; }
    // The slider's redraw is running.
    bool Slider_Busy() const { return m_Viewing.slider_busy; }
    // A recording is being opened (Handle_Open runs, its messages included): no heat
    // starts and no capture begins meanwhile.
    bool Open_Under_Way() const { return m_Viewing.opening; }

    // ==== Goal and split lines (form_kestrune_lines.cpp) ================================
    void Option_selected_camera_Click(int index);
    // Reads both lines from the settings. A setting that is not a line leaves its line as
    // it is; after reading both, a malformed one raises to the caller.
    void Read_Goal_Lines();
    void Draw_Goal_Line(int32_t pt1x, int32_t pt1y, int32_t pt2x, int32_t pt2y);
    void Draw_Goalline_Selection_Boxes();
    void Check_Within_Goal_Selection_Boxes(double X, double Y);
    // Mouse events of Picture_out (X, Y in its pixels; buttons as Qt reports them).
    void Picture_out_MouseDown(int button, double X, double Y);
    void Picture_out_MouseMove(int buttons, double X, double Y);
    void Picture_out_MouseUp(int button, double X, double Y);
    void Save_Goal_line();
    void Reset_Goal_Line(int Position);
    void item_reset_line_Click();
    void Clear_Picture(PictureBox* PB);
    // Line k (1 goal, 2 split) as it stands, and setting it (not saved).
    Line_Ends Line(int k) const;
    void Set_Line(int k, const Line_Ends& l);
    // The line the mouse edits (1 goal, 2 split, 0 none) and the colour lines are drawn in.
    int Edit_Line() const { return m_Lines.edit; }
    void Set_Edit_Line(int k) { m_Lines.edit = static_cast<int16_t>(k); }
    int32_t Line_Colour() const { return m_Lines.colour; }
    void Set_Line_Colour(int32_t colour) { m_Lines.colour = colour; }
    // Draws line k over the picture, moved sideways by dx pixels.
    void Draw_Line(int k, int32_t dx = 0);
    // Writes text over the picture in the lines' colour, Times of `points` points, from the
    // point at these shares of the picture's width and height.
    void Write_On_Picture(const QString& text, int points, double x_share, double y_share);
    QGroupBox* Frame_select_camera = nullptr;
    QRadioButton* Option_selected_camera[3] = {};  // 1 "Goal", 2 "Split"
    QAction* item_reset_line = nullptr;

    // ==== Setting times (form_kestrune_times.cpp) =======================================
    void Command_BOX_set_time_Click(int Index);
    // True when the time reached the recording's file.
    bool Set_Time(int16_t box, int32_t Heat_time, bool do_Split);
    bool Check_Read_Only();
    void Cmd_add_hundredth_Click();
    void Cmd_Notime_Click();
    void Cmd_DeadHeat_Click();
    void Cmd_Notime_MouseDown(int button);
    void Paint_cmd_100();
    void Paint_Notime();
    void Paint_Deadheat();
    void Loose_Focus();
    void item_disqualified_Click();
    void item_DNF_Click();
    void item_NoRank_Click();
    void Cmd_Split_Click();
    void Display_Goal_times();
    void Display_Split_times();
    void Set_Buttons();
    QPushButton* Command_BOX_set_time[6] = {};
    QPushButton* Cmd_add_hundredth = nullptr;
    QPushButton* Cmd_Split = nullptr;
    QPushButton* Cmd_Notime = nullptr;
    QPushButton* Cmd_DeadHeat = nullptr;
    QAction* item_disqualified = nullptr;
    QAction* item_DNF = nullptr;
    QAction* item_NoRank = nullptr;
    // The modifiers armed for the next box click, and the line times are set on (1 goal,
    // 2 split).
    bool Add_Hundredth_Armed() const { return m_Times.add_hundredth; }
    bool No_Time_Armed() const { return m_Times.no_time; }
    bool Dead_Heat_Armed() const { return m_Times.dead_heat; }
    int Timing_Line() const { return m_Times.timing_line; }
    void Set_Timing_Line(int k) { m_Times.timing_line = static_cast<int16_t>(k); }

    // ==== Result array and ranking (form_kestrune_ranking.cpp) ==========================
    void Handle_results();
    void Load_Result_Array();
    void Sort_Result_Array();
    void Display_Result_Array();
    void Clear_all_Results();
    void GoTo_Box(int rank);
    void GoTo_rank(int rank);
    void Show_Goal_Image(int rank);  // the image of that rank's goal time; beeps when none
    void Goto_SplitTime(int rank);
    // The results window (its labels; made on first use) and the emptying of its rows.
    kestrune::Form_Kest_Results* Results_Window();
    void Clear_Results_Display();
    kestrune::Form_Kest_Results* Form_Kest_Results = nullptr;

    // ==== Menus and hidden commands (form_kestrune_menus.cpp) ===========================
    // Puts the menu bar (Form, Diagnostics, Print, Debug, Crop size, Help) and each menu's
    // items in their order once every concern has built its items; items a menu holds
    // beyond the known ones keep a place at its end. The constructor calls it last.
    void Order_Menus();
    // Opening the Form menu: with Alt held, "Trap errors" is shown and the Debug menu's
    // visibility inverted. Opening the Print menu: with Ctrl held, the Debug menu is shown.
    void Menu_Form_Click();
    void menu_print_Click();
    bool Debug_Menu_Visible() const;
    void item_show_result_Click();
    void item_event_registration_Click();
    void item_open_event_file_Click();
    void item_No_event_file_Click();
    void item_show_settings_Click();
    void item_Select_Video_Source_Click();
    // Exit (Ctrl+X); while a heat runs or a capture is held the operator is asked first.
    void item_Exit_Click();
    void item_dog_name_Click();
    void Enter_Print_Dog_name();
    void item_HDMI_performance_Click();
    void item_JPEG_Benchmark_Click();
    void JPEG_bench_to_mess();
    void item_about_Click();
    void item_DLL_available_Click();
    void item_pic_size_Click();
    void item_file_properties_Click();
    // "ZK3 Properties": the properties report of the recording open for viewing in a
    // message box; without one, a message saying so.
    void item_zk3_properties_Click();
    void item_timestamp_report_Click();
    void item_test_XML_Click();
    void item_dump_present_XML_Click();
    void item_test1_Click();
    // The lamp on for two seconds, switched off by a timer (the window stays live).
    void item_Blink_LED_Click();
    bool Blink_Running() const;
    void item_validate_folder_Click();
    void item_timer_Click();
    void item_misbehave_Click();
    void item_misbehave_untrapped_Click();
    void Misbehave_trapped();
    void Misbehave_untrapped();
    QMenu* menu_debug = nullptr;
    QMenu* Menu_notime = nullptr;
    QMenu* menu_diagnostics = nullptr;
    QMenu* menu_trap_errors = nullptr;
    QMenu* menu_help = nullptr;
    QAction* item_show_result = nullptr;
    QAction* item_event_registration = nullptr;
    QAction* item_open_event_file = nullptr;
    QAction* item_No_event_file = nullptr;
    QAction* item_show_settings = nullptr;
    QAction* item_Select_Video_Source = nullptr;
    QAction* item_Exit = nullptr;
    QAction* item_HDMI_performance = nullptr;
    QAction* item_JPEG_Benchmark = nullptr;
    QAction* item_dog_name = nullptr;
    QAction* item_DLL_available = nullptr;
    QAction* item_pic_size = nullptr;
    QAction* item_timestamp_report = nullptr;
    QAction* item_file_properties = nullptr;
    QAction* item_zk3_properties = nullptr;
    QAction* item_test_XML = nullptr;
    QAction* item_dump_present_XML = nullptr;
    QAction* item_test1 = nullptr;
    QAction* item_Blink_LED = nullptr;
    QAction* item_validate_folder = nullptr;
    QAction* item_timer = nullptr;
    QAction* item_misbehave = nullptr;
    QAction* item_misbehave_untrapped = nullptr;
    QAction* item_about = nullptr;

    // ==== Photo-finish printing (form_kestrune_printing.cpp) ============================
    // The print commands: no recording open beeps; the printer dialog when the settings
    // ask for it or Alt is held (a cancelled dialog cancels the print); then the page.
    void item_print_frame_Click();
    void item_print_series_Click();
    // Printer selection only.
    void item_printer_dialog_Click();
    // Composes one page offscreen (the frame on show, or the goal photo series with the
    // result table) and prints it with the progress window. False when nothing was printed.
    bool Print_Frame(bool series);
    // How the picture shows an image of the viewed recording (its size on the screen and in
    // its pixels, field mode, the line on show and its colour, the sample data): the series'
    // goal photos are made with it, from the recording, as the slider's redraw draws them.
    Goal_Photo_View Goal_Photo_View_On_Show() const;
    QMenu* menu_print = nullptr;
    QAction* item_print_frame = nullptr;
    QAction* item_print_series = nullptr;
    QAction* item_printer_dialog = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    // The point (window coordinates) lies on the window's background, not on a control.
    bool On_Background(const QPoint& at) const;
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

    // Lays the controls out in one column, tighter, or in two, so that they fit the height.
    void Fit_Controls_Column(int room_height);
    // Places the regions around the picture and sizes the window to fit its screen: the
    // controls arranged to the height, the picture shown at the scale the room leaves. A
    // window the window system sizes itself (maximized on Wayland) keeps its size and has
    // the regions laid out for it.
    void Lay_Out();
    // Places the regions for a client area of `room` (menu bar included); size_window: the
    // window is then sized to them, else it keeps its size.
    void Lay_Out_In(const QSize& room, bool size_window);
    // Hides "Control status" and gives its room back to the other regions.
    void Hide_Control_Status();
    // The window system has put the window on another screen: it is laid out for that
    // screen as at start-up.
    void Screen_Changed();

    // ---- Each concern's state, touched by its own file only ------------------------------
    // The objects the start-up makes (form_kestrune_startup.cpp); the concerns reach them
    // through Recording_Object(), Capture_Engine() and Start_Box_Kit().
    struct Objects_State {
        std::unique_ptr<cls_VideoFile_handler> recording;  // the recording-file object
        std::unique_ptr<cls_Capture_HDMI> capture;         // the capture engine
        std::unique_ptr<kit::InterfaceKit> start_box;      // the start box's interface kit
    } m_Objects;
    // The frame (form_kestrune.cpp): the picture's size and how it is shown.
    struct Frame_State {
        int32_t picture_width = 400;    // the picture before the X-stretch, pixels
        int32_t picture_height = 880;
        double x_stretch = 1;           // shown width = x_stretch x picture_width
        int32_t max_picture_height = 0; // the most height it is shown at (0: no limit)
        bool arranging = false;         // Arrange_form is re-arranging the window
        bool laying_out = false;        // Lay_Out_In is placing the regions and sizing the window
        QSize laid_out_for;             // the window size the regions were last placed for
        bool background_press = false;  // the last mouse press was on the window's background
    } m_Frame;
    // Capture start and end (form_kestrune_capture_end.cpp).
    struct Capture_State {
        bool held = false;              // a capture is held: frames are stored for it
        bool in_end = false;            // a capture's frames are being appended
        bool end_pending = false;       // a capture ended meanwhile: its end follows
        bool deferred_end = false;      // the end running is one that waited for an append
        bool close_after_end = false;   // the window was closed meanwhile
        uint64_t dropped_at_start = 0;  // frames dropped short when the capture began
        QString loss_recording;         // the recording the loss text was told for
        live::Click_Guard press{live::kShort_Button_Guard_Ms};
        live::Click_Guard release{live::kShort_Button_Guard_Ms};
    } m_Capture;
    // Live camera control (form_kestrune_live.cpp).
    struct Live_State {
        std::string capture_folder;     // where new recordings are made
        bool camera_unusable = false;   // the camera commands are greyed for the run
        bool live_view = false;         // the live picture is drawn
        int fps_timer = 0;              // the frame-rate display's timer (0: stopped)
        int32_t events_at_last_fps = -1;  // the engine's frame count at the last display
        bool in_frame_event = false;    // the frame handler is running
        bool abort_question_open = false;
        live::Click_Guard camera_click{live::kStart_Button_Guard_Ms};
        live::Click_Guard live_view_click{live::kShort_Button_Guard_Ms};
        live::Draw_Throttle throttle;   // live pictures drawn at most this often
        live::Step_Gate road;           // one step of the live road at a time
    } m_Live;
    // Opening, closing and scrubbing (form_kestrune_viewing.cpp).
    struct Viewing_State {
        std::string file_name;          // the recording chosen or opened for viewing
        std::string last_folder;        // the folder it came from
        bool show_fields = false;       // the slider steps through fields, not frames
        int32_t start_pc_mill = 0;      // its heat start (0: never started)
        int32_t heat_time = 0;          // the heat time of the image on show
        int32_t goal_displacement = 0;  // "Displace goalline": pixels the line is moved
        bool slider_busy = false;       // the slider's redraw is running
        bool opening = false;           // an open is under way (its messages included)
        live::Click_Guard key_hook_click{live::kKey_Hook_Guard_Ms};
        // The key press the hook last moved the goal line for (compared by address while
        // that press is delivered, never read through), and the mark the slider's key
        // handler reads.
        const QEvent* hook_displaced_key = nullptr;
        bool displace_key_taken = false;
        // The widget the press the hook is looking at goes to (nullptr: not known), whether
        // the hook moved the focus to the slider for it, and the mark that keeps the hook out
        // while that press is handed on to the slider.
        QWidget* hook_target = nullptr;
        bool hook_moved_focus = false;
        bool hook_passing_key = false;
    } m_Viewing;
    // Start-up and shut-down (form_kestrune_startup.cpp).
    struct Startup_State {
        std::string command_path;       // the recording named on the command line
        int32_t megabyte = 0;
        bool load_completed = false;    // Form_Load reached its end
        bool activated = false;         // the first activation ran
        bool unload_request_waits = false;  // a system unload request waits for a box to close
        bool hook_installed = false;    // the keyboard hook (an application event filter)
    } m_Startup;
    // Menus and hidden commands (form_kestrune_menus.cpp).
    struct Menus_State {
        std::string jpeg_bench_report;  // the last benchmark report
        int blink_timer = 0;            // the lamp's switch-off timer (0: none)
    } m_Menus;
    // Photo-finish printing (form_kestrune_printing.cpp).
    struct Printing_State {
        std::string dog_name;           // written over the next frame printed, then cleared
    } m_Printing;
    // The start box (form_kestrune_startbox.cpp).
    struct Start_Box_State {
        bool attached = false;          // the kit's last event was an attach
        bool led_test = false;          // the lamp test: a mouse button held on the lamp
    } m_Start_Box;
    // Recording initiation, heat start and finish (form_kestrune_heat.cpp).
    struct Heat_State {
        uint32_t start = 0;             // tick of the heat start (0: no heat running)
        std::string recording_path;     // the initiated recording ("" none)
        // The heat written into it: "event, heat number" as the header holds them.
        std::string recording_heat_text;
        int clock_timer = 0;            // the heat clock's timer (0: stopped)
        bool finishing = false;         // Heat finish is under way
        live::Click_Guard start_click{live::kStart_Button_Guard_Ms};
    } m_Heat;
    // Goal and split lines (form_kestrune_lines.cpp).
    struct Lines_State {
        Point_Type top[3];              // 1 goal, 2 split
        Point_Type bottom[3];
        int16_t edit = 0;               // the line the mouse edits (0: none)
        int32_t colour = 0x80FF80;      // the colour lines are drawn in
        // A drag of a line end: the end grabbed, where the mouse went down and the line then.
        int16_t grab = 0;
        int16_t drag_end = 0;
        int16_t down_x = 0, down_y = 0;
        Point_Type saved_top, saved_bottom;
        bool moved = false;
    } m_Lines;
    // Setting times (form_kestrune_times.cpp).
    struct Times_State {
        bool add_hundredth = false;     // "+ 1/100" armed
        bool no_time = false;           // "No Time" armed
        bool dead_heat = false;         // "Dead heat" armed
        No_Time_Kind no_time_kind = No_Time_Kind::No_Time;  // the choice the caption shows
        int16_t timing_line = 1;        // 1 goal times, 2 split times
        std::string mode_name;          // "Goal" or "Split", written over the picture
        live::Click_Guard split_click{live::kShort_Button_Guard_Ms};
    } m_Times;

    QVBoxLayout* controls_column_ = nullptr;
    QVBoxLayout* controls_column2_ = nullptr;  // the second column where one is too tall
    QHBoxLayout* status_row_ = nullptr;
};

}  // namespace kestrune
