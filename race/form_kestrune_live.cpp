// Live camera control: starting and stopping the camera, each live frame (the arm, storing
// while a capture is held, the throttled live view, Esc), the live-view button, the frame
// rate display and the capture folder.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "capture/capture_hdmi.h"
#include "core/busy_guard.h"
#include "core/crop_text.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/time_helpers.h"
#include "core/trace.h"
#include "imaging/device_context.h"
#include "imaging/picture_box.h"
#include "imaging/video_buffer.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "race/form_kestrune.h"
#include "race/live_rules.h"
#include "race/shape.h"
#include "recording/video_file_handler.h"

namespace kestrune {

namespace {

constexpr int32_t kArm_Blue = Colour_RGB(0, 0, 255);
constexpr int32_t kArm_Red = Colour_RGB(255, 0, 0);

// A label that reports a click.
class Click_Label : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> on_click;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        QLabel::mouseReleaseEvent(e);
        if (on_click) on_click();
    }
};

void set_colour(QLabel* l, int32_t colour) {
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour_to_qcolor(colour));
    l->setPalette(pal);
}

}  // namespace

std::function<std::string(QWidget*, const std::string&)>& Form_Kestrune::Folder_Dialog() {
    static std::function<std::string(QWidget*, const std::string&)> dialog =
        [](QWidget* owner, const std::string& folder) {
            // A folder that does not exist (the default text) opens the dialog at the home
            // folder rather than typing the text into the dialog's name box.
            const QString start = QFileInfo(QString::fromStdString(folder)).isDir() ? QString::fromStdString(folder)
                                                                                     : QDir::homePath();
            return QFileDialog::getExistingDirectory(owner, QString(), start, QFileDialog::ShowDirsOnly)
                .toStdString();
        };
    return dialog;
}

void Form_Kestrune::Build_live_controls() {
    Command_start_camera = new QPushButton(QStringLiteral("Start camera"));
    Command_start_camera->setObjectName(QStringLiteral("Command_start_camera"));
    connect(Command_start_camera, &QPushButton::clicked, this, [this] { Command_start_camera_Click(); });
    cmd_live_view = new QPushButton(QStringLiteral("Live view off"));
    cmd_live_view->setObjectName(QStringLiteral("cmd_live_view"));
    connect(cmd_live_view, &QPushButton::clicked, this, [this] { cmd_live_view_Click(); });

    auto* arm_row = new QWidget;
    arm_row->setObjectName(QStringLiteral("Live_arm_row"));
    auto* row = new QHBoxLayout(arm_row);
    row->setContentsMargins(0, 0, 0, 0);
    Picture_arm = new PictureBox;
    Picture_arm->setObjectName(QStringLiteral("Picture_arm"));
    Picture_arm->setInnerSize(48, 48);
    Picture_arm->setFixedSize(Picture_arm->sizeHint());
    Picture_arm->setBackColor(Colour_RGB(255, 255, 255));
    auto* labels = new QVBoxLayout;
    Label_running_fps = new QLabel(QStringLiteral("0 f/s"));
    Label_running_fps->setObjectName(QStringLiteral("Label_running_fps"));
    set_colour(Label_running_fps, kArm_Blue);
    Label_Coll_count = new QLabel(QStringLiteral("0 "));
    Label_Coll_count->setObjectName(QStringLiteral("Label_Coll_count"));
    Label_Coll_count->hide();
    labels->addWidget(Label_running_fps);
    labels->addWidget(Label_Coll_count);
    row->addWidget(Picture_arm);
    row->addLayout(labels);
    row->addStretch();

    Controls_Column()->addWidget(Command_start_camera);
    Controls_Column()->addWidget(cmd_live_view);
    Controls_Column()->addWidget(arm_row);

    auto* folder = new Click_Label(QStringLiteral("Capture folder"));
    folder->on_click = [this] { Label_capture_folder_Click(); };
    Label_capture_folder = folder;
    Label_capture_folder->setObjectName(QStringLiteral("Label_capture_folder"));
    Label_capture_folder->setCursor(Qt::PointingHandCursor);
    Label_capture_fault = new QLabel;
    Label_capture_fault->setObjectName(QStringLiteral("Label_capture_fault"));
    set_colour(Label_capture_fault, kArm_Red);
    Label_capture_fault->hide();
    Label_video_source = new QLabel;
    Label_video_source->setObjectName(QStringLiteral("Label_video_source"));
    Label_video_source->hide();
    // These texts have any length (a deep folder, a fault, a camera's name and format): the
    // row is cut at the window's edge instead of widening the window past the screen or over
    // the start-box panel beside it. The folder keeps the room its text needs where there is
    // room; a fault and the source take what is left.
    Label_capture_folder->setMinimumWidth(1);
    Status_Row()->addWidget(Label_capture_folder);
    for (QLabel* l : {Label_capture_fault, Label_video_source}) {
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        Status_Row()->addWidget(l, 1);
    }
}

