#pragma once
// Hooks through which core reaches the windows and engines built above it. Each is empty
// until its owner installs it at start-up; calling an empty hook does nothing.
#include <functional>

namespace kestrune::hooks {

// The race window's Stop_all_cams: tells the capture engine to stop (Stop_All_Capture).
extern std::function<void()> Stop_all_cams;

// Closes the recording open in the race window's recording-file object; the error
// report's "Exit program" runs it before the process ends.
extern std::function<void()> Close_open_recording;

// Runs an installed hook when there is one.
inline void call(const std::function<void()>& hook) {
    if (hook) hook();
}

}  // namespace kestrune::hooks
