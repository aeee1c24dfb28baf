#pragma once
// The diagnostic windows (about box, debug report viewer, frame-rate window, JPEG benchmark,
// clock) live in diagnostics/, a layer above the race window. The race window's menu
// commands reach them through this table, which the diagnostics library fills at start-up
// (Install_Diagnostic_Windows in diagnostics/diagnostic_windows.h). A command whose entry
// is empty tells the operator that it is not available in this build.
#include <functional>
#include <string>

namespace kestrune {

class Form_Kestrune;

struct Diagnostic_Windows {
    // "About": fills and shows the about box with the app data folder, topmost.
    std::function<void(Form_Kestrune&, const std::string& appdata)> about;
    // "File properties" and "Picture size": the report into the debug viewer, shown.
    std::function<void(Form_Kestrune&)> file_properties;
    std::function<void(Form_Kestrune&)> pic_size;
    // "HDMI performance": opens the frame-rate window or closes it (check mark follows).
    std::function<void(Form_Kestrune&)> hdmi_performance;
    // "JPEG Benchmark": runs the benchmark over the crop sizes and returns the report.
    std::function<std::string(Form_Kestrune&)> jpeg_bench_report;
    // "Timer": shows the clock window, or hides it when it is visible.
    std::function<void(Form_Kestrune&)> timer;
};

// The table in use (empty entries until the diagnostics library installs its windows).
Diagnostic_Windows& diagnostic_windows();

}  // namespace kestrune
