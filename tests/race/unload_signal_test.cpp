// The system's requests to end the program (SIGTERM from a system shut-down or a task
// manager, SIGHUP from a closed terminal, SIGINT from Ctrl+C) run the program's own
// shut-down: a held capture is appended, an append under way ends first, the event file's
// edits are saved, and the program ends as after Exit.
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QEventLoop>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include "core/form_registry.h"
#include "platform/unload_signals.h"
#include "tests/race/live_fixture.h"
#include "tests/support/bench_display.h"

namespace kestrune::ktest {
namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether the signal is in a mask line ("SigIgn:", "SigCgt:") of a process's status.
bool signal_in_mask(pid_t pid, const std::string& line_head, int signo) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(line_head, 0) != 0) continue;
        const unsigned long long mask = std::stoull(line.substr(line_head.size()), nullptr, 16);
        return (mask >> (signo - 1)) & 1u;
    }
    return false;
}

class UnloadSignalTest : public LiveRoadTest {
public:
    void TearDown() override {
        Release_Unload_Signals();
        LiveRoadTest::TearDown();
    }
    // The signals are caught as the program catches them, and handed to the race window.
    void catch_signals() {
        ASSERT_TRUE(Catch_Unload_Signals());
        Deliver_Unload_Signals([this](int signo) { w->System_Unload_Request(signo); });
    }
    // Events run until the program has quit (at most some seconds: the signal may reach
    // another thread of the process first).
    // The ending flag is then put back (recordings are opened afterwards to be checked).
    bool run_until_quit() {
        for (int i = 0; i < 500 && scope.quits == 0; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const bool ended = g_Program_Ending;
        g_Program_Ending = false;
        return ended;
    }
    // The race window with a heat started, a capture held and a dog's name typed into the
    // registration window and not yet saved. Gives the number of frames held.
    int32_t capture_held_and_name_typed() {
        with_event_file();
        load();
        camera_running_and_initiated();
        input(2, true);  // heat start
        input(2, false);
        input(3, true);  // the capture switch, held
        advance(300);
        Form_event_registration* reg = Form_event_registration::Loaded();
        EXPECT_NE(reg, nullptr);
        if (reg) reg->Text_dog_name(1)->setText("Zulu");
        EXPECT_EQ(read_file(captures.file("spring.xml")).find("Zulu"), std::string::npos);
        return g_HDMI_Buffer.Count();
    }
};

class UnloadSignalEachTest : public UnloadSignalTest, public ::testing::WithParamInterface<int> {};

TEST_P(UnloadSignalEachTest, AppendsTheHeldCaptureSavesTheEventFileAndEnds) {
    const int32_t held = capture_held_and_name_typed();
    ASSERT_GE(held, 10);
    const std::string path = w->Recording_Path();
    catch_signals();
    ASSERT_EQ(::kill(::getpid(), GetParam()), 0);  // to the process, as the system sends it
    EXPECT_TRUE(run_until_quit());
    EXPECT_EQ(scope.quits, 1);
    EXPECT_EQ(Loaded_Form_Count(), 0);
    EXPECT_EQ(frames_in(path), held);
    EXPECT_NE(read_file(captures.file("spring.xml")).find("<dog_name>Zulu</dog_name>"), std::string::npos);
    EXPECT_EQ(scope.prompter.messages(), 0) << scope.prompter.last_message();  // no question, no box
    EXPECT_TRUE(scope.errors.empty()) << scope.errors.last().description;
}

INSTANTIATE_TEST_SUITE_P(Signals, UnloadSignalEachTest, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const auto& info) { return std::string(Unload_Signal_Name(info.param)); });

