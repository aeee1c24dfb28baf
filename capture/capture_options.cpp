/*
 * Keeps one function-local Capture_Options for the whole run; the reset assigns defaults.
 */
#include "capture/capture_options.h"

namespace kestrune {

Capture_Options& capture_options() {
    static Capture_Options o;
    return o;
}

void reset_capture_options() { capture_options() = Capture_Options{}; }

}  // namespace kestrune