void Form_Kestrune::Choose_Video_Source() {
    // A source saved earlier is looked for first (its message when it is gone).
    if (cls_Capture_HDMI::Has_Saved_Source() && Capture_Engine()->Set_Source_from_Saved()) return;
    if (!Capture_Engine()->Set_Source_First()) return;
    const QString text = QStringLiteral("Video source: \"%1\" %2, the first listed (\"Select Video Source\" chooses another)")
                             .arg(QString::fromStdString(Capture_Engine()->Current_FriendlyName()),
                                  QString::fromStdString(Capture_Engine()->Current_PropertyString()));
    Trace("*Choose_Video_Source: " + text.toStdString());
    Label_video_source->setText(text);
    Label_video_source->setToolTip(text);  // the whole text where the row cuts it
    Label_video_source->show();
}

void Form_Kestrune::Disable_Camera_Commands() {
    Trace("*Form_Load: start-up incomplete, camera commands disabled");
    m_Live.camera_unusable = true;
    for (const char* name : {"Command_start_camera", "Cmd_capture", "Command_initiate_file"}) {
        if (QWidget* w = Control(name)) w->setEnabled(false);
    }
}

void Form_Kestrune::Set_Capture_Folder(const std::string& folder) { m_Live.capture_folder = folder; }

void Form_Kestrune::Set_Live_View(bool on) { m_Live.live_view = on; }

void Form_Kestrune::Engine_Created() {
    if (!Capture_Engine()) return;
    connect(Capture_Engine(), &cls_Capture_HDMI::HDMIreceived, this, [this] { obj_Capture_HDMI_HDMIreceived(); });
    QPointer<Form_Kestrune> self(this);
    // The frame-rate display runs from start-up.
    if (m_Live.fps_timer == 0)
        m_Live.fps_timer = clock().start_timer(live::kFps_Timer_Ms, false, [self] {
            if (self) self->Timer_2_Timer();
        });
}

bool Form_Kestrune::Camera_Running() const {
    return Command_start_camera && Command_start_camera->text() != QLatin1String("Start camera");
}

void Form_Kestrune::Show_Capture_Fault(const std::string& why) {
    // Frames that still arrive are ignored from here on.
    g_Error_Flag = true;
    Trace("*Capture fault: " + why);
    if (Label_capture_fault) {
        Label_capture_fault->setText(QStringLiteral("Capture fault: ") + QString::fromStdString(why) +
                                     QStringLiteral(" (start the camera again)"));
        Label_capture_fault->setToolTip(Label_capture_fault->text());  // the whole text where the row cuts it
        Label_capture_fault->show();
    }
    // Each step on its own: the fault is shown and the camera set back whatever fails.
    auto step = [](auto&& body) {
        try {
            body();
        } catch (...) {
            Trace_Dropped_Error("Show_Capture_Fault, a step");
        }
    };
    step([&] {
        if (Capture_Engine()) Capture_Engine()->Stop_Capture();
    });
    // The frames a held capture stored before the fault are appended, not lost.
    step([&] {
        if (Capture_Held()) End_Held_Capture();
    });
    step([&] {
        if (Command_start_camera) Command_start_camera->setText(QStringLiteral("Start camera"));
    });
}

// ---- The live road, one step at a time --------------------------------------------------

Form_Kestrune::Live_Road_Step::Live_Road_Step(Form_Kestrune& w, bool admits_capture_switch)
    : w_(w), step_(w.m_Live.road, admits_capture_switch) {
    // The recording's disk waits (header stores and flushes) let the window's events run;
    // those of the live road wait at the gate.
    if (step_.outermost() && w_.Has_Recording_Object())
        w_.Recording_Object().Set_Disk_Waiter([](const std::function<void()>& work) { Disk_Waiter()(work); });
}

Form_Kestrune::Live_Road_Step::~Live_Road_Step() {
    // The waiting events run after this (the gate's step ends last), each as its own step.
    if (step_.outermost() && w_.Has_Recording_Object()) w_.Recording_Object().Set_Disk_Waiter(nullptr);
}

void Form_Kestrune::Pass_Live_Road(live::Step_Gate::Kind kind, const char* what, std::function<void()> event) {
    const size_t before = m_Live.road.waiting();
    if (m_Live.road.pass(kind, std::move(event))) return;
    Trace("*Live road: ", what, " waits for the step under way (", before, " before it)");
}

// ---- Start and stop --------------------------------------------------------------------

