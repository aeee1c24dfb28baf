#pragma once
// The race window of the viewing benchmarks: no start-up, only the recording object, with
// a recording open for viewing and a recording prompter (no dialog ever waits).
#include <memory>
#include <string>

#include "core/globals.h"
#include "core/init.h"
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

}  // namespace kestrune::bench
