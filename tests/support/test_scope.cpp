/*
 * Puts the program's shared state into a known test setting for the life of a scope, then puts it
 * back. Saved copies globals, environment variables, hooks and the buffer limit before the
 * constructor changes anything. The constructor then points the environment at a fresh data folder
 * and the chosen kit, resets the globals, and installs the scope's clock, its prompter and
 * recorders for error reports, exits, quits, opened links and printer dialogs. The destructor
 * first closes what the test left open while these replacements are still set, then removes them
 * and restores the saved values.
 */
#include "tests/support/test_scope.h"

#include <QCoreApplication>
#include <QEvent>

#include <array>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

#include "capture/capture_hdmi.h"
#include "capture/capture_options.h"
#include "capture/form_select_video.h"
#include "core/error_report.h"
#include "core/globals.h"
#include "core/hooks.h"
#include "core/printing.h"
#include "core/shutdown.h"
#include "imaging/video_buffer.h"
#include "platform/app_data.h"
#include "platform/key_store.h"
#include "platform/system_info.h"

namespace kestrune::test {

// Compares the location exactly against every recorded report; false when none was recorded.
bool Error_Recorder::reported(const std::string& location) const {
    for (const auto& r : reports)
        if (r.location == location) return true;
    return false;
}

// Matches by substring, so an empty part matches any report and is true whenever at least one
// exists.
bool Error_Recorder::reported_in(const std::string& part) const {
    for (const auto& r : reports)
        if (r.location.find(part) != std::string::npos) return true;
    return false;
}

namespace {

// These are the variables the scope changes; Saved::environment keeps their earlier values at the
// same indexes.
const char* const kEnvironment[] = {"XDG_DATA_HOME", "KESTRUNE_KIT", "KESTRUNE_KIT_SERIAL", "KESTRUNE_KIT_PANEL"};

const char* backend_name(kit::Backend b) {
    switch (b) {
    case kit::Backend::Virtual: return "virtual";
    case kit::Backend::Unplugged: return "unplugged";
    case kit::Backend::Absent: return "absent";
    case kit::Backend::WrongVersion: return "wrong-version";
    }
    // Reached only for a value outside the listed backends.
    return "virtual";
}

// An unset value removes the variable, so a variable that was absent before the scope is absent
// again after it.
void set_env(const char* name, const std::optional<std::string>& value) {
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

// Runs the deletions queued by deleteLater at once instead of leaving them for the event loop.
void delete_later_objects() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace

// What the scope changes beyond its own members, as it was before.
struct Program_Scope::Saved {
    // These members are copied when Saved is made, in the constructor's initializer list, so they
    // hold the state from before the body changes anything.
    Globals_Snapshot globals = Globals_Snapshot::Save();
    std::array<std::optional<std::string>, std::size(kEnvironment)> environment;
    std::string saved_friendly_name = m_saved_Friendly_name;
    std::string saved_video_prop_num = m_saved_Video_prop_num;
    std::array<std::string, kProcessListSize + 1> process_paths = g_Process_Paths;
    int16_t process_count = g_Process_Count;
    std::function<void()> stop_all_cams = hooks::Stop_all_cams;
    std::function<void()> close_open_recording = hooks::Close_open_recording;
    size_t store_memory_limit = g_HDMI_Buffer.memory_limit();

    Saved() {
        for (size_t i = 0; i < std::size(kEnvironment); ++i) {
            const char* v = std::getenv(kEnvironment[i]);
            // A variable that was unset stays nullopt, so set_env unsets it again on restore.
            if (v) environment[i] = v;
        }
    }
};

Program_Scope::Program_Scope(Program_Options options)
    : options_(std::move(options)), clock(options_.start_tick, options_.start_local), saved_(std::make_unique<Saved>()) {
    if (!data_home_.isValid()) throw std::runtime_error("Program_Scope: no temporary folder");

    // Start-up's environment: a fresh data folder and the chosen kit.
    setenv("XDG_DATA_HOME", data_home_.path().toLocal8Bit().constData(), 1);
    setenv("KESTRUNE_KIT", backend_name(options_.kit), 1);
    setenv("KESTRUNE_KIT_SERIAL", std::to_string(options_.kit_serial).c_str(), 1);
    unsetenv("KESTRUNE_KIT_PANEL");
    std::string error;
    if (!ensure_app_data_folder(data_folder_, error)) throw std::runtime_error("Program_Scope: " + error);

    // The program-wide values of a fresh start, then what start-up sets.
    Globals_Snapshot().Restore();
    G_compiled = options_.traps_armed;
    g_Prog_ID = "Kestrune_HDMI";
    g_Dog_Race_Mode = options_.dog_race_mode;
    g_AppData_Folder = data_folder_;
    g_ini_File_Path = ini_path();
    g_Event_Files_Folder = data_folder_ + "/Kestrune Event Files/";
    m_saved_Friendly_name.clear();
    m_saved_Video_prop_num.clear();
    hooks::Stop_all_cams = nullptr;
    hooks::Close_open_recording = nullptr;
    Form_select_Video::Reset_Selection_Made_For_Test();

    set_clock(&clock);
    set_prompter(&prompter);
    // Each replacement records into the scope's members instead of acting, so a test can check
    // what the program asked for.
    set_error_report_sink([this](const ErrorReportArgs& a) { errors.reports.push_back(a); });
    set_exit_process([this](int code) { exit_codes.push_back(code); });
    set_quit_program([this] { ++quits; });
    set_url_opener([this](const std::string& url) {
        opened_urls.push_back(url);
        return true;
    });
    // Counts each dialog and answers false without changing the printer choice.
    set_printer_dialog([this](QWidget*, const QPrinter&, Printer_Choice&) {
        ++printer_dialogs;
        return false;
    });
    // Answers with the last path it is given, as if the operator accepted it unchanged.
    set_print_file_dialog([](QWidget*, const std::string& last) -> std::optional<std::string> { return last; });
    set_installed_printers(QStringList{QStringLiteral("Kestrune test printer")});

    set_system_info_root("");
    set_key_store_path("");
    reset_capture_options();
    capture::reset_pattern_settings();
    capture::clear_last_pattern_run();
    // An empty list sets no table at all (nullopt) rather than an empty table.
    if (options_.sources.empty())
        capture::set_source_table(std::nullopt);
    else
        capture::set_source_table(options_.sources);
    g_HDMI_Buffer.Clear();
    // The destructor puts back the limit that was read when Saved was made.
    g_HDMI_Buffer.set_memory_limit(FrameCollection::default_memory_limit());
    kit::virtual_start_box().reset();
}

Program_Scope::~Program_Scope() {
    // Windows and objects the test left behind go while the test's clock and prompter
    // are still in place.
    Form_select_Video::Unload();
    delete_later_objects();
    // No timer outlives the scope: what is still running was started by the test.
    clock.stop_all_timers();

    capture::set_source_table(std::nullopt);
    capture::reset_pattern_settings();
    capture::clear_last_pattern_run();
    reset_capture_options();
    g_HDMI_Buffer.Clear();
    g_HDMI_Buffer.set_memory_limit(saved_->store_memory_limit);

    set_system_info_root("");
    set_key_store_path("");
    // Null removes each replacement; they are removed in the reverse of the order they were
    // installed, with the clock last.
    set_printer_dialog(nullptr);
    set_print_file_dialog(nullptr);
    set_installed_printers(std::nullopt);
    set_url_opener(nullptr);
    set_quit_program(nullptr);
    set_exit_process(nullptr);
    set_error_report_sink(nullptr);
    set_prompter(nullptr);
    set_clock(nullptr);

    hooks::Stop_all_cams = saved_->stop_all_cams;
    hooks::Close_open_recording = saved_->close_open_recording;
    g_Process_Paths = saved_->process_paths;
    g_Process_Count = saved_->process_count;
    m_saved_Friendly_name = saved_->saved_friendly_name;
    m_saved_Video_prop_num = saved_->saved_video_prop_num;
    Form_select_Video::Reset_Selection_Made_For_Test();
    saved_->globals.Restore();

    for (size_t i = 0; i < std::size(kEnvironment); ++i) set_env(kEnvironment[i], saved_->environment[i]);
    kit::virtual_start_box().reset();
}

std::string Program_Scope::ini_path() const { return data_folder_ + "/Kestrune_HDMI.ini"; }

kit::VirtualStartBox& Program_Scope::start_box() { return kit::virtual_start_box(); }

capture::PatternSettings& Program_Scope::pattern() { return capture::pattern_settings(); }

// Handles pending events, then runs the deletions those events queued, which processEvents alone
// leaves waiting.
void Program_Scope::pump_events() {
    QCoreApplication::processEvents();
    delete_later_objects();
}

}  // namespace kestrune::test
