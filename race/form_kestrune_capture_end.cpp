// Capture start and end.
#include "capture/capture_hdmi.h"
#include "race/form_kestrune.h"

namespace kestrune {

void Form_Kestrune::Build_capture_end_controls() {}

void Form_Kestrune::Stop_all_cams() {
    Trap_Proc("Stop_all_cams", [&] {
        if (obj_Capture_HDMI) obj_Capture_HDMI->Stop_Capture();
    });
}

void Form_Kestrune::End_Held_Capture() {
    if (!m_Capture_Held) return;
    m_Capture_Held = false;
}

}  // namespace kestrune
