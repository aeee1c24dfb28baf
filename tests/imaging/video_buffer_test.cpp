#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>
#include <numeric>
#include <vector>

#include "core/errors.h"
#include "core/globals.h"
#include "imaging/video_buffer.h"
#include "tests/support/test_scope.h"

namespace kestrune {
namespace {

TEST(VideoBuffer, NewBufferAndRecord) {
    CVideobuff_RGB b;
    EXPECT_EQ(b.Capture_Mill(), 0);
    EXPECT_EQ(b.Capture_Local(), 0);
    EXPECT_EQ(b.Capture_Delta(), 0);
    EXPECT_EQ(b.RGB_Length(), 0);
    const RGB_Sample_Type& r = b.RGB_Sample();
    EXPECT_EQ(r.Start_Tag, kSampleStartTag);
    EXPECT_EQ(r.Data_Tag, kSampleDataTag);
    EXPECT_EQ(r.End_Tag, (Tag4{0, 0, 0, 0}));
    EXPECT_EQ(r.Sample_Len, 44);
    EXPECT_TRUE(r.Frame_Data.empty());
    EXPECT_FALSE(b.Buffer_valid());
    EXPECT_EQ(b.Get_Timestamp(), 0);
    EXPECT_EQ(b.Get_model_frame(), 0);
    try {
        b.FillBuffer();
        ADD_FAILURE() << "FillBuffer did not raise";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), err::TypeMismatch);
    }
}

TEST(VideoBuffer, LengthFillAndStamps) {
    CVideobuff_RGB b;
    b.set_RGB_Length(1056000);
    EXPECT_EQ(b.RGB_Sample_Len(), 1056044);
    EXPECT_EQ(b.Video_Adress(), b.RGB_Buffer_Address());
    EXPECT_EQ(b.RGB_Sample().Frame_Data.size(), 1056000u);

    std::vector<uint8_t> src(1056000);
    std::iota(src.begin(), src.end(), uint8_t(1));
    b.FillData_RGB(src.data(), src.size());
    EXPECT_TRUE(std::equal(src.begin(), src.end(), b.Video_Adress()));
    EXPECT_EQ(b.RGB_Sample().Sample_Flag, 0);

    b.PutTimestamp(1000, 2000, 40);
    EXPECT_EQ(b.Capture_Mill(), 1000);
    EXPECT_EQ(b.Capture_Local(), 2000);
    EXPECT_EQ(b.Capture_Delta(), 40);
    EXPECT_EQ(b.RGB_Sample().Capture_Mill, 1000);

    // Setting the length again discards the picture.
    b.set_RGB_Length(8);
    EXPECT_EQ(b.RGB_Sample().Frame_Data, std::vector<uint8_t>(8, 0));

    for (int32_t bad : {0, -1})
        EXPECT_THROW(
            {
                try {
                    b.set_RGB_Length(bad);
                } catch (const RuntimeError& e) {
                    EXPECT_EQ(e.number(), err::SubscriptRange);
                    throw;
                }
            },
            RuntimeError);
}

TEST(VideoBuffer, FillNeverCopiesMoreThanGivenOrHeld) {
    test::Program_Scope scope;  // puts g_Direct_Compress back
    CVideobuff_RGB b;
    b.set_RGB_Length(10);
    const std::vector<uint8_t> shorter = {9, 8, 7, 6};
    b.FillData_RGB(shorter.data(), shorter.size());
    EXPECT_EQ(b.RGB_Sample().Frame_Data, (std::vector<uint8_t>{9, 8, 7, 6, 0, 0, 0, 0, 0, 0}));

    const std::vector<uint8_t> longer(50, 3);
    b.FillData_RGB(longer.data(), longer.size());
    EXPECT_EQ(b.RGB_Sample().Frame_Data, std::vector<uint8_t>(10, 3));

    b.FillData_RGB(nullptr, 100);  // nothing to copy
    EXPECT_EQ(b.RGB_Sample().Frame_Data, std::vector<uint8_t>(10, 3));

    CVideobuff_RGB unsized;
    unsized.FillData_RGB(longer.data(), longer.size());
    EXPECT_TRUE(unsized.RGB_Sample().Frame_Data.empty());

    g_Direct_Compress = true;
    b.FillData_RGB(longer.data(), longer.size());
    g_Direct_Compress = false;
    EXPECT_EQ(b.RGB_Sample().Sample_Flag, -1);
}

