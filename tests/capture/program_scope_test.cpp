// The test scope: what it installs while it lives, and that everything is as before after it.
#include <gtest/gtest.h>

#include <QFileInfo>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "capture/capture_hdmi.h"
#include "capture/capture_options.h"
#include "core/error_report.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/hooks.h"
#include "core/settings.h"
#include "core/shutdown.h"
#include "imaging/video_buffer.h"
#include "platform/capture/capture_component.h"
#include "platform/kit/interface_kit.h"
#include "tests/support/test_scope.h"

namespace kestrune {
namespace {

using test::Program_Options;
using test::Program_Scope;

// An unset variable gives nullopt, so an unset variable and one set to an empty string compare as
// different.
std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

// A default scope arms traps (G_compiled true), so Trap catches the raised error, returns false
// and skips the rest of its body. The report names the routine together with its form, so the bare
// routine name does not match, and the line given to Raise is kept.
TEST(ProgramScope, ArmsTrapsAndRecordsTheReportTheOperatorWouldSee) {
    Program_Scope scope;
    EXPECT_TRUE(G_compiled);
    bool rest_ran = false;
    const bool done = Trap(Of_Form("Handle_Start", "Form_Kestrune"), [&] {
        Raise(err::FileNotFound, "File not found", 40);
        rest_ran = true;
    });
    EXPECT_FALSE(done);
    EXPECT_FALSE(rest_ran);
    ASSERT_EQ(scope.errors.count(), 1u);
    EXPECT_TRUE(scope.errors.reported("Handle_Start of Form Form_Kestrune"));
    EXPECT_TRUE(scope.errors.reported_in("Form_Kestrune"));
    EXPECT_FALSE(scope.errors.reported("Handle_Start"));
    EXPECT_EQ(scope.errors.last().number, 53);
    EXPECT_EQ(scope.errors.last().line, 40);
    EXPECT_EQ(scope.prompter.messages(), 0);  // no window: the report went to the recorder
}

// Unarmed, G_compiled is false, Trap lets the RuntimeError through, and the recorder stays empty.
TEST(ProgramScope, UnarmedTrapsLetTheErrorReachTheCaller) {
    Program_Scope scope({.traps_armed = false});
    EXPECT_FALSE(G_compiled);
    EXPECT_THROW(Trap("Somewhere", [] { Raise(err::Overflow, "Overflow"); }), RuntimeError);
    EXPECT_TRUE(scope.errors.empty());
}

// start_tick seeds the scope's fake clock, which clock() now returns, so a sleep moves it forward:
// 5000 + 250 = 5250. The queued No answer makes question() return false.
TEST(ProgramScope, InstallsTheFakeClockAndTheRecordingPrompter) {
    Program_Scope scope({.start_tick = 5000});
    EXPECT_EQ(&clock(), &scope.clock);
    EXPECT_EQ(clock().tick(), 5000u);
    clock().sleep(250);
    EXPECT_EQ(scope.clock.tick(), 5250u);
    scope.prompter.answers.push_back(MsgResult::No);
    EXPECT_FALSE(prompter().question("Start the heat?"));
    EXPECT_TRUE(scope.prompter.shown("Start the heat?"));
}

// The folder, the ini path and the event folder are all set inside a new data folder, and the
// folder is removed when the scope ends.
TEST(ProgramScope, SettingsGoToAFreshDataFolder) {
    std::string folder;
    {
        Program_Scope scope;
        folder = scope.data_folder();
        EXPECT_TRUE(QFileInfo(QString::fromStdString(folder)).isDir());
        // The 9 characters taken from the end are the length of "/Kestrune".
        EXPECT_EQ(folder.substr(folder.size() - 9), "/Kestrune");
        EXPECT_EQ(g_AppData_Folder, folder);
        EXPECT_EQ(g_ini_File_Path, folder + "/Kestrune_HDMI.ini");
        EXPECT_EQ(g_ini_File_Path, scope.ini_path());
        EXPECT_EQ(g_Event_Files_Folder, folder + "/Kestrune Event Files/");
        EXPECT_EQ(g_Prog_ID, "Kestrune_HDMI");
        EXPECT_TRUE(g_Dog_Race_Mode);
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(scope.ini_path())));
        EXPECT_EQ(Write_INI("Settings", "crop", "400*880", g_ini_File_Path), 1);
        // The section and the key are written in a different case here than when written, and they
        // are still found.
        EXPECT_EQ(Read_INI("settings", "CROP", g_ini_File_Path, ""), "400*880");
        // rfind with a start position of 0 is a starts-with test, so the error log lies inside the
        // data folder.
        EXPECT_EQ(Error_Log_Path().rfind(folder + "/", 0), 0u);
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder)));
}

// Globals changed in one scope are back at their start values when the next scope begins.
TEST(ProgramScope, EachScopeStartsFromAFreshRun) {
    {
        Program_Scope scope;
        g_Error_Flag = true;
        g_Running_Fps = 50;
        m_saved_Friendly_name = "Camera";
    }
    Program_Scope scope;
    EXPECT_FALSE(g_Error_Flag);
    EXPECT_EQ(g_Running_Fps, 0);
    EXPECT_EQ(m_saved_Friendly_name, "");
}

