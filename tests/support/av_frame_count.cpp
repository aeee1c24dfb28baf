/*
 * Counts the packets of the best video stream that libavformat's demuxer reads from a file,
 * returning -1 when it cannot open the file, read stream info or find video.
 */
#include "tests/support/av_frame_count.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace kestrune::ktest {

int libav_video_frames(const std::string& path) {
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return -1;
    int count = -1;
    if (avformat_find_stream_info(ic, nullptr) >= 0) {
        const int video = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (video >= 0) {
            count = 0;
            AVPacket* pkt = av_packet_alloc();
            // Each packet is unreferenced after counting, so its buffer is released before the
            // next read.
            while (av_read_frame(ic, pkt) >= 0) {
                if (pkt->stream_index == video) ++count;
                av_packet_unref(pkt);
            }
            av_packet_free(&pkt);
        }
    }
    avformat_close_input(&ic);
    return count;
}

}  // namespace kestrune::ktest
