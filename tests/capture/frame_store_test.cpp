// The frame store: what a capture keeps, in order, with which stamps; its memory bound;
// and the operations that keep frames from crossing captures.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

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
    env.clock.advance(100);  // frames 0..5
    ASSERT_EQ(e.Buff_Num(), 6);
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
    env.clock.advance(40);  // frames 0..2
    ASSERT_EQ(e.Buff_Num(), 3);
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

namespace kestrune {
namespace {

// The crop of a held frame is written once, into the very picture the store keeps; the
// live view reads that picture; a frame not stored leaves its picture for the next crop.
TEST_F(FrameStoreTest, TheStoreKeepsThePictureTheCropWasWrittenInto) {
    cls_Capture_HDMI e;
    std::vector<const uint8_t*> shown;
    struct Case {
        const char* what;
        bool held;
        uint32_t ms;  // the time the case runs for
        int frames;   // the frames that come in it, one every 20 ms
    };
    // From the camera start: frames 0..5 (0 to 100 ms), 6..8 (120 to 160 ms), 9..12 (180 to 240 ms).
    const Case cases[] = {{"held", true, 100, 6}, {"not held", false, 60, 3}, {"held again", true, 80, 4}};
    start(e);
    QObject::connect(&e, &cls_Capture_HDMI::HDMIreceived, [&] { shown.push_back(e.Crop_Image().DIBSectionBitsPtr()); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        held = c.held;
        e.Drop_Frames("test");
        shown.clear();
        env.clock.advance(c.ms);
        ASSERT_EQ(int(shown.size()), c.frames);
        ASSERT_EQ(e.Buff_Num(), c.held ? c.frames : 0);
        for (int32_t i = 1; i <= e.Buff_Num(); ++i)
            EXPECT_EQ(g_HDMI_Buffer.Item(i).Video_Adress(), shown[size_t(i - 1)]) << "frame " << i;
        if (!c.held) {
            // One picture, cropped into again and again.
            for (const uint8_t* p : shown) EXPECT_EQ(p, shown.front());
        }
        // What the live view shows is the latest frame's crop.
        EXPECT_EQ(e.Crop_Image().DIBSectionBitsPtr(), shown.back());
    }
    // Once the store lets its frames go, the crop image no longer shows a released picture.
    held = true;
    env.clock.advance(20);
    const uint8_t* last = e.Crop_Image().DIBSectionBitsPtr();
    ASSERT_EQ(g_HDMI_Buffer.Item(g_HDMI_Buffer.Count()).Video_Adress(), last);
    FrameCollection taken = e.Take_Frames();
    EXPECT_NE(e.Crop_Image().DIBSectionBitsPtr(), last);
    EXPECT_TRUE(e.Crop_Image().has_picture());
    EXPECT_EQ(e.Crop_Image().SizeImage(), 1200 * 880);
}

// The pool faults pictures in ahead on its worker: as many as asked, never past the bound,
// each used by a capture before any new picture is made.
TEST(FramePoolReserve, PicturesAreFaultedInAheadWithinTheBound) {
    const size_t size = 1200 * 880, room = 1200 * 880 / 4096 * 4096 + 4096;
    struct Case {
        const char* what;
        size_t pictures, bound, ready;
    };
    const Case cases[] = {
        {"as many as asked", 6, size_t(1) << 30, 6},
        {"the bound first", 100, room * 4, 4},
        {"none", 0, size_t(1) << 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Frame_Pool_Release();
        Frame_Pool_Reserve(size, c.pictures, c.bound);
        Frame_Pool_Settle();
        const Frame_Pool_Stats st = Frame_Pool_State();
        EXPECT_EQ(st.pictures, c.ready);
        EXPECT_EQ(st.faulted_ahead, c.ready);
        EXPECT_EQ(st.made, 0u);
        Frame_Pool_Reserve(size, 0, 0);  // no topping up while the pictures are taken
        std::vector<std::unique_ptr<CVideobuff_RGB>> taken;
        for (size_t i = 0; i < c.ready + 1; ++i) {
            taken.push_back(std::make_unique<CVideobuff_RGB>());
            taken.back()->set_RGB_Length_Recycled(int32_t(size));
        }
        EXPECT_EQ(Frame_Pool_State().reused, c.ready);
        EXPECT_EQ(Frame_Pool_State().made, 1u);
        // A picture never handed out before holds the kernel's zero pages.
        const uint8_t* p = taken.back()->Video_Adress();
        EXPECT_TRUE(std::all_of(p, p + size, [](uint8_t v) { return v == 0; }));
    }
    Frame_Pool_Release();
    EXPECT_EQ(Frame_Pool_State().arena_bytes, 0u);
}

// The threads of this process at the lowest priority (nice 19), as the kernel lists them;
// waits up to 10 s for `want` of them (a joined thread leaves the list a moment later).
int lowest_priority_threads(int want) {
    int n = 0;
    for (int tries = 0; tries < 10000; ++tries) {
        n = 0;
        std::error_code ec;
        for (const auto& t : std::filesystem::directory_iterator("/proc/self/task", ec)) {
            std::ifstream f(t.path() / "stat");
            std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            const size_t name_end = stat.rfind(')');
            if (name_end == std::string::npos) continue;  // the thread ended while read
            // After the name: the state (field 3) up to the nice value (field 19).
            std::istringstream rest(stat.substr(name_end + 1));
            std::string field;
            for (int i = 3; i <= 19; ++i) rest >> field;
            if (field == "19") ++n;
        }
        if (n == want) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return n;
}

// The worker that faults pictures in runs at the lowest priority. The pool's release ends
// it: a thread left to the end of the process would end it last, unmapping all of the
// process's memory at that priority. The next reserve starts a worker again.
TEST(FramePoolReserve, TheReleaseEndsTheWorkerAndAReserveStartsItAgain) {
    const size_t size = 16 * 4096;
    Frame_Pool_Release();
    EXPECT_EQ(lowest_priority_threads(0), 0);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        Frame_Pool_Reserve(size, 3, size_t(1) << 30);
        Frame_Pool_Settle();
        EXPECT_EQ(Frame_Pool_State().faulted_ahead, 3u);
        EXPECT_EQ(lowest_priority_threads(1), 1);
        Frame_Pool_Release();
        EXPECT_EQ(lowest_priority_threads(0), 0);
    }
}

}  // namespace
}  // namespace kestrune
