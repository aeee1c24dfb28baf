// Live camera control.
#include "capture/capture_hdmi.h"
#include "race/form_kestrune.h"

namespace kestrune {

void Form_Kestrune::Build_live_controls() {}

void Form_Kestrune::Engine_Created() {}

void Form_Kestrune::load_Capture_Folder() {}

void Form_Kestrune::Stop_Camera() {
    if (obj_Capture_HDMI) obj_Capture_HDMI->Stop_Capture();
}

}  // namespace kestrune
