#pragma once
// The index of a recording's capture ticks, for jumping to a heat time.
//
// A recording's slots hold their capture ticks in capture order, so the first image at
// or after a given moment is found by a binary search over the slots. The index reads a
// slot's tick only when the search lands on it (one small read of the slot's fixed part)
// and keeps what it read, so opening a recording costs the same whatever its length, and
// a jump costs about log2(frames) reads the first time and none after.
//
// Ticks are compared as the clock compares them (differences modulo 2^32), so a
// recording that spans the wrap of the 32-bit tick still searches correctly. A damaged
// slot (one whose fixed part cannot be read or does not carry its tag) has no tick: the
// search steps over it to its nearest readable neighbour.
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

namespace kestrune {

class Slot_Index {
public:
    // Reads the capture tick of slot k (1-based); nullopt for a damaged slot.
    using TickReader = std::function<std::optional<uint32_t>(int32_t k)>;

    // Prepares the index for a recording of `frames` slots (no reads are made here).
    void reset(int32_t frames, TickReader reader);
    // Forgets the recording.
    void clear();

    int32_t frames() const { return frames_; }
    // The tick of slot k, read once and then remembered; nullopt when damaged or out of range.
    std::optional<uint32_t> tick(int32_t k);

    // The first frame whose capture tick is at or after `target` (tick difference >= 0);
    // 0 when no frame reaches it.
    int32_t First_Frame_At_Or_After(uint32_t target);

    // The first slider image whose heat time reaches `target_ms`, the heat time of an
    // image being its tick - heat_start + 2, plus 20 for the second field of a frame,
    // less the goal-camera delay. In field mode images count fields (field 2f - 1 and 2f
    // belong to frame f); otherwise frames. 0 when no image reaches the target.
    int32_t Image_For_Heat_Time(int32_t target_ms, int32_t heat_start_tick, int32_t goal_compensation,
                                bool fields);

    // Number of slot reads made since reset (for tests and benchmarks).
    int64_t reads() const { return reads_; }

private:
    // First readable slot in [from, to], or 0.
    int32_t readable_at_or_after(int32_t from, int32_t to);

    int32_t frames_ = 0;
    TickReader reader_;
    std::unordered_map<int32_t, std::optional<uint32_t>> known_;
    int64_t reads_ = 0;
};

}  // namespace kestrune
