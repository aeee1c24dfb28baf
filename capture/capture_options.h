#pragma once
// Options of the capture engine that the source-selection window edits. The engine reads
// them here, so reading an option never loads a window.
namespace kestrune {

struct Capture_Options {
    // "Limit capture to 25 fps": applied when the engine finds its source. On at every
    // program start and whenever the selection window is loaded again; not saved.
    bool Limit_fps_25 = true;
};

// The program-wide options (GUI thread).
Capture_Options& capture_options();
// Back to the values of a program start.
void reset_capture_options();

}  // namespace kestrune
