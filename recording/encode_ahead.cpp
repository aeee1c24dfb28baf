// The capture end's encoding pipeline (see encode_ahead.h).
#include "recording/encode_ahead.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "core/errors.h"
#include "imaging/jpeg_codec.h"
#include "core/trace.h"
#include "platform/file_io.h"
#include "recording/video_file_handler.h"
#include "recording/zk3_format.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace kestrune {

Append_Pipeline::Append_Pipeline(const FrameCollection& frames, int32_t count, Geometry g, int32_t room,
                                 std::vector<int16_t> qualities, int threads, int window)
    : frames_(frames),
      count_(count),
      geo_(g),
      room_(room),
      slot_(zk3::slot_size(room)),
      qualities_(std::move(qualities)),
      window_(std::max(window, 1)),
      ring_(static_cast<size_t>(window_) * static_cast<size_t>(slot_)),
      results_(static_cast<size_t>(window_)),
      done_(static_cast<size_t>(window_), 0) {
    const int wanted = std::max(threads, 1);
    const Thread_Starter& starter = thread_starter();
    try {
        threads_.reserve(static_cast<size_t>(wanted));  // no growth (and no failure) once threads run
    } catch (const std::bad_alloc&) {
        Trace("*Append_Pipeline: no memory for the encoding threads");
        return;
    }
    for (int i = 0; i < wanted; ++i) {
        // The system may have no thread (or no memory for its stack) to give: the append
        // goes on with the threads already running.
        try {
            if (starter)
                threads_.push_back(starter([this] { work(); }));
            else
                threads_.emplace_back([this] { work(); });
        } catch (const std::exception& e) {
            Trace("*Append_Pipeline: encoding thread ", i + 1, " of ", wanted, " could not be started (", e.what(),
                  "); encoding on ", i);
            break;
        }
    }
}

Append_Pipeline::Thread_Starter& Append_Pipeline::thread_starter() {
    static Thread_Starter starter;
    return starter;
}

void Append_Pipeline::Set_Thread_Starter(Thread_Starter starter) { thread_starter() = std::move(starter); }

Append_Pipeline::~Append_Pipeline() {
    {
        std::lock_guard<std::mutex> lk(mu_);
        stop_ = true;
    }
    space_.notify_all();
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
}

void Append_Pipeline::work() {
    std::vector<uint8_t> room_buf;  // this thread's worst-case output room
    for (;;) {
        int32_t i = 0;
        {
            std::unique_lock<std::mutex> lk(mu_);
            space_.wait(lk, [this] { return stop_ || next_ > count_ || next_ <= released_ + window_; });
            if (stop_ || next_ > count_) return;
            i = next_++;
        }
        encode(i, room_buf);
        {
            std::lock_guard<std::mutex> lk(mu_);
            done_[static_cast<size_t>((i - 1) % window_)] = 1;
        }
        ready_.notify_all();
    }
}

void Append_Pipeline::encode(int32_t i, std::vector<uint8_t>& room_buf) {
    Result& r = results_[static_cast<size_t>((i - 1) % window_)];
    r = Result{};
    r.smallest = 999999;
    uint8_t* data = slot(i) + zk3::kSlotHeadSize;
    // Nothing may leave a worker thread as an exception (it would end the program): an
    // encoding that fails is a frame that is not stored, as on a single thread.
    try {
        const CVideobuff_RGB& f = frames_.Item(i);
        const int32_t w = geo_.width, ht = geo_.height;
        if (static_cast<int64_t>(f.RGB_Length()) != static_cast<int64_t>(geo_.pitch) * ht || !f.Video_Adress())
            Raise(kJpegError, "Failed to save to JPG: frame " + std::to_string(i) + " holds " +
                                  std::to_string(f.RGB_Length()) + " bytes, not the " +
                                  std::to_string(static_cast<int64_t>(geo_.pitch) * ht) + " of a " +
                                  std::to_string(w) + " x " + std::to_string(ht) + " picture");
        const size_t worst = Jpeg_Size_Bound(w, ht);
        if (room_buf.size() != worst) {
            try {
                room_buf.assign(worst, 0);
            } catch (const std::bad_alloc&) {
                Raise(err::OutOfMemory, "Out of memory");
            }
        }
        // TurboJPEG is handed its worst-case room (it writes past a smaller buffer); a
        // stream that fits goes on into the slot.
        for (int16_t q : qualities_) {
            r.quality = q;
            const size_t len = Jpeg_Encode(Jpeg_Picture{f.Video_Adress(), w, ht, geo_.pitch}, q, room_buf.data(),
                                           room_buf.size());
            if (len > 999999)
                Raise(kJpegError, "Failed to save to JPG: the stream of " + std::to_string(len) +
                                      " bytes passes the 999999-byte buffer");
            r.size = static_cast<int32_t>(len);
            r.largest = std::max(r.largest, r.size);
            r.smallest = std::min(r.smallest, r.size);
            if (r.size <= room_) {
                std::memcpy(data, room_buf.data(), len);
                r.fits = true;
                return;
            }
        }
    } catch (const RuntimeError& e) {
        r.fits = false;
        r.failure = e.description();
    } catch (...) {
        r.fits = false;
        r.failure = "Out of memory";
    }
}

