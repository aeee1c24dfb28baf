// Capture start and end: the frames stored while the capture switch (or the Capture button)
// is held are appended to the initiated recording when it is released.
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <QPushButton>
#include <QVBoxLayout>

#include "capture/capture_hdmi.h"
#include "core/busy_guard.h"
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

// Lets the window's events run (paint, timers, camera frames) while holding the operator's
// mouse and keys back until the next full pump. A test's clock pumps as it always does.
void Pump_Except_Input() {
    if (dynamic_cast<SystemClock*>(&clock()) && QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    else
        clock().pump();
}

// Runs work (a flush or header store of the recording) on a thread while the window's
// events run as between append steps; an error it raises is raised here. A wait past the
// stall bound is traced once, as "<what> after N ms".
void Wait_While_Painting(const std::function<void()>& work, const char* what) {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    std::exception_ptr failure;
    std::thread worker;
    try {
        worker = std::thread([&] {
            std::exception_ptr e;
            try {
                work();
            } catch (...) {
                e = std::current_exception();
            }
            std::lock_guard<std::mutex> lk(mu);
            failure = e;
            done = true;
            cv.notify_all();
        });
    } catch (const std::exception& e) {
        // No thread to be had (the system's threads or memory are spent): the wait blocks
        // the window instead.
        Trace("*", what, ": no thread for the wait (", e.what(), "); waiting without painting");
        work();
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    bool traced = false;
    try {
        for (;;) {
            {
                std::unique_lock<std::mutex> lk(mu);
                if (cv.wait_for(lk, std::chrono::milliseconds(live::kAppend_Step_Wait_Ms), [&] { return done; }))
                    break;
            }
            if (!traced &&
                std::chrono::steady_clock::now() - start > std::chrono::milliseconds(live::kAppend_Stall_Ms)) {
                Trace("*", what, " after ", live::kAppend_Stall_Ms, " ms");
                traced = true;
            }
            Pump_Except_Input();
        }
    } catch (...) {
        worker.join();  // the work uses this frame's locals
        throw;
    }
    worker.join();
    if (failure) std::rethrow_exception(failure);
}

// Short frames the capture layer did not deliver, and those the engine dropped (short or
// not decodable), since the camera started.
uint64_t Frames_Dropped_Short(cls_Capture_HDMI& engine) {
    return engine.Dropped_Frames() + engine.Component().Stats().dropped_short;
}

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
    // What the last capture end could not record (hidden while nothing was lost). Like the
    // fault and the source, it takes a share of what the row leaves and is cut there (the
    // whole text in its tool tip) rather than widening the window.
    Label_capture_loss = new QLabel;
    Label_capture_loss->setObjectName(QStringLiteral("Label_capture_loss"));
    Label_capture_loss->setStyleSheet(QStringLiteral("color: red;"));
    Label_capture_loss->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Label_capture_loss->hide();
    Status_Row()->addWidget(Label_capture_loss, 1);
}

void Form_Kestrune::Stop_all_cams() {
    // The engine's emergency stop (a frame it could not handle): the operator sees the fault
    // and the camera button offers the start again.
    Trap_Proc("Stop_all_cams", [&] {
        std::string why = Capture_Engine() ? Capture_Engine()->Fault_Text() : std::string();
        if (why.empty()) why = "the capture was stopped";
        Show_Capture_Fault(why);
    });
}

void Form_Kestrune::Set_Capture_Held(bool held) { m_Capture.held = held; }

bool Form_Kestrune::Close_Waits_For_Capture_End() {
    if (!m_Capture.in_end) return false;
    // A capture is being appended: the window closes when it is written.
    Trace("*closeEvent: closing after the capture's append");
    m_Capture.close_after_end = true;
    return true;
}

void Form_Kestrune::End_Held_Capture() {
    if (!m_Capture.held) return;
    Handle_Capture_End();
}

void Form_Kestrune::Cmd_capture_MouseDown() {
    if (!m_Capture.press.accept(clock().tick())) return;
    Pass_Live_Road(live::Step_Gate::Kind::Capture_Switch, "Capture press", [this] { Handle_Capture_Start(); });
}

void Form_Kestrune::Cmd_capture_MouseUp() {
    if (!m_Capture.release.accept(clock().tick())) return;
    Pass_Live_Road(live::Step_Gate::Kind::Capture_Switch, "Capture release", [this] { Handle_Capture_End(); });
}

void Form_Kestrune::Handle_Capture_Start() {
    Trap_Proc("Handle_Capture_Start", [&] {
        Trace("Handle_Capture_start");
        if (!Camera_Running()) {
            prompter().beep();
            Trace("*Cameras not running");
            return;
        }
        if (Recording_Path().empty()) {
            prompter().beep();
            Trace("*No file initiated");
            return;
        }
        if (g_Error_Flag) {
            prompter().beep();
            Trace("*Capture fault, start the camera again");
            return;
        }
        // An open or a finish is ending the heat: its end would find no heat to store into.
        if (Open_Under_Way() || Heat_Finishing()) {
            prompter().beep();
            Trace(Open_Under_Way() ? "*Capture refused, a recording is being opened" : "*Capture refused, heat finishing");
            return;
        }
        if (!Phidget_Attached() || Heat_Start() == 0) return;
        if (!Capture_Engine()) return;
        Capture_Engine()->set_Post_linear(true);
        if (!m_Capture.held) m_Capture.dropped_at_start = Frames_Dropped_Short(*Capture_Engine());
        m_Capture.held = true;
        Label_Coll_count->show();
    });
}

void Form_Kestrune::Handle_Capture_End() {
    cls_VideoFile_handler& f = Recording_Object();
    bool progress_shown = false;
    int32_t taken = 0;         // frames of the capture taken for the append
    bool appending = false;    // the recording is open for their append
    if (m_Capture.in_end) {
        // A capture ended while the last one is still being appended (its switch bounced,
        // or it was pressed again meanwhile): its frames wait in the store and are
        // appended right after.
        Trace("Handle_Capture_end");
        Trace("*Handle_Capture_end: an append is running; this capture's end follows it");
        Label_Coll_count->hide();
        m_Capture.held = false;
        if (Capture_Engine()) Capture_Engine()->set_Post_linear(false);
        m_Capture.end_pending = true;
        return;
    }
    // A step of the live road: a start signal that comes meanwhile is handled after it
    // (with the deferred end below), so no heat starts between a capture's release and its
    // end; a capture switch is let in (the rule above).
    const Live_Road_Step step(*this, true);
    // An end that had to wait for the last capture's append: its frames came while the
    // camera ran, so a stop since then (a capture fault) does not keep them out, as a stop
    // with a capture held does not.
    const bool deferred = std::exchange(m_Capture.deferred_end, false);
    {
        // Not running (checked above): the guard always enters.
        const Busy_Guard busy(m_Capture.in_end);
        Trap_With(
            TrapMode::Compiled,
            [&] {
                Trace("Handle_Capture_end");
                Label_Coll_count->hide();
                m_Capture.held = false;
                // A capture end that goes no further drops what was stored: frames never
                // reach a later capture or heat. The loss text says how many were held.
                auto refuse = [&](const char* why) {
                    if (!Capture_Engine()) return;
                    live::Capture_Loss loss;
                    loss.not_written = Capture_Engine()->Buff_Num();
                    loss.over_bound = int64_t(Capture_Engine()->Frames_Not_Stored());
                    Capture_Engine()->Drop_Frames(why);
                    if (loss.total() > 0) Show_Capture_Loss(0, loss);
                };
                if (!Camera_Running() && !deferred) return refuse("camera stopped");
                if (Heat_Start() == 0) return refuse("no heat running");
                if (live::Capture_End_Skipped(clock().tick(), uint32_t(g_Checks_Done_Mill))) {
                    Trace("Skipping Handle_Capture_end");
                    return refuse("start-up guard");
                }
                if (!Capture_Engine()) return;
                Capture_Engine()->set_Post_linear(false);
                if (Recording_Path().empty() || !Initiated_File_Held()) return refuse("no file initiated");

                // The batch is taken before anything waits or repaints: the camera's frames
                // go on into the (now empty) store while this capture is appended, and a
                // capture begun meanwhile keeps only its own frames.
                const bool store_full = Capture_Engine()->Store_Full();
                const uint64_t not_stored = Capture_Engine()->Frames_Not_Stored();
                FrameCollection batch = Capture_Engine()->Take_Frames();
                const int32_t n = batch.Count();
                taken = n;
                const uint64_t dropped_now = Frames_Dropped_Short(*Capture_Engine());
                const int64_t short_frames =
                    dropped_now >= m_Capture.dropped_at_start ? int64_t(dropped_now - m_Capture.dropped_at_start) : 0;
                m_Capture.dropped_at_start = dropped_now;
                auto say_memory_full = [&] {
                    if (store_full)
                        prompter().message("The frame memory was full: " + std::to_string(not_stored) +
                                               " frames of this capture were not stored.",
                                           MsgButtons::OK);
                };
                if (n == 0) {
                    // Nothing was stored (the store's bound left no room): said all the same.
                    if (not_stored > 0) {
                        live::Capture_Loss loss;
                        loss.over_bound = int64_t(not_stored);
                        Show_Capture_Loss(0, loss);
                    }
                    say_memory_full();
                    return;
                }
                std::vector<uint32_t> ticks;
                ticks.reserve(size_t(n));
                for (int32_t i = 1; i <= n; ++i) ticks.push_back(uint32_t(batch.Item(i).Capture_Mill()));
                int32_t rate = Capture_Engine()->Running_Fps();
                if (rate <= 0) rate = live::Stored_Frame_Rate(Capture_Engine()->Measured_fps()).value_or(0);
                // The object reads the batch until the append ends; it ends before the batch
                // goes, also when something below fails.
                struct Source {
                    cls_VideoFile_handler& f;
                    ~Source() {
                        f.Abandon_Capture_Append();
                        f.Set_Frame_Source(nullptr);
                    }
                } source{f};
                f.Set_Frame_Source(&batch);
                // The recording's disk waits (the header after sizing, the flushes and the
                // header that counts the frames) run while the window paints (the step's).

                if (f.Rounded_Compressed_Size() == 0) f.Calculate_Compressed_Size(batch);
                if (const auto fps = live::Stored_Frame_Rate(Capture_Engine()->Measured_fps())) f.Measured_fps(*fps);
                // The operator may close it while the append lets the window's events run.
                Progress_Shown progress;
                progress.Set_Caption("Appending frames");
                progress.show();
                progress_shown = true;
                f.Close_File();
                f.Open_zk3_for_Append();
                appending = true;

                // The frames are encoded on the object's threads and written here in runs;
                // between the runs the window paints, its timers run and the camera's
                // frames go on into the store. The operator's commands wait for the end.
                f.Begin_Capture_Append(batch);
                // A stall counts only time in which the program ran: a stop or pause of the
                // process (or the machine) gives the encoders a fresh start at the resume.
                live::Append_Stall stall(clock().tick(), 0);
                int32_t last_handled = 0;
                while (!f.Append_Step(int(live::kAppend_Step_Wait_Ms))) {
                    const int32_t handled = f.Append_Handled();
                    if (handled != last_handled) {
                        last_handled = handled;
                        progress.Set_Percent(live::Append_Percent(handled, n));
                    }
                    if (stall.check(clock().tick(), handled)) {
                        // No frame came out of the encoders for that long: the append stops,
                        // what was written is counted, the rest is reported as not written.
                        Trace("*Handle_Capture_end: no frame encoded for ", live::kAppend_Stall_Ms,
                              " ms; the append stops at frame ", handled, " of ", n);
                        break;
                    }
                    Pump_Except_Input();
                }
                progress.Set_Percent(live::Append_Percent(f.Append_Handled(), n));
                f.Abandon_Capture_Append();

                // The capture's one flush of its slots runs on a thread while the window
                // paints; the header that counts them is written after it (Close_File).
                Flush_Appended_Slots(f);
                f.Close_File();
                Update_File_Size(Recording_Path());
                Show_Capture_Loss(f.Last_Capture().stored,
                                  live::Count_Capture_Loss(ticks, rate, short_frames, int64_t(not_stored),
                                                           f.Last_Capture().not_stored));
                progress.hide();
                progress_shown = false;
                say_memory_full();
            },
            [&](const ErrorReportArgs& a) {
                // The file is closed and the batch dropped (it goes with this call); one report.
                try {
                    f.Set_Frame_Source(nullptr);
                    f.Close_File();
                } catch (...) {
                    Trace_Dropped_Error("Handle_Capture_end, closing after an error");
                }
                if (progress_shown && Frm_progress::exists()) Frm_progress::instance().hide();
                ZKX_Error_Handler(a.description, a.number, a.line, Race_Window_Location("Handle_Capture_End"), a.extra);
                // The capture's frames are counted and said: those the close counted as
                // stored, the rest as not written.
                if (taken > 0) {
                    try {
                        const int32_t stored = appending ? std::min(f.Last_Capture().stored, taken) : 0;
                        live::Capture_Loss loss;
                        loss.not_written = taken - stored;
                        Show_Capture_Loss(stored, loss);
                    } catch (...) {
                        Trace_Dropped_Error("Handle_Capture_end, saying the frames after an error");
                    }
                }
            });
    }
    if (m_Capture.end_pending) {
        m_Capture.end_pending = false;
        m_Capture.deferred_end = true;
        Handle_Capture_End();
    }
    if (m_Capture.close_after_end && !m_Capture.in_end) {
        m_Capture.close_after_end = false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

Form_Kestrune::Disk_Wait_Function& Form_Kestrune::Disk_Waiter() {
    static Disk_Wait_Function waiter = [](const std::function<void()>& work) {
        Wait_While_Painting(work, "Live road: the disk has not confirmed the recording's header");
    };
    return waiter;
}

void Form_Kestrune::Flush_Appended_Slots(cls_VideoFile_handler& f) {
    int rc = 0;
    Wait_While_Painting([&] { rc = f.Flush_Appended_Slots(); },
                        "Handle_Capture_end: the disk has not confirmed the frames");
    // A failed flush is found again by Close_File's own flush, which reports it.
    if (rc != 0) Trace("*Handle_Capture_end: flushing the frames failed, errno ", rc);
}

void Form_Kestrune::Show_Capture_Loss(int64_t stored, const live::Capture_Loss& loss) {
    const std::string text = live::Capture_Loss_Text(stored, loss);
    Trace("*Handle_Capture_end: ", text);
    if (loss.total() == 0) {
        Label_capture_loss->hide();
        return;
    }
    Label_capture_loss->setText(QString::fromStdString(text));
    Label_capture_loss->setToolTip(Label_capture_loss->text());
    m_Capture.loss_recording = Text_filename->text();
    Label_capture_loss->show();
}

void Form_Kestrune::Follow_Shown_Recording() {
    connect(Text_filename, &QLineEdit::textChanged, this, [this](const QString& shown) {
        if (shown == m_Capture.loss_recording) return;
        Label_capture_loss->hide();
        Label_capture_loss->clear();
        Label_capture_loss->setToolTip(QString());
        m_Capture.loss_recording.clear();
    });
}

void Form_Kestrune::Update_File_Size(const std::string& file_path) {
    Trap_Proc("Update_File_Size", [&] {
        if (file_path.empty()) return;
        const std::string point = QString(QLocale::system().decimalPoint()).toStdString();
        Label_filesize->setText(QString::fromStdString(
            live::File_Size_Text(Recording_Object().Segments_Num(), Large_File_Size(file_path), point)));
    });
}

}  // namespace kestrune
