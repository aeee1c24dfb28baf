#pragma once
// The race window of the benchmarks, a recording prompter answering (no dialog ever
// waits): for viewing (no start-up, only the recording object, a recording open), and as
// the program starts it (for the live road).
#include <cstdlib>
#include <memory>
#include <string>

#include "capture/capture_options.h"
#include "capture/form_select_video.h"
#include "core/globals.h"
#include "core/init.h"
#include "core/settings.h"
#include "events/form_event_registration.h"
#include "platform/capture/capture_component.h"
#include "platform/instance_lock.h"
#include "platform/prompter.h"
#include "race/form_kestrune.h"
#include "recording/video_file_handler.h"

namespace kestrune::bench {

struct Viewing_Window {
    // Settings go to folder/bench.ini. The program's values are set first as at start-up
    // (else the first window that finds them unset sets them, settings path included).
    Viewing_Window(const std::string& folder, const std::string& recording) {
        set_prompter(&prompter);
        if (!g_Init_Done) Init_Globals();
        g_ini_File_Path = folder + "/bench.ini";
        w.Set_Recording_Object(std::make_unique<cls_VideoFile_handler>());
        w.Handle_Open(recording);
    }
    ~Viewing_Window() {
        w.Do_Close();
        set_prompter(nullptr);
    }
    Viewing_Window(const Viewing_Window&) = delete;
    Viewing_Window& operator=(const Viewing_Window&) = delete;
    RecordingPrompter prompter;
    Form_Kestrune w;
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
