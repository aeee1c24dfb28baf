/*
 * Gives each diagnostics test a fresh program scope built from options(), which subclasses
 * override to change the pattern's frame times or backend. SetUp points the capture settings at
 * the test pattern and swaps in the diagnostic window table, keeping the old one. TearDown deletes
 * the diagnostic windows, the race window and its dialogs, runs the pending deletions, and then
 * restores the table before the scope goes. Tests call load() first, then advance() to move the
 * fake clock and let the windows react.
 */
#pragma once
// The diagnostic windows' tests: the race window on the synthetic source (fake clock whose
// pump runs the Qt event loop, recording prompter, error recorder, virtual start box), the
// diagnostic windows installed in the race window's table; every window closed afterwards.
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "capture/capture_options.h"
#include "capture/form_select_video.h"
#include "core/globals.h"
#include "core/settings.h"
#include "diagnostics/diagnostic_windows.h"
#include "diagnostics/form_hdmi_performance.h"
#include "diagnostics/form_timer.h"
#include "diagnostics/frm_about.h"
#include "diagnostics/kestrune_debug_form.h"
#include "events/form_event_registration.h"
#include "platform/capture/test_pattern.h"
#include "platform/instance_lock.h"
#include "race/diagnostic_windows.h"
#include "race/form_kestrune.h"
#include "race/form_kestrune_settings.h"
#include "tests/support/fixtures.h"
#include "tests/support/test_scope.h"

namespace kestrune::ktest {

// The test pattern at 1920x1080, 50 frames a second; frames may be left out on purpose.
inline test::Program_Options diagnostics_options(const std::vector<int32_t>& frame_times = {},
                                                 kit::Backend backend = kit::Backend::Virtual) {
    test::Program_Options o;
    capture::PatternSourceEntry race;
    race.settings.frame_times_ms = frame_times;
    o.sources = {race};
    o.kit = backend;
    return o;
}

class DiagnosticsTest : public ::testing::Test {
public:
    virtual test::Program_Options options() const { return diagnostics_options(); }

    void SetUp() override {
        scope = std::make_unique<test::Program_Scope>(options());
        scope->clock.on_pump = [] { QCoreApplication::processEvents(); };
        // Saved before Install_Diagnostic_Windows replaces it, and put back in TearDown so one
        // test's table does not carry into the next.
        saved_table = diagnostic_windows();
        Install_Diagnostic_Windows();
        Write_INI("capturesettings", "friendlyname", capture::kTestPatternName, g_ini_File_Path);
        Write_INI("capturesettings", "videoproperty", "0", g_ini_File_Path);
    }

    void TearDown() override {
        delete Form_HDMI_performance::Loaded();
        delete Form_timer::Loaded();
        delete frmAbout::Loaded();
        delete Kestrune_debug_form::Loaded();
        delete w;
        w = nullptr;
        if (Form_Kestrune_settings* d = Form_Kestrune_settings::Loaded()) delete d;
        Form_select_Video::Unload();
        Form_event_registration::Unload();
        // Runs the deletions that the closes posted, since no event loop runs after this point to
        // do it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Program_Instance_Lock().Release();
        reset_capture_options();
        diagnostic_windows() = saved_table;
        scope.reset();
    }

    Form_Kestrune& load() {
        w = new Form_Kestrune;
        w->Form_Load();
        // The frame-rate limit is turned off both in the source selection's check box, when that
        // window is loaded, and in the capture options, so frames arrive at the pattern's full
        // rate.
        if (Form_select_Video* v = Form_select_Video::Loaded())
            if (auto* limit = v->findChild<QCheckBox*>(QStringLiteral("Check_limit_fps"))) limit->setChecked(false);
        capture_options().Limit_fps_25 = false;
        w->show();
        scope->pump_events();
        return *w;
    }
    void advance(uint32_t ms) {
        // The clock moves first; the pump then handles the events that this time released.
        scope->clock.advance(ms);
        scope->pump_events();
    }
    static std::string text(QLabel* l) { return l ? l->text().toStdString() : "<none>"; }

    std::unique_ptr<test::Program_Scope> scope;
    // Deleted and set to null in TearDown; load() sets it without deleting an earlier window.
    Form_Kestrune* w = nullptr;
    Diagnostic_Windows saved_table;
};

}  // namespace kestrune::ktest
