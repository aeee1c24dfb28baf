#include "imaging/video_buffer.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include "core/errors.h"
#include "core/globals.h"

namespace kestrune {

FrameCollection g_HDMI_Buffer;

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kPage = 4096;

size_t round_up(size_t v, size_t to) { return (v + to - 1) / to * to; }

// One mapping of pictures of one size, carved from its start.
struct Arena {
    uint8_t* base = nullptr;
    size_t bytes = 0;
    size_t slot = 0;     // room of one picture
    size_t carved = 0;   // pictures carved so far
    size_t out = 0;      // pictures handed out (or being faulted in) now
    bool retired = false;  // of an older size or released: unmapped once out is 0
    size_t capacity() const { return bytes / slot; }
};

struct FramePool {
    std::mutex lock;
    std::condition_variable wake, settled;
    size_t size = 0;  // picture size kept
    size_t slot = 0;  // its room in an arena
    std::vector<std::unique_ptr<Arena>> arenas;  // the current size's, newest last
    std::vector<std::unique_ptr<Arena>> retired;
    std::vector<uint8_t*> pictures;  // free pictures of the current size
    size_t bytes = 0;                // their room
    size_t carved_bytes = 0;         // room of every picture carved of the current size
    size_t mapped = 0;               // bytes of all arenas mapped
    uint64_t made = 0, reused = 0, faulted = 0;
    // The worker's order.
    size_t reserve_size = 0, reserve = 0, reserve_bound = 0;
    bool working = false;
    // The worker runs from a reserve to the pool's release, which ends and joins it: a
    // worker ends once the release count is no longer the one it started with.
    std::thread worker;
    std::atomic<uint64_t> releases{0};
};

FramePool& pool() {
    static FramePool* p = new FramePool;  // lives to the very end (buffers die late)
    return *p;
}

void unmap(FramePool& P, Arena& a) {
    ::munmap(a.base, a.bytes);
    P.mapped -= a.bytes;
    a.base = nullptr;
}

// Moves every arena to the retired list, unmapping those with no picture out.
void retire_all(FramePool& P) {
    P.pictures.clear();
    P.bytes = 0;
    P.carved_bytes = 0;
    for (auto& a : P.arenas) {
        a->retired = true;
        if (a->out == 0)
            unmap(P, *a);
        else
            P.retired.push_back(std::move(a));
    }
    P.arenas.clear();
}

void set_size(FramePool& P, size_t size) {
    if (P.size == size) return;
    retire_all(P);
    P.size = size;
    P.slot = size >= 65536 ? round_up(size, kPage) : round_up(size, 64);
}

Arena* map_arena(FramePool& P) {
    const size_t bytes = round_up(std::max(P.slot * 16, kHugePage), kHugePage);
    void* raw = ::mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    // Aligned to a huge page, so the kernel can back it with huge pages.
    const uintptr_t r = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t a = round_up(r, kHugePage);
    if (a > r) ::munmap(raw, a - r);
    const size_t tail = (r + bytes + kHugePage) - (a + bytes);
    if (tail > 0) ::munmap(reinterpret_cast<void*>(a + bytes), tail);
    auto* base = reinterpret_cast<uint8_t*>(a);
    ::madvise(base, bytes, MADV_HUGEPAGE);  // where the kernel allows it
    auto arena = std::make_unique<Arena>();
    arena->base = base;
    arena->bytes = bytes;
    arena->slot = P.slot;
    P.mapped += bytes;
    P.arenas.push_back(std::move(arena));
    return P.arenas.back().get();
}

// A picture never handed out, from the newest arena's free end or a new arena.
uint8_t* carve(FramePool& P, Arena*& from) {
    Arena* a = P.arenas.empty() ? nullptr : P.arenas.back().get();
    if (!a || a->carved == a->capacity()) a = map_arena(P);
    uint8_t* p = a->base + a->carved * a->slot;
    ++a->carved;
    P.carved_bytes += P.slot;
    from = a;
    return p;
}

Arena* arena_of(FramePool& P, const uint8_t* p) {
    for (auto* list : {&P.arenas, &P.retired})
        for (auto& a : *list)
            if (a->base && p >= a->base && p < a->base + a->bytes) return a.get();
    return nullptr;
}

// A picture back from use (or from the worker): to the free list, or its retired arena's end.
void settle_picture(FramePool& P, Arena* a, uint8_t* p) {
    --a->out;
    if (a->retired) {
        if (a->out == 0) {
            unmap(P, *a);
            P.retired.erase(std::remove_if(P.retired.begin(), P.retired.end(),
                                           [a](const std::unique_ptr<Arena>& x) { return x.get() == a; }),
                            P.retired.end());
        }
        return;
    }
    P.pictures.push_back(p);
    P.bytes += P.slot;
}

bool worker_has_work(const FramePool& P) {
    return P.reserve > 0 && P.reserve_size == P.size && P.size > 0 && P.pictures.size() < P.reserve &&
           P.carved_bytes + P.slot <= P.reserve_bound;
}

// Faults in pictures ahead of the captures, one at a time, outside the lock.
void worker(uint64_t releases) {
    // The lowest priority: woken by a capture's take, it must not push the frame path off
    // its processor; it tops up in the frame path's spare time.
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
    FramePool& P = pool();
    std::unique_lock<std::mutex> g(P.lock);
    for (;;) {
        P.wake.wait(g, [&] { return P.releases != releases || worker_has_work(P); });
        if (P.releases != releases) return;
        Arena* a = nullptr;
        uint8_t* p = nullptr;
        try {
            p = carve(P, a);
        } catch (const std::bad_alloc&) {
            P.reserve = 0;  // no memory: stop topping up
            P.settled.notify_all();
            continue;
        }
        ++a->out;
        P.working = true;
        const size_t room = P.slot;
        g.unlock();
        // One write per page: the kernel maps (and clears) it now, not in the frame path.
        // The pool's release cuts a picture short (its arena goes with the release).
        size_t off = 0;
        for (; off < room && P.releases.load(std::memory_order_relaxed) == releases; off += kPage)
            reinterpret_cast<volatile uint8_t*>(p)[off] = 0;
        g.lock();
        P.working = false;
        if (!a->retired && off >= room) ++P.faulted;
        settle_picture(P, a, p);
        P.settled.notify_all();
    }
}

struct Taken {
    uint8_t* p = nullptr;
    size_t room = 0;
};

Taken pool_take(size_t size) {
    FramePool& P = pool();
    std::lock_guard<std::mutex> g(P.lock);
    set_size(P, size);
    Taken t;
    t.room = P.slot;
    Arena* a = nullptr;
    if (!P.pictures.empty()) {
        t.p = P.pictures.back();
        P.pictures.pop_back();
        P.bytes -= P.slot;
        ++P.reused;
        a = arena_of(P, t.p);
    } else {
        t.p = carve(P, a);
        ++P.made;
    }
    ++a->out;
    if (P.worker.joinable()) P.wake.notify_one();  // top the reserve up again
    return t;
}

void pool_give(uint8_t* p) {
    if (!p) return;
    FramePool& P = pool();
    std::lock_guard<std::mutex> g(P.lock);
    Arena* a = arena_of(P, p);
    if (a) settle_picture(P, a, p);
}

}  // namespace

