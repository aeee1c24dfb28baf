// The capture component with the synthetic source on the fake clock: source selection,
// properties, refusals, frame delivery and stamps, the rate limit, dropped frames, stopping
// inside a callback, instances side by side, and the race truth.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "platform/capture/capture_component.h"
#include "platform/capture/crop_convert.h"
#include "platform/capture/test_pattern.h"
#include "platform/clock.h"
#include "tests/support/fixtures.h"
#include "tests/support/test_scope.h"

using namespace kestrune;
using namespace kestrune::capture;

namespace {

struct Got {
    uint32_t tick;
    int32_t local_ms;
    uint64_t sequence;
    int64_t drawn_number;
    uint32_t clock_during_call;
    size_t length;
    VideoFormat format;
};

// The program scope with the real source list (devices, then the test pattern), the
// pattern settings and its last run reset.
class CaptureTest : public ::testing::Test {
protected:

    // Selects the test pattern (the last source of the real list) with format `index`.
    void select_pattern(CaptureComponent& c, int index) {
        const auto names = source_names();
        ASSERT_FALSE(names.empty());
        ASSERT_EQ(names.back(), kTestPatternName);
        const int n = int(names.size());
        ASSERT_EQ(c.SelectSource("video:" + std::to_string(n)), n);
        c.SetProperty("SetFormat", std::to_string(index));
    }

    uint32_t collect(CaptureComponent& c, std::vector<Got>& into, bool read_number = true) {
        return c.Advise([&into, read_number](const Frame& f) {
            into.push_back({f.tick, f.local_ms, f.sequence,
                            read_number ? read_frame_number(f.format, f.data, f.length) : -1,
                            kestrune::clock().tick(), f.length, f.format});
        });
    }

    // Runs the test pattern's first format, its frames collected into `got`; the start tick.
    uint32_t run_pattern(CaptureComponent& c, std::vector<Got>& got) {
        collect(c, got);
        select_pattern(c, 0);
        const uint32_t start = env.clock.tick();
        c.Run();
        return start;
    }

    test::Program_Scope env{{.sources = {}}};
};

}  // namespace

TEST_F(CaptureTest, SourcesAreNumberedFromOneAndUnknownNumbersAnswerZero) {
    CaptureComponent c;
    const auto names = source_names();
    ASSERT_EQ(names.back(), kTestPatternName);  // the synthetic source always comes last
    const std::string too_far = "video:" + std::to_string(names.size() + 1);
    for (const std::string& bad : {std::string("video:0"), too_far, std::string("video:"),
                                  std::string("video:x"), std::string("camera:1"), std::string("video:-1")}) {
        EXPECT_EQ(c.SelectSource(bad), 0) << bad;
        EXPECT_FALSE(c.LastError().empty()) << bad;
    }
    EXPECT_EQ(c.SelectedSourceNumber(), 0);

    set_source_table(std::vector<PatternSourceEntry>{{"Cam A", {}}, {"Cam A", {}}, {"cam b", {}}});
    EXPECT_EQ(source_names(), (std::vector<std::string>{"Cam A", "Cam A", "cam b"}));
    EXPECT_EQ(c.SelectSource("video:3"), 3);
    EXPECT_EQ(c.GetProperty("sourceFriendlyName"), "cam b");
    EXPECT_EQ(c.SelectSource("video:4"), 0);
    EXPECT_EQ(c.GetProperty("sourceFriendlyName"), "cam b");  // a failed selection keeps the last
}

