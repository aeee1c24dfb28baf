// Storing clicks into a recording written by the program's writer: the header values after
// each kind of click read back from the file's bytes, the frame slots untouched, and a click
// that fails half-way changing neither the document nor the file.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstring>
#include <string>

#include "race/result_array.h"
#include "race/time_setting.h"
#include "tests/race/viewing_fixture.h"

namespace kestrune::ktest {
namespace {

// The stored file starts with a header block of this many bytes; the frame slots begin right after
// it, so a click that only rewrites the header leaves every byte from here on unchanged.
constexpr size_t kHeaderBlock = 32016;

// The header document stored in the file's first block, parsed on its own.
struct Stored_Header {
    // Parses only the header block: it starts at the first "<?xml" and stops at the first NUL
    // after it, or at the end of the block if there is none, so padding after the document is
    // never handed to the parser.
    explicit Stored_Header(const Bytes& b) {
        const std::string block(reinterpret_cast<const char*>(b.data()), std::min(b.size(), kHeaderBlock));
        const size_t at = block.find("<?xml");
        const size_t end = block.find('\0', at);
        doc.load_buffer(block.data() + at, (end == std::string::npos ? block.size() : end) - at);
    }
    // Finds the child element of the box whose id attribute is b; a missing box or child gives
    // pugixml's empty text, so the comparison fails instead of crashing.
    std::string box(int b, const char* child) const {
        return doc.select_node(("//box[@id='" + std::to_string(b) + "']/" + child).c_str()).node().text().get();
    }
    pugi::xml_document doc;
};

// Every byte after the header block. The file must be at least one header block long.
Bytes slots_of(const Bytes& b) { return Bytes(b.begin() + kHeaderBlock, b.end()); }

class TimeSettingTest : public ViewingTest {
protected:
    // Writes eight frames, 40 ms apart from tick 1004000, with the heat started at 1000000. The
    // handler is opened before the snapshot is taken, so later comparisons see only what the
    // clicks write.
    void SetUp() override {
        ViewingTest::SetUp();
        path = dir.file("heat.zk3");
        Heat_Recording_Spec s;
        s.ticks = even_ticks(8, 1004000, 40);
        s.start_tick = "1000000";
        write_heat_recording(path, s);
        ASSERT_TRUE(file.Open_File(path));
        before = file_bytes(path);
    }
    std::string path;
    cls_VideoFile_handler file;
    Bytes before;
};

TEST_F(TimeSettingTest, EachKindOfClick) {
    struct Case {
        const char* what;
        Time_Click click;
        int box;
        const char* heat_time;
        const char* frame;
        const char* click_tick;
        const char* dead_heat;
        const char* split_time;
        const char* split_frame;
    } cases[] = {
        {"goal", {2, 4822, false, 9, 1234567, false, {}}, 2, "4822", "9", "1234567", "False", "000000", "000000"},
        {"goal again keeps the last", {2, 4862, false, 11, 1234999, false, {}}, 2, "4862", "11", "1234999", "False",
         "000000", "000000"},
        {"dead heat", {3, 4862, false, 11, 1235100, true, {}}, 3, "4862", "11", "1235100", "True", "000000",
         "000000"},
        {"goal clears an earlier dead heat", {3, 4900, false, 12, 1235200, false, {}}, 3, "4900", "12", "1235200",
         "False", "000000", "000000"},
        {"DNF", {4, 5000, false, 13, 1235300, false, No_Time_Kind::DNF}, 4, "888886", "13", "1235300", "False",
         "000000", "000000"},
        {"DSQ", {5, 5000, false, 14, 1235400, false, No_Time_Kind::DSQ}, 5, "888887", "14", "1235400", "False",
         "000000", "000000"},
        {"no time", {6, 5000, false, 15, 1235500, false, No_Time_Kind::No_Time}, 6, "888888", "15", "1235500",
         "False", "000000", "000000"},
        {"no rank", {1, 5000, false, 3, 1235600, false, No_Time_Kind::No_Rank}, 1, "888888", "3", "1235600",
         "False", "000000", "000000"},
        {"split", {2, 2410, true, 5, 999, true, No_Time_Kind::DNF}, 2, "4862", "11", "1234999", "False", "2410",
         "5"},
        {"negative goal", {5, -198, false, 1, 1235700, false, {}}, 5, "-198", "1", "1235700", "False", "000000",
         "000000"},
    };
    // The cases run in order on one file, so each builds on the ones before it. The split click on
    // box 2 still reads back the second goal's 4862, 11 and 1234999 with dead heat False: its own
    // dead-heat flag and DNF kind write nothing. Only the split time and frame change.
    for (const Case& c : cases) {
        Store_Time_Click(file, c.click);
        const Bytes now = file_bytes(path);
        // The header is rewritten in place inside its block, so the file's length stays the same.
        ASSERT_EQ(now.size(), before.size()) << c.what;
        EXPECT_TRUE(slots_of(now) == slots_of(before)) << c.what << ": frame slots changed";
        const Stored_Header h(now);
        EXPECT_EQ(h.box(c.box, "dog_heat_time"), c.heat_time) << c.what;
        EXPECT_EQ(h.box(c.box, "dog_heat_frame"), c.frame) << c.what;
        EXPECT_EQ(h.box(c.box, "dog_heat_click_time"), c.click_tick) << c.what;
        EXPECT_EQ(h.box(c.box, "dog_dead_heat"), c.dead_heat) << c.what;
        EXPECT_EQ(h.box(c.box, "dog_split_time"), c.split_time) << c.what;
        EXPECT_EQ(h.box(c.box, "dog_split_frame"), c.split_frame) << c.what;
    }
    EXPECT_TRUE(reports.empty());

    // The result array read back from the header ranks them.
    Result_Array rows;
    Load_Result_Array(rows, file);
    Sort_Result_Array(rows);
    std::vector<int> order;
    for (const auto& r : rows) order.push_back(r.Box);
    // The order traced: box 5 at -198, box 2 at 4862, box 3 at 4900, then box 4 with code 888886.
    // Boxes 6 and 1 both have 888888, and 6 comes first because its click tick of 1235500 is
    // before 1235600.
    EXPECT_EQ(order, (std::vector<int>{5, 2, 3, 4, 6, 1}));  // equal codes by the earlier click
    // rows[1] is box 2, and its split comes from the "split" case.
    EXPECT_EQ(rows[1].Split, 2410);
    EXPECT_EQ(rows[1].Name, "Dog 2");
}

TEST_F(TimeSettingTest, ClearAllResults) {
    // Box 2 gets a goal marked as a dead heat, then a split at frame 4, so the clear has every
    // field to reset.
    Store_Time_Click(file, {2, 4822, false, 9, 1234567, true, {}});
    Store_Time_Click(file, {2, 2000, true, 4, 0, false, {}});
    Clear_Stored_Results(file);
    const Bytes now = file_bytes(path);
    EXPECT_TRUE(slots_of(now) == slots_of(before));
    const Stored_Header h(now);
    for (int b = 1; b <= 8; ++b) {
        EXPECT_EQ(h.box(b, "dog_heat_time"), "0") << b;
        EXPECT_EQ(h.box(b, "dog_split_time"), "0") << b;
        EXPECT_EQ(h.box(b, "dog_heat_frame"), "0") << b;
        EXPECT_EQ(h.box(b, "dog_heat_click_time"), "0") << b;
        EXPECT_EQ(h.box(b, "dog_dead_heat"), "False") << b;
    }
    EXPECT_EQ(h.box(2, "dog_split_frame"), "4");  // split frames stay
}

TEST_F(TimeSettingTest, BoxOutsideOneToSixChangesNothing) {
    EXPECT_THROW(Store_Time_Click(file, {7, 100, false, 1, 1, false, {}}), RuntimeError);
    EXPECT_THROW(Store_Time_Click(file, {0, 100, false, 1, 1, false, {}}), RuntimeError);
    // Both rejected boxes leave the file byte for byte as it was written.
    EXPECT_TRUE(file_bytes(path) == before);
}

TEST_F(TimeSettingTest, ClickFailingHalfWaySetsNothing) {
    // A header whose box 3 has lost its goal-frame element: the goal time would be
    // set before the frame fails.
    pugi::xml_node n = file.Header().DOM().select_node("//box[@id='3']/dog_heat_frame").node();
    ASSERT_TRUE(n);
    n.parent().remove_child(n);
    // The snapshot is taken after the element is removed, so the checks below measure only what
    // the failing click leaves behind.
    const std::string doc_before = file.Header().XML_string();
    EXPECT_THROW(Store_Time_Click(file, {3, 4822, false, 9, 1234567, false, {}}), RuntimeError);
    EXPECT_EQ(file.Header().XML_string(), doc_before);
    // A goal time of 0 shows that the time set before the failure was taken back.
    EXPECT_EQ(file.Kest_Heat_time(3, false), 0);
    EXPECT_TRUE(file_bytes(path) == before);

    // Clearing meets the same missing element and must also leave both the document and the file
    // untouched.
    EXPECT_THROW(Clear_Stored_Results(file), RuntimeError);
    EXPECT_EQ(file.Header().XML_string(), doc_before);
    EXPECT_TRUE(file_bytes(path) == before);
}

}  // namespace
}  // namespace kestrune::ktest
