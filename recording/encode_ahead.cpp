// The encoding threads of the recording object's writing side, and the object's use of
// them (Encode_Threads, Take_Encoded_Ahead, Drop_Encoded_Ahead).
#include "recording/encode_ahead.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/errors.h"
#include "imaging/jpeg_codec.h"
#include "recording/video_file_handler.h"

namespace kestrune {

// A thread's encoder: the codec (one encoder per thread) and a worst-case output room.
struct Encode_Ahead::Encoder {
    std::vector<uint8_t> room;
    void encode(Job& j) {
        // Nothing may leave a worker thread as an exception (it would end the program):
        // a failed encode, out of memory included, is a job the caller encodes itself.
        try {
            const size_t worst = Jpeg_Size_Bound(j.w, j.h);
            if (worst == 0) return;
            if (room.size() != worst) room.assign(worst, 0);
            const size_t len = Jpeg_Encode(Jpeg_Picture{j.frame->Video_Adress(), j.w, j.h, j.pitch}, j.q,
                                           room.data(), room.size());
            j.out.assign(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(len));
            j.ok = true;
        } catch (...) {
            j.out.clear();
            j.ok = false;
        }
    }
};


Encode_Ahead::Encode_Ahead(int n) : self_(std::make_unique<Encoder>()) {
    for (int i = 0; i < n; ++i) threads_.emplace_back([this] { run(); });
}

Encode_Ahead::~Encode_Ahead() {
    {
        std::lock_guard<std::mutex> lk(mu_);
        stop_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void Encode_Ahead::encode_all(std::vector<Job>& jobs) {
    {
        std::lock_guard<std::mutex> lk(mu_);
        for (Job& j : jobs) queue_.push_back(&j);
        pending_ += jobs.size();
    }
    work_.notify_all();
    for (;;) {
        Job* j = nullptr;
        {
            std::lock_guard<std::mutex> lk(mu_);
            if (queue_.empty()) break;
            j = queue_.front();
            queue_.pop_front();
        }
        self_->encode(*j);
        finish();
    }
    std::unique_lock<std::mutex> lk(mu_);
    done_.wait(lk, [this] { return pending_ == 0; });
}

void Encode_Ahead::run() {
    Encoder enc;
    for (;;) {
        Job* j = nullptr;
        {
            std::unique_lock<std::mutex> lk(mu_);
            work_.wait(lk, [this] { return stop_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping
            j = queue_.front();
            queue_.pop_front();
        }
        enc.encode(*j);
        finish();
    }
}

void Encode_Ahead::finish() {
    std::lock_guard<std::mutex> lk(mu_);
    if (--pending_ == 0) done_.notify_all();
}

// ---------------------------------------------------------------------------------------
// The recording object's side

void cls_VideoFile_handler::Encode_Threads(int n) {
    m_Ahead.reset();
    m_Encode_Threads = std::clamp(n, 0, 64);
}

void cls_VideoFile_handler::Drop_Encoded_Ahead() {
    if (m_Ahead) m_Ahead->batch.clear();
}

bool cls_VideoFile_handler::Take_Encoded_Ahead(FrameCollection& coll, int16_t Frame_no, int16_t q) {
    if (m_Encode_Threads <= 0 || q != m_Start_Quality || m_RGB_Codec != "Intel") return false;
    const int32_t w = m_Cropped_X, ht = m_Cropped_Y;
    if (w < 1 || ht < 1 || q < 1 || q > 100 || Frame_no < 1 || Frame_no > coll.Count()) return false;
    const int32_t pitch = (w * 3 + 3) & ~3;
    if (!m_Ahead) m_Ahead = std::make_unique<Encode_Ahead>(m_Encode_Threads);
    auto find = [&]() -> Encode_Ahead::Job* {
        for (Encode_Ahead::Job& j : m_Ahead->batch)
            if (j.pos == Frame_no) return &j;
        return nullptr;
    };
    Encode_Ahead::Job* job = find();
    if (!job) {
        // A new batch: this frame and the ones after it. Frames that cannot be encoded are
        // left to the caller, which refuses them as a single thread does.
        m_Ahead->batch.clear();
        const int32_t last = std::min<int32_t>({coll.Count(), Frame_no + (m_Encode_Threads + 1) * 4 - 1, INT16_MAX});
        for (int32_t p = Frame_no; p <= last; ++p) {
            const CVideobuff_RGB& f = coll.Item(p);
            if (static_cast<int64_t>(f.RGB_Length()) != static_cast<int64_t>(pitch) * ht || !f.Video_Adress()) continue;
            Encode_Ahead::Job j;
            j.frame = &f;
            j.pos = static_cast<int16_t>(p);
            j.w = w;
            j.h = ht;
            j.pitch = pitch;
            j.q = q;
            m_Ahead->batch.push_back(std::move(j));
        }
        if (m_Ahead->batch.empty()) return false;
        m_Ahead->encode_all(m_Ahead->batch);
        job = find();
    }
    if (!job || !job->ok || job->frame != &coll.Item(Frame_no) || job->w != w || job->h != ht || job->q != q ||
        job->out.size() > static_cast<size_t>(kJpegCapacity))
        return false;
    Ensure_JPEG_Buffer(w, ht);
    std::memcpy(m_JPEG_Buffer.data(), job->out.data(), job->out.size());
    m_Last_JPEG_Size = static_cast<int32_t>(job->out.size());
    m_Last_JPEG_Addr = m_JPEG_Buffer.data();
    return true;
}

}  // namespace kestrune