TEST_F(CaptureTest, PropertiesDescribeTheSelectedSource) {
    CaptureComponent c;
    EXPECT_THROW(c.GetProperty("sourceFriendlyName"), CaptureError);  // nothing selected yet
    EXPECT_FALSE(c.GetProperty("BuildNumber").empty());
    EXPECT_EQ(c.GetProperty("buildNumber"), c.GetProperty("BuildNumber"));
    select_pattern(c, 0);
    EXPECT_EQ(c.GetProperty("sourceFriendlyName"), kTestPatternName);
    EXPECT_FALSE(c.GetProperty("sourceDescription").empty());
    const auto fmts = default_pattern_formats();
    EXPECT_EQ(c.GetProperty("numprops"), std::to_string(fmts.size()));
    EXPECT_EQ(c.GetProperty("getAMT03"), "3");
    EXPECT_EQ(c.Format(3), fmts[3]);
    EXPECT_EQ(c.Format(3).frame_duration, 166833);
    EXPECT_TRUE(c.Format(4).interlaced);
    // 1920x1080, 25 frames (50 fields) per second, interlaced.
    EXPECT_EQ(c.Format(6).width, 1920);
    EXPECT_EQ(c.Format(6).height, 1080);
    EXPECT_EQ(c.Format(6).frame_duration, 400000);
    EXPECT_TRUE(c.Format(6).interlaced);
    EXPECT_EQ(c.Format(6).pixel_format, PixelFormat::BGR24);
    c.SetProperty("GetIntervals", "0");
    EXPECT_EQ(c.GetProperty("MinInterval"), "166833");
    EXPECT_EQ(c.GetProperty("MaxInterval"), "400000");
    c.SetProperty("SetFormat", "2");
    EXPECT_EQ(c.GetProperty("GetProp"), "2");
    EXPECT_EQ(c.SelectedFormat()->frame_duration, 400000);

    for (const char* bad : {"getAMT99", "getAMT3", "getAMTxx", "noSuchProperty", "VIDEOINFOHEADER"})
        EXPECT_THROW(c.GetProperty(bad), CaptureError) << bad;
    EXPECT_THROW(c.SetProperty("noSuchProperty", "1"), CaptureError);
    EXPECT_THROW(c.SetProperty("CaptureFps", "fast"), CaptureError);
}

TEST_F(CaptureTest, RunIsRefusedWithoutSourceOrFormatWithAClearLastError) {
    CaptureComponent c;
    EXPECT_THROW(c.Run(), CaptureError);
    EXPECT_NE(c.LastError().find("no capture source"), std::string::npos) << c.LastError();
    EXPECT_FALSE(c.IsRunning());

    select_pattern(c, 0);
    // A format number that does not exist (a missing setting sends "-1") leaves none set.
    const std::string one_past = std::to_string(pattern_settings().formats.size());
    for (const std::string& bad : {std::string("-1"), one_past, std::string("x"), std::string()}) {
        EXPECT_THROW(c.SetProperty("SetFormat", bad), CaptureError) << bad;
        EXPECT_FALSE(c.SelectedFormat().has_value());
        EXPECT_NE(c.LastError().find("no format"), std::string::npos) << c.LastError();
    }
    EXPECT_THROW(c.Run(), CaptureError);
    EXPECT_NE(c.LastError().find("no format set"), std::string::npos) << c.LastError();
    EXPECT_FALSE(c.IsRunning());

    // A damaged format and a source that fails to start are refused too.
    pattern_settings().formats.push_back(pattern_format(640, 480, 200000));
    pattern_settings().formats.back().has_format_block = false;
    select_pattern(c, int(pattern_settings().formats.size()) - 1);
    EXPECT_THROW(c.Run(), CaptureError);
    pattern_settings().run_error = "device busy";
    select_pattern(c, 0);
    EXPECT_THROW(c.Run(), CaptureError);
    EXPECT_NE(c.LastError().find("device busy"), std::string::npos);
    EXPECT_FALSE(c.IsRunning());
}

TEST_F(CaptureTest, FramesCarryTheTickOfTheirArrivalEvenWhenTimeJumps) {
    CaptureComponent c;
    std::vector<Got> got;
    const uint32_t start = run_pattern(c, got);
    ASSERT_TRUE(c.IsRunning());
    EXPECT_EQ(c.RunningFormat()->frame_duration, 200000);
    EXPECT_TRUE(got.empty());  // nothing arrives inside Run
    env.clock.advance(1000);   // one jump: 51 frames were due (0, 20, ..., 1000 ms)
    ASSERT_EQ(got.size(), 51u);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].tick, start + 20 * i) << i;
        EXPECT_EQ(got[i].clock_during_call, got[i].tick) << i;  // the clock reads the arrival then
        EXPECT_EQ(got[i].sequence, i);
        EXPECT_EQ(got[i].drawn_number, int64_t(i));
        EXPECT_EQ(got[i].length, got[i].format.image_size);
        if (i) {
            EXPECT_EQ(got[i].local_ms - got[i - 1].local_ms, 20);
        }
    }
    EXPECT_EQ(env.clock.tick(), start + 1000);  // the clock ends where the test put it
    EXPECT_EQ(c.Stats().delivered, 51u);
    c.Stop();
    env.clock.advance(1000);
    EXPECT_EQ(got.size(), 51u);
    EXPECT_FALSE(c.IsRunning());
}

