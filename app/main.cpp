// Kestrune: photo-finish and timing for dog races.
//
// The race window is the program: creating it and running its start-up initialises the
// whole program, and closing it shuts the program down. With KESTRUNE_SMOKE=1 the program
// initialises its program-wide values, prints them to standard output and exits instead.
#include <QApplication>
#include <QPointer>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/error_form.h"
#include "core/errors.h"
#include "core/file_helpers.h"
#include "core/globals.h"
#include "core/init.h"
#include "core/time_helpers.h"
#include "diagnostics/diagnostic_windows.h"
#include "platform/app_data.h"
#include "platform/memory_arenas.h"
#include "platform/prompter.h"
#include "platform/unload_signals.h"
#include "race/form_kestrune.h"

using namespace kestrune;

namespace {

std::vector<std::pair<std::string, std::string>> program_values() {
    return {
        {"G_compiled", Bool_To_String(G_compiled)},
        {"g_Prog_ID", g_Prog_ID},
        {"g_Version", g_Version},
        {"g_Comp_Name", g_Comp_Name},
        {"g_AppData_Folder", g_AppData_Folder},
        {"g_ini_File_Path", g_ini_File_Path},
        {"g_AppCompat_Layers", g_AppCompat_Layers},
        {"g_Dog_Race_Mode", Bool_To_String(g_Dog_Race_Mode)},
        {"g_Comp_PhysRAM", g_Comp_PhysRAM},
        {"g_Comp_CPUInfo", g_Comp_CPUInfo},
        {"g_OS_Version", g_OS_Version},
        {"g_Comp_OSBitness", g_Comp_OSBitness},
        {"g_Comp_CPUBitness", g_Comp_CPUBitness},
        {"g_Init_Done", Bool_To_String(g_Init_Done)},
        {"Now", Now_String()},
        {"Up time", Tick_Time_String()},
    };
}

bool smoke_mode() {
    const char* s = std::getenv("KESTRUNE_SMOKE");
    return s && std::string(s) == "1";
}

// The command line after the program name, as one text (the race window takes the whole
// of it as a recording path).
std::string command_line(int argc, char** argv) {
    std::string cmd;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) cmd += ' ';
        cmd += argv[i];
    }
    return cmd;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread starts: under an address-space limit the memory goes to frames,
    // not to arenas reserved for every thread.
    Bound_Memory_Arenas();
    const bool smoke = smoke_mode();
    if (smoke) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrune"));
    QApplication::setQuitOnLastWindowClosed(false);  // the shut-down ends the run

    if (smoke) {
        Test_Compiled();
        // No one is there to answer the settings writes' messages: a data folder that
        // cannot be made ends the smoke run here, said on the console.
        std::string folder, why;
        if (!ensure_app_data_folder(folder, why)) {
            std::fprintf(stderr, "Kestrune cannot start: %s\n", why.c_str());
            return 1;
        }
        try {
            Init_Globals();
        } catch (const std::exception&) {
            ErrorReportArgs a = describe_current_exception();
            std::fprintf(stderr, "Kestrune cannot start: %s\n", a.description.c_str());
            return 1;
        }
        for (const auto& [name, value] : program_values()) std::printf("%s = %s\n", name.c_str(), value.c_str());
        return 0;
    }

    // A write past the file-size limit is a write error, said with what was stored; the
    // system's requests to end the program wait for the race window's shut-down.
    Ignore_File_Size_Signal();
    Catch_Unload_Signals();
    Install_Error_Report_Window();  // trapped errors are shown from now on
    QtPrompter::default_title = "Kestrune_HDMI";
    Install_Diagnostic_Windows();
    Form_Kestrune::Set_Command_Line(command_line(argc, argv));
    auto* race = new Form_Kestrune;
    race->Form_Load();
    if (g_Program_Ending) return 0;
    race->show();
    // From here on a signal to end runs the shut-down (one caught during the start-up runs
    // it as soon as the event loop does).
    Deliver_Unload_Signals([race = QPointer<Form_Kestrune>(race)](int signo) {
        if (race) race->System_Unload_Request(signo);
    });
    const int rc = app.exec();
    Release_Unload_Signals();
    delete race;
    return rc;
}
