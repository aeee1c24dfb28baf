#pragma once
// CVideobuff_RGB: one captured frame (the raw cropped 24-bit picture, bottom-up, rows
// padded to four bytes) with the three time stamps of its arrival, kept in a frame record
// laid out like a recording slot. And g_HDMI_Buffer, the program-wide frame collection
// that the capture engine fills while the capture switch is held.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/rgb_sample.h"

namespace kestrune {

// g_Direct_Compress (core/globals.h) as FillData_RGB reads it.
bool g_Direct_Compress_Flag();

class CVideobuff_RGB {
public:
    // The record starts with the tags "RGBS" / "RGBE", Sample_Len 44, all else 0.
    CVideobuff_RGB();

    // A copy holds its own picture (never the pool's).
    CVideobuff_RGB(const CVideobuff_RGB& other);
    CVideobuff_RGB& operator=(const CVideobuff_RGB& other);
    // A recycled picture goes back to the frame pool.
    ~CVideobuff_RGB();

    // Sizes the picture to `length` bytes (all zero; earlier content discarded).
    // Raises 9 (subscript out of range) for a length below 1.
    void set_RGB_Length(int32_t length);
    // The same for a picture that is overwritten at once (the capture store): takes a
    // picture of that size from the frame pool (its old bytes stay until overwritten; a
    // picture the pool never handed out is zero). The picture goes back to the pool when
    // this buffer is released, so a held capture reuses the pages of the frames appended or
    // dropped before, or pages the pool faulted in ahead, instead of touching fresh ones
    // for every frame. Its bytes lie at RGB_Buffer_Address() (RGB_Sample().Frame_Data
    // stays empty for such a picture).
    void set_RGB_Length_Recycled(int32_t length);
    int32_t RGB_Length() const { return rgb_length_; }

    // Copies the picture from src: min(len, RGB_Length) bytes; the rest keeps zero.
    // Sample_Flag := -1 when g_Direct_Compress is set, else 0.
    void FillData_RGB(const uint8_t* src, size_t len);

    // The picture was written in place through RGB_Buffer_Address (the whole RGB_Length):
    // sets Sample_Flag as FillData_RGB does.
    void Filled_In_Place() { sample_.Sample_Flag = g_Direct_Compress_Flag() ? -1 : 0; }

    void PutTimestamp(int32_t tstamp, int32_t time_local, int32_t delta);
    int32_t Capture_Mill() const { return sample_.Capture_Mill; }
    int32_t Capture_Local() const { return sample_.Capture_Local; }
    int32_t Capture_Delta() const { return sample_.Capture_Delta; }

    // The first picture byte (nullptr before RGB_Length is set).
    uint8_t* RGB_Buffer_Address() { return pooled_ ? pooled_ : sample_.Frame_Data.data(); }
    const uint8_t* Video_Adress() const { return pooled_ ? pooled_ : sample_.Frame_Data.data(); }
    const RGB_Sample_Type& RGB_Sample() const { return sample_; }
    // RGB_Length + 44.
    int32_t RGB_Sample_Len() const { return rgb_length_ + kSampleFixedSize; }

    void set_Direct_Compress(bool on) { direct_compress_ = on; }
    int16_t ID() const { return id_; }
    void set_ID(int16_t id) { id_ = id; }
    bool Buffer_valid() const { return false; }
    // Not supported by this buffer: raises 13 (type mismatch).
    void FillBuffer();
    // These do nothing.
    void GetData(uint8_t* /*out*/) {}
    void set_model_Frame(int32_t /*frame*/) {}
    // The frame record.
    const RGB_Sample_Type* RGB_Sample_Address() const { return &sample_; }
    int32_t Get_Timestamp() const { return 0; }
    int32_t Get_model_frame() const { return 0; }
    // Memory the buffer holds (for the collection's bound).
    size_t bytes() const { return (pooled_ ? pooled_size_ : sample_.Frame_Data.capacity()) + sizeof(*this); }

private:
    void give_back();

