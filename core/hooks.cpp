/*
 * Storage for both core hooks, each empty until its owner installs it.
 */
#include "core/hooks.h"

namespace kestrune::hooks {

std::function<void()> Stop_all_cams;
std::function<void()> Close_open_recording;

}  // namespace kestrune::hooks
