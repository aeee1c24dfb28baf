/*
 * Tests the trace facility, where each Trace call turns its arguments into one line: a prefix,
 * then each argument followed by a tab. The line goes to a listener on a Unix socket. Whether a
 * viewer is there is decided at the first trace and kept for the run, so
 * detail::reset_tracer_for_test must run whenever a test changes the socket or expects a fresh
 * decision. Other tests check where the socket path comes from, how numbers are written under
 * different C library locales, and the line left by a dropped error.
 */
#include <QDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <QLocale>

#include "core/errors.h"
#include "core/trace.h"
#include "platform/trace_transport.h"
#include "tests/support/fixtures.h"
#include "tests/support/locale_text.h"
#include "tests/support/test_scope.h"

namespace kestrune {
namespace {

// An argument that counts how often it is turned into text.
struct Counted {};
// Global shared by the tests; the test that reads it sets it to zero first.
int g_conversions = 0;
// Each call bumps the counter, so a test can tell whether Trace built any text for a Counted
// argument.
std::string trace_text(const Counted&) {
    ++g_conversions;
    return "counted";
}

// Points the trace at a socket of the test's own and forgets the viewer search, before
// and after.
class TraceTest : public ::testing::Test {
protected:
    // The reset must come after setenv, or the tracer would keep the path and viewer decision from
    // an earlier test.
    void SetUp() override {
        const char* old = std::getenv("KESTRUNE_TRACE_SOCKET");
        old_ = old ? old : "";
        socket_path = dir.file("trace.sock");
        setenv("KESTRUNE_TRACE_SOCKET", socket_path.c_str(), 1);
        detail::reset_tracer_for_test();
    }
    // Restores the saved path and resets again, so the next test's first trace decides anew.
    void TearDown() override {
        setenv("KESTRUNE_TRACE_SOCKET", old_.c_str(), 1);
        detail::reset_tracer_for_test();
    }
    // Fed to std::regex_match, which must match the whole line, so any text beyond the expected
    // arguments fails the check.
    std::string prefix() const {
        return "[^ ]+ C: " + std::to_string(getpid()) + ": [0-9]+: 20260516 143005: ";
    }
    test::Program_Scope env;
    ktest::TempDir dir;
    std::string socket_path;
    std::string old_;
};

TEST_F(TraceTest, EachCallSendsOneLine) {
    TraceListener viewer(socket_path);
    ASSERT_TRUE(viewer.ok());
    env.clock.advance(5000);
    // Shows each conversion: true becomes True, 2.5 becomes 2, the current decimal point, then 5,
    // and the string keeps its inner space.
    Trace("*Handle_Start", 42, true, false, 2.5, int16_t(-3), std::string("x y"));
    std::string line;
    ASSERT_TRUE(viewer.receive(line));
    EXPECT_TRUE(std::regex_match(line, std::regex(prefix() + "\\*Handle_Start\t42\tTrue\tFalse\t2[" + ktest::decimal_point() +
                                               "]5\t-3\tx y\t")))
        << line;

    Trace();  // no arguments: the prefix alone
    ASSERT_TRUE(viewer.receive(line));
    EXPECT_TRUE(std::regex_match(line, std::regex(prefix()))) << line;

    // The vector contributes 1, 2 and 3 as separate tab-ended fields between "list" and "end".
    Trace("list", std::vector<int>{1, 2, 3}, "end");  // a list gives each element
    ASSERT_TRUE(viewer.receive(line));
    EXPECT_TRUE(std::regex_match(line, std::regex(prefix() + "list\t1\t2\t3\tend\t"))) << line;

    Trace_1("*one");
    ASSERT_TRUE(viewer.receive(line));
    EXPECT_TRUE(std::regex_match(line, std::regex(prefix() + "\\*one\t"))) << line;
}

// The first Trace finds no listener, so a listener started later gets nothing within the 100 wait,
// and Tracer_Present stays false.
TEST_F(TraceTest, NoViewerAtTheFirstTraceMeansNoTracingForTheRun) {
    Trace("*before any viewer");
    EXPECT_FALSE(Tracer_Present());
    TraceListener late(socket_path);
    ASSERT_TRUE(late.ok());
    Trace("*after the viewer started");
    std::string line;
    EXPECT_FALSE(late.receive(line, 100));
    EXPECT_FALSE(Tracer_Present());
}

// Without a viewer, Counted is never converted. After the reset, the next Trace finds the viewer
// and converts it exactly once.
TEST_F(TraceTest, WithoutAViewerNoTextIsBuilt) {
    g_conversions = 0;
    Trace("*step", Counted{});
    EXPECT_EQ(g_conversions, 0);
    detail::reset_tracer_for_test();
    TraceListener viewer(socket_path);
    Trace("*step", Counted{});
    EXPECT_EQ(g_conversions, 1);
    std::string line;
    ASSERT_TRUE(viewer.receive(line));
    // The last 16 characters are ": *step\tcounted\t".
    EXPECT_EQ(line.substr(line.size() - 16), ": *step\tcounted\t");
}

// The viewer is destroyed at the closing brace. The earlier decision holds, so Tracer_Present
// stays true after the send.
TEST_F(TraceTest, AViewerThatWentAwayCostsTheCallerNothing) {
    {
        TraceListener viewer(socket_path);
        ASSERT_TRUE(Tracer_Present());
    }
    Trace("*viewer gone");  // must neither raise nor block
    EXPECT_TRUE(Tracer_Present());
}

// Sets an environment variable (or unsets it, given nullptr) for a scope.
class Scoped_Env {
public:
    // Records the old value only when the variable is set, so an unset variable is unset again
    // afterwards rather than left empty.
    Scoped_Env(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        set(value);
    }
    ~Scoped_Env() { set(old_ ? old_->c_str() : nullptr); }
    void set(const char* value) {
        if (value) setenv(name_, value, 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The cases show the order of choice. A non-empty KESTRUNE_TRACE_SOCKET is used as given, and an
// empty one counts as unset. Next comes kestrune-trace.sock in XDG_RUNTIME_DIR. When that folder
// is unset or empty, the socket goes in the data folder.
TEST(TraceSocket, PathFromTheEnvironment) {
    test::Program_Scope env;
    ktest::TempDir runtime;
    const std::string runtime_dir = runtime.path();
    const std::string in_data = env.data_folder() + "/kestrune-trace.sock";
    struct Case {
        const char* name;
        const char* socket;   // KESTRUNE_TRACE_SOCKET, nullptr: unset
        const char* runtime;  // XDG_RUNTIME_DIR, nullptr: unset
        std::string expected;
    };
    const Case cases[] = {
        {"named socket", "/tmp/x.sock", runtime_dir.c_str(), "/tmp/x.sock"},
        {"named socket, no runtime folder", "/tmp/x.sock", nullptr, "/tmp/x.sock"},
        {"runtime folder", nullptr, runtime_dir.c_str(), runtime_dir + "/kestrune-trace.sock"},
        {"empty socket name", "", runtime_dir.c_str(), runtime_dir + "/kestrune-trace.sock"},
        {"no runtime folder", nullptr, nullptr, in_data},
        {"empty runtime folder", nullptr, "", in_data},
    };
    // Both variables start unset; each case sets its own pair, and the destructors restore the
    // outer values.
    Scoped_Env socket("KESTRUNE_TRACE_SOCKET", nullptr);
    Scoped_Env runtime_env("XDG_RUNTIME_DIR", nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        socket.set(c.socket);
        runtime_env.set(c.runtime);
        EXPECT_EQ(trace_socket_path(), c.expected);
    }
    // Finding the path made nothing: the data folder and the runtime folder are as empty as
    // they were.
    EXPECT_TRUE(QDir(QString::fromStdString(env.data_folder())).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_TRUE(QDir(QString::fromStdString(runtime_dir)).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST(TraceSocket, WithoutARuntimeFolderAViewerInTheDataFolderGetsTheLines) {
    test::Program_Scope env;
    Scoped_Env socket("KESTRUNE_TRACE_SOCKET", nullptr);
    Scoped_Env runtime("XDG_RUNTIME_DIR", nullptr);
    // Resets before and after, so a decision made with this socket cannot reach other tests.
    detail::reset_tracer_for_test();
    TraceListener viewer(env.data_folder() + "/kestrune-trace.sock");
    ASSERT_TRUE(viewer.ok());
    Trace("*to the data folder");
    std::string line;
    ASSERT_TRUE(viewer.receive(line));
    EXPECT_EQ(line.substr(line.size() - 20), "*to the data folder\t");
    detail::reset_tracer_for_test();
}

}  // namespace
}  // namespace kestrune

namespace kestrune {
namespace {

// The number in a trace line follows the shown locale only: the C library's own numeric
// locale (which the application sets from the environment) does not change the digits,
// also where it writes a decimal comma (de_DE).
class TraceNumbers : public ::testing::TestWithParam<const char*> {};

// Numeric_Locale_Scope sets the C library's numeric locale to the parameter, and the test relies
// on c_numeric.ok(). The cases show a whole double has no decimals (7 gives "7") and large values
// have no grouping separator (-1234.125 gives "-1234,125").
TEST_P(TraceNumbers, TheShownSeparatorWhateverTheCLibrarysLocale) {
    ktest::Numeric_Locale_Scope c_numeric(GetParam());
    KTEST_REQUIRE_LOCALE(c_numeric.ok(), GetParam());
    struct Case {
        QLocale shown;  // the program's locale
        double value;
        const char* text;
    } cases[] = {
        {QLocale::c(), 2.5, "2.5"},
        {QLocale(QLocale::German, QLocale::Germany), 2.5, "2,5"},
        {QLocale(QLocale::German, QLocale::Germany), -1234.125, "-1234,125"},
        {QLocale::c(), 0.1, "0.1"},
        {QLocale::c(), 7, "7"},
    };
    // Copies the default locale before the loop changes it, so it can be restored for later tests.
    const QLocale saved_default;
    for (const Case& c : cases) {
        QLocale::setDefault(c.shown);
        EXPECT_EQ(detail::trace_text(c.value), c.text) << c.shown.name().toStdString() << " " << c.value;
    }
    QLocale::setDefault(saved_default);
}

// Runs the test once with the C library numeric locale "C" and once with "de_DE.UTF-8".
INSTANTIATE_TEST_SUITE_P(CLibraryNumericLocale, TraceNumbers, ::testing::Values("C", "de_DE.UTF-8"),
                         ktest::locale_test_name);

}  // namespace
}  // namespace kestrune

namespace kestrune {
namespace {

// Trace_Dropped_Error, called inside the catch, writes the given name, "error dropped:", the
// error's message and the number the regex expects for err::FileNotFound, each field tab-ended.
TEST_F(TraceTest, ADroppedErrorLeavesATraceLine) {
    TraceListener viewer(socket_path);
    ASSERT_TRUE(viewer.ok());
    try {
        Raise(err::FileNotFound, "File not found");
    } catch (...) {
        Trace_Dropped_Error("Read_INI");
    }
    std::string line;
    ASSERT_TRUE(viewer.receive(line));
    EXPECT_TRUE(std::regex_match(line, std::regex(".*: \\*Read_INI: error dropped: File not found\t53\t"))) << line;
}

}  // namespace
}  // namespace kestrune
