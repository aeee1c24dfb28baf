#pragma once
// The capture end's encoding pipeline. Worker threads take frame numbers from a shared
// counter, at most a window of frames ahead of the slots already written, and encode each
// frame down the quality table until its stream fits the slot's room; the stream goes into
// that frame's slot buffer (a ring of window slots, each laid out as the slot is in the
// file). The writer (the recording object, on its own thread) takes the finished slots in
// capture order, in runs, completes each (fixed part, the rest of the room, end tag) and
// writes the run at once. The JPEG codec gives the same bytes for the same picture and
// quality on any thread, so the slots are those a single thread writes.
//
// The frames are read only; the collection must not change while the pipeline lives. Used
// only by the recording object's writing side.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "imaging/video_buffer.h"

namespace kestrune {

class Append_Pipeline {
public:
    struct Geometry {
        int32_t width = 0, height = 0, pitch = 0;
    };
    // What encoding one frame gave.
    struct Result {
        bool fits = false;           // a stream that fits the room is at the slot's data
        int16_t quality = 0;         // the quality of that stream (or the last one tried)
        int32_t size = 0;            // its length (or the last one's)
        int32_t largest = 0;         // the largest and smallest stream of every try
        int32_t smallest = 0;
        std::string failure;         // an encoding that failed (the frame is not stored)
    };

    // Starts one encoding thread running `work`, as std::thread does (and failing as it
    // does: std::system_error when the system has no thread for it, std::bad_alloc).
    using Thread_Starter = std::function<std::thread(std::function<void()> work)>;
    // The starter of every pipeline made from now on; an empty one restores std::thread's.
    static void Set_Thread_Starter(Thread_Starter starter);

    // Encodes frames 1..count of `frames` for slots of `room` data bytes on `threads`
    // threads (at least 1), at most `window` frames ahead of the writer. `qualities` is the
    // table to step down. A thread that cannot be started is done without: the pipeline
    // runs on those that started (threads_started(); with none, it encodes nothing and the
    // caller appends on its own thread). Raises std::bad_alloc, with no thread running,
    // when its slot buffers cannot be had.
    Append_Pipeline(const FrameCollection& frames, int32_t count, Geometry g, int32_t room,
                    std::vector<int16_t> qualities, int threads, int window);
    ~Append_Pipeline();  // stops the workers (frames not yet taken are not encoded)
    Append_Pipeline(const Append_Pipeline&) = delete;
    Append_Pipeline& operator=(const Append_Pipeline&) = delete;

    int32_t count() const { return count_; }
    int threads_started() const { return static_cast<int>(threads_.size()); }
    int64_t slot_bytes() const { return slot_; }
    // Frames handed to the writer so far (1..written are done).
    int32_t released() const { return released_; }
    // Waits up to wait_ms for frame released() + 1 to be encoded; returns how many frames
    // from there on are encoded in a row (0 when none yet, or all are released).
    int32_t ready(int wait_ms);
    // Slot buffer and result of frame i (only between ready() and release()).
    uint8_t* slot(int32_t i) { return ring_.data() + static_cast<size_t>((i - 1) % window_) * static_cast<size_t>(slot_); }
    const Result& result(int32_t i) const { return results_[static_cast<size_t>((i - 1) % window_)]; }
    // Frames released()+1 .. through are written (or given up): their slots take new frames.
    void release(int32_t through);

private:
    static Thread_Starter& thread_starter();
    void work();
    void encode(int32_t i, std::vector<uint8_t>& room_buf);

    const FrameCollection& frames_;
    const int32_t count_;
    const Geometry geo_;
    const int32_t room_;
    const int64_t slot_;
    const std::vector<int16_t> qualities_;
    const int window_;
    std::vector<uint8_t> ring_;
    std::vector<Result> results_;
    std::vector<uint8_t> done_;  // per ring position: the frame there is encoded

    std::mutex mu_;
    std::condition_variable space_;  // workers wait for room in the window
    std::condition_variable ready_;  // the writer waits for the next frame
    int32_t next_ = 1;               // the next frame a worker takes
    int32_t released_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace kestrune
