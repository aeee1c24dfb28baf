#pragma once
// One scope for a test's program-wide state. While a Program_Scope lives, the program runs
// as it would for the operator, but inside the test:
//   - the fake clock is the clock, the recording prompter answers every message box;
//   - error traps are armed as in the built program (G_compiled true), and every trapped
//     error is handed to the error recorder instead of the error report window;
//   - the data folder ($XDG_DATA_HOME/Kestrune) is a fresh temporary folder, holding the
//     settings file g_ini_File_Path (not created until something writes it) and the key
//     store; system information is read from the real system;
//   - the program-wide values start as at a fresh start, then take what start-up sets
//     (program identifier, dog-race mode, data folder, settings file, event-files folder);
//   - the capture source list holds only synthetic sources (one "Kestrune test pattern" by
//     default), the pattern settings and the capture options are reset, the frame
//     collection is empty;
//   - the interface kit uses the chosen backend and the virtual start box is reset;
//   - ending the process, quitting and opening a URL are recorded, never done; the printer
//     dialog answers "cancel" unless the test installs its own; the file a print to a PDF
//     file asks for is answered with the file offered (the operator's Save);
//   - the system has one printer installed, "Kestrune test printer" (a name only: pages go
//     where the test points the program printer), whatever this machine has; a test of a
//     machine without a printer sets set_installed_printers(QStringList{}).
// At its end the fake clock's timers still running are stopped (none fires after the scope)
// and everything it changed is put back as it was before, including the environment
// variables it set. Scopes do not nest: one per test, made first so it ends last (a fixture
// member declared before the others, or a local at the top of the test).
//
//     kestrune::test::Program_Scope scope;                     // defaults
//     kestrune::test::Program_Scope scope({.traps_armed = false, .kit = kit::Backend::Unplugged});
//     scope.clock.advance(40); scope.prompter.answers.push_back(MsgResult::No);
//     EXPECT_TRUE(scope.errors.reported("Handle_Start of Form Form_Kestrune"));
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "platform/capture/capture_component.h"
#include "platform/capture/test_pattern.h"
#include "platform/clock.h"
#include "platform/kit/interface_kit.h"
#include "platform/prompter.h"

namespace kestrune::test {

// The error reports the program's traps handed over, in order.
class Error_Recorder {
public:
    std::vector<ErrorReportArgs> reports;

    size_t count() const { return reports.size(); }
    bool empty() const { return reports.empty(); }
    // True when some report came from the location text (e.g. "Foo of Form Bar").
    bool reported(const std::string& location) const;
    // True when some report's location contains `part`.
    bool reported_in(const std::string& part) const;
    // The last report (a default one when there is none).
    ErrorReportArgs last() const { return reports.empty() ? ErrorReportArgs{} : reports.back(); }
    void clear() { reports.clear(); }
};

struct Program_Options {
    // G_compiled: true arms the traps as in the built program; false lets errors travel to
    // the caller (for tests of a procedure's raw errors).
    bool traps_armed = true;
    // The interface kit's backend (KESTRUNE_KIT) and the virtual box's serial number.
    kit::Backend kit = kit::Backend::Virtual;
    int32_t kit_serial = 112233;
    // The capture source list, numbered from 1. Empty: the real list (devices, then the
    // test pattern).
    std::vector<capture::PatternSourceEntry> sources{capture::PatternSourceEntry{}};
    // Headers carry the dog-race section, as start-up sets it.
    bool dog_race_mode = true;
    // Where the fake clock starts.
    uint32_t start_tick = 1000000;
    LocalDateTime start_local{2026, 5, 16, 14, 30, 0, 0};
};

class Program_Scope {
    Program_Options options_;  // first: the clock starts from it

public:
    explicit Program_Scope(Program_Options options = {});
    ~Program_Scope();
    Program_Scope(const Program_Scope&) = delete;
    Program_Scope& operator=(const Program_Scope&) = delete;

    const Program_Options& options() const { return options_; }

    // The data folder (no trailing "/"), a file in it, and the settings file.
    const std::string& data_folder() const { return data_folder_; }
    std::string file(const std::string& name) const { return data_folder_ + "/" + name; }
    std::string ini_path() const;

    // The virtual start box the kit attaches to.
    kit::VirtualStartBox& start_box();
    // The settings of the built-in test pattern (read at every run).
    capture::PatternSettings& pattern();
    // Lets queued events (kit events, deferred deletes) run once.
    void pump_events();

    FakeClock clock;
    RecordingPrompter prompter;
    Error_Recorder errors;
    std::vector<int> exit_codes;     // End_Process calls, by code
    int quits = 0;                   // orderly quits asked for
    std::vector<std::string> opened_urls;
    int printer_dialogs = 0;         // printer dialogs shown (each answered "cancel")

private:
    struct Saved;
    QTemporaryDir data_home_;
    std::string data_folder_;
    std::unique_ptr<Saved> saved_;
};

}  // namespace kestrune::test
