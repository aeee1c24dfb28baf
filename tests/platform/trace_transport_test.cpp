/*
 * Checks TraceTransport against a TraceListener bound to a path in a temporary directory. Each
 * send arrives as its own datagram. connect fails when nothing listens at the path, when the path
 * is empty and when the path is too long. send fails once the listener is destroyed.
 */
#include <gtest/gtest.h>

#include "platform/trace_transport.h"
#include "tests/support/fixtures.h"

namespace kestrune {
namespace {

TEST(TraceTransport, SendsOneDatagramPerLineToAListener) {
    ktest::TempDir dir;
    TraceListener viewer(dir.file("t.sock"));
    ASSERT_TRUE(viewer.ok());
    TraceTransport t;
    ASSERT_TRUE(t.connect(viewer.path()));
    const std::string long_line(8000, 'x');
    // The lines come back in send order as separate datagrams, so the trailing tab, the empty line
    // and the 8000-byte line each arrive whole.
    for (const std::string& line : {std::string("first\t"), std::string(), long_line}) EXPECT_TRUE(t.send(line));
    std::string got;
    ASSERT_TRUE(viewer.receive(got));
    EXPECT_EQ(got, "first\t");
    ASSERT_TRUE(viewer.receive(got));
    EXPECT_EQ(got, "");
    ASSERT_TRUE(viewer.receive(got));
    EXPECT_EQ(got, long_line);
}

TEST(TraceTransport, NothingListeningMeansNoConnection) {
    ktest::TempDir dir;
    TraceTransport t;
    EXPECT_FALSE(t.connect(dir.file("none.sock")));
    EXPECT_FALSE(t.connected());
    EXPECT_FALSE(t.send("dropped"));
    EXPECT_FALSE(t.connect(""));
    EXPECT_FALSE(t.connect(std::string(200, 'p')));  // longer than a socket path can be
}

TEST(TraceTransport, AListenerThatWentAwayFailsTheSendQuietly) {
    ktest::TempDir dir;
    TraceTransport t;
    {
        TraceListener viewer(dir.file("t.sock"));
        ASSERT_TRUE(t.connect(viewer.path()));
    }
    EXPECT_FALSE(t.send("after the viewer closed"));
}

}  // namespace
}  // namespace kestrune
