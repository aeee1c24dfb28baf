#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>

#include "core/trace.h"
#include "platform/trace_transport.h"
#include "tests/support/fixtures.h"
#include "tests/support/test_scope.h"

namespace kestrune {
namespace {

// An argument that counts how often it is turned into text.
struct Counted {};
int g_conversions = 0;
std::string trace_text(const Counted&) {
    ++g_conversions;
    return "counted";
}

// Points the trace at a socket of the test's own and forgets the viewer search, before
// and after.
class TraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("KESTRUNE_TRACE_SOCKET");
        old_ = old ? old : "";
        socket_path = dir.file("trace.sock");
        setenv("KESTRUNE_TRACE_SOCKET", socket_path.c_str(), 1);
        detail::reset_tracer_for_test();
    }
    void TearDown() override {
        setenv("KESTRUNE_TRACE_SOCKET", old_.c_str(), 1);
        detail::reset_tracer_for_test();
    }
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
    Trace("*Handle_Start", 42, true, false, 2.5, int16_t(-3), std::string("x y"));
    std::string line;
    ASSERT_TRUE(viewer.receive(line));
    EXPECT_TRUE(std::regex_match(line, std::regex(prefix() + "\\*Handle_Start\t42\tTrue\tFalse\t2\\.5\t-3\tx y\t")))
        << line;

    Trace();  // no arguments: the prefix alone
    ASSERT_TRUE(viewer.receive(line));
    EXPECT_TRUE(std::regex_match(line, std::regex(prefix()))) << line;

    Trace("list", std::vector<int>{1, 2, 3}, "end");  // a list gives each element
    ASSERT_TRUE(viewer.receive(line));
    EXPECT_TRUE(std::regex_match(line, std::regex(prefix() + "list\t1\t2\t3\tend\t"))) << line;

    Trace_1("*one");
    ASSERT_TRUE(viewer.receive(line));
    EXPECT_TRUE(std::regex_match(line, std::regex(prefix() + "\\*one\t"))) << line;
}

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
    EXPECT_EQ(line.substr(line.size() - 16), ": *step\tcounted\t");
}

TEST_F(TraceTest, AViewerThatWentAwayCostsTheCallerNothing) {
    {
        TraceListener viewer(socket_path);
        ASSERT_TRUE(Tracer_Present());
    }
    Trace("*viewer gone");  // must neither raise nor block
    EXPECT_TRUE(Tracer_Present());
}

TEST(TraceSocket, PathFromTheEnvironment) {
    const char* old = std::getenv("KESTRUNE_TRACE_SOCKET");
    const std::string keep = old ? old : "";
    setenv("KESTRUNE_TRACE_SOCKET", "/tmp/x.sock", 1);
    EXPECT_EQ(trace_socket_path(), "/tmp/x.sock");
    unsetenv("KESTRUNE_TRACE_SOCKET");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) EXPECT_EQ(trace_socket_path(), std::string(runtime) + "/kestrune-trace.sock");
    else EXPECT_EQ(trace_socket_path(), "/tmp/kestrune-" + std::to_string(getuid()) + "/kestrune-trace.sock");
    setenv("KESTRUNE_TRACE_SOCKET", keep.c_str(), 1);
}

}  // namespace
}  // namespace kestrune
