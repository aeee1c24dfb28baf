// Tables for the window-free rules of the viewer: heat time of an image, field mapping,
// the heat-start text, the stretch factors, the line texts, end boxes and drags, and the
// result array's order, ranks and texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "race/goal_lines.h"
#include "race/image_time.h"
#include "race/result_array.h"
#include "race/time_setting.h"
#include "core/errors.h"

namespace kestrune {
namespace {

// Each expected value is the capture tick less the start tick, with the unsigned difference read
// as signed, plus 2, plus 20 only for field 2, less comp; fields 1 and 99 get no extra 20. For
// example, 256 − 0xFFFFFF00 wraps to 512, and 512 + 2 − 200 = 314; a comp of −50 adds 50.
TEST(ImageHeatTime, Table) {
    struct Case {
        uint32_t capture, start;
        int16_t field;
        int32_t comp;
        int32_t expected;
    } cases[] = {
        {1005000, 1000000, 2, 200, 4822},   // second field 5 s after the start
        {1005000, 1000000, 1, 200, 4802},   // first field
        {1005000, 1000000, 99, 200, 4802},  // whole frame
        {1000000, 1000000, 99, 200, -198},  // captured at the start tick
        {1000000, 1000000, 2, 200, -178},   // its second field
        {1001000, 1000000, 99, 200, 802},   // never snapped to 40 ms
        {999000, 1000000, 99, 200, -1198},  // before the start
        {999000, 1000000, 99, 0, -998},
        {256, 0xFFFFFF00u, 99, 200, 314},   // across the wrap of the tick
        {0xFFFFFF00u, 256, 2, 0, -490},     // before the start, across the wrap
        {1000040, 1000000, 1, -50, 92},     // a negative delay adds
    };
    for (const Case& c : cases)
        EXPECT_EQ(Image_Heat_Time(c.capture, c.start, c.field, c.comp), c.expected)
            << c.capture << " " << c.start << " field " << c.field;
}

// Fields are shown only when the recording is interlaced and its rate is at most 40. A rate of 0
// passes that test, so an interlaced recording with no rate still shows fields.
TEST(FieldMode, OnlyInterlacedAtFortyOrLess) {
    struct Case {
        bool interlaced;
        int32_t fps;
        bool fields;
    } cases[] = {{true, 25, true}, {true, 40, true}, {true, 41, false}, {true, 50, false},
                 {false, 25, false}, {false, 40, false}, {false, 50, false}, {true, 0, true}};
    for (const Case& c : cases) EXPECT_EQ(Show_Fields_For(c.interlaced, c.fps), c.fields) << c.fps;
}

// In field mode, slider value v gives frame (v + 1) / 2, with field 1 for odd v and field 2 for
// even v. In frame mode v is the frame and the field is 99.
TEST(FieldMode, SliderValueToImage) {
    EXPECT_EQ(Image_For_Slider(1, true), (Slider_Image{1, 1}));
    EXPECT_EQ(Image_For_Slider(2, true), (Slider_Image{1, 2}));
    EXPECT_EQ(Image_For_Slider(3, true), (Slider_Image{2, 1}));
    EXPECT_EQ(Image_For_Slider(200, true), (Slider_Image{100, 2}));
    EXPECT_EQ(Image_For_Slider(7, false), (Slider_Image{7, 99}));
    // The slider count doubles in field mode. 32767 × 2 = 65534 is larger than a signed 16-bit
    // value can hold, so the count must be kept wider.
    EXPECT_EQ(Slider_Images(100, true), 200);
    EXPECT_EQ(Slider_Images(100, false), 100);
    // Every field of a long interlaced recording has its slider position.
    EXPECT_EQ(Slider_Images(17656, true), 35312);
    EXPECT_EQ(Slider_Images(32767, true), 65534);
    EXPECT_EQ(Slider_Images(32767, false), 32767);
    // 2 × 16384 + 1 = 32769 maps to frame 16385, field 1: the mapping holds past the 16-bit signed
    // range.
    EXPECT_EQ(Image_For_Slider(2 * 16384 + 1, true), (Slider_Image{16385, 1}));
    EXPECT_EQ(Image_For_Slider(35312, true), (Slider_Image{17656, 2}));
}

// Text up to 2^32 − 1 wraps into a signed tick: 4294967000 − 4294967296 = −296, and 2147483648
// gives INT32_MIN. Surrounding spaces are allowed and "1.5" gives 2. Non-numeric text, empty text,
// trailing letters or values of 2^32 and above give 0.
TEST(StartTick, LenientText) {
    struct Case {
        const char* text;
        int32_t tick;
    } cases[] = {{"123456", 123456},          {"-5", -5},   {"4294967000", -296},
                 {"2147483648", INT32_MIN},   {" 77 ", 77}, {"1.5", 2},
                 {"kest_start_PC_mill", 0},   {"", 0},      {"12a", 0},
                 {"4294967296", 0},           {"99999999999999999999999", 0}};
    for (const Case& c : cases) EXPECT_EQ(Start_Tick_From_Text(c.text), c.tick) << c.text;
}

// Menu indexes 0, 1 and 2 give 1, 1.5 and 2. Any other index, negative ones included, falls back
// to 1.
TEST(XStretch, FromMenuIndex) {
    EXPECT_FLOAT_EQ(X_Stretch_For_Index(0), 1.0f);
    EXPECT_FLOAT_EQ(X_Stretch_For_Index(1), 1.5f);
    EXPECT_FLOAT_EQ(X_Stretch_For_Index(2), 2.0f);
    EXPECT_FLOAT_EQ(X_Stretch_For_Index(3), 1.0f);
    EXPECT_FLOAT_EQ(X_Stretch_For_Index(-1), 1.0f);
}

// Text is top x, top y, bottom x, bottom y. Spaces around a field and a leading + are accepted. A
// wrong count, an empty field, a non-integer or a value outside int32 rejects the whole text, so
// INT32_MIN parses but 2147483648 does not.
TEST(LineText, ReadAndWrite) {
    EXPECT_EQ(Line_Text({{200, 88}, {200, 792}}), "200,88,200,792");
    EXPECT_EQ(Line_Text({{-3, 0}, {5, -7}}), "-3,0,5,-7");
    struct Case {
        const char* text;
        bool ok;
        Line_Ends line;
    } cases[] = {
        {"200,88,200,792", true, {{200, 88}, {200, 792}}},
        {" 1, 2 ,3,4 ", true, {{1, 2}, {3, 4}}},
        {"-1,-2,+3,4", true, {{-1, -2}, {3, 4}}},
        {"N/A", false, {}},
        {"1,2,3", false, {}},
        {"1,2,3,4,5", false, {}},
        {"1,2,,4", false, {}},
        {"1,2,3,x", false, {}},
        {"1.5,2,3,4", false, {}},
        {"1,2,3,2147483648", false, {}},
        {"1,2,3,-2147483648", true, {{1, 2}, {3, INT32_MIN}}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        const auto l = Parse_Line_Text(c.text);
        // ASSERT stops the test when the parse result disagrees, so *l is never read from an empty
        // result.
        ASSERT_EQ(l.has_value(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(*l, c.line) << c.text;
        }
    }
}

TEST(LineEnds, ResetAndGrabBoxes) {
    // Both ends sit on the middle column, at a tenth and at nine tenths of the height: 880 × 0.1 =
    // 88 and 880 × 0.9 = 792.
    EXPECT_EQ(Reset_Line_Ends(400, 880), (Line_Ends{{200, 88}, {200, 792}}));
    EXPECT_EQ(Reset_Line_Ends(401, 45), (Line_Ends{{200, 4}, {200, 40}}));  // 200.5 -> 200, 4.5 -> 4, 40.5 -> 40
    const Line_Ends l{{100, 100}, {100, 300}};
    // The result is 1 for the top end's box, 2 for the bottom's and 0 for neither. x = 105 hits
    // but 106 misses, while 94.5 on both axes still hits, so the box reaches farther on the low
    // side.
    EXPECT_EQ(Grab_Box_At(l, 105, 100), 1);
    EXPECT_EQ(Grab_Box_At(l, 106, 100), 0);
    EXPECT_EQ(Grab_Box_At(l, 94.5, 94.5), 1);
    EXPECT_EQ(Grab_Box_At(l, 100, 305), 2);
    EXPECT_EQ(Grab_Box_At(l, 100, 200), 0);
    const Line_Ends zero{};
    EXPECT_EQ(Grab_Box_At(zero, 0, 0), 1);  // both at the corner: the upper wins
}

// The new end is the saved end moved by the mouse's offset from the press: 100 + 130 − 102 = 128
// and 100 + 90 − 103 = 87. The result is empty when it would land in column 0, column width or row
// height. 1,1 and width − 1,height − 1 are accepted.
TEST(LineEnds, Drag) {
    const Point_Type saved{100, 100};
    EXPECT_EQ(Dragged_End(saved, 100, 100, 130, 90, 400, 880), (Point_Type{130, 90}));
    EXPECT_EQ(Dragged_End(saved, 102, 103, 130, 90, 400, 880), (Point_Type{128, 87}));
    EXPECT_FALSE(Dragged_End(saved, 100, 100, 0, 100, 400, 880));    // column 0
    EXPECT_TRUE(Dragged_End(saved, 100, 100, 1, 1, 400, 880));
    EXPECT_FALSE(Dragged_End(saved, 100, 100, 400, 100, 400, 880));  // right edge
    EXPECT_TRUE(Dragged_End(saved, 100, 100, 399, 879, 400, 880));
    EXPECT_FALSE(Dragged_End(saved, 100, 100, 100, 880, 400, 880));  // bottom edge
}

// No_Time and No_Rank share code 888888 but have different captions, so the caption cannot be
// derived from the code alone.
TEST(NoTime, CodesAndCaptions) {
    EXPECT_EQ(No_Time_Code(No_Time_Kind::No_Time), 888888);
    EXPECT_EQ(No_Time_Code(No_Time_Kind::No_Rank), 888888);
    EXPECT_EQ(No_Time_Code(No_Time_Kind::DNF), 888886);
    EXPECT_EQ(No_Time_Code(No_Time_Kind::DSQ), 888887);
    EXPECT_STREQ(No_Time_Caption(No_Time_Kind::No_Time), "No Time");
    EXPECT_STREQ(No_Time_Caption(No_Time_Kind::No_Rank), "No Rnk");
    EXPECT_STREQ(No_Time_Caption(No_Time_Kind::DNF), "DNF");
    EXPECT_STREQ(No_Time_Caption(No_Time_Kind::DSQ), "DSQ");
}

// A result row for box b with a goal time, click tick, dead-heat mark and split.
Result_Type row(int16_t b, int32_t time, int32_t click = 0, bool dh = false, int32_t split = kTime_Unset) {
    Result_Type r;
    r.Box = b;
    r.Time = time;
    r.Click_Time = click;
    r.Dead_heat = dh;
    r.Split = split;
    // Each name differs by box, so the results tests can tell which row moved where.
    r.Name = "Dog " + std::to_string(b);
    return r;
}

// Lists box numbers in the array's current order, for comparison with the expected order after
// sorting.
std::vector<int> boxes(const Result_Array& a) {
    std::vector<int> v;
    for (const auto& r : a) v.push_back(r.Box);
    return v;
}

// Takes only the rank column of Result_Texts, which reads the rows in array order.
std::vector<std::string> rank_texts(const Result_Array& a, int32_t delay = 0) {
    std::vector<std::string> v;
    for (const auto& t : Result_Texts(a, delay)) v.push_back(t.rank);
    return v;
}

// Timed rows sort first by rising time. Equal times are ordered by the earlier click tick,
// compared across the wrap, so 0x7FFFFFF0 comes before 0x80000010 and −16 before 16. Equal time
// and click keep box order. Codes follow in the order DNF, DSQ, No Time, then unset. A dead-heat
// mark shares the rank of the row above, and the next rank skips (1, 1, 3). Untimed rows show
// "---".
TEST(Ranking, Table) {
    struct Case {
        const char* what;
        Result_Array rows;
        std::vector<int> order;
        std::vector<std::string> ranks;
    } cases[] = {
        {"plain times",
         {row(1, 30500), row(2, 30100), row(3, 31000), row(4, 30300), row(5, 32000), row(6, 30900)},
         {2, 4, 1, 6, 3, 5},
         {"1", "2", "3", "4", "5", "6"}},
        {"equal times by the earlier click",
         {row(1, 30100, 9000), row(2, 30100, 8000), row(3, 31000), row(4, kTime_Unset), row(5, kTime_Unset),
          row(6, kTime_Unset)},
         {2, 1, 3, 4, 5, 6},
         {"1", "2", "3", "---", "---", "---"}},
        {"dead heat 1, 1, 3",
         {row(1, 10000, 500), row(2, 10000, 600, true), row(3, 10500, 700), row(4, kTime_Unset),
          row(5, kTime_Unset), row(6, kTime_Unset)},
         {1, 2, 3, 4, 5, 6},
         {"1", "1", "3", "---", "---", "---"}},
        {"three-way dead heat",
         {row(1, 10000, 500), row(2, 10000, 600, true), row(3, 10000, 700, true), row(4, 11000),
          row(5, kTime_Unset), row(6, kTime_Unset)},
         {1, 2, 3, 4, 5, 6},
         {"1", "1", "1", "4", "---", "---"}},
        {"dead-heat mark on the first row shows 1",
         {row(1, 10000, 500, true), row(2, 10000, 600, true), row(3, 10500), row(4, kTime_Unset),
          row(5, kTime_Unset), row(6, kTime_Unset)},
         {1, 2, 3, 4, 5, 6},
         {"1", "1", "3", "---", "---", "---"}},
        {"codes after every time, in their order",
         {row(1, kTime_Unset), row(2, kTime_No_Time), row(3, kTime_DSQ), row(4, kTime_DNF), row(5, 40000),
          row(6, 39000)},
         {6, 5, 4, 3, 2, 1},
         {"1", "2", "---", "---", "---", "---"}},
        {"a negative time ranks first",
         {row(1, 500), row(2, -120), row(3, 300), row(4, kTime_Unset), row(5, kTime_Unset), row(6, kTime_Unset)},
         {2, 3, 1, 4, 5, 6},
         {"1", "2", "3", "---", "---", "---"}},
        {"click ticks across the wrap",
         {row(1, 10000, static_cast<int32_t>(0x80000010u)), row(2, 10000, 0x7FFFFFF0), row(3, 9000),
          row(4, kTime_Unset), row(5, kTime_Unset), row(6, kTime_Unset)},
         {3, 2, 1, 4, 5, 6},
         {"1", "2", "3", "---", "---", "---"}},
        {"click ticks across zero",
         {row(1, 10000, 16), row(2, 10000, -16), row(3, kTime_Unset), row(4, kTime_Unset), row(5, kTime_Unset),
          row(6, kTime_Unset)},
         {2, 1, 3, 4, 5, 6},
         {"1", "2", "---", "---", "---", "---"}},
        {"equal time and click keep box order",
         {row(1, kTime_Unset), row(2, 10000, 5), row(3, 10000, 5), row(4, kTime_Unset), row(5, kTime_Unset),
          row(6, kTime_Unset)},
         {2, 3, 1, 4, 5, 6},
         {"1", "2", "---", "---", "---", "---"}},
    };
    for (Case& c : cases) {
        // The ranks are read from the rows after sorting, so they line up with the expected order.
        Sort_Result_Array(c.rows);
        EXPECT_EQ(boxes(c.rows), c.order) << c.what;
        EXPECT_EQ(rank_texts(c.rows), c.ranks) << c.what;
    }
}

// Each tick is a third of the circle ahead of the one before, so the wrap-aware comparison forms a
// cycle. The check only confirms that every row still holds time 100 once the sort returns.
TEST(Ranking, ClickTicksRoundTheCircleStillEnd) {
    // Three equal times whose click ticks lie a third of the tick circle apart: no order
    // exists, and the sort still ends.
    Result_Array rows{row(1, 100, 0), row(2, 100, 0x55555555), row(3, 100, static_cast<int32_t>(0xAAAAAAAAu)),
                      row(4, 100, 0), row(5, 100, 0x55555555), row(6, 100, static_cast<int32_t>(0xAAAAAAAAu))};
    Sort_Result_Array(rows);
    for (const auto& r : rows) EXPECT_EQ(r.Time, 100);
}

// The rows are already in rank order here. A dead heat shares 1, the next rank is 3, and rows
// without a time get 0.
TEST(Ranking, CompetitionRanksForThePrint) {
    Result_Array rows{row(1, 10000, 1), row(2, 10000, 2, true), row(3, 10500, 3), row(4, kTime_DNF),
                      row(5, kTime_Unset), row(6, kTime_Unset)};
    EXPECT_EQ(Competition_Ranks(rows), (std::array<int, 6>{1, 1, 3, 0, 0, 0}));
}

// Shown times are the stored time plus the delay: 12340 + 200 = 12540 gives "12,54", and a split
// of 6000 + 200 gives "6,20". A timed row with an unset split shows "00,00", while coded or
// untimed rows show "---,---". No Time shows like unset, and the dead-heat flag is kept even on an
// untimed row.
TEST(ResultTexts, Rows) {
    Result_Array rows{row(1, 12340, 1, false, 6000),
                      row(2, 12340, 2, true),
                      row(3, kTime_DNF, 3, false, 5000),
                      row(4, kTime_DSQ),
                      row(5, kTime_No_Time, 0, true),
                      row(6, kTime_Unset, 0, false, 7000)};
    const auto t = Result_Texts(rows, 200);
    EXPECT_EQ(t[0], (Result_Row_Texts{"1", "12,54", "6,20", false}));
    EXPECT_EQ(t[1], (Result_Row_Texts{"1", "12,54", "00,00", true}));
    EXPECT_EQ(t[2], (Result_Row_Texts{"---", "DNF", "---,---", false}));
    EXPECT_EQ(t[3], (Result_Row_Texts{"---", "DSQ", "---,---", false}));
    EXPECT_EQ(t[4], (Result_Row_Texts{"---", "---,---", "---,---", true}));
    EXPECT_EQ(t[5], (Result_Row_Texts{"---", "---,---", "---,---", false}));

    // −150 gives "-0,15". 61234 ms is over a minute and gives "1:01,23".
    Result_Array neg{row(1, -150), row(2, 61234), row(3, kTime_Unset), row(4, kTime_Unset), row(5, kTime_Unset),
                     row(6, kTime_Unset)};
    const auto n = Result_Texts(neg, 0);
    EXPECT_EQ(n[0].time, "-0,15");
    EXPECT_EQ(n[1].time, "1:01,23");
}

// The label appears only for a positive delay. Both 0 and negative values give empty text.
TEST(ResultTexts, BoxDelayLabel) {
    EXPECT_EQ(Box_Delay_Text(200), "Box delay = 200ms");
    EXPECT_EQ(Box_Delay_Text(0), "");
    EXPECT_EQ(Box_Delay_Text(-5), "");
}

// Each shown row joins the rank, time and split texts with the row's box and name. The titles are
// copied as given, with "Started at: " put before the start text.
TEST(ResultsShown, TheResultsWindowsRowsComeFromTheArrayAndTheTitles) {
    Result_Array rows{row(5, 12340, 1, false, 6000), row(2, 12340, 2, true), row(3, kTime_DNF),
                      row(1, kTime_Unset), row(4, kTime_Unset), row(6, kTime_Unset)};
    const Results_Shown s =
        Results_To_Show(rows, Heat_Titles{"Spring Cup", "3", "Final", "16.05.2026 14:30:00"}, 200);
    EXPECT_EQ(s.event_name, "Spring Cup");
    EXPECT_EQ(s.heat_id, "3");
    EXPECT_EQ(s.heat_name, "Final");
    EXPECT_EQ(s.started, "Started at: 16.05.2026 14:30:00");
    // rank, box, name, time and split with the 200 ms box delay, dead-heat circle
    EXPECT_EQ(s.rows[0], (Results_Shown::Row{"1", 5, "Dog 5", "12,54", "6,20", false}));
    EXPECT_EQ(s.rows[1], (Results_Shown::Row{"1", 2, "Dog 2", "12,54", "00,00", true}));
    EXPECT_EQ(s.rows[2], (Results_Shown::Row{"---", 3, "Dog 3", "DNF", "---,---", false}));
    EXPECT_EQ(s.rows[5], (Results_Shown::Row{"---", 6, "Dog 6", "---,---", "---,---", false}));
    EXPECT_EQ(s.box_delay, "Box delay = 200ms");
    EXPECT_EQ(Results_To_Show(rows, {}, 0).box_delay, "");  // hidden without a delay
}

// Result(i) indexes the shared array from 1 to 6. Both 0 and 7 throw.
TEST(ResultArray, RowsOneToSix) {
    Result(1).Box = 4;
    EXPECT_EQ(Result_Rows()[0].Box, 4);
    EXPECT_THROW(Result(0), RuntimeError);
    EXPECT_THROW(Result(7), RuntimeError);
    // The array is shared by every test, so it is emptied again to leave box 4 out of later tests.
    Result_Rows() = Result_Array{};
}

}  // namespace
}  // namespace kestrune
