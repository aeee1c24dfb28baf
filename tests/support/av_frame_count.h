#pragma once
// What libavformat (the library behind the ffmpeg tools) finds in a file: the number of
// video packets its demuxer reads, so a test can see that a file another program wrote
// is still read whole after the program changed it.
#include <string>

namespace kestrune::ktest {

// Video packets read by libavformat from path; -1 when it cannot open the file or finds
// no video stream.
int libav_video_frames(const std::string& path);

}  // namespace kestrune::ktest