// The scope restores what it found at its start, not the program defaults: `before` is taken after
// G_compiled and the others were changed, and `outside` puts the real originals back at the end so
// later tests see them unchanged.
TEST(ProgramScope, PutsEveryProgramWideValueBack) {
    const Globals_Snapshot outside = Globals_Snapshot::Save();
    G_compiled = false;
    g_Box_Delay = 12;
    g_ini_File_Path = "/somewhere/else.ini";
    const Globals_Snapshot before = Globals_Snapshot::Save();
    const auto data_home = env("XDG_DATA_HOME");
    const auto kit_name = env("KESTRUNE_KIT");
    const int16_t processes = g_Process_Count;
    const size_t bound = g_HDMI_Buffer.memory_limit();
    {
        Program_Scope scope({.kit = kit::Backend::Unplugged});
        g_Box_Delay = 99;
        g_Process_Count = static_cast<int16_t>(processes + 3);
        g_HDMI_Buffer.set_memory_limit(1000);
        // A hook set inside the scope is empty again after it.
        hooks::Stop_all_cams = [] {};
        EXPECT_NE(env("XDG_DATA_HOME"), data_home);
        EXPECT_EQ(env("KESTRUNE_KIT"), std::optional<std::string>("unplugged"));
    }
    EXPECT_TRUE(Globals_Snapshot::Save() == before);
    EXPECT_EQ(env("XDG_DATA_HOME"), data_home);
    EXPECT_EQ(env("KESTRUNE_KIT"), kit_name);
    EXPECT_EQ(g_Process_Count, processes);
    EXPECT_EQ(g_HDMI_Buffer.memory_limit(), bound);
    EXPECT_FALSE(hooks::Stop_all_cams);
    EXPECT_NE(&clock(), nullptr);
    outside.Restore();
}

// After the scope, clock() and prompter() return the program's SystemClock and QtPrompter, neither
// of the scope's own objects.
TEST(ProgramScope, TheClockAndPrompterAreTheProgramsAgainAfterIt) {
    FakeClock* fake = nullptr;
    RecordingPrompter* recorder = nullptr;
    {
        Program_Scope scope;
        fake = &scope.clock;
        recorder = &scope.prompter;
    }
    EXPECT_NE(static_cast<void*>(&clock()), static_cast<void*>(fake));
    EXPECT_NE(static_cast<void*>(&prompter()), static_cast<void*>(recorder));
    EXPECT_NE(dynamic_cast<SystemClock*>(&clock()), nullptr);
    EXPECT_NE(dynamic_cast<QtPrompter*>(&prompter()), nullptr);
}

// The exit code and the opened link are recorded in the scope.
TEST(ProgramScope, RecordsTheEndOfTheProcessAndOpenedLinks) {
    Program_Scope scope;
    End_Process(3);
    EXPECT_EQ(scope.exit_codes, std::vector<int>{3});
    EXPECT_TRUE(Open_Url("mailto:someone@example.org"));
    EXPECT_EQ(scope.opened_urls, std::vector<std::string>{"mailto:someone@example.org"});
}

// By default only the test pattern is offered; the sources option replaces that list, in the order
// given.
TEST(ProgramScope, OffersOnlyTheChosenSyntheticSources) {
    {
        Program_Scope scope;
        EXPECT_EQ(capture::source_names(), std::vector<std::string>{capture::kTestPatternName});
    }
    capture::PatternSourceEntry a, b;
    a.name = "Goal camera";
    b.name = "Split camera";
    Program_Scope scope({.sources = {a, b}});
    EXPECT_EQ(capture::source_names(), (std::vector<std::string>{"Goal camera", "Split camera"}));
}

// Virtual and WrongVersion attach and report the chosen serial, Unplugged does not attach, and
// Absent makes create() throw KitError.
TEST(ProgramScope, TheKitUsesTheChosenBackendAndAFreshStartBox) {
    struct Case {
        kit::Backend backend;
        bool attaches;
    };
    for (const Case c : {Case{kit::Backend::Virtual, true}, Case{kit::Backend::Unplugged, false},
                         Case{kit::Backend::WrongVersion, true}}) {
        Program_Scope scope({.kit = c.backend, .kit_serial = 4711});
        auto k = kit::InterfaceKit::create();
        EXPECT_EQ(k->backend(), c.backend);
        k->Open();
        scope.pump_events();
        EXPECT_EQ(k->IsAttached(), c.attaches);
        if (c.attaches) {
            EXPECT_EQ(k->SerialNumber(), 4711);
        }
        EXPECT_FALSE(scope.start_box().input(0));
        scope.start_box().set_input(0, true);  // the next scope's box starts with it off
    }
    Program_Scope scope({.kit = kit::Backend::Absent});
    EXPECT_THROW(kit::InterfaceKit::create(), kit::KitError);
}

// The 40 ms timer fires at 40 and at 80 and the 500 ms timer has not come yet, so the count is 2
// and both timers stay active. After fired.reset() only the callbacks hold the int, so the weak
// pointer expires only when the scope drops them.
TEST(ProgramScope, NoTimerOutlivesIt) {
    auto fired = std::make_shared<int>(0);
    std::weak_ptr<int> held = fired;
    {
        Program_Scope scope;
        clock().start_timer(40, false, [fired] { ++*fired; });
        clock().start_timer(500, true, [fired] { *fired += 100; });
        fired.reset();
        scope.clock.advance(100);
        EXPECT_EQ(*held.lock(), 2);
        EXPECT_EQ(scope.clock.active_timers(), 2u);
    }
    EXPECT_TRUE(held.expired());  // both callbacks were released at the scope's end
}

// Limit_fps_25 starts true in each scope, whatever the previous scope set.
TEST(ProgramScope, CaptureOptionsStartAsAtAProgramStart) {
    {
        Program_Scope scope;
        EXPECT_TRUE(capture_options().Limit_fps_25);
        capture_options().Limit_fps_25 = false;
    }
    Program_Scope scope;
    EXPECT_TRUE(capture_options().Limit_fps_25);
}

}  // namespace
}  // namespace kestrune
