// Recording initiation, heat start and finish.
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "capture/capture_hdmi.h"
#include "core/busy_guard.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/time_helpers.h"
#include "core/trace.h"
#include "imaging/video_buffer.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "race/capture_folder.h"
#include "race/event_window.h"
#include "race/form_kestrune.h"
#include "race/form_kestrune_settings.h"
#include "race/live_rules.h"
#include "race/recording_name.h"
#include "race/start_sound.h"
#include "recording/video_file_handler.h"

namespace kestrune {

namespace {

std::string time_of_day() { return live::Time_Of_Day_Text(clock().local_ms()); }

}  // namespace

void Form_Kestrune::Build_heat_controls() {
    Command_initiate_file = new QPushButton(QStringLiteral("Initiate file"));
    Command_initiate_file->setObjectName(QStringLiteral("Command_initiate_file"));
    connect(Command_initiate_file, &QPushButton::clicked, this, [this] { Command_initiate_file_Click(); });
    Command_start_heat = new QPushButton(QStringLiteral("Start heat"));
    Command_start_heat->setObjectName(QStringLiteral("Command_start_heat"));
    Command_start_heat->setEnabled(false);  // enabled while the start box is attached
    connect(Command_start_heat, &QPushButton::clicked, this, [this] { Command_start_heat_Click(); });
    Command_finish = new QPushButton(QStringLiteral("Heat finish"));
    Command_finish->setObjectName(QStringLiteral("Command_finish"));
    connect(Command_finish, &QPushButton::clicked, this, [this] { Command_finish_Click(); });
    Controls_Column()->addWidget(Command_initiate_file);
    Controls_Column()->addWidget(Command_start_heat);
    Controls_Column()->addWidget(Command_finish);
}

bool Form_Kestrune::Initiated_File_Held() const {
    return !m_Heat.recording_path.empty() && Has_Recording_Object() && !Recording_Object().File_open() &&
           Recording_Object().File_name() == m_Heat.recording_path;
}

void Form_Kestrune::End_Initiation() {
    Trace("*End_Initiation ", m_Heat.recording_path);
    const std::string ended = m_Heat.recording_path;
    m_Heat.recording_path.clear();
    m_Heat.start = 0;
    clock().stop_timer(m_Heat.clock_timer);
    m_Heat.clock_timer = 0;
    if (ended.empty()) return;
    Write_INI("Settings", "last_file", ended, g_ini_File_Path);
    prompter().message("The initiated heat " + m_Heat.recording_heat_text + " was ended.\r\nIts recording is the last heat: " +
                       ended);
}

void Form_Kestrune::Set_Heat(const std::string& recording_path, uint32_t start) {
    m_Heat.recording_path = recording_path;
    m_Heat.start = start;
}

// ---- Initiation ------------------------------------------------------------------------

bool Form_Kestrune::Validate_Folder() {
    bool usable = false;
    Trap_Proc("Validate_Folder", [&] {
        const live::Folder_Check c = live::Check_Capture_Folder(Capture_Folder());
        switch (c.state) {
            case live::Folder_State::Missing:
                prompter().message("Capture folder does not exist!", MsgButtons::OK);
                break;
            case live::Folder_State::Not_Writable:
                prompter().message("Capture folder cannot be written!\r\n" + Capture_Folder() + "\r\n" + c.reason,
                                   MsgButtons::OK);
                break;
            case live::Folder_State::Usable:
                usable = true;
                break;
        }
    });
    return usable;
}

void Form_Kestrune::Command_initiate_file_Click() {
    // A step of the live road: its messages and header write let events run, and a start
    // signal or capture that comes meanwhile is handled after it.
    const Live_Road_Step step(*this, false);
    Trap_Proc("Command_initiate_file_Click", [&] {
        Trace("Command_initiate_file_Click");
        if (!Capture_Engine() || Capture_Engine()->Running_Fps() == 0) {
            prompter().message("Waiting to measure camera fps!\r\n(See display under the rotating arm!)",
                               MsgButtons::OK);
            return;
        }
        if (Recording_Object().File_open()) {
            prompter().beep();
            return;
        }
        if (m_Heat.start != 0) {
            prompter().beep();
            Trace(time_of_day() + "*Initiate refused, heat running");
            return;
        }
        if (Capture_Held()) {
            prompter().beep();
            Trace(time_of_day() + "*Initiate refused, capture held");
            return;
        }
        if (g_Error_Flag) {
            prompter().beep();
            Trace(time_of_day() + "*Initiate refused, capture fault");
            return;
        }
        if (!Validate_Folder()) return;
        // The heat recorded is the heat the panel's spinner shows: the panel is filled for
        // it first (labels left by a recording viewed before are not taken).
        Display_Heat_Data();
        if (!g_Event_File_Loaded) Label_event->setText(QStringLiteral("No event"));

        // Nothing stays initiated while the new recording is made: a failure leaves none.
        m_Heat.recording_path.clear();
        Text_filename->clear();
        Capture_Engine()->Drop_Frames("initiation");
        // The capture's pictures are faulted in now, on the pool's worker, not at the finish.
        if (Capture_Engine()->Camera_Running()) Capture_Engine()->Prepare_Frame_Pool();

        const std::string wanted = live::Recording_Path(Capture_Folder(), Label_event->text().toStdString(),
                                                        Label_heat_num->text().toStdString(), clock().now());
        g_Capture_Property =
            Capture_Engine()->Current_FriendlyName() + " / " + Capture_Engine()->Current_PropertyString();
        if (auto s = live::Actual_Sample_Text(Capture_Engine()->HDMI_Sample_Dimensions(),
                                              Capture_Engine()->HDMI_10_mill()))
            g_Actual_Sample = *s;

        const int16_t fps = Capture_Engine()->Running_Fps();
        cls_VideoFile_handler& f = Recording_Object();
        // Fields or frames as the camera delivers them, whatever its rate.
        f.RGB_interlaced(Capture_Engine()->Frame_Interlaced());
        f.Cropped_X(Capture_Engine()->Crop_X());
        f.Cropped_Y(Capture_Engine()->Crop_Y());
        const std::string path = live::Create_Unused_Recording(wanted, [&](const std::string& free_path) {
            g_My_Filename = free_path;
            f.File_name(free_path);
            f.Initiate_ZK3_File();
        });
        f.Running_Fps(fps);
        Write_Lines_Into_Header();
        live::Header_Names names;
        if (g_Event_File_Loaded) {
            Update_Dog_names(names);
            f.Kest_event(names.Fit("Event", Event_name()));
            f.Kest_Heat_ID(Label_heat_num->text().toStdString());
            f.Kest_Heat_Name(names.Fit("Heat name", Heat_Name(Label_heat_num->text().toInt())));
        } else {
            f.Kest_event("Test Event");
            f.Kest_Heat_ID("1");
            f.Kest_Heat_Name("Test Heat");
        }
        f.Kest_box_delay(std::to_string(g_Box_Delay));
        f.Kest_Goal_compensation(std::to_string(g_Goal_Compensation));
        f.Kest_Split_compensation(std::to_string(g_Split_Compensation));
        // The serial of the last kit that attached: a detached kit is never asked.
        f.Phidget_serial(g_Phidget_Serial);
        const uint64_t reports = Error_Reports_Made();
        f.Write_XML_Header();
        f.Close_File();
        if (Error_Reports_Made() != reports) {
            Trace("*Command_initiate_file_Click: the header could not be written; nothing initiated");
            return;
        }
        m_Heat.recording_path = path;
        m_Heat.recording_heat_text = f.Kest_event() + ", heat " + f.Kest_Heat_ID();
        Text_filename->setText(QString::fromStdString(path));
        Update_File_Size(path);
        if (const std::string cut = names.Message(); !cut.empty()) prompter().message(cut);
        Trace("Command_initiate_file_Click, End");
    });
}

void Form_Kestrune::Update_Dog_names(live::Header_Names& names) {
    Trap_Proc("Update_Dog_names", [&] {
        const int heat = Label_heat_num->text().toInt();
        for (int16_t box = 1; box <= 6; ++box)
            Recording_Object().Kest_Dog_name(box, names.Fit("Box " + std::to_string(box), Reg_Dog_Name(heat, box)));
    });
}

void Form_Kestrune::Write_Lines_Into_Header() {
    Recording_Object().Kest_Goal_Finish(Line_Text(Line(1)));
    Recording_Object().Kest_Goal_Split(Line_Text(Line(2)));
}

void Form_Kestrune::Open_Last_Heat() { item_last_heat_Click(); }

// ---- Heat start ------------------------------------------------------------------------

void Form_Kestrune::Command_start_heat_Click() {
    if (!m_Heat.start_click.accept(clock().tick())) return;
    Trace("*Command_start_heat_Click");
    const live::Start_Signal signal = Start_Signal_Now();
    Pass_Live_Road(live::Step_Gate::Kind::Start_Box, "Start heat", [this, signal] { Handle_Start(signal); });
}

live::Start_Signal Form_Kestrune::Start_Signal_Now() {
    live::Start_Signal s;
    s.tick = clock().tick();
    s.local_ms = clock().local_ms();
    s.when = clock().now();
    return s;
}

void Form_Kestrune::Handle_Start() { Handle_Start(Start_Signal_Now()); }

void Form_Kestrune::Handle_Start(const live::Start_Signal& signal) {
    // A step of the live road: a second signal or a capture that comes while the start
    // writes its header or shows its messages is handled after it.
    const Live_Road_Step step(*this, false);
    Trap_Proc("Handle_Start", [&] {
        Trace("Handle_Start, begin");
        if (m_Heat.start != 0) {
            prompter().beep();
            Trace(time_of_day() + "*Heat already started!!");
            return;
        }
        // The moment of the start signal, taken when it came, before any file work.
        const uint32_t start_tick = signal.tick;
        const int32_t start_local = signal.local_ms;
        const LocalDateTime start_when = signal.when;
        if (start_tick != clock().tick())
            Trace("*Handle_Start: the signal of " + live::Time_Of_Day_Text(start_local) + " handled after a step");
        if (Recording_Object().File_open()) {
            prompter().beep();
            Trace(time_of_day() + "*H_S File open!!");
            return;
        }
        // The open ends the initiation and then shows the other recording: a heat started
        // now (an automatic initiation included) would run behind it, recording nothing.
        if (Open_Under_Way()) {
            prompter().beep();
            Trace(time_of_day() + "*H_S Opening a file!!");
            return;
        }
        if (m_Heat.recording_path.empty() && Form_Kestrune_settings::Auto_init_On()) Command_initiate_file_Click();
        if (m_Heat.recording_path.empty() || !Initiated_File_Held()) {
            prompter().beep();
            Trace(time_of_day() + "*No current file!!");
            return;
        }
        // No frame from before the start goes into this heat.
        if (Capture_Engine() && !Capture_Held()) Capture_Engine()->Drop_Frames("heat start");
        cls_VideoFile_handler& f = Recording_Object();
        f.Kest_heat_start_local(start_local);
        f.Kest_start_PC_mill(static_cast<int32_t>(start_tick));
        f.Kest_start_DateTime(General_Date_Text(start_when));
        // A start that is not in the file is not kept in the document either.
        if (!Write_Header_Or_Restore(f)) {
            Trace(time_of_day() + "*Heat not started: the start could not be written");
            return;
        }
        m_Heat.start = start_tick;
        if (m_Heat.clock_timer == 0) {
            QPointer<Form_Kestrune> self(this);
            m_Heat.clock_timer = clock().start_timer(live::kHeat_Clock_Ms, false, [self] {
                if (self) self->Timer1_Timer();
            });
        }
        PlayPOP();
        Trace("Handle_Start, end");
    });
}

void Form_Kestrune::Timer1_Timer() { Update_heat_time(); }

void Form_Kestrune::Update_heat_time() {
    Trap_Proc("Update_heat_time", [&] {
        if (m_Heat.start == 0) return;
        Label_heat_time->setText(QString::fromStdString(live::Heat_Clock_Text(clock().tick(), m_Heat.start)));
        Label_heat_time->repaint();
    });
}

// ---- Heat finish -----------------------------------------------------------------------

void Form_Kestrune::Command_finish_Click() {
    Trace("Command_finish_Click");
    if (Has_Recording_Object() && Recording_Object().File_open()) {
        prompter().beep();
        return;
    }
    Do_Heat_Finish();
    if (Form_Kestrune_settings::Open_after_finish_On()) Open_Last_Heat();
}

void Form_Kestrune::Do_Heat_Finish() {
    // The heat clock stops first.
    clock().stop_timer(m_Heat.clock_timer);
    m_Heat.clock_timer = 0;
    // A capture begun while the held one is appended would be ended with no heat.
    const Busy_Guard finishing(m_Heat.finishing);
    // A step of the live road: a start signal that comes while the held capture is appended
    // is handled once the heat is finished, not inside the finish (the capture switch is
    // let in, and refused above while the finish runs).
    const Live_Road_Step step(*this, true);
    Trap_Proc("Do_Heat_Finish", [&] {
        // A capture still held is appended before anything stops.
        if (Capture_Held()) End_Held_Capture();
        m_Heat.start = 0;
        Do_Stop_Cams();
        Write_INI("Settings", "last_file", m_Heat.recording_path, g_ini_File_Path);
        Hide_Control_Status();
        Recording_Object().Close_File();
        m_Heat.recording_path.clear();
    });
}

}  // namespace kestrune
