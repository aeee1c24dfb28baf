#include "imaging/video_buffer.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "core/errors.h"
#include "core/globals.h"

namespace kestrune {

FrameCollection g_HDMI_Buffer;

CVideobuff_RGB::CVideobuff_RGB() {
    sample_.Start_Tag = kSampleStartTag;
    sample_.Sample_Len = kSampleFixedSize;
    sample_.Data_Tag = kSampleDataTag;
    sample_.Frame_Data_Lower_Bound = 0;
}

void CVideobuff_RGB::set_RGB_Length(int32_t length) {
    if (length < 1) Raise(err::SubscriptRange, "Subscript out of range");
    std::vector<uint8_t> fresh(static_cast<size_t>(length));
    sample_.Frame_Data.swap(fresh);
    rgb_length_ = length;
}

void CVideobuff_RGB::FillData_RGB(const uint8_t* src, size_t len) {
    const size_t n = std::min(len, static_cast<size_t>(rgb_length_));
    if (src && n > 0) std::memcpy(sample_.Frame_Data.data(), src, n);
    sample_.Sample_Flag = g_Direct_Compress ? -1 : 0;
}

void CVideobuff_RGB::FillBuffer() { Raise(err::TypeMismatch, "Type mismatch"); }

void CVideobuff_RGB::PutTimestamp(int32_t tstamp, int32_t time_local, int32_t delta) {
    sample_.Capture_Mill = tstamp;
    sample_.Capture_Local = time_local;
    sample_.Capture_Delta = delta;
}

FrameCollection::FrameCollection() : limit_(default_memory_limit()) {}

size_t FrameCollection::default_memory_limit() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page = ::sysconf(_SC_PAGESIZE);
    constexpr size_t kFourGiB = size_t(4) << 30;
    if (pages <= 0 || page <= 0) return kFourGiB;
    const size_t half = size_t(pages) / 2 * size_t(page);
    return std::min(kFourGiB, std::max<size_t>(half, size_t(256) << 20));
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
