#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "race/live_rules.h"

namespace kestrune::live {
namespace {

constexpr uint32_t kWrap = 0xFFFFFFFFu;

TEST(LiveGuards, StartBoxInputAndCaptureEndAfterTheChecks) {
    struct Case {
        uint32_t checks, now;
        bool input_ignored, capture_end_skipped;
    } cases[] = {
        {5000, 5000, true, true},
        {5000, 5999, true, true},     // 999 ms: ignored
        {5000, 6000, false, true},    // exactly 1000 ms: handled
        {5000, 7999, false, true},
        {5000, 8000, false, false},   // exactly 3000 ms: the capture end goes on
        {kWrap - 499, 499, true, true},     // 999 ms across the wrap
        {kWrap - 499, 500, false, true},    // 1000 ms across the wrap
        {kWrap - 99, 2900, false, false},   // 3000 ms across the wrap
        {kWrap - 99, 2899, false, true},
        {0x7FFFFF00u, 0x800002E8u, false, true},  // across 2^31: 1000 ms exactly
        {1000, 1000 + 0x90000000u, false, false},  // long after (more than 2^31 ms): still handled
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Input_Change_Ignored(c.now, c.checks), c.input_ignored) << c.checks << " -> " << c.now;
        EXPECT_EQ(Capture_End_Skipped(c.now, c.checks), c.capture_end_skipped) << c.checks << " -> " << c.now;
    }
}

TEST(LiveGuards, ClickGuardsAcceptOnlyAfterTheirInterval) {
    struct Step {
        uint32_t at;
        bool accepted;
    };
    struct Case {
        const char* what;
        uint32_t interval;
        std::vector<Step> clicks;
    } cases[] = {
        {"start camera 500 apart", 1000, {{10000, true}, {10500, false}, {11200, true}}},
        {"start heat 400 apart", 1000, {{10000, true}, {10400, false}, {10999, false}, {11000, true}}},
        // The ignored click does not move the memory: 10000 accepted, 10999 ignored, 11000 accepted.
        {"capture press", 300, {{20000, true}, {20299, false}, {20300, true}, {20301, false}}},
        {"first click at tick 0", 300, {{0, true}, {100, false}, {300, true}}},
        {"first click right after the wrap", 1000, {{5, true}, {900, false}, {1005, true}}},
        {"across the wrap", 300, {{kWrap - 100, true}, {150, false}, {199, true}}},
        {"across 2^31", 1000, {{0x7FFFFE00u, true}, {0x80000100u, false}, {0x800001E8u, true}}},
    };
    for (const auto& c : cases) {
        Click_Guard g(c.interval);
        for (const auto& s : c.clicks) EXPECT_EQ(g.accept(s.at), s.accepted) << c.what << " at " << s.at;
    }
}

TEST(LiveGuards, TheLiveViewDrawsAtMostEvery78Ms) {
    // A 50 f/s camera: frames every 20 ms. The first frame only starts the throttle; after
    // that a frame is drawn once 78 ms have passed since the last drawn one.
    Draw_Throttle t;
    std::vector<uint32_t> drawn;
    const uint32_t start = kWrap - 200;  // runs across the wrap
    for (uint32_t i = 0; i < 25; ++i) {
        const uint32_t now = start + i * 20;
        if (t.due(now)) drawn.push_back(i);
    }
    // Frame 0 starts; 80 ms later (frame 4) is the first draw, then every fourth.
    EXPECT_EQ(drawn, (std::vector<uint32_t>{4, 8, 12, 16, 20, 24}));

    Draw_Throttle u;
    EXPECT_FALSE(u.due(1000));
    EXPECT_FALSE(u.due(1077));
    EXPECT_TRUE(u.due(1078));
    EXPECT_FALSE(u.due(1100));
    EXPECT_TRUE(u.due(5000));  // a restarted camera: drawn at once
}

TEST(LiveLabels, FrameRateLabel) {
    struct Case {
        int16_t rate;
        bool frames;
        const char* old_caption;
        const char* caption;
        bool red;
    } cases[] = {
        {50, true, "0 f/s", "50 f/s", false}, {25, true, "", "25 f/s", false},
        {30, true, "50 f/s", "30 f/s", true}, {40, true, "", "40 f/s", true},
        {0, true, "50 f/s", "50 f/s", true},  // not measured yet: the old text, red
        {50, false, "50 f/s", "0 f/s", true}, // no frame for a second
        {0, false, "0 f/s", "0 f/s", true},
    };
    for (const auto& c : cases) {
        const Fps_Label l = Fps_Label_For(c.rate, c.frames, c.old_caption);
        EXPECT_EQ(l.caption, c.caption) << c.rate;
        EXPECT_EQ(l.red, c.red) << c.rate;
    }
}

TEST(LiveLabels, HeatClockAcrossTheWrap) {
    EXPECT_EQ(Heat_Clock_Text(1012340, 1000000), " 00:12,34");
    EXPECT_EQ(Heat_Clock_Text(12340 - 1, kWrap), " 00:12,34");  // started just before the wrap
    EXPECT_EQ(Heat_Clock_Text(0x80000000u + 61000, 0x80000000u), " 01:01,00");
    EXPECT_EQ(Heat_Clock_Text(5, 5), " 00:00,00");
}

TEST(LiveLabels, FileSizeText) {
    struct Case {
        int32_t segments;
        int64_t bytes;
        const char* text;
    } cases[] = {
        {0, 32016, "0/ 0.0 MB"},
        {2, 1048576, "2/ 1.0 MB"},
        {1, 1101005, "1/ 1.1 MB"},       // 1.05000019: above the half
        {1, 1101004, "1/ 1.0 MB"},       // 1.04999924: below the half
        {3, 104857, "3/ 0.1 MB"},        // 0.0999999: rounds up
        {1, 1153434, "1/ 1.1 MB"},       // 1.1000003
        {12, 12897484, "12/ 12.3 MB"},
        {1, 157286, "1/ 0.1 MB"},        // 0.14999962
        {1, 157287, "1/ 0.2 MB"},        // 0.15000057
    };
    for (const auto& c : cases) EXPECT_EQ(File_Size_Text(c.segments, c.bytes, "."), c.text) << c.bytes;
    EXPECT_EQ(File_Size_Text(2, 1048576, ","), "2/ 1,0 MB");
    // Exactly half a tenth goes to the even tenth: 0.25 MB -> 0.2, 0.75 MB -> 0.8.
    EXPECT_EQ(File_Size_Text(1, 262144, "."), "1/ 0.2 MB");
    EXPECT_EQ(File_Size_Text(1, 786432, "."), "1/ 0.8 MB");
}

TEST(LiveRules, SmallFormulas) {
    EXPECT_EQ(Actual_Sample_Text("1920*1080", 200).value(), "1920*1080, 50 fps");
    EXPECT_EQ(Actual_Sample_Text("720*576", 400).value(), "720*576, 25 fps");
    EXPECT_EQ(Actual_Sample_Text("720*576", 333).value(), "720*576, 30 fps");  // 30.03 -> 30
    EXPECT_FALSE(Actual_Sample_Text("720*576", 0).has_value());
    EXPECT_FALSE(Actual_Sample_Text("720*576", -5).has_value());

    EXPECT_EQ(Stored_Frame_Rate(50.0f).value(), 50);
    EXPECT_EQ(Stored_Frame_Rate(49.5f).value(), 50);  // half to even
    EXPECT_EQ(Stored_Frame_Rate(48.5f).value(), 48);
    EXPECT_EQ(Stored_Frame_Rate(24.97f).value(), 25);
    EXPECT_FALSE(Stored_Frame_Rate(0.0f).has_value());
    EXPECT_FALSE(Stored_Frame_Rate(-1.0f).has_value());

    EXPECT_EQ(Append_Percent(1, 3), 33);
    EXPECT_EQ(Append_Percent(2, 3), 67);
    EXPECT_EQ(Append_Percent(3, 3), 100);
    EXPECT_EQ(Append_Percent(1, 8), 12);  // 12.5 -> 12
    EXPECT_EQ(Append_Percent(3, 8), 38);  // 37.5 -> 38
    EXPECT_EQ(Append_Percent(0, 0), 0);

    EXPECT_EQ(Time_Of_Day_Text(0), "00:00:00");
    EXPECT_EQ(Time_Of_Day_Text(21 * 3600000 + 5 * 60000 + 7 * 1000 + 999), "21:05:07");
}

// The append's stall measure, checked as the capture end checks it (about every 15 ms).
// It counts only running time without a frame: a gap of more than 2 s between two checks
// (the process was stopped, the machine paused) starts it again.
TEST(LiveRules, AnAppendStallsOnlyOnRunningTimeWithoutAFrame) {
    struct Check {
        uint32_t at;      // ms after the append began
        int32_t handled;  // frames handled by then
        bool stalled;
    };
    struct Case {
        const char* what;
        uint32_t start;  // the tick the append began at
        std::vector<Check> checks;
    };
    // Checks every 15 ms with no frame from `from` to `to` (ms after the start), none stalled.
    auto quiet = [](uint32_t from, uint32_t to, int32_t handled) {
        std::vector<Check> c;
        for (uint32_t t = from; t <= to; t += 15) c.push_back({t, handled, false});
        return c;
    };
    auto join = [](std::vector<std::vector<Check>> parts) {
        std::vector<Check> all;
        for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const std::vector<Case> cases = {
        {"no frame for 10 s of running time", 5000, join({quiet(15, 9990, 0), {{10005, 0, true}}})},
        {"a frame just before the bound", 5000,
         join({quiet(15, 9990, 0), {{10005, 1, false}}, quiet(10020, 20000, 1), {{20010, 1, true}}})},
        {"stopped 20 s before the first check", 5000,
         join({{{20000, 0, false}}, quiet(20015, 29990, 0), {{30005, 1, false}}})},
        {"stopped 12 s after 9 s without a frame", 7000,
         join({quiet(15, 9000, 0), {{21000, 0, false}}, quiet(21015, 30990, 0), {{31005, 0, true}}})},
        {"a gap of 2 s still counts", 0,
         join({quiet(15, 7995, 0), {{9995, 0, false}, {10010, 0, true}}})},
        {"across the tick's wrap", 0xFFFFF000u,
         join({quiet(15, 9990, 0), {{10005, 0, true}}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Append_Stall stall(c.start, 0);
        for (const Check& k : c.checks)
            ASSERT_EQ(stall.check(c.start + k.at, k.handled), k.stalled) << "at " << k.at << " ms";
    }
}

TEST(LiveRules, FramesMissingInTheArrivalStamps) {
    struct Case {
        std::vector<uint32_t> ticks;
        int32_t fps;
        int64_t missing;
    };
    const std::vector<Case> cases = {
        {{1000, 1020, 1040, 1060}, 50, 0},
        {{1000, 1020, 1080, 1100}, 50, 2},          // 60 ms: two frames lost
        {{1000, 1029, 1058}, 50, 0},                // 29 ms: late, not lost (below 1.5 periods)
        {{1000, 1030}, 50, 1},                      // 30 ms: 1.5 periods, one lost
        {{1000, 1601}, 50, 29},                     // the 601 ms gap of a loaded machine
        {{1000, 1040, 1120}, 25, 1},                // 25 f/s: 80 ms is one frame lost
        {{0xFFFFFFF0u, 0x00000004u, 0x00000018u}, 50, 0},  // across the tick's wrap
        {{0xFFFFFFF0u, 0x0000002Cu}, 50, 2},                // 60 ms across the wrap
        {{1000, 1080}, 0, 0},                       // no rate known: nothing counted
        {{}, 50, 0},
        {{1000}, 50, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Frames_Missing_In_Stamps(c.ticks, c.fps), c.missing) << c.ticks.size() << " @" << c.fps;

    // Dropped frames leave gaps too; they are counted once, as dropped.
    const Capture_Loss l = Count_Capture_Loss({1000, 1020, 1060, 1120}, 50, 1, 7, 4);
    EXPECT_EQ(l.missing, 2);
    EXPECT_EQ(l.short_frames, 1);
    EXPECT_EQ(l.over_bound, 7);
    EXPECT_EQ(l.not_written, 4);
    EXPECT_EQ(Capture_Loss_Text(3, l), "3 frames stored, 14 not recorded (2 missing in the arrival stamps, 1 short or "
                                       "damaged, 7 over the frame memory, 4 not written to the file)");
    EXPECT_EQ(Capture_Loss_Text(1, Capture_Loss{}), "1 frame stored");
    EXPECT_EQ(Count_Capture_Loss({1000, 1020}, 50, 3, 0, 0).missing, 0);  // never below 0
}

// The gate of the live road: what runs at once and what waits, and in which order the
// waiting events run, given as the log of a script (an event that opens a step of its own
// while events come into it, a capture switch during an admitting step).
TEST(LiveStepGate, EventsWaitForTheOutermostStepAndRunInOrder) {
    using Kind = Step_Gate::Kind;
    Step_Gate gate;
    std::string log;
    auto ev = [&](const std::string& name) { return [&log, name] { log += name + " "; }; };

    // No step: at once.
    EXPECT_TRUE(gate.pass(Kind::Start_Box, ev("a")));
    EXPECT_EQ(log, "a ");

    // Inside a step (and a step inside it), events wait; the inner end runs nothing.
    log.clear();
    {
        Step_Gate::Step outer(gate, false);
        EXPECT_TRUE(outer.outermost());
        EXPECT_FALSE(gate.pass(Kind::Start_Box, ev("s1")));
        {
            Step_Gate::Step inner(gate, false);
            EXPECT_FALSE(inner.outermost());
            EXPECT_FALSE(gate.pass(Kind::Capture_Switch, ev("c1")));
        }
        EXPECT_EQ(log, "");
        EXPECT_EQ(gate.waiting(), 2u);
        EXPECT_FALSE(gate.pass(Kind::Start_Box, ev("s2")));
    }
    EXPECT_EQ(log, "s1 c1 s2 ");
    EXPECT_FALSE(gate.step_running());

    // A waiting event that runs a step of its own: what comes into that step waits behind
    // the events already waiting.
    log.clear();
    {
        Step_Gate::Step outer(gate, false);
        gate.pass(Kind::Start_Box, [&] {
            log += "x ";
            Step_Gate::Step own(gate, false);
            gate.pass(Kind::Start_Box, ev("from-x"));
            log += "x-end ";
        });
        gate.pass(Kind::Start_Box, ev("y"));
    }
    EXPECT_EQ(log, "x x-end y from-x ");

    // A step that admits the capture switch (a capture's append): the switch runs at once
    // while nothing waits; a start waits; a switch behind a waiting start waits too.
    log.clear();
    {
        Step_Gate::Step append(gate, true);
        EXPECT_TRUE(gate.pass(Kind::Capture_Switch, ev("press")));
        EXPECT_FALSE(gate.pass(Kind::Start_Box, ev("start")));
        EXPECT_FALSE(gate.pass(Kind::Capture_Switch, ev("release")));
        EXPECT_EQ(log, "press ");
    }
    EXPECT_EQ(log, "press start release ");

    // An admitting step inside one that admits nothing lets nothing in.
    log.clear();
    {
        Step_Gate::Step start(gate, false);
        Step_Gate::Step append(gate, true);
        EXPECT_FALSE(gate.pass(Kind::Capture_Switch, ev("press")));
    }
    EXPECT_EQ(log, "press ");

    // An event that raises does not stop those behind it.
    log.clear();
    {
        Step_Gate::Step s(gate, false);
        gate.pass(Kind::Start_Box, [] { throw std::runtime_error("handler failed"); });
        gate.pass(Kind::Start_Box, ev("after"));
    }
    EXPECT_EQ(log, "after ");
    EXPECT_EQ(gate.waiting(), 0u);
}

}  // namespace
}  // namespace kestrune::live
