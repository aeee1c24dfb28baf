// The race window's diagnostic commands.
#include "diagnostics/diagnostic_windows.h"

#include <QAction>
#include <QScreen>
#include <QGuiApplication>
#include <vector>

#include "core/file_helpers.h"
#include "core/globals.h"
#include "core/time_helpers.h"
#include "core/window_helpers.h"
#include "diagnostics/class_jpg_bench.h"
#include "diagnostics/debug_reports.h"
#include "diagnostics/form_hdmi_performance.h"
#include "diagnostics/form_timer.h"
#include "diagnostics/frm_about.h"
#include "diagnostics/kestrune_debug_form.h"
#include "imaging/picture_box.h"
#include "race/diagnostic_windows.h"
#include "race/form_kestrune.h"
#include "recording/video_file_handler.h"

namespace kestrune {

// Each entry is a plain function that takes the race window, so the table can run these commands
// without the race window holding their code.
void Install_Diagnostic_Windows() {
    Diagnostic_Windows& t = diagnostic_windows();
    t.about = Show_About_Box;
    t.file_properties = Show_File_Properties;
    t.pic_size = Show_Picture_Size;
    t.hdmi_performance = Open_Or_Close_HDMI_Performance;
    t.jpeg_bench_report = Run_JPEG_Benchmark;
    t.timer = Toggle_Timer;
}

void Show_About_Box(Form_Kestrune&, const std::string& appdata) { frmAbout::Show_About(appdata); }

void Show_File_Properties(Form_Kestrune& w) {
    // The report text is built first from the window's recording object and then handed to the
    // debug form, which only displays it.
    Kestrune_debug_form::Show_Report(File_Properties_Report(w.Recording_Object()));
}

void Show_Picture_Size(Form_Kestrune& w) {
    Picture_Size_Facts f;
    f.compiled = G_compiled;
    f.version = g_Version;
    f.file_date = FileDate();
    f.now = Now_String();
    f.screen_x = Screen_Width_Px();
    f.screen_y = Screen_Height_Px();
    const Crop_Size crop = w.Chosen_Crop();
    f.crop_x = crop.x;
    f.crop_y = crop.y;
    // This is the same screen height as screen_y, kept as a double for the report. The form height
    // is the central widget's, which sits below the menu bar.
    f.screen_height_px = double(Screen_Height_Px());
    f.form_scale_height_px = double(w.centralWidget()->height());
    const PictureBox& picture = w.Picture_On_Show();
    f.picture_width = picture.width();
    f.picture_height = picture.height();
    f.picture_scale_width = picture.ScaleWidth();
    f.picture_scale_height = picture.ScaleHeight();
    // Show_Report returns the form it opened, so that form can then be kept above the other
    // windows.
    Kestrune_debug_form* form = Kestrune_debug_form::Show_Report(Picture_Size_Report(f));
    Set_TopMost(form);
}

void Open_Or_Close_HDMI_Performance(Form_Kestrune& w) {
    Form_HDMI_performance::Open_Or_Close(w.Capture_Engine(), w.item_HDMI_performance);
}

std::string Run_JPEG_Benchmark(Form_Kestrune& w) {
    Class_JPG_Bench bench;
    // The benchmark object lives only for this call, and the report text it yields goes back to
    // the caller.
    return JPEG_Bench_Report(w.Crop_Captions(), bench);
}

void Toggle_Timer(Form_Kestrune&) { Form_timer::Toggle(); }

}  // namespace kestrune