// A frame timer that runs late (a busy event loop), or a frame handler that works for a
// while: as a camera's driver keeps each frame in one of its 4 buffers from its instant
// until the program has handled it, the frames due meanwhile go out one after the other,
// each with the stamp and picture of its own instant, and the schedule goes on; while a
// frame is handled its buffer is out, so only 3 more are held (2 while two handlers are
// nested), and a frame due with all 4 out is lost and counted.
TEST_F(CaptureTest, ALateTimerDeliversTheFramesHeldMeanwhileAndLosesOnlyThoseNoBufferHeld) {
    struct Out {
        uint64_t frame;
        uint32_t at_ms;  // clock during its handler, ms after the start
    };
    struct Case {
        uint32_t late_ms;   // how late the timer of frame 1 (due at 20) runs
        uint32_t work1_ms;  // frame 1's handler works this long (the clock moves, no timer runs)
        uint32_t sleep1_ms; // frame 1's handler sleeps this long first (timers run)
        uint32_t work2_ms;  // frame 2's handler works this long
        std::vector<Out> delivered;  // frames that go out, in order, from frame 1 on
        uint64_t lost;
        uint64_t next;  // the first frame at its own instant afterwards
    };
    // Frame n is due at 20 n ms.
    const Case cases[] = {
        {0, 0, 0, 0, {{1, 20}}, 0, 2},
        {5, 0, 0, 0, {{1, 25}}, 0, 2},
        {25, 0, 0, 0, {{1, 45}, {2, 45}}, 0, 3},
        {60, 0, 0, 0, {{1, 80}, {2, 80}, {3, 80}, {4, 80}}, 0, 5},
        // Frames 1 to 11 due with no frame in hand: 4 held, 5 to 11 lost.
        {200, 0, 0, 0, {{1, 220}, {2, 220}, {3, 220}, {4, 220}}, 7, 12},
        // Frame 1 handled from 20 to 80: frames 2, 3, 4 take the 3 free buffers.
        {0, 60, 0, 0, {{1, 20}, {2, 80}, {3, 80}, {4, 80}}, 0, 5},
        // ... to 100: frame 5 finds all 4 out.
        {0, 80, 0, 0, {{1, 20}, {2, 100}, {3, 100}, {4, 100}}, 1, 6},
        {0, 200, 0, 0, {{1, 20}, {2, 220}, {3, 220}, {4, 220}}, 7, 12},
        // At 60 frames 1, 2, 3 are held; 1 is handled until 120 with 2 and 3 still held:
        // frame 4 takes the last buffer, 5 and 6 are lost.
        {40, 60, 0, 0, {{1, 60}, {2, 120}, {3, 120}, {4, 120}}, 2, 7},
        // Frame 1's handler sleeps: frame 2 comes inside it at 40 and is handled until 100,
        // both buffers out: frames 3 and 4 are held, 5 is lost.
        {0, 0, 20, 60, {{1, 20}, {2, 40}, {3, 100}, {4, 100}}, 1, 6},
        // The same with frame 2 handled until 80: frames 3 and 4 fit.
        {0, 0, 20, 40, {{1, 20}, {2, 40}, {3, 80}, {4, 80}}, 0, 5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("late " + std::to_string(k.late_ms) + ", work " + std::to_string(k.work1_ms) + ", sleep " +
                     std::to_string(k.sleep1_ms) + ", work of frame 2 " + std::to_string(k.work2_ms));
        CaptureComponent c;
        std::vector<Got> got;
        collect(c, got);
        c.Advise([&](const Frame& f) {
            if (f.sequence == 1) {
                if (k.sleep1_ms) env.clock.sleep(k.sleep1_ms);  // a sleep of 0 still runs the timers due
                env.clock.set_tick(env.clock.tick() + k.work1_ms);
            }
            if (f.sequence == 2) env.clock.set_tick(env.clock.tick() + k.work2_ms);
        });
        select_pattern(c, 0);
        const uint32_t start = env.clock.tick();
        c.Run();
        env.clock.advance(0);
        ASSERT_EQ(got.size(), 1u);  // frame 0, at the start
        const int32_t local0 = got[0].local_ms;
        got.clear();
        env.clock.set_tick(start + 20 + k.late_ms);
        env.clock.advance(0);
        env.clock.advance(0);  // the frames held when a handler's work moved the clock
        ASSERT_EQ(got.size(), k.delivered.size());
        for (size_t i = 0; i < got.size(); ++i) {
            const uint64_t n = k.delivered[i].frame;
            EXPECT_EQ(got[i].sequence, n) << i;
            EXPECT_EQ(got[i].drawn_number, int64_t(n)) << i;
            EXPECT_EQ(got[i].tick, start + 20 * uint32_t(n)) << i;
            EXPECT_EQ(got[i].local_ms - local0, int32_t(20 * n)) << i;
            EXPECT_EQ(got[i].clock_during_call, start + k.delivered[i].at_ms) << i;
        }
        EXPECT_EQ(c.Stats().dropped_late, k.lost);
        // The schedule goes on at the next instant.
        got.clear();
        env.clock.advance(start + 20 * uint32_t(k.next) - env.clock.tick());
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].sequence, k.next);
        EXPECT_EQ(got[0].tick, start + 20 * uint32_t(k.next));
        EXPECT_EQ(c.Stats().delivered, 1 + k.delivered.size() + 1);
        c.Stop();
    }
}

