// The race window's start-up, first activation, unload request and shut-down.
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QPointer>
#include <QSpinBox>
#include <cmath>
#include <memory>

#include "capture/capture_hdmi.h"
#include "capture/form_select_video.h"
#include "core/file_helpers.h"
#include "core/form_registry.h"
#include "core/globals.h"
#include "core/hooks.h"
#include "core/init.h"
#include "core/paint_box.h"
#include "core/settings.h"
#include "core/shutdown.h"
#include "core/time_helpers.h"
#include "core/trace.h"
#include "core/window_helpers.h"
#include "header/xml_text.h"
#include "imaging/picture_box.h"
#include "platform/app_data.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/instance_lock.h"
#include "platform/kit/interface_kit.h"
#include "platform/prompter.h"
#include "platform/unload_signals.h"
#include "race/compensations.h"
#include "race/event_window.h"
#include "race/form_kestrune.h"
#include "race/phidget_check.h"
#include "recording/video_file_handler.h"

namespace kestrune {

namespace {
std::string g_command_line;
}  // namespace

void Form_Kestrune::Set_Command_Line(const std::string& cmd) { g_command_line = cmd; }

void Form_Kestrune::Build_startup_controls() {}

// ---- Start-up --------------------------------------------------------------------------

void Form_Kestrune::Form_Load() {
    Trace("Form_Kestrune Form_Load g_Program_Ending = ", g_Program_Ending);
    Trace("*Form_Kestrune Form_Load, begin");
    if (g_Program_Ending) return;
    g_Start_Mill = int32_t(clock().tick());
    Place_On_Screen(this, Primary_Screen_Rect().topLeft());  // the primary screen's top left
    Test_Compiled();

    if (!Verify_Phidgets()) {
        prompter().message("Phidget software error!", MsgButtons::OK);
        End_Process(1);
        return;
    }

    Form_select_Video::Load();

    bool engine_ready = false;
    bool ended = false;
    Trap_Proc("Form_Load", [&] {
        Set_Recording_Object(std::make_unique<cls_VideoFile_handler>());
        Recording_Object().ID_string("Public");
        Recording_Object().Register_Close_Hook();
        hooks::Stop_all_cams = [this] { Stop_all_cams(); };

        // A data folder that cannot be made is said once, and the start-up goes on
        // without it: settings read there read as missing, and each write there fails with
        // its own message.
        bool folder_problem_said = false;
        {
            std::string folder, why;
            if (!ensure_app_data_folder(folder, why)) {
                prompter().message(why, MsgButtons::OK, MsgIcon::Exclamation);
                folder_problem_said = true;
            }
        }

        Init_Globals();
        Trace("*Computer name = " + g_Comp_Name + " Windows = " + g_OS_Version + " CPU = " +
              g_Comp_CPUBitness + " OS = " + g_Comp_OSBitness);
        Trace(" Kestrune starting, version = " + g_Version + " Computer = " + g_Comp_Name);

        if (G_compiled) {
            Trace("*Before InstallHook");
            Install_Hook();
            Trace("*After InstallHook");
        }
        if (g_Program_Ending) {
            ended = true;
            return;
        }

        m_Startup.command_path = Path_from_Command(g_command_line);
        Trace("command_dollar ", m_Startup.command_path);
        // The slider shows no value tips (a QSlider has none).

        Load_Event_Window_Hidden();

        std::string lock_problem;
        switch (Program_Instance_Lock().Try_Take(g_AppData_Folder, lock_problem)) {
        case Instance_Lock::Result::Taken:
            // No other copy runs on this data folder: the temporaries a copy killed in the
            // middle of a save left beside the settings and the event file go now (a save
            // under way elsewhere keeps its own locked).
            file_io::remove_stale_temporaries(g_ini_File_Path);
            if (!g_Current_Event_File.empty() && g_Current_Event_File != "N/A")
                file_io::remove_stale_temporaries(g_Current_Event_File);
            break;
        case Instance_Lock::Result::Held_Elsewhere:
            hide();
            prompter().message("A previous instance of Kestrune is running!", MsgButtons::OK);
            End_Process(0);
            ended = true;
            return;
        case Instance_Lock::Result::Cannot_Open:
            // No other copy holds it: this one runs on without the lock, and the operator
            // learns why once.
            Trace("*Form_Load: no instance lock: " + lock_problem);
            if (!folder_problem_said) prompter().message(lock_problem, MsgButtons::OK, MsgIcon::Exclamation);
            break;
        }

        m_Startup.megabyte = 1048576;
        g_Checks_Done_Mill = int32_t(clock().tick());

        Check_For_Phidget();
        if (m_Phidget_Present) {
            m_Objects.start_box = kit::InterfaceKit::create(this);
            Connect_Phidget_Events();
            Start_Box_Kit()->Open(0);
            clock().pump();
            Do_Sleep(1000, true);
            Trace("*Phidget present " + Start_Box_Kit()->DeviceName() + "/" + Start_Box_Kit()->DeviceType() +
                  "/" + Start_Box_Kit()->LibraryVersion());
            clock().pump();
        }

        load_Capture_Folder();
        Trace("Form_Load, after load_Capture_Folder");

        g_Event_Files_Folder = Get_AppUserData_Folder() + "/Kestrune Event Files/";
        if (Label_event) Label_event->setText(QString::fromStdString(Event_name()));

        const std::string heat = Read_INI("Settings", "Heat_ID", g_ini_File_Path, "1");
        const int heat_no = int(xmltext::parse_number(heat, -32768, 32767));
        if (UpDown_heat) UpDown_heat->setValue(heat_no);

        Place_On_Screen(this, Primary_Screen_Rect().topLeft());
        Load_Compensations();

        if (menu_debug) menu_debug->menuAction()->setVisible(false);
        if (Menu_notime) Menu_notime->menuAction()->setVisible(false);
        if (Label_read_framesize) Label_read_framesize->clear();

        Check_Attached();
        Trace("*Command_dollar = ", m_Startup.command_path);

        if (!m_Phidget_Present) {
            if (QWidget* f = Control("Frame_Control_box")) f->setEnabled(false);
            for (const char* name : {"Label_attached", "Label_Phidget_attached"}) {
                if (auto* l = findChild<QLabel*>(QString::fromLatin1(name))) {
                    l->setText(QStringLiteral("No Phidget drivers"));
                    l->setEnabled(false);
                }
            }
            for (QWidget* w : findChildren<QWidget*>()) {
                if (w->objectName().startsWith(QLatin1String("Shape_circle1"))) w->hide();
            }
        }

        Set_Capture_Engine(std::make_unique<cls_Capture_HDMI>());
        Engine_Created();
        engine_ready = true;

        Option_selected_camera_Click(1);
        Read_Last_Crop();
        Read_Goal_Lines();

        if (auto* led = qobject_cast<QFrame*>(Control("Picture_LED"))) led->setFrameShape(QFrame::NoFrame);

        Measure_Max_Picture_Height();

        Trace("Form_Kestrune Form_Load, end");
        m_Startup.load_completed = true;
    });
    if (ended) return;
    // A start-up cut short before the capture engine was ready never offers camera commands
    // that would fail. A step after it (the lines read from the settings) leaves the camera
    // usable.
    if (!engine_ready || !Capture_Engine()) Disable_Camera_Commands();
}

// ---- The objects it makes --------------------------------------------------------------

void Form_Kestrune::Set_Recording_Object(std::unique_ptr<cls_VideoFile_handler> object) {
    m_Objects.recording = std::move(object);
}

void Form_Kestrune::Set_Capture_Engine(std::unique_ptr<cls_Capture_HDMI> engine) {
    m_Objects.capture = std::move(engine);
}

// ---- First activation ------------------------------------------------------------------

void Form_Kestrune::Form_Activate() {
    Trace("Form_Kestrune Form_Activate g_Program_Ending = ", g_Program_Ending);
    if (g_Program_Ending) return;
    Trace("Form_Activate me_Activated = ", m_Startup.activated);
    if (m_Startup.activated) return;
    m_Startup.activated = true;

    // Each step on its own: a failing step is skipped.
    auto step = [](auto&& body) {
        try {
            body();
        } catch (...) {
            Trace_Dropped_Error("Form_Activate, a step");
        }
    };
    step([&] {
        if (Slider_play->isVisible()) Slider_play->setFocus();
    });
    for (int i = 0; i < 6; ++i) {
        step([&] {
            if (Picture_dognum[i]) Paint_box(Picture_dognum[i], int16_t(i + 1));
        });
    }
    step([&] { Check_Attached(); });
    step([&] { Slider_play->setTickInterval(3); });
    step([&] {
        if (!m_Startup.command_path.empty() && FileExists(m_Startup.command_path)) {
            Handle_Open(m_Startup.command_path);
            Slider_play_Scroll();
        }
    });
    step([&] { setWindowTitle(windowTitle() + " " + QString::fromStdString(g_Version)); });
}

// ---- Keyboard hook ---------------------------------------------------------------------

void Form_Kestrune::Install_Hook() {
    if (m_Startup.hook_installed || !qApp) return;
    qApp->installEventFilter(this);
    m_Startup.hook_installed = true;
}

void Form_Kestrune::Remove_Hook() {
    if (!m_Startup.hook_installed) return;
    if (qApp) qApp->removeEventFilter(this);
    m_Startup.hook_installed = false;
}

bool Form_Kestrune::eventFilter(QObject* watched, QEvent* e) {
    // One call per key press: at its delivery to the focus widget (or, with no focus
    // widget, to its window), not again while it travels up to the parents.
    if (m_Startup.hook_installed && e->type() == QEvent::KeyPress && watched->isWidgetType()) {
        QWidget* target = QApplication::focusWidget();
        if (!target) target = QApplication::activeWindow();
        if (watched == target && Hook_Key_Press(target, *static_cast<QKeyEvent*>(e))) return true;
    }
    return QMainWindow::eventFilter(watched, e);
}

// ---- Unload and shut-down --------------------------------------------------------------

void Form_Kestrune::Form_QueryUnload(bool& cancel, int unload_mode) {
    (void)cancel;
    (void)unload_mode;
    if (g_Program_Ending) return;
    Remove_Hook();
    Kestrune_End();
}

void Form_Kestrune::Exit_Program() {
    Remove_Hook();
    g_Program_Ending = true;
    Kestrune_End();
}

void Form_Kestrune::System_Unload_Request(int signo) {
    Trace("*System_Unload_Request ", Unload_Signal_Name(signo), " g_Program_Ending = ", g_Program_Ending);
    if (g_Program_Ending) return;
    if (QWidget* box = QApplication::activeModalWidget()) {
        // A box or dialog waits for the operator: unloading under it would pull the windows
        // away from the code that waits. Nobody may be there to answer (a system shut-down),
        // so each box is closed as its own close box closes it (the Esc answer: Cancel, No,
        // or OK where it is the only button; a box that has no such answer stays), the code
        // that waited goes on with that answer, and the request is taken once none is open.
        box->close();
        if (!m_Startup.unload_request_waits) {
            m_Startup.unload_request_waits = true;
            auto id = std::make_shared<TimerId>(0);
            *id = clock().start_timer(100, false, [self = QPointer<Form_Kestrune>(this), id, signo] {
                if (QWidget* open = QApplication::activeModalWidget(); self && open && !g_Program_Ending) {
                    open->close();
                    return;
                }
                clock().stop_timer(*id);
                if (!self) return;
                self->m_Startup.unload_request_waits = false;
                self->System_Unload_Request(signo);
            });
        }
        return;
    }
    close();  // the close box's way: it waits for an append under way, then shuts down
}

void Form_Kestrune::Kestrune_End() {
    const bool completed = Trap_Proc("Kestrune_end", [&] {
        Trace("Kestrune_End g_Program_Ending = ", g_Program_Ending);
        g_Program_Ending = true;
        Trace("*Kestrune_end, begin");

        // A capture still held keeps its frames: they are appended before the camera
        // stops and the engine goes.
        if (Capture_Held()) {
            Trace("*Kestrune_end, ending the held capture");
            End_Held_Capture();
        }
        Stop_Camera();

        Trace("Kestrune_End Set obj_Capture_HDMI = Nothing before ");
        Trace("1 IsObject((obj_Capture_HDMI) = ", Capture_Engine() != nullptr);
        Set_Capture_Engine(nullptr);
        Trace("2 IsObject((obj_Capture_HDMI) = ", Capture_Engine() != nullptr);
        // The engine's release has ended its stream (the stop waits for the stream's own
        // end), so no fixed waits follow: the events already queued run, and that is all.
        Trace("Kestrune_End Set obj_Capture_HDMI = Nothing after ");
        Trace("*Kestrune_1");
        Drain_Pending_Events();
        Trace("*Kestrune_2");
        Kill_dumps("Kestrune");
        Unload_All_Forms();
        Trace("*Kestrune_end,  before end forms.count = ", Loaded_Form_Count());
        Trace("*Kestrune_end,  after end");
        Program_Instance_Lock().Release();
    });
    // A shut-down cut short by an error still unloads the windows left (their unload
    // handlers save what they hold) so the program ends instead of running on unseen.
    if (!completed) {
        Trap_With(
            TrapMode::Always, [] { Unload_All_Forms(); },
            [](const ErrorReportArgs& a) { Trace("*Kestrune_end, unloading after an error failed: " + a.description); });
        Program_Instance_Lock().Release();
    }
}

// ---- Delays ----------------------------------------------------------------------------

void Form_Kestrune::Load_Compensations() {
    Trap_Proc("Load_Compensations", [] { Load_Compensations_From_Settings(); });
}

}  // namespace kestrune