// Every length, small and of a whole crop, from a source at any offset, lands byte for byte,
// and the rest of a longer picture (new or recycled) is zero.
TEST(VideoBuffer, FillCopiesEveryByteAtEveryLengthAndSourceOffset) {
    std::vector<uint8_t> src(1200 * 880 + 64);
    uint32_t x = 12345;
    for (uint8_t& v : src) v = uint8_t((x = x * 1103515245u + 12345u) >> 24);  // noise
    for (size_t len : {size_t(1), size_t(63), size_t(4095), size_t(4096), size_t(4097), size_t(4096 + 63),
                       size_t(4096 + 64), size_t(4096 + 65), size_t(1200 * 880 - 1), size_t(1200 * 880)}) {
        for (size_t off : {size_t(0), size_t(1), size_t(3), size_t(15), size_t(17)}) {
            for (bool recycled : {false, true}) {
                CVideobuff_RGB b;
                const size_t held = len + 70;  // a longer picture: the rest stays zero
                if (recycled)
                    b.set_RGB_Length_Recycled(int32_t(held));
                else
                    b.set_RGB_Length(int32_t(held));
                b.FillData_RGB(src.data() + off, len);
                // A pooled picture's bytes lie at Video_Adress, not in the record's vector.
                ASSERT_EQ(size_t(b.RGB_Length()), held);
                const std::vector<uint8_t> d(b.Video_Adress(), b.Video_Adress() + held);
                EXPECT_TRUE(std::equal(d.begin(), d.begin() + std::ptrdiff_t(len), src.begin() + std::ptrdiff_t(off)))
                    << "length " << len << " offset " << off << " recycled " << recycled;
                EXPECT_TRUE(std::all_of(d.begin() + std::ptrdiff_t(len), d.end(), [](uint8_t v) { return v == 0; }))
                    << "length " << len << " offset " << off << " recycled " << recycled;
            }
        }
    }
    Frame_Pool_Release();
}

std::unique_ptr<CVideobuff_RGB> frame(int32_t tick, int32_t len = 100) {
    auto b = std::make_unique<CVideobuff_RGB>();
    b->set_RGB_Length(len);
    b->PutTimestamp(tick, 0, 0);
    return b;
}

TEST(FrameCollection, PositionsFromOneRemoveAndTake) {
    FrameCollection c;
    EXPECT_EQ(c.Count(), 0);
    for (int32_t t : {10, 20, 30}) EXPECT_TRUE(c.Add(frame(t)));
    EXPECT_FALSE(c.Add(nullptr));
    ASSERT_EQ(c.Count(), 3);
    EXPECT_EQ(c.Item(1).Capture_Mill(), 10);
    EXPECT_EQ(c.Item(3).Capture_Mill(), 30);
    for (int32_t bad : {0, 4, -1}) {
        try {
            (void)c.Item(bad);
            ADD_FAILURE() << bad;
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), err::SubscriptRange);
        }
    }
    c.Remove(2);
    ASSERT_EQ(c.Count(), 2);
    EXPECT_EQ(c.Item(2).Capture_Mill(), 30);
    EXPECT_THROW(c.Remove(3), RuntimeError);

    auto taken = c.Take();
    EXPECT_EQ(taken.size(), 2u);
    EXPECT_EQ(c.Count(), 0);
    EXPECT_EQ(c.bytes(), 0u);
    EXPECT_EQ(taken[1]->Capture_Mill(), 30);
}

TEST(FrameCollection, MemoryBoundStopsStoringAndKeepsWhatWasStored) {
    FrameCollection c;
    const size_t one = frame(0, 1000)->bytes();
    c.set_memory_limit(one * 3);
    for (int32_t t = 1; t <= 3; ++t) EXPECT_TRUE(c.Add(frame(t, 1000)));
    EXPECT_FALSE(c.limit_reached());
    EXPECT_FALSE(c.Add(frame(4, 1000)));
    EXPECT_TRUE(c.limit_reached());
    EXPECT_EQ(c.Count(), 3);
    EXPECT_EQ(c.Item(3).Capture_Mill(), 3);
    c.Clear();
    EXPECT_FALSE(c.limit_reached());
    EXPECT_TRUE(c.Add(frame(5, 1000)));
}

TEST(FrameCollection, TheBoundIsTheSmallerOfFourGiBAndHalfTheMemoryWithNoFloor) {
    constexpr uint64_t MiB = uint64_t(1) << 20, GiB = uint64_t(1) << 30;
    const struct { uint64_t physical, bound; } cases[] = {
        {256 * MiB, 128 * MiB},  // a small machine: half, not raised to any floor
        {100 * MiB, 50 * MiB},
        {2 * GiB, 1 * GiB},
        {8 * GiB, 4 * GiB},      // exactly at the cap
        {64 * GiB, 4 * GiB},
        {0, 4 * GiB},            // unknown memory
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrameCollection::memory_limit_for(c.physical), size_t(c.bound)) << c.physical;
    // This machine, by /proc/meminfo's total.
    std::ifstream in("/proc/meminfo");
    std::string key;
    uint64_t kb = 0;
    while (in >> key >> kb) {
        if (key == "MemTotal:") break;
        in.ignore(1000, '\n');
    }
    ASSERT_GT(kb, 0u);
    const uint64_t half = kb * 1024 / 2;
    const uint64_t want = std::min<uint64_t>(half, 4 * GiB);
    // MemTotal leaves out memory the kernel reserved at boot: within 5% of the page count.
    EXPECT_NEAR(double(FrameCollection::default_memory_limit()), double(want), double(want) * 0.05);
}