TEST_F(CaptureTest, FrameTimesFollowTheRateAndCanBeSet) {
    {
        CaptureComponent c;
        std::vector<Got> got;
        collect(c, got, false);
        select_pattern(c, 3);  // 59.94 fps: 16 and 17 ms apart, 1000 intervals in 16683 ms
        const uint32_t start = env.clock.tick();
        c.Run();
        env.clock.advance(16683);
        ASSERT_EQ(got.size(), 1001u);
        EXPECT_EQ(got.back().tick - start, 16683u);
        for (size_t i = 1; i < got.size(); ++i) {
            const uint32_t d = got[i].tick - got[i - 1].tick;
            ASSERT_TRUE(d == 16 || d == 17) << i << ": " << d;
        }
    }
    {
        pattern_settings().frame_times_ms = {0, 20, 45, 60, 200};
        CaptureComponent c;
        std::vector<Got> got;
        collect(c, got);
        select_pattern(c, 2);
        const uint32_t start = env.clock.tick();
        c.Run();
        for (int i = 0; i < 30; ++i) env.clock.advance(10);
        ASSERT_EQ(got.size(), 5u);  // the stream ends after the last set time
        const uint32_t want[] = {0, 20, 45, 60, 200};
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(got[i].tick - start, want[i]);
    }
}

TEST_F(CaptureTest, CaptureFpsKeeps25FramesPerSecondOfEveryFasterSource) {
    // Frames due in 1999 ms: 100 at 50 fps, 120 at 59.94, 50 at 25. A faster source gives 50
    // frames in those two seconds (25 fps), each with its own arrival tick.
    struct Case { int format; size_t delivered, produced; int64_t running_duration; };
    const Case cases[] = {
        {0, 50, 100, 400000},  // 50 fps: every second frame
        {3, 50, 120, 400000},  // 59.94 fps: 25 of every 59.94
        {2, 50, 50, 400000},   // 25 fps: nothing left out
    };
    for (const auto& cs : cases) {
        CaptureComponent c;
        std::vector<Got> got;
        collect(c, got, false);
        select_pattern(c, cs.format);
        c.SetProperty("CaptureFps", "25");
        const uint32_t start = env.clock.tick();
        c.Run();
        env.clock.advance(1999);
        EXPECT_EQ(c.RunningFormat()->frame_duration, cs.running_duration) << cs.format;
        EXPECT_EQ(got.size(), cs.delivered) << cs.format;
        const int64_t dur = c.Format(cs.format).frame_duration;
        for (size_t i = 0; i < got.size(); ++i) {
            // The stamp is the kept frame's own instant.
            EXPECT_EQ(got[i].tick - start, uint32_t((got[i].sequence * uint64_t(dur) + 5000) / 10000));
            if (i == 0) continue;
            EXPECT_LE(got[i].tick - got[i - 1].tick, 51u) << cs.format;
            EXPECT_GE(got[i].tick - got[i - 1].tick, 33u) << cs.format;
        }
        EXPECT_EQ(c.Stats().skipped_by_limit + c.Stats().delivered, cs.produced) << cs.format;
    }
}

