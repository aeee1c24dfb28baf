// The index of slot ticks on its own: the binary search over readable slots, damaged
// runs, the tick wrap, and reads made only where the search lands.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "recording/slot_index.h"

namespace kestrune {
namespace {

using Ticks = std::vector<std::optional<uint32_t>>;

// The first readable slot at or after the target, by a plain scan.
int32_t scan(const Ticks& t, uint32_t target) {
    for (size_t k = 0; k < t.size(); ++k)
        if (t[k] && tick_diff(*t[k], target) >= 0) return static_cast<int32_t>(k + 1);
    return 0;
}

TEST(ReadIndexTest, FindsTheFirstReadableSlotReachingTheTarget) {
    const std::optional<uint32_t> X;  // a damaged slot
    struct Case {
        const char* what;
        Ticks ticks;
    } cases[] = {
        {"empty", {}},
        {"one", {100}},
        {"plain", {100, 140, 180, 220, 260}},
        {"equal ticks", {100, 100, 140, 140, 140, 180}},
        {"first damaged", {X, 140, 180, 220}},
        {"last damaged", {100, 140, 180, X}},
        {"damaged run in the middle", {100, 140, X, X, X, 300, 340}},
        {"all damaged", {X, X, X}},
        {"tick wraps", {0xFFFFFF00u, 0xFFFFFF80u, 0u, 0x80u, 0x100u}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Slot_Index index;
        index.reset(static_cast<int32_t>(c.ticks.size()), [&](int32_t k) { return c.ticks[static_cast<size_t>(k - 1)]; });
        std::vector<uint32_t> targets = {0u, 1u, 99u, 100u, 101u, 140u, 141u, 299u, 300u, 341u, 5000u,
                                         0xFFFFFE00u, 0xFFFFFF00u, 0xFFFFFF81u, 0x7Fu, 0x80u};
        for (uint32_t target : targets) EXPECT_EQ(index.First_Frame_At_Or_After(target), scan(c.ticks, target)) << target;
    }
}

TEST(ReadIndexTest, ReadsOnlyWhereTheSearchLandsAndOnlyOnce) {
    std::vector<int32_t> read_log;
    Slot_Index index;
    index.reset(10000, [&](int32_t k) -> std::optional<uint32_t> {
        read_log.push_back(k);
        return 1000u + static_cast<uint32_t>(k) * 40u;
    });
    EXPECT_EQ(index.reads(), 0);
    EXPECT_EQ(index.First_Frame_At_Or_After(1000u + 5000u * 40u), 5000);
    EXPECT_LE(index.reads(), 15);
    const int64_t first = index.reads();
    EXPECT_EQ(index.First_Frame_At_Or_After(1000u + 5000u * 40u), 5000);
    EXPECT_EQ(index.reads(), first);  // the same search again reads nothing
    std::sort(read_log.begin(), read_log.end());
    EXPECT_EQ(std::adjacent_find(read_log.begin(), read_log.end()), read_log.end());
}

TEST(ReadIndexTest, HeatTimeOfFieldsAndFrames) {
    // Frames 40 ms apart from the heat start: frame f's first field has the heat time
    // (f - 1) * 40 + 2 - delay, its second field 20 ms more.
    Slot_Index index;
    index.reset(50, [](int32_t k) -> std::optional<uint32_t> { return 7000u + static_cast<uint32_t>(k - 1) * 40u; });
    struct Case {
        int32_t target;
        bool fields;
        int32_t image;
    } cases[] = {
        {-198, false, 1}, {-197, false, 2}, {-198, true, 1}, {-178, true, 2}, {-177, true, 3},
        {-158, true, 3},  {1762, true, 99}, {1763, true, 100}, {1763, false, 0}, {1764, true, 100}, {1783, true, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(index.Image_For_Heat_Time(c.target, 7000, 200, c.fields), c.image)
            << c.target << (c.fields ? " fields" : " frames");
}

}  // namespace
}  // namespace kestrune