// Under an address-space limit the store keeps three quarters of what the limit leaves
// after the process's other mappings and the capture end's headroom; nothing when that is
// spent; no bound of its own without a limit.
TEST(FrameCollection, TheBoundUnderAnAddressSpaceLimitLeavesTheCaptureEndItsRoom) {
    constexpr uint64_t MiB = uint64_t(1) << 20, GiB = uint64_t(1) << 30;
    const struct {
        uint64_t limit, mapped, headroom, bound;
    } cases[] = {
        {1300000 * uint64_t(1024), 700 * MiB, 320 * MiB, 196239360},  // ulimit -v 1300000: 255520 KiB left
        {2 * GiB, 1 * GiB, 320 * MiB, 528 * MiB},    // (1024 - 320) MiB * 3 / 4
        {2 * GiB, 1 * GiB, 0, 768 * MiB},
        {1 * GiB, 704 * MiB, 320 * MiB, 0},          // exactly the headroom left
        {1 * GiB, 900 * MiB, 320 * MiB, 0},          // less than the headroom left
        {1 * GiB, 2 * GiB, 320 * MiB, 0},            // mapped past the limit
        {uint64_t(RLIM_INFINITY), 1 * GiB, 320 * MiB, SIZE_MAX},  // no limit
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrameCollection::memory_limit_within(c.limit, c.mapped, c.headroom), size_t(c.bound))
            << c.limit << " " << c.mapped;
}

TEST(FramePool, ReleasedPicturesAreReusedWithTheirNewFrameOnly) {
    Frame_Pool_Release();
    const int32_t len = 4096 * 3;
    std::vector<uint8_t> a(size_t(len), 0xAA), b(size_t(len), 0xBB);
    std::set<const uint8_t*> first;
    {
        FrameCollection c;
        for (int i = 0; i < 4; ++i) {
            auto buf = std::make_unique<CVideobuff_RGB>();
            buf->set_RGB_Length_Recycled(len);
            buf->FillData_RGB(a.data(), a.size());
            first.insert(buf->Video_Adress());
            c.Add(std::move(buf));
        }
        EXPECT_EQ(Frame_Pool_State().made, 4u);
        c.Remove(1);               // a dropped frame
        auto taken = c.Take();     // frames handed on, released with the vector
    }
    EXPECT_EQ(Frame_Pool_State().pictures, 4u);
    FrameCollection again;
    for (int i = 0; i < 5; ++i) {
        auto buf = std::make_unique<CVideobuff_RGB>();
        buf->set_RGB_Length_Recycled(len);
        buf->FillData_RGB(b.data(), i == 0 ? b.size() / 2 : b.size());  // a short copy first
        if (i < 4) {
            EXPECT_TRUE(first.count(buf->Video_Adress())) << i;  // the same pages
        }
        again.Add(std::move(buf));
    }
    EXPECT_EQ(Frame_Pool_State().reused, 4u);
    EXPECT_EQ(Frame_Pool_State().made, 5u);
    // Each holds its own frame: no byte of the older frames shows through.
    std::vector<uint8_t> half_b(size_t(len), 0);
    std::fill(half_b.begin(), half_b.begin() + len / 2, 0xBB);
    auto picture = [&](int32_t i) {
        const CVideobuff_RGB& f = again.Item(i);
        return std::vector<uint8_t>(f.Video_Adress(), f.Video_Adress() + f.RGB_Length());
    };
    EXPECT_EQ(picture(1), half_b);
    for (int32_t i = 2; i <= 5; ++i) EXPECT_EQ(picture(i), b) << i;
    // A new crop size: the pool keeps only the newest size.
    again.Clear();
    auto other = std::make_unique<CVideobuff_RGB>();
    other->set_RGB_Length_Recycled(len + 4);
    EXPECT_EQ(Frame_Pool_State().pictures, 0u);
    other.reset();
    EXPECT_EQ(Frame_Pool_State().pictures, 1u);
    Frame_Pool_Release();
    EXPECT_EQ(Frame_Pool_State().pictures, 0u);
}

}  // namespace
}  // namespace kestrune