void Form_Kestrune::Command_start_camera_Click() {
    if (!m_Live.camera_click.accept(clock().tick())) return;
    Trap_Proc("Command_start_camera_Click", [&] {
        Trace("*Command_start_camera_Click, caption = ", Command_start_camera->text().toStdString());
        if (!Capture_Engine()) Raise(err::ObjectRequired, "Object required");
        if (!Capture_Engine()->SourcePropFound()) Choose_Video_Source();
        // The frames of a capture still held are appended before the camera changes.
        if (Capture_Held()) End_Held_Capture();
        Recording_Object().Close_File();
        // "Set times" goes with the recording it served, its highlights with it.
        Frame_settimes->hide();
        Set_Buttons();
        Text_filename->clear();
        Clear_Picture(Picture_out);
        if (Command_start_camera->text() == QLatin1String("Start camera")) {
            Command_start_camera->setText(QStringLiteral("Stop camera"));
            Check_Attached();
            Do_Close();
            Start_camera();
            m_Live.live_view = true;
        } else {
            Do_Stop_Cams();
            Label_running_fps->setText(QString());
        }
        Label_heat_time->setText(QStringLiteral("00:00,00"));
        Arrange_form();
        Read_Goal_Lines();
        Set_Edit_Line(1);
        Frame_dogs_Heat->hide();
        Trace("*Command_start_camera_Click, end  ");
    });
}

void Form_Kestrune::Start_camera() {
    // A new run starts clean: no earlier fault stops its frames.
    g_Error_Flag = false;
    if (Label_capture_fault) Label_capture_fault->hide();
    const Crop_Size crop = Chosen_Crop();
    const int16_t cx = int16_t(crop.x), cy = int16_t(crop.y);
    Capture_Engine()->set_HDMI_Crop(cx, cy);
    Capture_Engine()->set_MaxFrames(0);
    Capture_Engine()->set_Do_CROP(true);
    Capture_Engine()->Capture_Run();
    // A menu crop larger than the camera's frame is cut down to the frame by the engine: the
    // live picture takes the size really used, which the frame-size label shows.
    const int32_t used_x = Capture_Engine()->Crop_X(), used_y = Capture_Engine()->Crop_Y();
    if (used_x > 0 && used_y > 0 && (used_x != cx || used_y != cy)) {
        Trace("*Start_camera: crop " + std::to_string(cx) + "*" + std::to_string(cy) + " cut to the frame, " +
              std::to_string(used_x) + "*" + std::to_string(used_y) + " used");
        Label_read_framesize->setText(QStringLiteral("%1*%2").arg(used_x).arg(used_y));
        Set_Cropping(used_x, used_y);
    }
    m_Live.events_at_last_fps = -1;
    if (m_Live.fps_timer == 0) {
        QPointer<Form_Kestrune> self(this);
        m_Live.fps_timer = clock().start_timer(live::kFps_Timer_Ms, false, [self] {
            if (self) self->Timer_2_Timer();
        });
    }
}

void Form_Kestrune::Do_Stop_Cams() {
    if (Capture_Held()) End_Held_Capture();
    Command_start_camera->setText(QStringLiteral("Start camera"));
    Stop_Camera();
}

void Form_Kestrune::Stop_Camera() {
    Trace("*Stop_Camera");
    auto step = [](auto&& body) {
        try {
            body();
        } catch (...) {
            Trace_Dropped_Error("Stop_Camera, a step");
        }
    };
    step([&] {
        if (Capture_Held()) End_Held_Capture();
    });
    step([&] {
        clock().stop_timer(m_Live.fps_timer);
        m_Live.fps_timer = 0;
    });
    step([&] {
        if (Capture_Engine()) Capture_Engine()->Stop_Capture();
    });
    // The stop returns once the stream has ended; no fixed wait after it.
    step([&] {
        if (Capture_Engine()) Capture_Engine()->Wait_Stream_End(live::kCamera_Stop_Bound_Ms);
    });
    step([&] { Clear_Running_arm(); });
    Trace("*Stop_Camera end");
}

void Form_Kestrune::Clear_Running_arm() {
    if (Picture_arm) {
        Picture_arm->Cls();
        Picture_arm->Refresh();
    }
    if (Label_running_fps) Label_running_fps->setText(QString());
}

// ---- Each live frame -------------------------------------------------------------------

void Form_Kestrune::obj_Capture_HDMI_HDMIreceived() {
    if (g_Error_Flag) return;
    HDMI_event();
}

