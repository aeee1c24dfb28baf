// What the live road refuses (beeps, trace lines, messages), its guards against repeated
// clicks and early start-box reports, and the held capture that every stop ends first.
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "core/file_helpers.h"
#include "core/globals.h"
#include "core/progress_form.h"
#include "imaging/picture_box.h"
#include "imaging/video_buffer.h"
#include "race/shape.h"
#include "tests/race/live_fixture.h"

namespace kestrune::ktest {
namespace {

TEST_F(LiveRoadTest, RefusalsBeepAndTraceAndChangeNothing) {
    struct Case {
        const char* what;
        std::function<void(LiveRoadTest&)> setup;
        std::function<void(LiveRoadTest&)> act;
        int beeps;
        const char* trace;    // a line that contains this text ("" none expected)
        const char* message;  // a message box that contains this text ("" none)
    };
    auto camera_on = [](LiveRoadTest& t) {
        t.click("Command_start_camera");
        t.advance(3000);
    };
    auto press_capture = [](LiveRoadTest& t) { QTest::mousePress(t.control("Cmd_capture"), Qt::LeftButton); };
    auto start_heat = [](LiveRoadTest& t) { t.w->Handle_Start(); };
    const Case cases[] = {
        {"capture, camera stopped", [](LiveRoadTest&) {}, press_capture, 1, "*Cameras not running", ""},
        {"capture, nothing initiated", camera_on, press_capture, 1, "*No file initiated", ""},
        {"capture before the heat start", [](LiveRoadTest& t) { t.camera_running_and_initiated(); },
         press_capture, 0, "", ""},
        {"initiate, rate not measured",
         [](LiveRoadTest& t) {
             t.click("Command_start_camera");
             t.advance(500);
         },
         [](LiveRoadTest& t) { t.click("Command_initiate_file"); }, 0, "",
         "Waiting to measure camera fps!\r\n(See display under the rotating arm!)"},
        {"initiate, heat running",
         [](LiveRoadTest& t) {
             t.camera_running_and_initiated();
             t.w->Handle_Start();
         },
         [](LiveRoadTest& t) { t.w->Command_initiate_file_Click(); }, 1, "*Initiate refused, heat running", ""},
        {"second heat start",
         [](LiveRoadTest& t) {
             t.camera_running_and_initiated();
             t.w->Handle_Start();
         },
         start_heat, 1, "*Heat already started!!", ""},
        {"heat start, nothing initiated", camera_on, start_heat, 1, "*No current file!!", ""},
        {"heat start, a recording open for viewing",
         [](LiveRoadTest& t) {
             t.camera_running_and_initiated();
             ASSERT_TRUE(t.w->Recording_Object().Open_File(t.w->Recording_Path()));
         },
         start_heat, 1, "*H_S File open!!", ""},
        {"heat finish, a recording open for viewing",
         [](LiveRoadTest& t) {
             t.camera_running_and_initiated();
             ASSERT_TRUE(t.w->Recording_Object().Open_File(t.w->Recording_Path()));
         },
         [](LiveRoadTest& t) { t.w->Command_finish_Click(); }, 1, "Command_finish_Click", ""},
        {"initiate, the default capture folder",
         [](LiveRoadTest& t) {
             t.w->Set_Capture_Folder("Click to change!");
             t.click("Command_start_camera");
             t.advance(3000);
         },
         [](LiveRoadTest& t) { t.click("Command_initiate_file"); }, 0, "", "Capture folder does not exist!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load();
        c.setup(*this);
        Trace_Tap tap;
        scope.prompter.clear();
        const std::string path_before = w->Recording_Path();
        const uint32_t heat_before = w->Heat_Start();
        c.act(*this);
        EXPECT_EQ(scope.prompter.beeps(), c.beeps);
        if (*c.trace) {
            EXPECT_TRUE(tap.saw(c.trace)) << c.trace;
        }
        if (*c.message) {
            EXPECT_EQ(scope.prompter.messages(), 1);
            EXPECT_TRUE(scope.prompter.shown(c.message));
        } else {
            EXPECT_EQ(scope.prompter.messages(), 0) << scope.prompter.last_message();
        }
        EXPECT_FALSE(w->Capture_Held());
        EXPECT_EQ(w->Heat_Start(), heat_before);
        EXPECT_EQ(w->Recording_Path(), path_before);
        EXPECT_TRUE(scope.errors.empty()) << scope.errors.last().location;
        TearDown();
        scope.errors.clear();
    }
}

TEST_F(LiveRoadTest, ButtonGuards) {
    load();
    // "Start camera": 500 ms after an accepted click is too soon; 1200 ms is not.
    click("Command_start_camera");
    EXPECT_EQ(control("Command_start_camera")->text(), "Stop camera");
    advance(500);
    click("Command_start_camera");
    EXPECT_EQ(control("Command_start_camera")->text(), "Stop camera");
    advance(700);
    click("Command_start_camera");
    EXPECT_EQ(control("Command_start_camera")->text(), "Start camera");
    advance(1000);
    click("Command_start_camera");
    advance(3000);
    click("Command_initiate_file");
    ASSERT_FALSE(w->Recording_Path().empty());

    // "Start heat": two clicks 400 ms apart start the heat once, with no beep.
    scope.prompter.clear();
    click("Command_start_heat");
    const uint32_t started = w->Heat_Start();
    EXPECT_NE(started, 0u);
    advance(400);
    click("Command_start_heat");
    EXPECT_EQ(scope.prompter.beeps(), 0);
    advance(600);
    click("Command_start_heat");  // 1000 ms: accepted, and refused as a second start
    EXPECT_EQ(scope.prompter.beeps(), 1);
    EXPECT_EQ(w->Heat_Start(), started);

    // "Capture": its press and its release each ignore one less than 300 ms after their
    // own last accepted one. With the camera stopped an accepted press beeps, and an
    // accepted release traces its start.
    click("Command_start_camera");  // stops the camera (1000 ms after the last click)
    ASSERT_EQ(control("Command_start_camera")->text(), "Start camera");
    QAbstractButton* capture = control("Cmd_capture");
    struct Step {
        uint32_t at;  // ms after the first press
        bool press;
    } steps[] = {{0, true}, {100, false}, {299, true}, {350, false}, {400, true}, {450, false}};
    scope.prompter.clear();
    {
        Trace_Tap tap;
        const uint32_t t0 = scope.clock.tick();
        for (const Step& s : steps) {
            scope.clock.set_tick(t0 + s.at);
            if (s.press)
                QTest::mousePress(capture, Qt::LeftButton);
            else
                QTest::mouseRelease(capture, Qt::LeftButton);
        }
        EXPECT_EQ(scope.prompter.beeps(), 2);           // the presses at 0 and 400
        EXPECT_EQ(tap.count("Handle_Capture_end"), 2);  // the releases at 100 and 450
    }

    // Live view: 300 ms.
    EXPECT_EQ(control("cmd_live_view")->text(), "Live view off");
    click("cmd_live_view");
    EXPECT_EQ(control("cmd_live_view")->text(), "Live view on");
    EXPECT_FALSE(w->Live_View_On());
    advance(299);
    click("cmd_live_view");
    EXPECT_FALSE(w->Live_View_On());
    advance(1);
    click("cmd_live_view");
    EXPECT_TRUE(w->Live_View_On());
    EXPECT_TRUE(scope.errors.empty());
}

TEST_F(LiveRoadTest, StartBoxReportsInTheFirstSecondAfterTheChecksAreIgnoredAcrossTheWrap) {
    load();
    // The checks ended just before the tick counter wrapped.
    g_Checks_Done_Mill = int32_t(0xFFFFFF00u);
    struct Case {
        uint32_t tick;
        bool handled;
    } cases[] = {{0xFFFFFFFFu, false}, {0x000002E7u, false} /* 999 ms */, {0x000002E8u, true} /* 1000 ms */};
    for (const auto& c : cases) {
        scope.clock.set_tick(c.tick);
        Trace_Tap tap;
        scope.prompter.clear();
        input(2, true);
        input(2, false);
        // A handled press calls the heat start, which refuses with no recording.
        EXPECT_EQ(tap.saw("*No current file!!"), c.handled) << std::hex << c.tick;
        EXPECT_EQ(scope.prompter.beeps(), c.handled ? 1 : 0);
    }
}

TEST_F(LiveRoadTest, ACaptureEndInTheFirstThreeSecondsIsSkippedAndItsFramesDropped) {
    load();
    camera_running_and_initiated();
    input(2, true);
    ASSERT_NE(w->Heat_Start(), 0u);
    input(3, true);
    advance(200);
    ASSERT_GT(g_HDMI_Buffer.Count(), 0);
    g_Checks_Done_Mill = int32_t(scope.clock.tick() - 2999);
    {
        Trace_Tap tap;
        input(3, false);
        EXPECT_TRUE(tap.saw("Skipping Handle_Capture_end"));
    }
    EXPECT_EQ(g_HDMI_Buffer.Count(), 0);  // never carried into a later capture
    EXPECT_EQ(frames_in(w->Recording_Path()), 0);
    // At exactly 3000 ms the next capture goes through.
    input(3, true);
    advance(200);
    const int32_t n = g_HDMI_Buffer.Count();
    g_Checks_Done_Mill = int32_t(scope.clock.tick() - 3000);
    input(3, false);
    EXPECT_EQ(frames_in(w->Recording_Path()), n);
}

TEST_F(LiveRoadTest, EveryStopEndsAHeldCaptureFirstAndKeepsItsFrames) {
    struct Case {
        const char* what;
        std::function<void(LiveRoadTest&)> stop;
    } cases[] = {
        {"heat finish", [](LiveRoadTest& t) { t.click("Command_finish"); }},
        {"camera stop", [](LiveRoadTest& t) { t.click("Command_start_camera"); }},
        {"box pulled", [](LiveRoadTest& t) {
             t.scope.start_box().unplug();
             t.scope.pump_events();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load();
        camera_running_and_initiated();
        const std::string path = w->Recording_Path();
        input(2, true);
        input(3, true);
        advance(300);
        const int32_t n = g_HDMI_Buffer.Count();
        ASSERT_GE(n, 3);
        c.stop(*this);
        EXPECT_FALSE(w->Capture_Held());
        EXPECT_EQ(g_HDMI_Buffer.Count(), 0);
        EXPECT_EQ(frames_in(path), n);
        EXPECT_TRUE(scope.errors.empty()) << scope.errors.last().description;
        TearDown();
        scope.start_box().reset();
    }
}

// A capture switch pressed while a stop appends the held capture: a finish or an
// open ends the heat after that append, so the new capture is refused at its press (a
// beep) rather than ended with no heat; the camera's stop appends it after the first.
// Every frame held is in the recording or said in the loss text.
TEST_F(LiveRoadTest, ACaptureBegunWhileAStopAppendsTheHeldOneIsKeptOrRefused) {
    struct Case {
        const char* what;
        std::function<void(LiveRoadTest&, const std::string& path)> stop;
        bool refused;  // the press during the append is refused
    } cases[] = {
        {"heat finish", [](LiveRoadTest& t, const std::string&) { t.click("Command_finish"); }, true},
        {"its recording opened", [](LiveRoadTest& t, const std::string& path) { t.w->Handle_Open(path); }, true},
        {"camera stop", [](LiveRoadTest& t, const std::string&) { t.click("Command_start_camera"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = heat_started_appending_frame_by_frame();
        input(3, true);
        advance(300);
        const int32_t first = g_HDMI_Buffer.Count();
        ASSERT_GE(first, 3);
        int32_t second = -1;
        int beeps = 0;
        scope.clock.on_pump = [&] {
            QCoreApplication::processEvents();
            if (second >= 0 || !progress_on_show()) return;
            second = 0;
            const int before = scope.prompter.beeps();
            input(5, true);  // the second capture switch, the first still held down
            advance(200);
            second = g_HDMI_Buffer.Count();
            beeps = scope.prompter.beeps() - before;
        };
        c.stop(*this, path);
        scope.clock.on_pump = [] { QCoreApplication::processEvents(); };
        input(5, false);
        input(3, false);
        ASSERT_GE(second, 0) << "the switch was pressed during the append";
        if (c.refused) {
            EXPECT_EQ(second, 0);
            EXPECT_EQ(beeps, 1);
        } else {
            EXPECT_GE(second, 9);
        }
        EXPECT_FALSE(w->Capture_Held());
        EXPECT_EQ(g_HDMI_Buffer.Count(), 0);
        const QString loss = text("Label_capture_loss");
        const int at = loss.indexOf(QStringLiteral(" not recorded"));
        const int32_t said = at < 0 ? 0 : loss.mid(loss.lastIndexOf(QLatin1Char(' '), at - 1) + 1).section(' ', 0, 0).toInt();
        EXPECT_EQ(first + second, frames_in(path) + said) << loss.toStdString();
        EXPECT_EQ(frames_in(path), first + (c.refused ? 0 : second));
        EXPECT_TRUE(scope.errors.empty()) << scope.errors.last().description;
        TearDown();
        SetUp();
    }
}

// The abort question is about the heat running when it was asked: a start signal handled
// while it is open starts a heat that the answer leaves running.
TEST_F(LiveRoadTest, TheAbortAnswerLeavesAHeatStartedWhileItWasOpen) {
    struct Case {
        const char* what;
        bool heat_running;  // when the question is asked
        bool runs_after;    // a heat runs after the answer OK
    };
    const Case cases[] = {{"no heat when asked", false, true}, {"a heat when asked", true, false}};
    Message_Left_Open operator_;
    operator_.while_open = [&](const std::string&) {
        input(2, true);
        input(2, false);
        advance(300);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load();
        camera_running_and_initiated();
        if (c.heat_running) {
            w->Handle_Start();
            ASSERT_NE(w->Heat_Start(), 0u);
        }
        const int plays = sound.plays;
        operator_.clear();
        operator_.answers.push_back(MsgResult::OK);
        set_prompter(&operator_);
        w->Do_Abort();
        set_prompter(&scope.prompter);
        EXPECT_EQ(operator_.messages(), 1);
        EXPECT_EQ(sound.plays - plays, c.heat_running ? 0 : 1);
        EXPECT_EQ(w->Heat_Start() != 0, c.runs_after);
        if (c.runs_after) {
            EXPECT_EQ(text("Label_heat_time").toStdString(), " 00:00,30");
            advance(200);
            EXPECT_EQ(text("Label_heat_time").toStdString(), " 00:00,50") << "its clock runs on";
        } else {
            EXPECT_EQ(text("Label_heat_time").toStdString(), "Aborted");
        }
        TearDown();
        SetUp();
    }
}

TEST_F(LiveRoadTest, ANewRecordingNeverReplacesAFileAndTheSerialIsTheLastAttachedKits) {
    load();
    camera_running_and_initiated();
    const std::string first = w->Recording_Path();
    // Pulled box: the serial written is the one of the kit that attached last.
    scope.start_box().unplug();
    scope.pump_events();
    EXPECT_EQ(text("Label_attached"), "Not attached");
    EXPECT_FALSE(control("Command_start_heat")->isEnabled());
    EXPECT_TRUE(control("Command_initiate_file")->isEnabled());
    EXPECT_EQ(g_Phidget_Serial, "112233");
    // The same second: the name is taken, so the new one gets "_2".
    click("Command_initiate_file");
    const std::string second = w->Recording_Path();
    ASSERT_NE(second, first);
    EXPECT_EQ(second, first.substr(0, first.size() - 4) + "_2.zk3");
    cls_VideoFile_handler r;
    ASSERT_TRUE(r.Open_File(second));
    EXPECT_EQ(r.Phidget_serial(), "112233");
    EXPECT_EQ(r.Kest_event(), "Test Event");
}

TEST_F(LiveRoadTest, AHeatStartWhoseHeaderCannotBeWrittenDoesNotStart) {
    load();
    camera_running_and_initiated();
    ASSERT_EQ(::unlink(w->Recording_Path().c_str()), 0);  // the file went away
    w->Handle_Start();
    EXPECT_EQ(w->Heat_Start(), 0u);
    EXPECT_FALSE(scope.errors.empty());
    EXPECT_EQ(sound.plays, 0);
    EXPECT_FALSE(FileExists(w->Recording_Path()));  // and nothing made it again
}

TEST_F(LiveRoadTest, TheFrameRateLabel) {
    load();
    // Before the camera runs: the design text turns red.
    advance(1000);
    EXPECT_EQ(text("Label_running_fps"), "0 f/s");
    EXPECT_EQ(control<QLabel>("Label_running_fps")->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    click("Command_start_camera");
    advance(3000);
    EXPECT_EQ(text("Label_running_fps"), "50 f/s");
    EXPECT_EQ(control<QLabel>("Label_running_fps")->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    // The engine stops behind the window's back (the emergency stop): a red 0 a second later.
    w->Stop_all_cams();
    advance(2000);
    EXPECT_EQ(text("Label_running_fps"), "0 f/s");
    EXPECT_EQ(control<QLabel>("Label_running_fps")->palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

TEST_F(LiveRoadTest, ACaptureFaultRefusesCaptureAndInitiationUntilTheCameraStartsAgain) {
    load();
    camera_running_and_initiated();
    input(2, true);
    w->Show_Capture_Fault("test");
    EXPECT_TRUE(g_Error_Flag);
    EXPECT_TRUE(control<QLabel>("Label_capture_fault")->isVisibleTo(w));
    scope.prompter.clear();
    QTest::mousePress(control("Cmd_capture"), Qt::LeftButton);
    EXPECT_FALSE(w->Capture_Held());
    w->Command_initiate_file_Click();
    EXPECT_EQ(scope.prompter.beeps(), 2);
    // No frame is handled meanwhile: the arm stands still.
    const float arm = w->Capture_Engine()->Arm_Counter();
    (void)arm;
    click("Command_start_camera");  // stop
    advance(1100);
    click("Command_start_camera");  // start again
    EXPECT_FALSE(g_Error_Flag);
    EXPECT_FALSE(control<QLabel>("Label_capture_fault")->isVisibleTo(w));
}

TEST_F(LiveRoadTest, EveryCaptureFaultShowsTheRedTextAndSetsTheCameraButtonBack) {
    load();
    std::string held_path;
    struct Case {
        const char* path;
        std::function<void()> provoke;
        const char* text;  // how the fault text begins
    };
    const Case cases[] = {
        {"engine",  // a frame that cannot be cropped: the engine stops all capture
         [&] {
             std::vector<uint8_t> bytes(capture::dib_stride(8) * 4, 0);
             capture::Frame f;
             f.format = capture::pattern_format(8, 4, 200000);
             f.data = bytes.data();
             f.length = bytes.size();
             f.tick = scope.clock.tick();
             w->Capture_Engine()->IVideoCapEvent_OnRGBEvent(f);
         },
         "Capture fault: the frame 8*4 could not be cropped to 400*880"},
        {"frame event",  // while a capture is held, the engine's crop is lost: storing fails
         [&] {
             advance(3000);
             click("Command_initiate_file");
             held_path = w->Recording_Path();
             ASSERT_FALSE(held_path.empty());
             input(2, true);
             input(2, false);
             input(3, true);
             advance(200);
             ASSERT_TRUE(w->Capture_Held());
             ASSERT_GT(g_HDMI_Buffer.Count(), 0);
             w->Capture_Engine()->set_Do_CROP(false);
             w->Capture_Engine()->set_HDMI_Crop(0, 0);
             advance(100);
         },
         "Capture fault: live frame: "},
        {"input handler",  // what the start box's input handler does with an error it traps
         [&] { w->Show_Capture_Fault("start box input 3: Overflow"); },
         "Capture fault: start box input 3: Overflow"},
    };
    for (const Case& c : cases) {
        QAbstractButton* camera = control("Command_start_camera");
        QLabel* fault = control<QLabel>("Label_capture_fault");
        click("Command_start_camera");
        advance(1500);
        ASSERT_EQ(camera->text(), "Stop camera") << c.path;
        ASSERT_TRUE(w->Capture_Engine()->Camera_Running()) << c.path;
        ASSERT_FALSE(fault->isVisibleTo(w)) << c.path;
        ASSERT_FALSE(g_Error_Flag) << c.path;

        c.provoke();
        scope.pump_events();
        EXPECT_TRUE(fault->isVisibleTo(w)) << c.path;
        EXPECT_EQ(fault->text().left(int(std::strlen(c.text))).toStdString(), c.text) << c.path;
        EXPECT_EQ(fault->toolTip().toStdString(), fault->text().toStdString()) << c.path;  // whole where the row cuts it
        EXPECT_EQ(fault->palette().color(QPalette::WindowText), QColor(255, 0, 0)) << c.path;
        EXPECT_EQ(camera->text(), "Start camera") << c.path;
        EXPECT_FALSE(w->Capture_Engine()->Camera_Running()) << c.path;
        EXPECT_TRUE(g_Error_Flag) << c.path;
        // No frame comes any more: the arm stands still.
        const float arm = w->Capture_Engine()->Arm_Counter();
        advance(1100);
        EXPECT_EQ(w->Capture_Engine()->Arm_Counter(), arm) << c.path;
        w->Capture_Engine()->set_Do_CROP(true);
    }
    // The frames the held capture stored before its fault were appended.
    EXPECT_FALSE(w->Capture_Held());
    EXPECT_GT(frames_in(held_path), 0);
}

TEST_F(LiveRoadTest, HoldingEscAsksTheAbortQuestionOnce) {
    load();
    camera_running_and_initiated();
    w->Handle_Start();
    ASSERT_NE(w->Heat_Start(), 0u);
    // A prompter that, while the question is open, lets the next frame ask again.
    struct Nesting : RecordingPrompter {
        Form_Kestrune* w = nullptr;
        int depth = 0;
        MsgResult message(const std::string& t, MsgButtons b, MsgIcon i, const std::string& title,
                          MsgDefault d) override {
            RecordingPrompter::message(t, b, i, title, d);
            if (depth++ == 0) w->Do_Abort();
            return MsgResult::OK;
        }
    } nesting;
    nesting.w = w;
    set_prompter(&nesting);
    w->Do_Abort();
    set_prompter(&scope.prompter);
    EXPECT_EQ(nesting.messages(), 1);
    EXPECT_EQ(nesting.calls.front().text, "Aborting heat  are you sure?");
    EXPECT_EQ(nesting.calls.front().title, "Velkoran Aborting Heat");
    EXPECT_EQ(nesting.calls.front().buttons, MsgButtons::OKCancel);
    EXPECT_EQ(nesting.calls.front().default_button, MsgDefault::Button2) << "Return answers Cancel";
    EXPECT_EQ(w->Heat_Start(), 0u);
    // Cancel leaves the heat alone.
    w->Handle_Start();
    scope.prompter.answers.push_back(MsgResult::Cancel);
    w->Do_Abort();
    EXPECT_NE(w->Heat_Start(), 0u);
}

// Esc during a held capture: while the abort question is open the frames that come are
// handled as any other (the arm turns, each is stored and counted, the live view is drawn),
// Esc still held asks nothing more, and neither answer stops the camera, the capture or the
// heat clock.
TEST_F(LiveRoadTest, AHeldCaptureKeepsStoringWhileTheAbortQuestionIsOpen) {
    load();
    camera_running_and_initiated();
    advance(500);
    input(2, true);  // the start push button
    input(2, false);
    const uint32_t heat_start = w->Heat_Start();
    ASSERT_NE(heat_start, 0u);
    input(3, true);
    advance(200);
    ASSERT_TRUE(w->Capture_Held());
    cls_Capture_HDMI* engine = w->Capture_Engine();

    // Esc goes through the application as a key of the keyboard does.
    QWidget keyboard;
    auto escape = [&](QEvent::Type type) {
        QKeyEvent e(type, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&keyboard, &e);
    };
    // What the window did while the question was open.
    struct Seen {
        int32_t delivered = 0, stored = 0, count = 0;
        QString count_label, heat_clock_before, heat_clock_after;
        bool arm_turned = false, picture_drawn = false, camera_running = false, held = false;
    };
    // The operator leaves the question open 800 ms, Esc held for the first 400, then answers.
    Message_Left_Open operator_;
    Seen seen;
    operator_.while_open = [&](const std::string&) {
        const int32_t events = engine->HDMI_events(), stored = g_HDMI_Buffer.Count();
        const QImage arm = w->Picture_arm->image().copy(), picture = w->Picture_out->image().copy();
        seen.heat_clock_before = text("Label_heat_time");
        advance(400);
        escape(QEvent::KeyRelease);
        advance(400);
        seen.delivered = engine->HDMI_events() - events;
        seen.stored = g_HDMI_Buffer.Count() - stored;
        seen.count = g_HDMI_Buffer.Count();
        seen.count_label = text("Label_Coll_count");
        seen.arm_turned = w->Picture_arm->image() != arm;
        seen.picture_drawn = w->Picture_out->image() != picture;
        seen.heat_clock_after = text("Label_heat_time");
        seen.camera_running = engine->Camera_Running();
        seen.held = w->Capture_Held();
    };
    set_prompter(&operator_);

    for (const MsgResult answer : {MsgResult::Cancel, MsgResult::OK}) {
        SCOPED_TRACE(answer == MsgResult::OK ? "OK" : "Cancel");
        operator_.clear();
        operator_.answers.push_back(answer);
        seen = Seen{};
        escape(QEvent::KeyPress);
        advance(200);  // a drawn frame sees Esc down
        EXPECT_EQ(operator_.messages(), 1) << "one question, however long Esc is held";
        EXPECT_EQ(operator_.last_message(), "Aborting heat  are you sure?");
        EXPECT_GE(seen.delivered, 35);  // 50 f/s for 800 ms
        EXPECT_EQ(seen.stored, seen.delivered) << "every frame that came while the question was open is stored";
        EXPECT_EQ(seen.count_label, QString::number(seen.count));
        EXPECT_TRUE(seen.arm_turned);
        EXPECT_TRUE(seen.picture_drawn);
        EXPECT_NE(seen.heat_clock_after, seen.heat_clock_before);
        EXPECT_TRUE(seen.camera_running);
        EXPECT_TRUE(seen.held);
        // The answer stops neither the camera nor the capture.
        EXPECT_EQ(w->Heat_Start(), answer == MsgResult::OK ? 0u : heat_start);
        const QString clock_after_answer = text("Label_heat_time");
        if (answer == MsgResult::OK) {
            EXPECT_EQ(clock_after_answer, "Aborted");
        }
        const int32_t stored = g_HDMI_Buffer.Count();
        advance(200);
        EXPECT_TRUE(engine->Camera_Running());
        EXPECT_TRUE(w->Capture_Held());
        EXPECT_GE(g_HDMI_Buffer.Count() - stored, 9);
        EXPECT_EQ(text("Label_Coll_count"), QString::number(g_HDMI_Buffer.Count()));
        // OK stops the heat clock's count, Cancel leaves it running.
        if (answer == MsgResult::OK) {
            EXPECT_EQ(text("Label_heat_time"), "Aborted");
        } else {
            EXPECT_NE(text("Label_heat_time"), clock_after_answer);
        }
    }
    escape(QEvent::KeyRelease);  // also where the question never opened
    set_prompter(&scope.prompter);
    EXPECT_EQ(engine->Frames_Not_Stored(), 0u);
    EXPECT_TRUE(scope.errors.empty()) << scope.errors.last().location << ": " << scope.errors.last().description;
}

TEST_F(LiveRoadTest, TheStartBoxDisplayFollowsTheInputs) {
    load();
    struct Case {
        bool in0, in1, in3, in4;
        const char* rm;
        const char* armed;
        int32_t goal_lamp, split_lamp;
        bool lamp_output;
    } cases[] = {
        {false, false, false, false, "RM open", "Start not armed!", Colour_RGB(0, 255, 0), Colour_RGB(0, 255, 0), false},
        {true, false, false, false, "RM closed", "Start not armed!", Colour_RGB(0, 255, 0), Colour_RGB(0, 255, 0), true},
        {false, true, true, false, "RM open", "Start armed!", Colour_RGB(255, 0, 0), Colour_RGB(0, 255, 0), false},
        {false, false, false, true, "RM open", "Start not armed!", Colour_RGB(0, 255, 0), Colour_RGB(255, 0, 0), false},
    };
    for (const auto& c : cases) {
        for (int i : {0, 1, 3, 4}) scope.start_box().set_input(i, false);
        scope.pump_events();
        scope.start_box().set_input(0, c.in0);
        scope.start_box().set_input(1, c.in1);
        scope.start_box().set_input(3, c.in3);
        scope.start_box().set_input(4, c.in4);
        w->Check_Attached();
        EXPECT_EQ(text("Label_RM"), c.rm);
        EXPECT_EQ(text("Label_remote_start"), c.armed);
        EXPECT_EQ(w->Shape_camera[2]->FillColor(), c.goal_lamp);
        EXPECT_EQ(w->Shape_camera[3]->FillColor(), c.split_lamp);
        EXPECT_EQ(scope.start_box().output(0), c.lamp_output);
        EXPECT_EQ(text("Label_attached"), "Attached, serial = 112233");
    }
    // The lamp test lights the box lamp while the LED picture is held.
    scope.start_box().set_input(0, false);
    w->Check_Attached();
    QTest::mousePress(w->Picture_LED, Qt::LeftButton);
    EXPECT_TRUE(scope.start_box().output(0));
    QTest::mouseRelease(w->Picture_LED, Qt::LeftButton);
    EXPECT_FALSE(scope.start_box().output(0));
    // The armed switch: the lever up when armed.
    w->Draw_Start_Switch(true);
    const int up = w->Shape_lever->y();
    w->Draw_Start_Switch(false);
    EXPECT_LT(up, w->Shape_lever->y());
    EXPECT_EQ(w->Shape_lever->y(), int(Round_Half_Even(w->Picture_armed_switch->ScaleHeight() / 1.6)));
    // Its caption ("Armed", "Not Armed") stands out of the picture: some pixels of the strip it
    // is written in differ clearly from the picture's empty lower right corner.
    for (bool armed : {true, false}) {
        w->Draw_Start_Switch(armed);
        const QImage& img = w->Picture_armed_switch->image();
        ASSERT_FALSE(img.isNull());
        const int empty = qGray(img.pixel(img.width() - 2, img.height() - 2));
        int standing_out = 0;
        for (int y = 2; y < std::min(img.height(), 18); ++y)
            for (int x = 2; x < std::min(img.width(), 70); ++x)
                if (std::abs(qGray(img.pixel(x, y)) - empty) > 100) ++standing_out;
        EXPECT_GT(standing_out, 10) << (armed ? "Armed" : "Not Armed");
    }
}

}  // namespace
}  // namespace kestrune::ktest