TEST_F(CaptureTest, AFrameShorterThanItsFormatIsDroppedAndCounted) {
    pattern_settings().short_frames = {2, 5};
    CaptureComponent c;
    std::vector<Got> got;
    collect(c, got);
    select_pattern(c, 1);  // YUYV
    c.Run();
    env.clock.advance(140);  // frames 0..7
    std::vector<uint64_t> seqs;
    for (const auto& g : got) {
        seqs.push_back(g.sequence);
        EXPECT_EQ(g.drawn_number, int64_t(g.sequence));
    }
    EXPECT_EQ(seqs, (std::vector<uint64_t>{0, 1, 3, 4, 6, 7}));
    EXPECT_EQ(c.Stats().dropped_short, 2u);
    EXPECT_EQ(c.Stats().delivered, 6u);
}

TEST_F(CaptureTest, StopInsideAFrameCallbackEndsTheRunAndARunStartsAgain) {
    CaptureComponent c;
    int calls = 0, second_sink = 0;
    c.Advise([&](const Frame& f) {
        ++calls;
        if (f.sequence == 4) c.Stop();
    });
    c.Advise([&](const Frame&) { ++second_sink; });
    select_pattern(c, 0);
    c.Run();
    env.clock.advance(1000);
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(second_sink, 4);  // the frame stopped in reaches no further sink
    EXPECT_FALSE(c.IsRunning());
    c.Stop();  // stopping twice does nothing
    c.Run();
    env.clock.advance(40);
    EXPECT_EQ(calls, 5 + 3);
    EXPECT_EQ(c.Stats().delivered, 3u);  // counts start again with the run
}

TEST_F(CaptureTest, ASinkUnadvisedDuringAFrameIsNotCalledAgain) {
    // The owner of a sink may go right after unadvising it, so the frame being delivered
    // must not reach it either.
    CaptureComponent c;
    uint32_t later = 0;
    int first = 0, second = 0;
    c.Advise([&](const Frame&) {
        if (++first == 2) c.Unadvise(later);
    });
    later = c.Advise([&](const Frame&) { ++second; });
    select_pattern(c, 0);
    c.Run();
    env.clock.advance(100);
    EXPECT_EQ(first, 6);
    EXPECT_EQ(second, 1);
    c.Stop();
}

TEST_F(CaptureTest, InstancesRunSideBySide) {
    CaptureComponent engine, selector;
    std::vector<Got> a, b;
    collect(engine, a, false);
    const uint32_t cookie = collect(selector, b, false);
    select_pattern(engine, 0);
    select_pattern(selector, 2);
    engine.Run();
    selector.Run();
    env.clock.advance(200);
    EXPECT_EQ(a.size(), 11u);
    EXPECT_EQ(b.size(), 6u);
    // The selection window's instance enumerates and goes while the engine streams.
    selector.Unadvise(cookie);
    selector.Stop();
    {
        CaptureComponent enumerator;
        select_pattern(enumerator, 4);
        EXPECT_EQ(enumerator.FormatCount(), 7);
    }
    env.clock.advance(200);
    EXPECT_EQ(a.size(), 21u);
    EXPECT_EQ(b.size(), 6u);
    // Ticks arrive in order across the two sources.
    for (size_t i = 1; i < a.size(); ++i) EXPECT_EQ(a[i].tick - a[i - 1].tick, 20u);
}

