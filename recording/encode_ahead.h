#pragma once
// Encoding ahead: while frame i of a capture is appended, the frames after it are encoded
// at the start quality on a few threads, a batch at a time. A batch is finished before
// Append_RGB_Frame returns, so no thread ever reads a frame between calls; the streams
// are kept only until the next Close_File or Open_zk3_for_Append. The JPEG codec gives
// the same bytes for the same picture and quality on any thread, so the slots are those a
// single thread writes. Used only by the recording object's writing side.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "imaging/video_buffer.h"

namespace kestrune {

class Encode_Ahead {
public:
    // One frame to encode and, once encoded, its stream.
    struct Job {
        const CVideobuff_RGB* frame = nullptr;
        int16_t pos = 0;  // the frame's position in its collection
        int32_t w = 0, h = 0, pitch = 0;
        int16_t q = 0;
        std::vector<uint8_t> out;
        bool ok = false;  // false: the caller encodes the frame itself
    };

    // Starts n encoding threads (the calling thread encodes as well).
    explicit Encode_Ahead(int n);
    ~Encode_Ahead();
    Encode_Ahead(const Encode_Ahead&) = delete;
    Encode_Ahead& operator=(const Encode_Ahead&) = delete;

    // Encodes every job of `jobs` on the threads and on the calling thread; returns when
    // all are done.
    void encode_all(std::vector<Job>& jobs);

    std::vector<Job> batch;  // the last batch, in capture order

private:
    struct Encoder;
    void run();
    void finish();
    std::unique_ptr<Encoder> self_;  // the calling thread's encoder

    std::mutex mu_;
    std::condition_variable work_, done_;
    std::deque<Job*> queue_;
    size_t pending_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace kestrune
