#include "imaging/video_buffer.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unistd.h>

#include "core/errors.h"
#include "core/globals.h"

namespace kestrune {

FrameCollection g_HDMI_Buffer;

namespace {

struct FramePool {
    std::mutex lock;
    size_t size = 0;  // picture size kept
    std::vector<std::vector<uint8_t>> pictures;
    size_t bytes = 0;
    size_t limit = FrameCollection::default_memory_limit();
    uint64_t made = 0, reused = 0;
};

FramePool& pool() {
    static FramePool* p = new FramePool;  // lives to the very end (buffers die late)
    return *p;
}

std::vector<uint8_t> pool_take(size_t size) {
    FramePool& P = pool();
    {
        std::lock_guard<std::mutex> g(P.lock);
        if (P.size != size) {
            P.pictures.clear();
            P.bytes = 0;
            P.size = size;
        }
        if (!P.pictures.empty()) {
            std::vector<uint8_t> v = std::move(P.pictures.back());
            P.pictures.pop_back();
            P.bytes -= v.capacity();
            ++P.reused;
            return v;
        }
        ++P.made;
    }
    return std::vector<uint8_t>(size);  // zero: its pages are touched once, here
}

void pool_give(std::vector<uint8_t>&& v) {
    if (v.empty()) return;
    FramePool& P = pool();
    std::lock_guard<std::mutex> g(P.lock);
    if (v.size() != P.size || P.bytes + v.capacity() > P.limit) return;  // freed on return
    P.bytes += v.capacity();
    P.pictures.push_back(std::move(v));
}

}  // namespace

Frame_Pool_Stats Frame_Pool_State() {
    FramePool& P = pool();
    std::lock_guard<std::mutex> g(P.lock);
    return {P.pictures.size(), P.bytes, P.made, P.reused};
}

void Frame_Pool_Release() {
    FramePool& P = pool();
    std::vector<std::vector<uint8_t>> gone;
    {
        std::lock_guard<std::mutex> g(P.lock);
        gone.swap(P.pictures);
        P.bytes = 0;
        P.made = P.reused = 0;
    }
}

CVideobuff_RGB::CVideobuff_RGB() {
    sample_.Start_Tag = kSampleStartTag;
    sample_.Sample_Len = kSampleFixedSize;
    sample_.Data_Tag = kSampleDataTag;
    sample_.Frame_Data_Lower_Bound = 0;
}

CVideobuff_RGB::~CVideobuff_RGB() {
    if (recycled_) pool_give(std::move(sample_.Frame_Data));
}

void CVideobuff_RGB::set_RGB_Length(int32_t length) {
    if (length < 1) Raise(err::SubscriptRange, "Subscript out of range");
    std::vector<uint8_t> fresh(static_cast<size_t>(length));
    sample_.Frame_Data.swap(fresh);
    rgb_length_ = length;
    recycled_ = false;
}

void CVideobuff_RGB::set_RGB_Length_Recycled(int32_t length) {
    if (length < 1) Raise(err::SubscriptRange, "Subscript out of range");
    if (recycled_) pool_give(std::move(sample_.Frame_Data));
    sample_.Frame_Data = pool_take(static_cast<size_t>(length));
    rgb_length_ = length;
    recycled_ = true;
}

void CVideobuff_RGB::FillData_RGB(const uint8_t* src, size_t len) {
    const size_t n = std::min(len, static_cast<size_t>(rgb_length_));
    if (src && n > 0) std::memcpy(sample_.Frame_Data.data(), src, n);
    // A recycled picture still holds an older frame's bytes past the copy.
    if (recycled_ && n < sample_.Frame_Data.size())
        std::memset(sample_.Frame_Data.data() + n, 0, sample_.Frame_Data.size() - n);
    sample_.Sample_Flag = g_Direct_Compress ? -1 : 0;
}

void CVideobuff_RGB::FillBuffer() { Raise(err::TypeMismatch, "Type mismatch"); }

void CVideobuff_RGB::PutTimestamp(int32_t tstamp, int32_t time_local, int32_t delta) {
    sample_.Capture_Mill = tstamp;
    sample_.Capture_Local = time_local;
    sample_.Capture_Delta = delta;
}

FrameCollection::FrameCollection() : limit_(default_memory_limit()) {}

size_t FrameCollection::memory_limit_for(uint64_t physical) {
    constexpr uint64_t kFourGiB = uint64_t(4) << 30;
    if (physical == 0) return size_t(kFourGiB);
    return size_t(std::min(kFourGiB, physical / 2));
}

size_t FrameCollection::default_memory_limit() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page <= 0) return memory_limit_for(0);
    return memory_limit_for(uint64_t(pages) * uint64_t(page));
}

CVideobuff_RGB& FrameCollection::Item(int32_t i) {
    if (i < 1 || i > Count()) Raise(err::SubscriptRange, "Subscript out of range");
    return *items_[size_t(i - 1)];
}

const CVideobuff_RGB& FrameCollection::Item(int32_t i) const {
    if (i < 1 || i > Count()) Raise(err::SubscriptRange, "Subscript out of range");
    return *items_[size_t(i - 1)];
}

bool FrameCollection::Add(std::unique_ptr<CVideobuff_RGB> buf) {
    if (!buf) return false;
    const size_t b = buf->bytes();
    if (bytes_ + b > limit_) {
        limit_reached_ = true;
        return false;
    }
    bytes_ += b;
    items_.push_back(std::move(buf));
    return true;
}

void FrameCollection::Remove(int32_t i) {
    if (i < 1 || i > Count()) Raise(err::SubscriptRange, "Subscript out of range");
    bytes_ -= items_[size_t(i - 1)]->bytes();
    items_.erase(items_.begin() + (i - 1));
}

void FrameCollection::Clear() {
    items_.clear();
    bytes_ = 0;
    limit_reached_ = false;
}

std::vector<std::unique_ptr<CVideobuff_RGB>> FrameCollection::Take() {
    std::vector<std::unique_ptr<CVideobuff_RGB>> out;
    out.swap(items_);
    bytes_ = 0;
    limit_reached_ = false;
    return out;
}

}  // namespace kestrune
