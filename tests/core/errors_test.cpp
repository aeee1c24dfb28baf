/*
 * Checks the trapping core. Trap runs a body and, when armed, turns a RuntimeError or any other
 * exception into an ErrorReportArgs for the report sink instead of letting it escape. TrapTest
 * replaces the sink with one that collects reports, while GlobalsGuard puts back program-wide
 * values such as G_compiled. Also covered are the location texts and the mapping from errno values
 * to the program's error numbers.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/errors.h"
#include "core_test_support.h"

namespace kestrune {
namespace {

class TrapTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_error_report_sink([this](const ErrorReportArgs& a) { reports.push_back(a); });
    }
    ktest::GlobalsGuard guard;
    std::vector<ErrorReportArgs> reports;
};

TEST_F(TrapTest, AnArmedTrapReportsAndEndsTheProcedure) {
    G_compiled = true;
    bool rest_ran = false;
    std::string info = "start";
    // TrapMode::Compiled arms the trap only while G_compiled is true. Raise unwinds out of the
    // body, so the statement after it never runs.
    const bool done = Trap(
        Of_Form("Set_Time", "Form_Kestrune"),
        [&] {
            info = "box 3";
            Raise(err::FileNotFound, "File not found", 120);
            rest_ran = true;
        },
        TrapMode::Compiled, info);
    EXPECT_FALSE(done);
    EXPECT_FALSE(rest_ran);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].description, "File not found");
    EXPECT_EQ(reports[0].number, 53);
    EXPECT_EQ(reports[0].line, 120);
    EXPECT_EQ(reports[0].location, "Set_Time of Form Form_Kestrune");
    EXPECT_EQ(reports[0].extra, "box 3");  // the routine information as it stood at the error
}

TEST_F(TrapTest, AnUnarmedTrapLetsTheErrorTravelOn) {
    G_compiled = false;
    // With the default mode and G_compiled false, the RuntimeError reaches the caller and nothing
    // is reported.
    EXPECT_THROW(Trap("x", [] { Raise(err::Overflow, "Overflow"); }), RuntimeError);
    EXPECT_TRUE(reports.empty());
    // A trap that always traps is armed outside the built program too.
    EXPECT_FALSE(Trap("x", [] { Raise(err::Overflow, "Overflow"); }, TrapMode::Always));
    EXPECT_EQ(reports.size(), 1u);
    // Trap returns true only when the body finishes without error.
    EXPECT_TRUE(Trap("x", [] {}, TrapMode::Always));
}

TEST_F(TrapTest, OtherExceptionsBecomeRunTimeErrors) {
    struct Case {
        void (*raise)();
        int32_t number;
    } cases[] = {
        {[] { throw std::bad_alloc(); }, err::OutOfMemory},
        {[] { (void)std::vector<int>().at(3); }, err::SubscriptRange},
        {[] { throw std::runtime_error("odd"); }, err::InvalidCall},
        {[] { throw 42; }, err::InvalidCall},
    };
    for (const Case& c : cases) {
        reports.clear();
        Trap("p", c.raise, TrapMode::Always);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].number, c.number);
        EXPECT_FALSE(reports[0].description.empty());
    }
}

TEST_F(TrapTest, TheHandlerNeverRaisesNorRecurses) {
    int calls = 0;
    // The nested report made inside the sink is dropped, and the sink's own exception is
    // swallowed. The second outer call reaching the sink again shows the guard against re-entry
    // was released.
    set_error_report_sink([&](const ErrorReportArgs&) {
        ++calls;
        ZKX_Error_Handler("inner", 5, 0, "inner");  // a report while reporting is dropped
        throw std::runtime_error("sink failed");
    });
    EXPECT_NO_THROW(ZKX_Error_Handler("outer", 5, 0, "outer", "extra"));
    EXPECT_EQ(calls, 1);
    EXPECT_NO_THROW(ZKX_Error_Handler("again", 5, 0, "outer"));
    EXPECT_EQ(calls, 2);
}

TEST(LocationTexts, Forms) {
    EXPECT_EQ(Of_Form("Check_Attached", "Form_Kestrune"), "Check_Attached of Form Form_Kestrune");
    EXPECT_EQ(Of_Class("Open_File", "cls_AVI_handler"), "Open_File of Class Module cls_AVI_handler");
    EXPECT_EQ(Of_Module("Kill_File", "Module_dependant"), "Kill_File of Module Module_dependant");
    EXPECT_EQ(Of_Sub("Main", "Module_Kestrune"), "Main of Sub Module_Kestrune");
}

TEST(ErrnoNumbers, EachSystemFailureHasTheProgramsErrorNumber) {
    struct Case {
        int e;
        int32_t opening, creating;
    };
    // The run-time error numbers: 52 bad file name, 53 file not found, 57 device I/O error, 58 file already
    // exists, 61 disk full, 70 permission denied, 75 path/file access error, 76 path not found.
    const Case cases[] = {
        {EEXIST, 58, 58}, {ENOENT, 53, 76}, {ENOTDIR, 76, 76}, {EACCES, 70, 70}, {EPERM, 70, 70},
        {EROFS, 70, 70},  {EISDIR, 70, 70}, {ETXTBSY, 75, 75}, {EBUSY, 75, 75},  {ENOSPC, 61, 61},
        {EDQUOT, 61, 61}, {ENAMETOOLONG, 52, 52}, {EIO, 57, 57},    {EINVAL, 57, 57},  {0, 57, 57},
    };
    // The second argument selects creating: a missing entry then counts as a missing path (76)
    // rather than a missing file (53). Unlisted values, 0 included, give 57.
    for (const Case& c : cases) {
        EXPECT_EQ(Error_Number_Of_Errno(c.e), c.opening) << c.e;
        EXPECT_EQ(Error_Number_Of_Errno(c.e, true), c.creating) << c.e;
    }
    try {
        // Raise_Errno adds a colon, a blank and the system's text for the errno to the given
        // description.
        Raise_Errno(ENOSPC, "Writing /x failed");
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), 61);
        EXPECT_EQ(e.description(), std::string("Writing /x failed: ") + std::strerror(ENOSPC));
    }
}

}  // namespace
}  // namespace kestrune
