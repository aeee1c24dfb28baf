/*
 * Runs a table of texts through Read_Number_Text with the range -5 to 1023 and checks each result
 * code and the value it writes out. It then checks one read at the edges of the 64-bit range and
 * how Is_Number_Text treats a fraction.
 */
#include "platform/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace kestrune;

// The rule is checked in full through the header's numbers (tests/header); here: what a
// caller that wants whole numbers only gets, and the limits of the range.
TEST(NumberText, WholeOnlyRefusesAFractionAndRangesHold) {
    struct Case {
        const char* text;
        Fraction fraction;
        Number_Read result;
        int64_t value;
    };
    const Case cases[] = {
        {"12", Fraction::Refuse, Number_Read::Ok, 12},
        {" -3 ", Fraction::Refuse, Number_Read::Ok, -3},
        {"007", Fraction::Refuse, Number_Read::Ok, 7},
        {"1.0", Fraction::Refuse, Number_Read::Not_A_Number, 0},
        {"1.", Fraction::Refuse, Number_Read::Not_A_Number, 0},
        {"1.0", Fraction::Round, Number_Read::Ok, 1},
        {"3.5", Fraction::Round, Number_Read::Ok, 4},
        {"1024", Fraction::Refuse, Number_Read::Out_Of_Range, 0},
        {"-6", Fraction::Refuse, Number_Read::Out_Of_Range, 0},
        {"-5", Fraction::Refuse, Number_Read::Ok, -5},
        {"1023", Fraction::Refuse, Number_Read::Ok, 1023},
        {"99999999999999999999999999", Fraction::Refuse, Number_Read::Out_Of_Range, 0},
        {"12abc", Fraction::Refuse, Number_Read::Not_A_Number, 0},
        {"\n12", Fraction::Refuse, Number_Read::Not_A_Number, 0},
        {"", Fraction::Round, Number_Read::Not_A_Number, 0},
    };
    for (const Case& c : cases) {
        // v starts at -99, so a read that is not Ok but still writes v fails the second check. The
        // bounds are inclusive: "-5" and "1023" read Ok, while "-6" and "1024" are Out_Of_Range.
        int64_t v = -99;
        EXPECT_EQ(Read_Number_Text(c.text, -5, 1023, v, c.fraction), c.result) << '"' << c.text << '"';
        EXPECT_EQ(v, c.result == Number_Read::Ok ? c.value : -99) << '"' << c.text << '"';
    }
    int64_t v = 0;
    // This call passes no fraction mode. -9223372036854775807 is one above INT64_MIN and still
    // reads whole.
    EXPECT_EQ(Read_Number_Text("-9223372036854775807", INT64_MIN, INT64_MAX, v), Number_Read::Ok);
    EXPECT_EQ(v, -INT64_MAX);
    EXPECT_FALSE(Is_Number_Text("2.5", Fraction::Refuse));
    // Called without a fraction mode, Is_Number_Text accepts "2.5", which Fraction::Refuse turns
    // down.
    EXPECT_TRUE(Is_Number_Text("2.5"));
}
