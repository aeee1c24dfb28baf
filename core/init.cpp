#include "core/init.h"

#include <cstdlib>

#include "core/errors.h"
#include "core/globals.h"
#include "core/hooks.h"
#include "core/sysinfo.h"
#include "core/trace.h"
#include "platform/app_data.h"
#include "platform/key_state.h"
#include "platform/number_text.h"

#ifndef KESTRUNE_VERSION
#define KESTRUNE_VERSION "0.0.0"
#endif

namespace kestrune {

bool In_IDE() { return false; }

void Test_Compiled() {
    Trap(
        Of_Module("Test_Compiled", "Module_Kestrune"),
        [] {
            Trace("Test_Compiled start");
            G_compiled = !In_IDE();
        },
        TrapMode::Always);
}

std::string Program_Version() {
    // major.minor.revision, each in plain decimal (leading zeros dropped).
    std::string v = KESTRUNE_VERSION, out;
    int parts = 0;
    size_t pos = 0;
    while (parts < 3) {
        size_t dot = v.find('.', pos);
        std::string p = v.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
        int64_t n = 0;  // a part that is not a number counts as 0
        Read_Number_Text(p, 0, INT32_MAX, n, Fraction::Refuse);
        if (parts) out += '.';
        out += std::to_string(n);
        ++parts;
        if (dot == std::string::npos) pos = v.size();
        else pos = dot + 1;
    }
    return out;
}

std::string Get_AppUserData_Folder() {
    std::string path, error;
    // A folder that cannot be made is still the folder: what is read there reads as
    // missing and what is written there fails with its own message.
    if (!ensure_app_data_folder(path, error)) Trace("*Get_AppUserData_Folder: " + error);
    return path;
}

void Init_Globals() {
    Get_Mem_Status();
    g_Dog_Race_Mode = true;
    g_Prog_ID = "Kestrune_HDMI";
    g_Version = Program_Version();
    g_Comp_Name = Get_Computer_Name();
    g_AppData_Folder = Get_AppUserData_Folder();
    g_ini_File_Path = Get_AppUserData_Folder() + "/" + g_Prog_ID + ".ini";
    g_AppCompat_Layers = REG4();
    Get_CPU_Info();
    Check_Bitness();
    KeyTracker::instance();  // follow the keys from now on
    g_Init_Done = true;
}

void Stop_All_Capture() {
    try {
        hooks::call(hooks::Stop_all_cams);
    } catch (...) {
        g_Error_Flag = true;  // the fault stands even when stopping failed
        throw;
    }
    g_Error_Flag = true;
}

}  // namespace kestrune
