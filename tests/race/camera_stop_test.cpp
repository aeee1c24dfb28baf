// Stopping the camera waits for the stream's own end, never for a fixed time: with no
// camera, with a running one, and a stream that does not end within the bound.
#include "core/globals.h"
#include "tests/race/live_fixture.h"

namespace kestrune::ktest {
namespace {

TEST_F(LiveRoadTest, StoppingTheCameraTakesNoFixedWait) {
    load();
    struct Case {
        const char* what;
        bool camera_on;
    };
    const Case cases[] = {{"no camera running", false}, {"camera running", true}, {"stopped again", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.camera_on) {
            click("Command_start_camera");
            advance(1000);
            ASSERT_TRUE(w->Capture_Engine()->Camera_Running());
        }
        const uint32_t before = scope.clock.tick();
        w->Stop_Camera();
        // Nothing else moves the fake clock: a fixed sleep would show here.
        EXPECT_EQ(scope.clock.tick() - before, 0u);
        EXPECT_FALSE(w->Capture_Engine()->Camera_Running());
        const int32_t events = w->Capture_Engine()->HDMI_events();
        advance(500);
        EXPECT_EQ(w->Capture_Engine()->HDMI_events(), events) << "frames after the stop";
    }
}

TEST_F(LiveRoadTest, AStreamThatDoesNotEndWithinTheBoundIsTraced) {
    load();
    struct Case {
        const char* what;
        bool running;
        uint32_t bound;
        bool ended;
        uint32_t waited;
    };
    const Case cases[] = {
        {"not running", false, 300, true, 0},
        {"still running", true, 300, false, 300},
        {"still running, short bound", true, 7, false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Trace_Tap tap;
        if (c.running && !w->Capture_Engine()->Camera_Running()) {
            click("Command_start_camera");
            advance(200);
        }
        ASSERT_EQ(w->Capture_Engine()->Camera_Running(), c.running);
        const uint32_t before = scope.clock.tick();
        EXPECT_EQ(w->Capture_Engine()->Wait_Stream_End(c.bound), c.ended);
        EXPECT_EQ(scope.clock.tick() - before, c.waited);
        EXPECT_EQ(tap.saw("did not end within " + std::to_string(c.bound) + " ms"), !c.ended);
    }
}

}  // namespace
}  // namespace kestrune::ktest