void Form_Kestrune::HDMI_event() {
    if (g_Program_Ending || !Capture_Engine()) return;
    const auto on_error = [&](const ErrorReportArgs& a) {
        Show_Capture_Fault("live frame: " + a.description);
        ZKX_Error_Handler(a.description, a.number, a.line, Race_Window_Location("HDMI_event"), a.extra);
    };
    bool escape = false;
    {
        // A frame that comes while another is being handled (its error report open) is left out.
        Busy_Guard busy(m_Live.in_frame_event);
        if (!busy.entered()) return;
        Trap_With(
            TrapMode::Compiled,
            [&] {
                const int32_t arm = Capture_Held() ? kArm_Red : kArm_Blue;
                Capture_Engine()->Draw_Running_Arm_2(*Picture_arm, arm);
                if (Capture_Held()) {
                    Capture_Engine()->Store_HDMI_Buffer();
                    QString text = QString::number(g_HDMI_Buffer.Count());
                    if (Capture_Engine()->Store_Full()) text += QStringLiteral(" (memory full)");
                    Label_Coll_count->setText(text);
                    Label_Coll_count->repaint();
                }
                if (m_Live.live_view) {
                    if (!m_Live.throttle.due(clock().tick())) return;
                    Capture_Engine()->Draw_Cropped_DIB(*Picture_out);
                    Draw_Line(Edit_Line() == 2 ? 2 : 1);
                    Draw_Goalline_Selection_Boxes();
                    Write_On_Picture(Edit_Line() == 1 ? QStringLiteral("Goal") : QStringLiteral("Split"), 52, 0.35,
                                     0.9);
                    Picture_out->Refresh();
                }
                escape = Escape_Pressed();
            },
            on_error);
    }
    // The abort question is asked once the frame is done: the frames that come while it is
    // open are handled as any other, drawn, counted and stored while a capture is held.
    if (escape) Trap_With(TrapMode::Compiled, [&] { Do_Abort(); }, on_error);
}

void Form_Kestrune::Do_Abort() {
    // Holding Esc asks once: frames handled while the question is open do not ask again.
    Busy_Guard open(m_Live.abort_question_open);
    if (!open.entered()) return;
    Trap_Proc("Do_Abort", [&] {
        // The heat the question is about: a start signal handled while it is open starts
        // another heat, which the answer leaves running.
        const uint32_t asked_for = Heat_Start();
        // Return keeps the heat: Cancel is the default.
        const MsgResult r = prompter().message("Aborting heat  are you sure?", MsgButtons::OKCancel,
                                               MsgIcon::Question, "Velkoran Aborting Heat", MsgDefault::Button2);
        if (r != MsgResult::OK) return;
        if (Heat_Start() != asked_for) {
            Trace("*Do_Abort: a heat started while the question was open; it runs on");
            return;
        }
        Clear_Heat_Start();
        Label_heat_time->setText(QStringLiteral("Aborted"));
    });
}

// ---- Live view and frame rate -----------------------------------------------------------

void Form_Kestrune::cmd_live_view_Click() {
    if (!m_Live.live_view_click.accept(clock().tick())) return;
    if (cmd_live_view->text() == QLatin1String("Live view on")) {
        cmd_live_view->setText(QStringLiteral("Live view off"));
        m_Live.live_view = true;
    } else {
        cmd_live_view->setText(QStringLiteral("Live view on"));
        m_Live.live_view = false;
        Picture_out->Cls();
        Picture_out->Refresh();
    }
}

void Form_Kestrune::Timer_2_Timer() { Update_Running_Fps(); }

void Form_Kestrune::Update_Running_Fps() {
    if (g_Program_Ending || !Capture_Engine()) return;
    Trap_Proc("Update_Running_Fps", [&] {
        const int16_t r = Capture_Engine()->Running_Fps();
        const int32_t events = Capture_Engine()->HDMI_events();
        const bool frames_came = events != m_Live.events_at_last_fps;
        m_Live.events_at_last_fps = events;
        const live::Fps_Label l = live::Fps_Label_For(r, frames_came, Label_running_fps->text().toStdString());
        if (r > 0) g_Running_Fps = r;
        if (l.changed) {
            Label_running_fps->setText(QString::fromStdString(l.caption));
            Label_running_fps->show();
        }
        set_colour(Label_running_fps, l.red ? kArm_Red : kArm_Blue);
        Label_running_fps->repaint();
    });
}

// ---- Capture folder --------------------------------------------------------------------

void Form_Kestrune::load_Capture_Folder() {
    Trap_Proc("load_Capture_Folder", [&] {
        m_Live.capture_folder = Read_INI("Settings", "save_folder", g_ini_File_Path, "Click to change!");
        Label_capture_folder->setText(QString::fromStdString(m_Live.capture_folder));
        Label_capture_folder->setToolTip(QString::fromStdString(m_Live.capture_folder));
    });
}

void Form_Kestrune::Label_capture_folder_Click() {
    Trap_Proc("Label_capture_folder_Click", [&] {
        const std::string chosen = Folder_Dialog()(this, m_Live.capture_folder);
        if (chosen.empty()) return;
        m_Live.capture_folder = chosen;
        Write_INI("Settings", "save_folder", chosen, g_ini_File_Path);
        load_Capture_Folder();
    });
}

}  // namespace kestrune
