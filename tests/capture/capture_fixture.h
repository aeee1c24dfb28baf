#pragma once
// Shared set-up of the capture tests: the program scope (fake clock, recording prompter, a
// private settings file, a recorded error report, a source list holding only synthetic
// sources, the program-wide capture state put back afterwards), with traps unarmed unless
// a test arms them.
#include <QApplication>
#include <QCheckBox>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_hdmi.h"
#include "capture/capture_options.h"
#include "capture/form_select_video.h"
#include "capture/module_hdmi_support.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/settings.h"
#include "imaging/video_buffer.h"
#include "platform/capture/capture_component.h"
#include "platform/capture/test_pattern.h"
#include "tests/support/fixtures.h"
#include "tests/support/test_scope.h"

namespace kestrune::ktest {

class CaptureTest : public ::testing::Test {
protected:
    void TearDown() override { unload_form(); }

    static capture::PatternSourceEntry pattern(const std::string& name = capture::kTestPatternName) {
        capture::PatternSourceEntry s;
        s.name = name;
        return s;
    }
    static void use_sources(std::vector<capture::PatternSourceEntry> specs) {
        capture::set_source_table(std::move(specs));
    }
    void save_source(const std::string& name, const std::string& prop) {
        Write_INI("capturesettings", "friendlyname", name, g_ini_File_Path);
        Write_INI("capturesettings", "videoproperty", prop, g_ini_File_Path);
    }
    // Ticks or unticks "Limit capture to 25 fps" (loads the window).
    static void limit_25(bool on) {
        Form_select_Video::Load()->findChild<QCheckBox*>("Check_limit_fps")->setChecked(on);
    }
    static void unload_form() {
        Form_select_Video::Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Finds the saved source and starts the camera as the race window does.
    static void start_camera(cls_Capture_HDMI& e, int16_t cx, int16_t cy) {
        if (!e.SourcePropFound()) e.Set_Source_from_Saved();
        e.set_HDMI_Crop(cx, cy);
        e.set_MaxFrames(0);
        e.set_Do_CROP(true);
        e.Capture_Run();
    }
    bool reported(const std::string& location) const { return env.errors.reported(location); }

    test::Program_Scope env{{.traps_armed = false}};
    TempDir dir;
    std::vector<ErrorReportArgs>& reports = env.errors.reports;
};

// A format text with "." replaced by the regional decimal separator.
inline std::string amt(std::string text) {
    const size_t dot = text.find('.');
    if (dot != std::string::npos) text.replace(dot, 1, Regional_Decimal_Separator());
    return text;
}

// A small bottom-up BGR frame fed straight into the engine's frame event.
struct SmallFrames {
    capture::VideoFormat fmt;
    std::vector<uint8_t> bytes;
    SmallFrames() {
        fmt.width = 8;
        fmt.height = 4;
        fmt.frame_duration = 200000;
        fmt.pixel_format = capture::PixelFormat::BGR24;
        fmt.bottom_up = true;
        fmt.stride = capture::dib_stride(8);
        fmt.image_size = fmt.stride * 4;
        bytes.assign(fmt.image_size, 0);
    }
    void feed(cls_Capture_HDMI& e, uint32_t tick, int32_t local_ms = 0, size_t length = 0) const {
        capture::Frame f;
        f.data = bytes.data();
        f.length = length ? length : bytes.size();
        f.format = fmt;
        f.tick = tick;
        f.local_ms = local_ms;
        e.IVideoCapEvent_OnRGBEvent(f);
    }
};

}  // namespace kestrune::ktest
