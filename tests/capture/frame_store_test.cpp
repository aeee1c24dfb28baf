// The frame store: what a capture keeps, in order, with which stamps; its memory bound;
// and the operations that keep frames from crossing captures.
#include <gtest/gtest.h>

#include "capture/capture_hdmi.h"
#include "tests/capture/capture_fixture.h"

namespace kestrune {
namespace {

using ktest::CaptureTest;

struct Stamp {
    int32_t mill, local, delta;
    int64_t number;
};

class FrameStoreTest : public CaptureTest {
protected:
    // Starts the camera on the 50 fps pattern and stores every frame while `held`.
    void start(cls_Capture_HDMI& e, int16_t cx = 400, int16_t cy = 880) {
        save_source(capture::kTestPatternName, "0");
        limit_25(false);
        start_camera(e, cx, cy);
        ASSERT_TRUE(e.Camera_Running());
        QObject::connect(&e, &cls_Capture_HDMI::HDMIreceived, [this, &e, cx, cy] {
            if (!held) return;
            e.Store_HDMI_Buffer();
            stamps.push_back({e.last_Capture_mill(), e.last_Capture_local(), e.last_Capture_delta(),
                              capture::read_frame_number_in_crop(e.Crop_Image().DIBSectionBitsPtr(),
                                                                 cx, cy, 1920, 1080)});
        });
    }
    bool held = true;
    std::vector<Stamp> stamps;
};

TEST_F(FrameStoreTest, EachStoredFrameHoldsItsCropAndStampsInArrivalOrder) {
    cls_Capture_HDMI e;
    start(e);
    env.clock.advance(190);  // frames 0..9
    ASSERT_EQ(stamps.size(), 10u);
    ASSERT_EQ(e.Buff_Num(), 10);
    EXPECT_EQ(e.Stored_Count(), 10);
    for (int32_t i = 1; i <= e.Buff_Num(); ++i) {
        const CVideobuff_RGB& item = g_HDMI_Buffer.Item(e.Effective_Video_Object(i));
        const Stamp& s = stamps[size_t(i - 1)];
        EXPECT_EQ(e.Effective_Video_Object(i), i);
        EXPECT_EQ(item.RGB_Length(), e.Crop_Image().SizeImage());
        EXPECT_EQ(item.Capture_Mill(), s.mill);
        EXPECT_EQ(item.Capture_Local(), s.local);
        // The stored delta is the frame's own, also where the accessor reads it as 0.
        EXPECT_EQ(item.Capture_Delta(), i == 1 ? s.mill : s.delta);
        EXPECT_EQ(capture::read_frame_number_in_crop(item.Video_Adress(), 400, 880, 1920, 1080), i - 1);
    }
    // Frames handled while the capture is not held are not stored.
    held = false;
    env.clock.advance(100);
    EXPECT_EQ(e.Buff_Num(), 10);
}

TEST_F(FrameStoreTest, NothingIsStoredBeforeTheFirstFrameOfARunAndARestartEmptiesTheStore) {
    cls_Capture_HDMI e;
    start(e);
    e.Store_HDMI_Buffer();
    EXPECT_EQ(e.Buff_Num(), 0);
    env.clock.advance(100);
    ASSERT_GT(e.Buff_Num(), 0);
    // Frames left from a capture whose end was skipped are dropped at the next start.
    e.Stop_Capture();
    e.Capture_Run();
    EXPECT_EQ(e.Buff_Num(), 0);
    EXPECT_EQ(e.Stored_Count(), 0);
    e.Store_HDMI_Buffer();
    EXPECT_EQ(e.Buff_Num(), 0);
}

TEST_F(FrameStoreTest, OddCropWidthGivesPaddedRows) {
    cls_Capture_HDMI e;
    start(e, 401, 880);
    env.clock.advance(40);
    ASSERT_GT(e.Buff_Num(), 0);
    for (int32_t i = 1; i <= e.Buff_Num(); ++i) EXPECT_EQ(g_HDMI_Buffer.Item(i).RGB_Length(), 1204 * 880);
}

TEST_F(FrameStoreTest, AtTheMemoryBoundStoringStopsAndWhatWasStoredStays) {
    EXPECT_LE(Default_Store_Memory_Bound(), size_t(4) << 30);
    EXPECT_GT(Default_Store_Memory_Bound(), 0u);
    cls_Capture_HDMI e;
    EXPECT_EQ(e.Store_Memory_Bound(), Default_Store_Memory_Bound());
    start(e);
    env.clock.advance(0);  // frame 0
    ASSERT_EQ(e.Buff_Num(), 1);
    const size_t item = g_HDMI_Buffer.bytes();
    e.Drop_Frames("test");
    stamps.clear();
    e.set_Store_Memory_Bound(3 * item + item / 2);

    env.clock.advance(200);  // ten more frames
    EXPECT_EQ(stamps.size(), 10u);
    EXPECT_EQ(e.Buff_Num(), 3);
    EXPECT_TRUE(e.Store_Full());
    EXPECT_EQ(e.Frames_Not_Stored(), 7u);
    for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(g_HDMI_Buffer.Item(i).Capture_Mill(), stamps[size_t(i - 1)].mill);

    // Emptied, the store takes frames again.
    e.Drop_Frames("capture end refused");
    EXPECT_EQ(e.Buff_Num(), 0);
    EXPECT_FALSE(e.Store_Full());
    EXPECT_EQ(e.Frames_Not_Stored(), 0u);
    env.clock.advance(20);
    EXPECT_EQ(e.Buff_Num(), 1);
}

TEST_F(FrameStoreTest, TakenFramesLeaveAnEmptyStoreSoANewCaptureNeverMixesWithThem) {
    cls_Capture_HDMI e;
    start(e);
    e.set_Store_Memory_Bound(size_t(1) << 30);
    env.clock.advance(80);  // frames 0..4
    FrameCollection taken = e.Take_Frames();
    EXPECT_EQ(taken.Count(), 5);
    EXPECT_EQ(e.Buff_Num(), 0);
    EXPECT_EQ(e.Store_Memory_Bound(), size_t(1) << 30);
    // A capture begun while the taken frames are appended stores into the empty store.
    env.clock.advance(40);
    EXPECT_EQ(e.Buff_Num(), 2);
    EXPECT_EQ(taken.Count(), 5);
    EXPECT_EQ(capture::read_frame_number_in_crop(taken.Item(5).Video_Adress(), 400, 880, 1920, 1080), 4);
    EXPECT_EQ(capture::read_frame_number_in_crop(g_HDMI_Buffer.Item(1).Video_Adress(), 400, 880, 1920, 1080), 5);
}

TEST_F(FrameStoreTest, MaxFramesResetsTheCountsAndReleaseEmptiesTheStore) {
    {
        cls_Capture_HDMI e;
        start(e);
        env.clock.advance(40);
        ASSERT_EQ(e.Write_Index(), 3);
        e.set_MaxFrames(0);
        EXPECT_EQ(e.Write_Index(), 0);
        EXPECT_EQ(e.Stored_Count(), 0);
        EXPECT_EQ(e.Buff_Num(), 3);  // the items themselves stay
        e.set_Post_linear(true);
        EXPECT_TRUE(e.Post_linear());
    }
    EXPECT_EQ(g_HDMI_Buffer.Count(), 0);
}

}  // namespace
}  // namespace kestrune
