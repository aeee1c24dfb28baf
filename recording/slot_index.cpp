#include "recording/slot_index.h"

#include "platform/clock.h"

namespace kestrune {

void Slot_Index::reset(int32_t frames, TickReader reader) {
    frames_ = frames > 0 ? frames : 0;
    reader_ = std::move(reader);
    known_.clear();
    reads_ = 0;
}

void Slot_Index::clear() { reset(0, nullptr); }

std::optional<uint32_t> Slot_Index::tick(int32_t k) {
    if (k < 1 || k > frames_ || !reader_) return std::nullopt;
    auto it = known_.find(k);
    if (it != known_.end()) return it->second;
    ++reads_;
    std::optional<uint32_t> t = reader_(k);
    known_.emplace(k, t);
    return t;
}

int32_t Slot_Index::readable_at_or_after(int32_t from, int32_t to) {
    for (int32_t k = from; k <= to; ++k)
        if (tick(k)) return k;
    return 0;
}

int32_t Slot_Index::First_Frame_At_Or_After(uint32_t target) {
    // Invariant: every readable slot below lo is before the target; the answer, when
    // there is one, lies in [lo, hi] or is `best`.
    int32_t lo = 1, hi = frames_, best = 0;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const int32_t k = readable_at_or_after(mid, hi);
        if (k == 0) {  // nothing readable in [mid, hi]
            hi = mid - 1;
            continue;
        }
        if (tick_diff(*tick(k), target) >= 0) {
            best = k;
            hi = mid - 1;
        } else {
            lo = k + 1;
        }
    }
    return best;
}

int32_t Slot_Index::Image_For_Heat_Time(int32_t target_ms, int32_t heat_start_tick, int32_t goal_compensation,
                                        bool fields) {
    // heat time of frame f's first image = tick - start + 2 - comp >= target
    //   <=> tick - (start + target + comp - 2) >= 0 (in tick arithmetic)
    const uint32_t base = static_cast<uint32_t>(heat_start_tick) + static_cast<uint32_t>(target_ms) +
                          static_cast<uint32_t>(goal_compensation) - 2u;
    const int32_t f1 = First_Frame_At_Or_After(base);
    if (!fields) return f1;
    // The second field of frame f is 20 ms later than its first.
    const int32_t f2 = First_Frame_At_Or_After(base - 20u);
    int32_t best = 0;
    if (f1 > 0) best = 2 * f1 - 1;
    if (f2 > 0 && (best == 0 || 2 * f2 < best)) best = 2 * f2;
    return best;
}

}  // namespace kestrune
