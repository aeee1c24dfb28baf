#include <gtest/gtest.h>
#include <numeric>
#include <vector>

#include "core/errors.h"
#include "core/globals.h"
#include "imaging/video_buffer.h"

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
    EXPECT_GE(FrameCollection::default_memory_limit(), size_t(256) << 20);
}

}  // namespace
}  // namespace kestrune
