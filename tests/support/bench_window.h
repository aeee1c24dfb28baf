#pragma once
// The race window of the benchmarks, a recording prompter answering (no dialog ever
// waits): for viewing (no start-up, only the recording object, where given one a recording
// open; shown on a screen of an operator's size), and as the program starts it (for the
// live road); and a watch on a widget's paints (their time, and the wait for the paint
// that puts a new picture on the screen).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QRect>
#include <QSlider>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "capture/capture_options.h"
#include "capture/form_select_video.h"
#include "core/globals.h"
#include "core/init.h"
#include "core/settings.h"
#include "core/window_helpers.h"
#include "events/form_event_registration.h"
#include "platform/capture/capture_component.h"
#include "platform/instance_lock.h"
#include "platform/prompter.h"
#include "race/form_kestrune.h"
#include "recording/video_file_handler.h"

namespace kestrune::bench {

// The screen the shown benchmark windows are laid out for: the larger of the operators'.
inline const QRect kOperatorScreen(0, 0, 1600, 1000);

struct Viewing_Window {
    // Settings go to folder/bench.ini. The program's values are set first as at start-up
    // (else the first window that finds them unset sets them, settings path included).
    // An empty recording path opens nothing.
    Viewing_Window(const std::string& folder, const std::string& recording) {
        set_prompter(&prompter);
        if (!g_Init_Done) Init_Globals();
        g_ini_File_Path = folder + "/bench.ini";
        w.Set_Recording_Object(std::make_unique<cls_VideoFile_handler>());
        if (!recording.empty()) w.Handle_Open(recording);
    }
    ~Viewing_Window() {
        w.Do_Close();
        if (shown_) Override_Screens({});
        set_prompter(nullptr);
    }
    Viewing_Window(const Viewing_Window&) = delete;
    Viewing_Window& operator=(const Viewing_Window&) = delete;

    // Lays the window out for kOperatorScreen, shows it and runs its events until its
    // first paint is over. The slider takes the tick interval the first activation gives it.
    void show() {
        shown_ = true;
        w.Slider_play->setTickInterval(3);
        Override_Screens({kOperatorScreen});
        w.Arrange_form();
        w.show();
        QElapsedTimer t;
        t.start();
        while (!w.isVisible() || t.elapsed() < 200) QCoreApplication::processEvents();
    }

    RecordingPrompter prompter;
    Form_Kestrune w;

private:
    bool shown_ = false;
};

// Watches a widget's paint events: the time its own paint handler takes (it runs inside
// the watch, which then ends the event), and the paint that puts a new picture on the
// screen: one that comes while `shown` holds (the new picture is in the widget). The wait
// runs the event loop until the round of events holding that paint has ended, so the
// widget's paint handler and the window's flush to the screen after it are over; a paint
// that came inside the command itself (a repaint there) has ended with it.
class Paint_Watch : public QObject {
public:
    explicit Paint_Watch(QWidget& widget, std::function<bool()> shown = [] { return true; })
        : widget_(widget), shown_(std::move(shown)) {
        widget_.installEventFilter(this);
    }
    ~Paint_Watch() override { widget_.removeEventFilter(this); }
    Paint_Watch(const Paint_Watch&) = delete;
    Paint_Watch& operator=(const Paint_Watch&) = delete;

    // Forgets a paint seen before.
    void arm() { painted_ = false; }
    // True once that paint is over; false when it has not come within limit_ms.
    bool wait(int limit_ms = 10000) {
        QElapsedTimer t;
        t.start();
        while (!painted_) {
            if (t.elapsed() > limit_ms) return false;
            QCoreApplication::processEvents();
        }
        return true;
    }
    // Seconds spent in the widget's paint handler so far.
    double paint_seconds() const { return double(paint_ns_) * 1e-9; }

    bool eventFilter(QObject* o, QEvent* e) override {
        if (o != &widget_ || e->type() != QEvent::Paint) return false;
        if (shown_()) painted_ = true;
        QElapsedTimer t;
        t.start();
        o->event(e);
        paint_ns_ += t.nsecsElapsed();
        return true;
    }

private:
    QWidget& widget_;
    std::function<bool()> shown_;
    bool painted_ = false;
    qint64 paint_ns_ = 0;
};

// The race window after the program's start-up (Form_Load: the virtual start box attached,
// the event window loaded hidden), its data folder $XDG_DATA_HOME/Kestrune with
// XDG_DATA_HOME = data_home, shown. The test pattern at 1920x1080 and 50 f/s is the
// remembered capture source, found at the first "Start camera" (the 25 f/s limit off), and
// new recordings go to captures. loaded() is false when the start-up did not complete.
struct Started_Window {
    Started_Window(const std::string& data_home, const std::string& captures) {
        set_prompter(&prompter);
        setenv("XDG_DATA_HOME", data_home.c_str(), 1);
        w = new Form_Kestrune;
        w->Form_Load();
        if (!loaded()) return;
        Write_INI("capturesettings", "friendlyname", capture::kTestPatternName, g_ini_File_Path);
        Write_INI("capturesettings", "videoproperty", "0", g_ini_File_Path);
        capture_options().Limit_fps_25 = false;
        w->Set_Capture_Folder(captures);
        w->show();
    }
    ~Started_Window() {
        delete w;
        Form_select_Video::Unload();
        Form_event_registration::Unload();
        Program_Instance_Lock().Release();
        reset_capture_options();
        set_prompter(nullptr);
    }
    Started_Window(const Started_Window&) = delete;
    Started_Window& operator=(const Started_Window&) = delete;
    bool loaded() const { return !g_Program_Ending && w->Capture_Engine() != nullptr; }
    RecordingPrompter prompter;
    Form_Kestrune* w = nullptr;
};

}  // namespace kestrune::bench