TEST_F(CaptureTest, RunnersTouchTheFinishLineAtTheirReportedCrossingTicks) {
    pattern_settings().crossing_ms = {400, 440, 500, 530, 610, 690};
    CaptureComponent c;
    struct Pic { uint32_t tick; std::vector<uint8_t> data; VideoFormat fmt; };
    std::vector<Pic> pics;
    c.Advise([&](const Frame& f) { pics.push_back({f.tick, {f.data, f.data + f.length}, f.format}); });
    select_pattern(c, 0);
    c.Run();
    env.clock.advance(800);
    const VideoFormat fmt = pics.at(0).fmt;
    const int32_t w = fmt.width, h = fmt.height;
    auto pixel = [&](const Pic& p, int32_t x, int32_t y) {
        const uint8_t* q = p.data.data() + size_t(h - 1 - y) * fmt.stride + size_t(x) * 3;
        return Bgr{q[0], q[1], q[2]};
    };
    for (int runner = 1; runner <= 6; ++runner) {
        const uint32_t cross = pattern_crossing_tick(runner);
        EXPECT_EQ(cross - last_pattern_run()->start_tick, uint32_t(pattern_settings().crossing_ms[size_t(runner - 1)]));
        const RunnerRows rows = runner_rows(fmt, runner);
        const int32_t y = rows.top + 1;
        for (const Pic& p : pics) {
            const int32_t dt = int32_t(p.tick - cross);
            const bool at_line = pixel(p, w / 2 - 1, y) == box_colour(runner);
            const bool past_line = pixel(p, w / 2, y) == box_colour(runner);
            if (dt == 0) {
                EXPECT_TRUE(at_line) << "runner " << runner;
                EXPECT_FALSE(past_line) << "runner " << runner;
            } else if (dt < 0) {
                EXPECT_FALSE(past_line) << "runner " << runner << " dt " << dt;
            } else if (dt < 100) {
                EXPECT_TRUE(past_line) << "runner " << runner << " dt " << dt;
            }
        }
    }
    // Lanes keep their colours apart; runner 6 wears its red band.
    EXPECT_NE(runner_rows(fmt, 1).bottom, runner_rows(fmt, 2).top);
    EXPECT_THROW(pattern_crossing_tick(7), CaptureError);
}

// Last column of runner r in picture row y (rows from the top) of a BGR frame, -1 when absent.
static int32_t last_runner_column(const VideoFormat& fmt, const uint8_t* px, int runner, int32_t y) {
    const uint8_t* row = px + size_t(fmt.height - 1 - y) * fmt.stride;
    int32_t last = -1;
    for (int32_t x = 0; x < fmt.width; ++x)
        if (Bgr{row[3 * x], row[3 * x + 1], row[3 * x + 2]} == box_colour(runner)) last = x;
    return last;
}

TEST_F(CaptureTest, AnInterlacedFrameDrawsItsFieldsAtTheirOwnInstants) {
    // 720x576 and 1920x1080, both 25 frames (50 fields) per second. The runners cross at
    // frame instants, 40 ms apart, and cross the frame in a time that makes every frame's
    // and field's position a whole pixel: 20 ms of motion is `step` pixels.
    struct Case { int format; int32_t width_time_ms, step; };
    for (const Case cs : {Case{4, 3600, 4}, Case{6, 3840, 10}}) {
        pattern_settings().crossing_ms = {1000, 1040, 1080, 1120, 1160, 1200};
        pattern_settings().frame_width_time_ms = cs.width_time_ms;
        CaptureComponent c;
        int frames = 0, checked = 0;
        c.Advise([&](const Frame& f) {
            ++frames;
            ASSERT_TRUE(f.format.interlaced);
            const int32_t w = f.format.width;
            const int32_t t = int32_t(f.tick - last_pattern_run()->start_tick);  // the frame's instant
            for (int runner = 1; runner <= 5; ++runner) {  // runner 6 wears a band of another colour
                const int32_t cross = pattern_settings().crossing_ms[size_t(runner - 1)];
                // Leading edge of the upper field at the frame's instant; the lower field's
                // is 20 ms of motion further on. Both well inside the picture.
                const int32_t upper = w / 2 - 1 + (t - cross) * cs.step / 20;
                const int32_t lower = upper + cs.step;
                if (upper < w / 4 || lower > 3 * w / 4) continue;
                const RunnerRows rows = runner_rows(f.format, runner);
                for (int32_t y = rows.top; y <= rows.bottom; ++y)
                    ASSERT_EQ(last_runner_column(f.format, f.data, runner, y), y % 2 == 0 ? upper : lower)
                        << "format " << cs.format << " runner " << runner << " t " << t << " row " << y;
                ++checked;
            }
        });
        select_pattern(c, cs.format);
        c.Run();
        env.clock.advance(1400);
        c.Stop();
        EXPECT_EQ(frames, 36) << cs.format;
        EXPECT_GT(checked, 30) << cs.format;
        reset_pattern_settings();
    }
}

