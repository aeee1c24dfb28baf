#pragma once
// Shared set-up of the race window tests: fake clock (its pump runs the Qt event loop once,
// so queued kit events arrive during the start-up's pumped wait), recording prompter, a
// private app data folder, a recorded error report, end-of-process and quit recorders, the
// virtual start box reset, only synthetic capture sources, and the program-wide values put
// back afterwards.
#include <QApplication>
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "capture/form_select_video.h"
#include "core/errors.h"
#include "core/form_registry.h"
#include "core/globals.h"
#include "core/hooks.h"
#include "core/settings.h"
#include "core/shutdown.h"
#include "core/trace.h"
#include "imaging/video_buffer.h"
#include "platform/capture/capture_component.h"
#include "platform/capture/test_pattern.h"
#include "platform/instance_lock.h"
#include "platform/kit/interface_kit.h"
#include "platform/trace_transport.h"
#include "race/form_kestrune.h"
#include "race/form_kestrune_settings.h"
#include "race/phidget_check.h"
#include "tests/support/fixtures.h"

namespace kestrune::ktest {

class RaceWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        remember_env("XDG_DATA_HOME", old_xdg_);
        remember_env("KESTRUNE_KIT", old_kit_);
        setenv("XDG_DATA_HOME", data.path().c_str(), 1);
        unsetenv("KESTRUNE_KIT");
        saved_compiled_ = G_compiled;
        G_compiled = true;
        reset_globals();
        env.clock.on_pump = [] { QCoreApplication::processEvents(); };
        kit::virtual_start_box().reset();
        capture::reset_pattern_settings();
        capture::PatternSourceEntry s;
        s.name = capture::kTestPatternName;
        capture::set_source_table(std::vector<capture::PatternSourceEntry>{s});
        set_error_report_sink([this](const ErrorReportArgs& a) { reports.push_back(a); });
        set_exit_process([this](int code) { exit_codes.push_back(code); });
        set_quit_program([this] { ++quits; });
    }

    void TearDown() override {
        delete window;
        window = nullptr;
        if (Form_Kestrune_settings* d = Form_Kestrune_settings::Loaded()) delete d;
        Form_select_Video::Unload();
        Program_Instance_Lock().Release();
        capture::set_source_table(std::nullopt);
        set_error_report_sink(nullptr);
        set_exit_process(nullptr);
        set_quit_program(nullptr);
        hooks::Stop_all_cams = nullptr;
        hooks::Close_open_recording = nullptr;
        g_HDMI_Buffer.Clear();
        reset_globals();
        G_compiled = saved_compiled_;
        restore_env("XDG_DATA_HOME", old_xdg_);
        restore_env("KESTRUNE_KIT", old_kit_);
        detail::reset_tracer_for_test();
    }

    static void reset_globals() {
        g_Program_Ending = false;
        g_Error_Flag = false;
        g_Start_Mill = 0;
        g_Checks_Done_Mill = 0;
        g_Event_File_Loaded = false;
        g_Current_Event_File.clear();
        g_Event_Files_Folder.clear();
        g_Phidget_Serial.clear();
        g_Goal_Compensation = 0;
        g_Split_Compensation = 0;
        g_Box_Delay = 0;
        m_Phidget_Present = false;
    }

    // Creates the race window and runs its start-up.
    Form_Kestrune& load() {
        window = new Form_Kestrune;
        window->Form_Load();
        return *window;
    }

    std::string ini() const { return data.path() + "/Kestrune/Kestrune_HDMI.ini"; }
    std::string app_data() const { return data.path() + "/Kestrune"; }

    // Receives the trace lines of the test; lines() gives what arrived so far, each
    // without its fixed head (program, process, thread and time).
    struct TraceTap {
        TempDir dir;
        std::string old;
        std::unique_ptr<TraceListener> listener;
        TraceTap() {
            const char* o = std::getenv("KESTRUNE_TRACE_SOCKET");
            old = o ? o : "";
            const std::string path = dir.file("trace.sock");
            setenv("KESTRUNE_TRACE_SOCKET", path.c_str(), 1);
            listener = std::make_unique<TraceListener>(path);
            detail::reset_tracer_for_test();
        }
        ~TraceTap() {
            listener.reset();
            setenv("KESTRUNE_TRACE_SOCKET", old.c_str(), 1);
            detail::reset_tracer_for_test();
        }
        std::vector<std::string> received;
        const std::vector<std::string>& lines() {
            std::string line;
            while (listener->receive(line, 0)) {
                // The arguments follow the fourth ": ".
                size_t pos = 0;
                for (int i = 0; i < 4 && pos != std::string::npos; ++i) {
                    pos = line.find(": ", pos);
                    if (pos != std::string::npos) pos += 2;
                }
                received.push_back(pos == std::string::npos ? line : line.substr(pos));
            }
            return received;
        }
        // Position of the first line starting with text, -1 when none.
        int index_of(const std::string& text) {
            const auto& l = lines();
            for (size_t i = 0; i < l.size(); ++i)
                if (l[i].rfind(text, 0) == 0) return int(i);
            return -1;
        }
    };

    FakeEnvironment env;
    TempDir data;
    Form_Kestrune* window = nullptr;
    std::vector<ErrorReportArgs> reports;
    std::vector<int> exit_codes;
    int quits = 0;

private:
    static void remember_env(const char* name, std::optional<std::string>& into) {
        const char* v = std::getenv(name);
        into = v ? std::optional<std::string>(v) : std::nullopt;
    }
    static void restore_env(const char* name, const std::optional<std::string>& v) {
        if (v)
            setenv(name, v->c_str(), 1);
        else
            unsetenv(name);
    }
    std::optional<std::string> old_xdg_, old_kit_;
    bool saved_compiled_ = false;
};

}  // namespace kestrune::ktest