    bool direct_compress_ = false;
    uint8_t* pooled_ = nullptr;  // a picture of the frame pool, else nullptr
    size_t pooled_size_ = 0;     // its room in the pool
    int32_t rgb_length_ = 0;
    int16_t id_ = 0;
    RGB_Sample_Type sample_;
};

// The ordered frame collection. Positions count from 1. It owns its buffers and holds at
// most memory_limit() bytes of them: an Add that would pass the bound drops the buffer,
// keeps what was stored and sets limit_reached() until the collection is emptied.
class FrameCollection {
public:
    FrameCollection();

    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    // Item i (1 .. Count); raises 9 (subscript out of range) otherwise.
    CVideobuff_RGB& Item(int32_t i);
    const CVideobuff_RGB& Item(int32_t i) const;
    // Appends; false (buffer dropped) when the memory bound would be passed or buf is null.
    bool Add(std::unique_ptr<CVideobuff_RGB> buf);
    // The same, but a buffer refused at the bound stays with the caller.
    bool Add_Or_Keep(std::unique_ptr<CVideobuff_RGB>& buf);
    // Removes item i (1 .. Count); raises 9 otherwise.
    void Remove(int32_t i);
    // Empties the collection and clears limit_reached().
    void Clear();
    // The same, under the name generic collection helpers (Empty_Collection) use.
    void clear() { Clear(); }
    // Moves every buffer out, leaving the collection empty (as Clear).
    std::vector<std::unique_ptr<CVideobuff_RGB>> Take();

    size_t bytes() const { return bytes_; }
    size_t memory_limit() const { return limit_; }
    void set_memory_limit(size_t bytes) { limit_ = bytes; }
    bool limit_reached() const { return limit_reached_; }

    // The smaller of 4 GiB and half the physical memory, and of address_space_limit().
    static size_t default_memory_limit();
    // Under an address-space limit (RLIMIT_AS): memory_limit_within that limit for what the
    // process maps now besides the frame pool's pictures (VmSize less the pool's arenas).
    // SIZE_MAX when the process has no such limit.
    static size_t address_space_limit();
    // The bound for a machine of `physical` bytes (0: unknown, 4 GiB).
    static size_t memory_limit_for(uint64_t physical);
    // Room kept free of frames under an address-space limit: the capture end's encoding
    // threads (their stacks, allocation arenas and JPEG buffers), its slot buffers and
    // the windows it shows.
    static constexpr uint64_t kAppend_Headroom = uint64_t(128) << 20;
    // The bound under an address-space limit of `as_limit` bytes for a process mapping
    // `mapped` bytes besides its frames: three quarters of what the limit leaves after them
    // and the headroom (the rest for the frame pool's arena steps and what the program
    // maps meanwhile), 0 when nothing is left; no bound (SIZE_MAX) when as_limit is
    // RLIM_INFINITY.
    static size_t memory_limit_within(uint64_t as_limit, uint64_t mapped, uint64_t headroom = kAppend_Headroom);

private:
    std::vector<std::unique_ptr<CVideobuff_RGB>> items_;
    size_t bytes_ = 0;
    size_t limit_;
    bool limit_reached_ = false;
};

// The program-wide frame collection (GUI thread only).
extern FrameCollection g_HDMI_Buffer;

// The pool of capture pictures (thread-safe). Pictures are carved from large aligned
// arenas (transparent huge pages where the kernel allows them) and never zero-filled by the
// program: a picture the pool hands out for the first time has the kernel's zero pages, a
// reused one its last frame. It keeps pictures of one size only, the size last asked for,
// and at most FrameCollection::default_memory_limit() bytes of free ones. An arena goes
// back to the system once none of its pictures is in use and the pool lets it go (another
// size, or Frame_Pool_Release).
struct Frame_Pool_Stats {
    size_t pictures = 0;      // pictures waiting in the pool
    size_t bytes = 0;         // their bytes
    uint64_t made = 0;        // pictures handed out for the first time since the last reset
    uint64_t reused = 0;      // pictures taken from the pool since the last reset
    uint64_t faulted_ahead = 0;  // pictures whose pages the worker faulted in ahead
    size_t arena_bytes = 0;   // bytes of the arenas mapped now
};
Frame_Pool_Stats Frame_Pool_State();
// Asks the pool's worker to keep `pictures` free pictures of `size` bytes with their pages
// faulted in (a capture's frames then meet no fresh page), topping them up as captures take
// them, while the pool's arenas stay within `bound` bytes. Returns at once. Pictures of
// another size are let go. 0 pictures stops the topping up.
void Frame_Pool_Reserve(size_t size, size_t pictures, size_t bound);
// Waits until the worker has nothing left to do (for tests and benchmarks).
void Frame_Pool_Settle();
// Frees every pooled picture and resets the counts; the worker ends (a picture it is
// faulting in is cut short) and is waited for. The next reserve starts it again.
void Frame_Pool_Release();

}  // namespace kestrune