TEST_F(CaptureTest, TheCrossingIsReportedForTheFirstFieldThatShowsIt) {
    // The default race on the 1920x1080 interlaced format and on its progressive 25 fps
    // twin: the reported picture shows the runner touching the line in its own rows, and
    // the picture before it (the other field; the frame before in the progressive run)
    // does not yet.
    std::map<int, uint32_t> runner4;
    for (const int format : {6, 2}) {
        CaptureComponent c;
        std::map<uint64_t, std::pair<uint32_t, std::vector<uint8_t>>> pics;  // by frame number
        VideoFormat fmt;
        c.Advise([&](const Frame& f) {
            fmt = f.format;
            if (f.tick - last_pattern_run()->start_tick >= 2900)  // the crossings lie after 3000 ms
                pics[f.sequence] = {f.tick, std::vector<uint8_t>(f.data, f.data + f.length)};
        });
        select_pattern(c, format);
        c.Run();
        const uint32_t start = last_pattern_run()->start_tick;
        env.clock.advance(3400);
        c.Stop();
        const bool interlaced = format == 6;
        const int32_t w = fmt.width;
        auto reaches_line = [&](const std::vector<uint8_t>& px, int runner, int32_t y) {
            const uint8_t* p = px.data() + size_t(fmt.height - 1 - y) * fmt.stride + size_t(w / 2 - 1) * 3;
            return Bgr{p[0], p[1], p[2]} == box_colour(runner);
        };
        for (int runner = 1; runner <= 5; ++runner) {
            const PatternCrossing seen = pattern_crossing_picture(runner);
            const uint32_t instant = pattern_crossing_tick(runner);
            if (runner == 4) runner4[format] = seen.tick - start;
            // At the instant or after it (an edge rounds onto the line up to half a pixel, 1 ms,
            // early), less than one picture period later.
            const int32_t late = int32_t(seen.tick - instant);
            EXPECT_GE(late, -1) << "runner " << runner;
            EXPECT_LT(late, interlaced ? 20 : 40) << "runner " << runner;
            ASSERT_TRUE(pics.count(seen.frame) && pics.count(seen.frame - 1)) << "runner " << runner;
            const auto& [frame_tick, frame] = pics[seen.frame];
            EXPECT_EQ(seen.field, interlaced ? (seen.tick == frame_tick ? 1 : 2) : 0) << "runner " << runner;
            EXPECT_EQ(frame_tick + (seen.field == 2 ? 20u : 0u), seen.tick) << "runner " << runner;
            // Rows of the reported field (every row in a progressive frame), and of the picture
            // before it.
            const int32_t own = seen.field == 2 ? 1 : 0;
            const auto& before = seen.field == 2 ? frame : pics[seen.frame - 1].second;
            const RunnerRows rows = runner_rows(fmt, runner);
            for (int32_t y = rows.top; y <= rows.bottom; ++y) {
                if (!interlaced || y % 2 == own) {
                    EXPECT_TRUE(reaches_line(frame, runner, y)) << "runner " << runner << " row " << y;
                }
                if (!interlaced || y % 2 != own) {
                    EXPECT_FALSE(reaches_line(before, runner, y)) << "runner " << runner << " row " << y;
                }
            }
        }
    }
    // Runner 4 crosses at 3130 ms: the first field after it is the lower field of the frame of
    // 3120 ms, at 3140; the progressive twin's first frame after it is at 3160.
    EXPECT_EQ(runner4[6], 3140u);
    EXPECT_EQ(runner4[2], 3160u);
    EXPECT_THROW(pattern_crossing_picture(7), CaptureError);
}

TEST_F(CaptureTest, CentredCropsShowTheCounterUpright) {
    // The crop sizes of the race window's menu, and an odd one whose centre rounds to even.
    struct CropSize { int32_t cx, cy; };
    const CropSize sizes[] = {{400, 880}, {600, 1080}, {576, 720}, {401, 881}};
    CaptureComponent c;
    std::vector<int64_t> seen;
    c.Advise([&](const Frame& f) {
        seen.clear();
        for (const auto& s : sizes) {
            const int32_t xs = int32_t(std::nearbyint(f.format.width / 2.0 - s.cx / 2.0));
            const int32_t ys = int32_t(std::nearbyint(f.format.height / 2.0 - s.cy / 2.0));
            std::vector<uint8_t> crop(size_t(dib_stride(s.cx)) * s.cy, 0);
            ASSERT_EQ(crop_to_bgr(f.format, f.data, f.length, xs, ys, s.cx, s.cy, crop.data(), dib_stride(s.cx)),
                      CropResult::Ok);
            seen.push_back(read_frame_number_in_crop(crop.data(), s.cx, s.cy, f.format.width, f.format.height));
        }
    });
    for (int format : {0, 1}) {  // BGR and YUYV
        pattern_settings().frame_times_ms = {0, 10};
        select_pattern(c, format);
        c.Run();
        env.clock.advance(20);
        EXPECT_EQ(seen, (std::vector<int64_t>{1, 1, 1, 1})) << format;
        c.Stop();
    }
    // Further frames count on.
    pattern_settings().frame_times_ms.clear();
    select_pattern(c, 0);
    c.Run();
    env.clock.advance(20 * 37);
    EXPECT_EQ(seen, (std::vector<int64_t>{37, 37, 37, 37}));
}