bool g_Direct_Compress_Flag() { return g_Direct_Compress; }

Frame_Pool_Stats Frame_Pool_State() {
    FramePool& P = pool();
    std::lock_guard<std::mutex> g(P.lock);
    return {P.pictures.size(), P.bytes, P.made, P.reused, P.faulted, P.mapped};
}

void Frame_Pool_Reserve(size_t size, size_t pictures, size_t bound) {
    FramePool& P = pool();
    std::lock_guard<std::mutex> g(P.lock);
    if (size == 0) pictures = 0;
    if (pictures > 0) set_size(P, size);
    P.reserve_size = size;
    P.reserve = pictures;
    P.reserve_bound = bound;
    if (pictures > 0 && !P.worker.joinable()) P.worker = std::thread(worker, P.releases.load());
    P.wake.notify_one();
}

void Frame_Pool_Settle() {
    FramePool& P = pool();
    std::unique_lock<std::mutex> g(P.lock);
    P.settled.wait(g, [&] { return !P.working && !worker_has_work(P); });
}

void Frame_Pool_Release() {
    FramePool& P = pool();
    std::thread worker;
    {
        std::lock_guard<std::mutex> g(P.lock);
        P.reserve = 0;
        retire_all(P);
        P.size = 0;
        P.slot = 0;
        P.made = P.reused = P.faulted = 0;
        ++P.releases;
        worker = std::move(P.worker);
        P.wake.notify_all();
    }
    // Joined here, not left to the end of the process: the last thread of a process to end
    // unmaps all of its memory, and the worker would do that at its lowest priority.
    if (worker.joinable()) worker.join();
}

CVideobuff_RGB::CVideobuff_RGB() {
    sample_.Start_Tag = kSampleStartTag;
    sample_.Sample_Len = kSampleFixedSize;
    sample_.Data_Tag = kSampleDataTag;
    sample_.Frame_Data_Lower_Bound = 0;
}

