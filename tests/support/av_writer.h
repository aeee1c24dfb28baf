#pragma once
// AVI files made by libavformat / libavcodec (the libraries behind the ffmpeg tools), for
// tests that read AVI files another program wrote: a DV or Motion-JPEG video stream of
// encoded test frames, optionally a PCM audio stream, and INFO items from metadata.
#include <string>
#include <utility>
#include <vector>

namespace kestrune::ktest {

struct LibavAvi {
    enum class Kind { DV, MJPEG };
    Kind kind = Kind::MJPEG;
    int frames = 3;
    int width = 320, height = 240;  // Motion JPEG only; DV is 720 x 576 (PAL) or 720 x 480
    bool ntsc = false;              // DV only
    bool audio = true;              // 16-bit stereo PCM, 48000 samples per second
    // Metadata keys as libavformat names them ("title" -> INAM, "comment" -> ICMT,
    // "artist" -> IART, "copyright" -> ICOP ...).
    std::vector<std::pair<std::string, std::string>> metadata{{"title", "Heat 3"}, {"comment", "Dogs 1 to 6"}};
};

// Writes the file; returns "" or what failed.
std::string write_libav_avi(const std::string& path, const LibavAvi& spec);

}  // namespace kestrune::ktest
