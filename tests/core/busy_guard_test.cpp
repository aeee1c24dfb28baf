#include "core/busy_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>

using kestrune::Busy_Guard;

namespace {

// A handler that calls itself once from inside (as a pumped event loop would).
struct Handler {
    bool busy = false;
    int bodies = 0, refused = 0;
    void run(int nest) {
        Busy_Guard g(busy);
        if (!g.entered()) {
            ++refused;
            return;
        }
        ++bodies;
        EXPECT_TRUE(busy);
        if (nest > 0) run(nest - 1);
        EXPECT_TRUE(busy);  // the refused inner call left the flag set
    }
};

}  // namespace

TEST(BusyGuard, TheInnerCallIsRefusedAndTheFlagIsClearedAfterwards) {
    Handler h;
    h.run(2);
    EXPECT_EQ(h.bodies, 1);
    EXPECT_EQ(h.refused, 1);
    EXPECT_FALSE(h.busy);
    h.run(0);  // free again
    EXPECT_EQ(h.bodies, 2);
}

TEST(BusyGuard, AnExceptionClearsTheFlag) {
    bool busy = false;
    EXPECT_THROW(
        {
            Busy_Guard g(busy);
            ASSERT_TRUE(g.entered());
            throw std::runtime_error("handler failed");
        },
        std::runtime_error);
    EXPECT_FALSE(busy);
}

TEST(BusyGuard, AGuardThatDidNotEnterLeavesAFlagSetElsewhere) {
    bool busy = true;  // set by someone without a guard
    {
        Busy_Guard g(busy);
        EXPECT_FALSE(g.entered());
    }
    EXPECT_TRUE(busy);
}