int32_t Append_Pipeline::ready(int wait_ms) {
    std::unique_lock<std::mutex> lk(mu_);
    if (released_ >= count_) return 0;
    auto first_done = [this] { return done_[static_cast<size_t>(released_ % window_)] != 0; };
    if (!first_done()) ready_.wait_for(lk, std::chrono::milliseconds(wait_ms), first_done);
    int32_t n = 0;
    while (released_ + n < count_ && n < window_ && done_[static_cast<size_t>((released_ + n) % window_)]) ++n;
    return n;
}

void Append_Pipeline::release(int32_t through) {
    {
        std::lock_guard<std::mutex> lk(mu_);
        through = std::min(through, count_);
        for (int32_t i = released_ + 1; i <= through; ++i) done_[static_cast<size_t>((i - 1) % window_)] = 0;
        released_ = std::max(released_, through);
    }
    space_.notify_all();
}

// ---------------------------------------------------------------------------------------
// The recording object's side

void cls_VideoFile_handler::Encode_Threads(int n) { m_Encode_Threads = std::clamp(n, 0, 64); }

void cls_VideoFile_handler::Drop_Encoded_Ahead() {
    if (m_Pipeline) {
        const int32_t left = m_Pipeline->count() - m_Pipeline->released();
        m_Pipeline.reset();
        if (left > 0) {
            m_Frames_Not_Written += left;
            Trace("*Append: the capture's append ended with ", left, " frames not written");
        }
    }
    if (m_Serial_Next > 0 && m_Serial_Next <= m_Serial_Count) m_Frames_Not_Written += m_Serial_Count - m_Serial_Next + 1;
    m_Pipeline_Frames = nullptr;
    m_Serial_Next = m_Serial_Count = 0;
}

void cls_VideoFile_handler::Begin_Capture_Append(FrameCollection& coll) {
    Drop_Encoded_Ahead();
    const int32_t n = coll.Count();
    const int32_t w = m_Cropped_X, ht = m_Cropped_Y;
    Trace("*Begin_Capture_Append ", n, " frames, threads = ", m_Encode_Threads);
    m_Pipeline_Frames = &coll;
    // The frames the file has slots left for are encoded ahead; those after them (past the
    // most frames a recording can count) follow frame by frame, where they are counted as
    // not stored without being encoded.
    const int32_t ahead = std::min(n, Slots_Left());
    if (m_Encode_Threads <= 0 || m_RGB_Codec != "Intel" || m_JPEG_Room <= 0 || w < 1 || ht < 1 ||
        m_Start_Quality < 1 || m_Start_Quality > 100 || m_fd < 0 || m_Open_For_Viewing || ahead < 1) {
        // Frame by frame on this thread, through Append_RGB_Frame.
        m_Serial_Next = 1;
        m_Serial_Count = n;
        return;
    }
    const Append_Pipeline::Geometry g{w, ht, (w * 3 + 3) & ~3};
    try {
        m_Pipeline = std::make_unique<Append_Pipeline>(coll, ahead, g, m_JPEG_Room, Quality_Steps(m_Start_Quality),
                                                       m_Encode_Threads, 4 * m_Encode_Threads + 4);
    } catch (const std::bad_alloc&) {
        Trace("*Begin_Capture_Append: no memory to encode ahead");
    }
    if (m_Pipeline && m_Pipeline->threads_started() == 0) m_Pipeline.reset();
    if (!m_Pipeline) {
        // No encoding thread could be had: every frame on this thread, as with none asked for.
        Trace("*Begin_Capture_Append: no encoding thread; frame by frame on this thread");
        m_Serial_Next = 1;
        m_Serial_Count = n;
        return;
    }
    if (ahead < n) {
        m_Serial_Next = ahead + 1;
        m_Serial_Count = n;
    }
}