// A signal that comes while an append runs (its events run between its frames) is acted on
// once the append has ended: every frame is stored, the shut-down runs once, and a second
// signal while it runs starts no other.
TEST_F(UnloadSignalTest, ASignalDuringAnAppendWaitsForItsEndAndASecondOneDoesNothing) {
    Trace_Tap tap;
    const std::string path = heat_started_appending_frame_by_frame();
    input(3, true);
    advance(300);
    const int32_t held = g_HDMI_Buffer.Count();
    ASSERT_GE(held, 10);
    catch_signals();
    bool first_sent = false, second_sent = false, ended_during_append = false;
    scope.clock.on_pump = [&] {
        QCoreApplication::processEvents();
        if (progress_on_show() && !first_sent) {
            first_sent = true;
            // To this thread: the handler has run when the call returns, and the request
            // reaches the window in the events the append runs next.
            ASSERT_EQ(::pthread_kill(::pthread_self(), SIGTERM), 0);
            QCoreApplication::processEvents();
            ended_during_append = g_Program_Ending;
        } else if (g_Program_Ending && !second_sent) {
            second_sent = true;
            ASSERT_EQ(::pthread_kill(::pthread_self(), SIGINT), 0);
            QCoreApplication::processEvents();
        }
    };
    input(3, false);  // the capture ends: its append runs
    EXPECT_TRUE(run_until_quit());
    scope.clock.on_pump = [] { QCoreApplication::processEvents(); };
    EXPECT_TRUE(first_sent);
    EXPECT_TRUE(second_sent);
    EXPECT_FALSE(ended_during_append);
    EXPECT_EQ(tap.count("*closeEvent: closing after the capture's append"), 1);
    EXPECT_EQ(tap.count("*Kestrune_end, begin"), 1);
    EXPECT_EQ(tap.count("*System_Unload_Request"), 2);  // the first and the second signal
    EXPECT_EQ(scope.quits, 1);
    EXPECT_EQ(frames_in(path), held);
    EXPECT_TRUE(scope.errors.empty()) << scope.errors.last().description;
}

// A signal while a box waits for the operator (nobody may be there to answer it, as at a
// system shut-down): the box is closed as its close box closes it, the code that waited on it
// goes on with that answer and its windows, and the shut-down runs after it.
TEST_F(UnloadSignalTest, ASignalWhileABoxWaitsClosesTheBoxThenRunsTheShutDown) {
    Trace_Tap tap;
    const int32_t held = capture_held_and_name_typed();
    const std::string path = w->Recording_Path();
    catch_signals();
    int answer = -1;
    bool ending_when_answered = true, window_when_answered = false;
    QTimer::singleShot(0, w, [&] {
        QMessageBox box(w);
        box.setText("Aborting heat  are you sure?");
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        // The signal comes while the box is open.
        QTimer::singleShot(0, &box, [] { ::kill(::getpid(), SIGTERM); });
        answer = box.exec();
        ending_when_answered = g_Program_Ending;
        window_when_answered = Form_event_registration::Loaded() != nullptr;
    });
    for (int i = 0; i < 500 && answer == -1; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    advance(200);  // the request is asked again once no box is open
    EXPECT_TRUE(run_until_quit());
    EXPECT_EQ(answer, QMessageBox::Cancel);
    EXPECT_FALSE(ending_when_answered);  // no window went while the box's caller waited
    EXPECT_TRUE(window_when_answered);
    EXPECT_EQ(scope.quits, 1);
    EXPECT_EQ(tap.count("*Kestrune_end, begin"), 1);
    EXPECT_GE(frames_in(path), held);
    EXPECT_NE(read_file(captures.file("spring.xml")).find("Zulu"), std::string::npos);
}

// The program itself, sent SIGTERM once it has started: it runs its shut-down and exits
// with 0, its instance lock free again.
TEST_F(UnloadSignalTest, TheProgramRunsItsShutDownOnSigterm) {
    Trace_Tap tap;
    TempDir data;
    std::filesystem::create_directories(data.file("Kestrune"));
    const pid_t pid = bench::Start_Program(
        KESTRUNE_PROGRAM, {}, {"QT_QPA_PLATFORM=offscreen", "XDG_DATA_HOME=" + data.path(), "KESTRUNE_KIT_PANEL"});
    ASSERT_GT(pid, 0) << "cannot start " << KESTRUNE_PROGRAM;
    bool started = false;
    for (int i = 0; i < 600 && !started; ++i) {
        started = tap.saw("Form_Kestrune Form_Activate g_Program_Ending");
        if (!started) ::usleep(50000);
    }
    EXPECT_TRUE(started) << "the program did not start";
    // The running program ignores the file-size limit's signal (a write past the limit is a
    // write error it reports) and catches the three requests to end.
    EXPECT_TRUE(signal_in_mask(pid, "SigIgn:", SIGXFSZ));
    for (int s : {SIGTERM, SIGHUP, SIGINT}) EXPECT_TRUE(signal_in_mask(pid, "SigCgt:", s)) << Unload_Signal_Name(s);
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status)) : "");
    if (WIFEXITED(status)) EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(tap.count("*System_Unload_Request \tSIGTERM"), 1);
    EXPECT_EQ(tap.count("*Kestrune_end, begin"), 1);
    EXPECT_EQ(tap.count("*Kestrune_end,  after end"), 1);
    Instance_Lock other;
    EXPECT_TRUE(other.Take(data.file("Kestrune")));
}

}  // namespace
}  // namespace kestrune::ktest