CVideobuff_RGB::CVideobuff_RGB(const CVideobuff_RGB& other)
    : direct_compress_(other.direct_compress_),
      rgb_length_(other.rgb_length_),
      id_(other.id_),
      sample_(other.sample_) {
    if (other.pooled_) sample_.Frame_Data.assign(other.pooled_, other.pooled_ + other.rgb_length_);
}

CVideobuff_RGB& CVideobuff_RGB::operator=(const CVideobuff_RGB& other) {
    if (this == &other) return *this;
    give_back();
    direct_compress_ = other.direct_compress_;
    rgb_length_ = other.rgb_length_;
    id_ = other.id_;
    sample_ = other.sample_;
    if (other.pooled_) sample_.Frame_Data.assign(other.pooled_, other.pooled_ + other.rgb_length_);
    return *this;
}

CVideobuff_RGB::~CVideobuff_RGB() { give_back(); }

void CVideobuff_RGB::give_back() {
    pool_give(pooled_);
    pooled_ = nullptr;
    pooled_size_ = 0;
}

void CVideobuff_RGB::set_RGB_Length(int32_t length) {
    if (length < 1) Raise(err::SubscriptRange, "Subscript out of range");
    give_back();
    std::vector<uint8_t> fresh(static_cast<size_t>(length));
    sample_.Frame_Data.swap(fresh);
    rgb_length_ = length;
}

void CVideobuff_RGB::set_RGB_Length_Recycled(int32_t length) {
    if (length < 1) Raise(err::SubscriptRange, "Subscript out of range");
    give_back();
    const Taken t = pool_take(static_cast<size_t>(length));
    pooled_ = t.p;
    pooled_size_ = t.room;
    std::vector<uint8_t>().swap(sample_.Frame_Data);
    rgb_length_ = length;
}

void CVideobuff_RGB::FillData_RGB(const uint8_t* src, size_t len) {
    const size_t size = static_cast<size_t>(rgb_length_);
    const size_t n = std::min(len, size);
    uint8_t* d = RGB_Buffer_Address();
    if (src && n > 0) std::memcpy(d, src, n);
    // A recycled picture still holds an older frame's bytes past the copy.
    if (pooled_ && n < size) std::memset(d + n, 0, size - n);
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

size_t FrameCollection::memory_limit_within(uint64_t as_limit, uint64_t mapped, uint64_t headroom) {
    if (as_limit == uint64_t(RLIM_INFINITY)) return SIZE_MAX;
    if (as_limit <= mapped || as_limit - mapped <= headroom) return 0;
    const uint64_t left = as_limit - mapped - headroom;
    return size_t(left / 4 * 3);
}

namespace {

// Bytes of address space the process maps now (VmSize of /proc/self/status); 0 when unknown.
uint64_t mapped_by_process() {
    std::FILE* f = std::fopen("/proc/self/status", "re");
    if (!f) return 0;
    char line[256];
    uint64_t kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmSize: %" SCNu64 " kB", &kb) == 1) break;
    std::fclose(f);
    return kb * 1024;
}

}  // namespace

size_t FrameCollection::address_space_limit() {
    // A process limited in its address space (a service manager, container or shell sets
    // it) fails an allocation long before its share of the machine: the frames stop where
    // the limit still leaves the capture end its room. The pool's arenas are frames, not
    // part of what the rest of the program maps.
    rlimit lim{};
    if (::getrlimit(RLIMIT_AS, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    const uint64_t mapped = mapped_by_process();
    const uint64_t frames = Frame_Pool_State().arena_bytes;
    return memory_limit_within(uint64_t(lim.rlim_cur), mapped > frames ? mapped - frames : 0);
}

size_t FrameCollection::default_memory_limit() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page = ::sysconf(_SC_PAGESIZE);
    const size_t bound = memory_limit_for(pages <= 0 || page <= 0 ? 0 : uint64_t(pages) * uint64_t(page));
    return std::min(bound, address_space_limit());
}

CVideobuff_RGB& FrameCollection::Item(int32_t i) {
    if (i < 1 || i > Count()) Raise(err::SubscriptRange, "Subscript out of range");
    return *items_[size_t(i - 1)];
}

const CVideobuff_RGB& FrameCollection::Item(int32_t i) const {
    if (i < 1 || i > Count()) Raise(err::SubscriptRange, "Subscript out of range");
    return *items_[size_t(i - 1)];
}

bool FrameCollection::Add(std::unique_ptr<CVideobuff_RGB> buf) { return Add_Or_Keep(buf); }

bool FrameCollection::Add_Or_Keep(std::unique_ptr<CVideobuff_RGB>& buf) {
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