int32_t cls_VideoFile_handler::Append_Handled() const {
    if (m_Pipeline && m_Pipeline->released() < m_Pipeline->count()) return m_Pipeline->released();
    if (m_Serial_Next > 0) return m_Serial_Next - 1;
    return m_Pipeline ? m_Pipeline->released() : 0;
}

int32_t cls_VideoFile_handler::Append_Count() const {
    if (m_Serial_Count > 0) return m_Serial_Count;
    return m_Pipeline ? m_Pipeline->count() : 0;
}

bool cls_VideoFile_handler::Append_Step(int wait_ms) {
    if (m_Pipeline && m_Pipeline->released() < m_Pipeline->count()) {
        Append_Pipeline& p = *m_Pipeline;
        const int32_t n = p.ready(wait_ms);
        if (n > 0) {
            const int32_t first = p.released() + 1;
            Write_Encoded_Run(first, n);
            p.release(first + n - 1);
        }
        if (p.released() < p.count()) return false;
    }
    // Frame by frame on this thread (the whole capture, or the frames after those encoded
    // ahead).
    if (m_Serial_Next <= 0 || m_Serial_Next > m_Serial_Count) return true;
    if (m_Write_Failure || (m_fd >= 0 && m_JPEG_Room > 0 && Slots_Left() == 0)) {
        // Nothing more can be written: the rest at once, none of them encoded.
        Skip_Frames_Past_Cap(m_Serial_Next, m_Serial_Count);
        m_Serial_Next = m_Serial_Count + 1;
        return true;
    }
    FrameCollection* saved = m_Frames;
    m_Frames = m_Pipeline_Frames;
    Append_RGB_Frame(m_Serial_Next);
    m_Frames = saved;
    ++m_Serial_Next;
    return m_Serial_Next > m_Serial_Count;
}

void cls_VideoFile_handler::Append_Capture(FrameCollection& coll) {
    Begin_Capture_Append(coll);
    while (!Append_Step(50)) {
    }
    Drop_Encoded_Ahead();
}

int cls_VideoFile_handler::Flush_Appended_Slots() {
    if (m_fd < 0) return 0;
    return file_io::sync_data(m_fd) == 0 ? 0 : errno;
}