TEST_F(CaptureTest, TheRealTimerDeliversFramesOnTheGuiThread) {
    set_clock(nullptr);  // the system clock and a real timer
    pattern_settings().frame_times_ms = {0, 2, 4, 6};
    CaptureComponent c;
    std::vector<Got> got;
    collect(c, got);
    select_pattern(c, 4);
    c.Run();
    QElapsedTimer guard;
    guard.start();
    while (got.size() + c.Stats().dropped_late < 4 && guard.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    c.Stop();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.size() + c.Stats().dropped_late, 4u);
    for (size_t i = 1; i < got.size(); ++i) {
        EXPECT_GT(got[i].sequence, got[i - 1].sequence);
        EXPECT_GE(int32_t(got[i].tick - got[i - 1].tick), 0);
    }
    set_clock(&env.clock);
}

TEST_F(CaptureTest, ASourceSelectedAgainInsideAFrameCallbackOnTheRealTimerRunsOn) {
    // Stop, select and run again from inside a sink: the source whose frame is being
    // delivered is still on the call stack and must outlive the call.
    set_clock(nullptr);
    pattern_settings().frame_times_ms = {0, 2, 4, 6};
    CaptureComponent c;
    const int n = int(source_names().size());
    int calls = 0;
    c.Advise([&](const Frame&) {
        if (++calls != 1) return;
        c.Stop();
        ASSERT_EQ(c.SelectSource("video:" + std::to_string(n)), n);
        c.SetProperty("SetFormat", "4");
        c.Run();
    });
    select_pattern(c, 4);
    c.Run();
    QElapsedTimer guard;
    guard.start();
    while (calls < 2 && guard.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    c.Stop();
    QCoreApplication::processEvents();
    EXPECT_GE(calls, 2);
    set_clock(&env.clock);
}

TEST_F(CaptureTest, FramesAndOtherClockTimersInterleaveByTheirInstants) {
    // A periodic timer of the test, started before Run, keeps firing among the frames,
    // each at its own tick.
    std::vector<std::pair<char, uint32_t>> events;
    const uint32_t start = env.clock.tick();
    const TimerId t = env.clock.start_timer(70, false, [&] { events.push_back({'t', kestrune::clock().tick()}); });
    CaptureComponent c;
    std::vector<Got> got;
    collect(c, got, false);
    c.Advise([&](const Frame& f) { events.push_back({'f', f.tick}); });
    select_pattern(c, 2);  // 25 fps
    c.Run();
    env.clock.advance(100);
    env.clock.advance(100);
    env.clock.stop_timer(t);
    const std::vector<std::pair<char, uint32_t>> want = {
        {'f', start}, {'f', start + 40}, {'t', start + 70}, {'f', start + 80}, {'f', start + 120},
        {'t', start + 140}, {'f', start + 160}, {'f', start + 200}};
    EXPECT_EQ(events, want);
    EXPECT_EQ(got.size(), 6u);
    // A handler that sleeps inside a frame (pumping) sees the frames due meanwhile nested
    // inside it, each at its own tick, and the clock ends where the sleep put it.
    std::vector<uint32_t> nested;
    bool slept = false;
    c.Advise([&](const Frame& f) {
        nested.push_back(f.tick);
        if (!slept) {
            slept = true;
            kestrune::clock().sleep(90);
            EXPECT_EQ(kestrune::clock().tick(), f.tick + 90);
        }
    });
    env.clock.advance(200);
    EXPECT_EQ(nested, (std::vector<uint32_t>{start + 240, start + 280, start + 320, start + 360, start + 400}));
    EXPECT_EQ(env.clock.tick(), start + 400);
}
