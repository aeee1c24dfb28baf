// Capture start and end: the frames stored while the capture switch (or the Capture button)
// is held are appended to the initiated recording when it is released.
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <functional>
#include <QPushButton>
#include <QVBoxLayout>

#include "capture/capture_hdmi.h"
#include "core/file_helpers.h"
#include "core/globals.h"
#include "core/progress_form.h"
#include "core/time_helpers.h"
#include "core/trace.h"
#include "imaging/video_buffer.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "race/form_kestrune.h"
#include "race/live_rules.h"
#include "recording/video_file_handler.h"

namespace kestrune {

namespace {

// The Capture button: the mouse going down and up on it (any button), not the button's
// pressed/released signals (which also come when it loses the focus or goes away).
class Capture_Button : public QPushButton {
public:
    using QPushButton::QPushButton;
    std::function<void()> on_down, on_up;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        QPushButton::mousePressEvent(e);
        if (on_down) on_down();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        QPushButton::mouseReleaseEvent(e);
        if (on_up) on_up();
    }
};

}  // namespace

void Form_Kestrune::Build_capture_end_controls() {
    auto* button = new Capture_Button(QStringLiteral("Capture"));
    button->on_down = [this] { Cmd_capture_MouseDown(); };
    button->on_up = [this] { Cmd_capture_MouseUp(); };
    Cmd_capture = button;
    Cmd_capture->setObjectName(QStringLiteral("Cmd_capture"));
    Controls_Column()->addWidget(Cmd_capture);
    Label_filesize = new QLabel(QStringLiteral("2/12.3 Mb"));
    Label_filesize->setObjectName(QStringLiteral("Label_filesize"));
    Status_Row()->addWidget(Label_filesize);
}

void Form_Kestrune::Stop_all_cams() {
    // The engine's emergency stop (a frame it could not handle): the operator sees the fault
    // and the camera button offers the start again.
    Trap_Proc("Stop_all_cams", [&] {
        std::string why = obj_Capture_HDMI ? obj_Capture_HDMI->Fault_Text() : std::string();
        if (why.empty()) why = "the capture was stopped";
        Show_Capture_Fault(why);
    });
}

void Form_Kestrune::End_Held_Capture() {
    if (!m_Capture_Held) return;
    Handle_Capture_End();
}

void Form_Kestrune::Cmd_capture_MouseDown() {
    if (!m_Capture_Press.accept(clock().tick())) return;
    Handle_Capture_Start();
}

void Form_Kestrune::Cmd_capture_MouseUp() {
    if (!m_Capture_Release.accept(clock().tick())) return;
    Handle_Capture_End();
}

void Form_Kestrune::Handle_Capture_Start() {
    Trap_Proc("Handle_Capture_Start", [&] {
        Trace("Handle_Capture_start");
        if (!Camera_Running()) {
            prompter().beep();
            Trace("*Cameras not running");
            return;
        }
        if (m_Recording_Path.empty()) {
            prompter().beep();
            Trace("*No file initiated");
            return;
        }
        if (g_Error_Flag) {
            prompter().beep();
            Trace("*Capture fault, start the camera again");
            return;
        }
        if (!m_Phidget_Attached || m_Heat_start == 0) return;
        if (!obj_Capture_HDMI) return;
        obj_Capture_HDMI->set_Post_linear(true);
        m_Capture_Held = true;
        Label_Coll_count->show();
    });
}

void Form_Kestrune::Handle_Capture_End() {
    cls_VideoFile_handler& f = *obj_ZK3_Handler;
    bool progress_shown = false;
    Trap_With(
        TrapMode::Compiled,
        [&] {
            Trace("Handle_Capture_end");
            Label_Coll_count->hide();
            m_Capture_Held = false;
            // A capture end that goes no further drops what was stored: frames never
            // reach a later capture or heat.
            auto refuse = [&](const char* why) {
                if (obj_Capture_HDMI) obj_Capture_HDMI->Drop_Frames(why);
            };
            if (!Camera_Running()) return refuse("camera stopped");
            if (m_Heat_start == 0) return refuse("no heat running");
            if (live::Capture_End_Skipped(clock().tick(), uint32_t(g_Checks_Done_Mill))) {
                Trace("Skipping Handle_Capture_end");
                return refuse("start-up guard");
            }
            if (!obj_Capture_HDMI) return;
            obj_Capture_HDMI->set_Post_linear(false);
            if (m_Recording_Path.empty() || !Initiated_File_Held()) return refuse("no file initiated");

            // The batch is taken before any wait or repaint, so a capture end nested in a
            // wait below (a bouncing switch, a handler that pumps) finds only its own frames.
            const bool store_full = obj_Capture_HDMI->Store_Full();
            const uint64_t not_stored = obj_Capture_HDMI->Frames_Not_Stored();
            FrameCollection batch = obj_Capture_HDMI->Take_Frames();
            const int32_t n = batch.Count();
            if (n == 0) return;
            struct Source {
                cls_VideoFile_handler& f;
                ~Source() { f.Set_Frame_Source(nullptr); }
            } source{f};
            f.Set_Frame_Source(&batch);

            if (f.Rounded_Compressed_Size() == 0) f.Calculate_Compressed_Size(batch);
            if (const auto fps = live::Stored_Frame_Rate(obj_Capture_HDMI->Measured_fps())) f.Measured_fps(*fps);
            Frm_progress& progress = Frm_progress::instance();
            progress.Set_Caption("Appending frames");
            progress.show();
            progress_shown = true;
            f.Close_File();
            f.Open_zk3_for_Append();
            for (int32_t i = 1; i <= n; ++i) {
                const int32_t before = f.Frames_Appended() + f.Frames_Skipped();
                f.Append_RGB_Frame(static_cast<int16_t>(obj_Capture_HDMI->Effective_Video_Object(i)));
                // Neither appended nor skipped: the write failed and was reported there
                // (once); the file is closed and the rest of the batch goes.
                if (f.Frames_Appended() + f.Frames_Skipped() == before) {
                    Trace("*Handle_Capture_end: append failed at frame ", i, " of ", n);
                    f.Set_Frame_Source(nullptr);
                    f.Close_File();
                    progress.hide();
                    progress_shown = false;
                    return;
                }
                progress.Set_Percent(live::Append_Percent(i, n));
            }
            f.Close_File();
            Update_File_Size(m_Recording_Path);
            if (store_full)
                prompter().message("The frame memory was full: " + std::to_string(not_stored) +
                                       " frames of this capture were not stored.",
                                   MsgButtons::OK);
            Do_Sleep(int32_t(live::kCapture_End_Wait_Ms), true);
            progress.hide();
            progress_shown = false;
        },
        [&](const ErrorReportArgs& a) {
            // The file is closed and the batch dropped (it goes with this call); one report.
            try {
                f.Set_Frame_Source(nullptr);
                f.Close_File();
            } catch (...) {
            }
            if (progress_shown && Frm_progress::exists()) Frm_progress::instance().hide();
            ZKX_Error_Handler(a.description, a.number, a.line, Race_Window_Location("Handle_Capture_End"), a.extra);
        });
}

void Form_Kestrune::Update_File_Size(const std::string& file_path) {
    Trap_Proc("Update_File_Size", [&] {
        if (file_path.empty()) return;
        const std::string point = QString(QLocale::system().decimalPoint()).toStdString();
        Label_filesize->setText(QString::fromStdString(
            live::File_Size_Text(obj_ZK3_Handler->Segments_Num(), Large_File_Size(file_path), point)));
    });
}

}  // namespace kestrune