void cls_VideoFile_handler::Write_Encoded_Run(int32_t first, int32_t n) {
    Append_Pipeline& p = *m_Pipeline;
    FrameCollection& coll = *m_Pipeline_Frames;
    const int32_t room = m_JPEG_Room;
    const int64_t slot = p.slot_bytes();
    if (m_RGB_UDT.Frame_Data.size() != static_cast<size_t>(room)) Size_Slot_Record(room);
    uint8_t* carry = m_RGB_UDT.Frame_Data.data();

    std::vector<iovec> iov;
    std::vector<uint8_t*> run;  // the slots of the run, in order
    for (int32_t i = first; i < first + n; ++i) {
        if (m_Write_Failure) {
            // A write of this capture failed: no later frame is written.
            ++m_Frames_Not_Written;
            continue;
        }
        const std::string frame_text = "frame " + std::to_string(i);
        const int64_t in_file = (m_Write_Pos - zk3::kHeaderBlockSize) / slot + static_cast<int64_t>(run.size());
        if (in_file >= zk3::kMaxFrames) {
            Note_Skipped(frame_text + ": " + zk3::frame_cap_text());
            continue;
        }
        const Append_Pipeline::Result& r = p.result(i);
        if (r.largest > m_Largest_JPEG) m_Largest_JPEG = r.largest;
        if (r.largest > 0 && r.smallest < m_Smallest_JPEG) m_Smallest_JPEG = r.smallest;
        if (!r.failure.empty()) {
            Note_Skipped(frame_text + ": " + r.failure);
            continue;
        }
        if (!r.fits) {
            Note_Skipped(frame_text + ": its JPEG stream does not fit the slot of " + std::to_string(room) +
                         " bytes even at quality " + std::to_string(r.quality));
            continue;
        }
        if (r.size > m_Stat_Largest) m_Stat_Largest = r.size;
        if (r.quality != m_Start_Quality) ++m_Stat_Reduced;
        if (r.quality < m_Stat_Lowest) m_Stat_Lowest = r.quality;

        // The slot as a single thread writes it: the fixed part, the stream, then what the
        // slot record's room held after it (the record lives across frames), the end tag.
        const CVideobuff_RGB& f = coll.Item(i);
        m_RGB_UDT.Capture_Local = f.Capture_Local();
        m_RGB_UDT.Capture_Mill = f.Capture_Mill();
        m_RGB_UDT.Capture_Delta = f.Capture_Delta();
        m_RGB_UDT.Used_Quality = r.quality;
        m_RGB_UDT.JPEG_size = r.size;
        uint8_t* s = p.slot(i);
        uint8_t* data = s + zk3::kSlotHeadSize;
        std::memcpy(carry, data, static_cast<size_t>(r.size));
        std::memcpy(data + r.size, carry + r.size, static_cast<size_t>(room - r.size));
        zk3::serialise_slot_head(zk3::slot_head_of(m_RGB_UDT, room), s);
        std::memcpy(data + room, m_RGB_UDT.End_Tag.data(), 4);
        if (!iov.empty() && static_cast<uint8_t*>(iov.back().iov_base) + iov.back().iov_len == s)
            iov.back().iov_len += static_cast<size_t>(slot);
        else
            iov.push_back({s, static_cast<size_t>(slot)});
        run.push_back(s);
    }
    if (run.empty()) return;

    if (m_RGB_frames_appended == 0) m_Length_Before_First = m_Write_Pos;
    int32_t written = 0;
    if (file_io::write_all(m_fd, iov.data(), static_cast<int>(iov.size()), m_Write_Pos) == 0) {
        written = static_cast<int32_t>(run.size());
    } else {
        // Which slot could not be written: the run again, one slot at a time; the first
        // that fails stops the capture, a cut slot is taken back off.
        for (uint8_t* s : run) {
            const int64_t at = m_Write_Pos + written * slot;
            try {
                Raise_If_Failed(file_io::write_all(m_fd, s, static_cast<size_t>(slot), at), "Writing the recording failed");
            } catch (const RuntimeError&) {
                [[maybe_unused]] const int rc = ::ftruncate(m_fd, static_cast<off_t>(at));
                const ErrorReportArgs why = describe_current_exception();
                if (written > 0 && m_RGB_frames_appended == 0 && m_Measured_Slot_Size == 0)
                    m_Measured_Slot_Size = static_cast<int32_t>(slot);
                m_RGB_frames_appended += written;
                m_Write_Pos = at;
                Note_Write_Failed(why);
                m_Frames_Not_Written += static_cast<int32_t>(run.size()) - written - 1;
                return;
            }
            ++written;
        }
    }
    // Write-back starts now, so the capture's one flush at its end finds little left.
    ::sync_file_range(m_fd, m_Write_Pos, written * slot, SYNC_FILE_RANGE_WRITE);
    const bool first_slots = m_RGB_frames_appended == 0;
    m_RGB_frames_appended += written;
    m_Write_Pos += written * slot;
    if (first_slots && m_Measured_Slot_Size == 0) {
        int64_t len = 0;
        if (file_io::file_length(m_fd, len) == 0)
            m_Measured_Slot_Size = static_cast<int32_t>((len - m_Length_Before_First) / written);
    }
}

}  // namespace kestrune
