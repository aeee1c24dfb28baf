// Per-heat records (heat_record with nested lane_record), stream records and the
// accessors of other recording kinds.
#include <pugixml.hpp>

#include "core/time_helpers.h"
#include "tests/recording/write_fixture.h"

namespace kestrune::ktest {
namespace {

// Heat and stream records as a multi-heat recording holds them: lane 5 of heat 2 stands
// one level deeper than the others; heat 1 carries a second heat_comment.
const char* kRecords =
    "<num_heats>2</num_heats>"
    "<heat_record id=\"1\"><heat_ID> </heat_ID><heat_comment>first</heat_comment>"
    "<start_local_mill>000</start_local_mill><start_pc_mill>000</start_pc_mill>"
    "<start_hdmi_events>000042</start_hdmi_events><heat_correction_mill>000</heat_correction_mill>"
    "<lane_record id=\"5\"><heat_time_mill>000</heat_time_mill><click_time_mill>000</click_time_mill>"
    "<goal_field>000</goal_field></lane_record><heat_comment>nnn</heat_comment></heat_record>"
    "<heat_record id=\"2\"><heat_ID>H2</heat_ID><heat_comment/>"
    "<start_local_mill>1234</start_local_mill><start_pc_mill>000</start_pc_mill>"
    "<start_hdmi_events>000000</start_hdmi_events><heat_correction_mill>000</heat_correction_mill>"
    "<lanes><lane_record id=\"5\"><heat_time_mill>31250</heat_time_mill><click_time_mill>7</click_time_mill>"
    "<goal_field>88</goal_field></lane_record></lanes></heat_record>"
    "<stream_header id=\"1\"><b_stream_rotated>f</b_stream_rotated></stream_header>"
    "<stream_header id=\"2\"><b_stream_rotated>Y</b_stream_rotated></stream_header>";

class ExtraHeatsTest : public WriteTest {
protected:
    // A new recording whose header document also holds the records above.
    std::unique_ptr<cls_VideoFile_handler> with_records(const std::string& path) {
        // The records are appended only to the in-memory header document, and after initiate has
        // run. The setters tested later still reach the file, because stored_header reads them
        // back from the bytes on disk.
        auto h = make_handler();
        initiate(*h, path);
        pugi::xml_document extra;
        // kRecords has several top-level elements, so it is parsed inside a wrapper and copied
        // child by child. EXPECT is used here because ASSERT cannot return from a function that
        // returns a value.
        EXPECT_TRUE(extra.load_string(("<x>" + std::string(kRecords) + "</x>").c_str()));
        pugi::xml_node root = h->Header().DOM().document_element();
        for (pugi::xml_node n : extra.child("x").children()) root.append_copy(n);
        return h;
    }
};

TEST_F(ExtraHeatsTest, HeatAndLaneValues) {
    auto h = with_records(dir.file("multi.zk3"));
    // The "000042" just below reads as 42, so leading zeros are dropped when a number is read.
    EXPECT_EQ(h->Legacy().Heat_ID(1), "");  // one blank reads as empty
    EXPECT_EQ(h->Legacy().Heat_ID(2), "H2");
    EXPECT_EQ(h->Legacy().Heat_comment(1), "first");
    EXPECT_EQ(h->Start_HDMI_events(1), 42);
    EXPECT_EQ(h->Legacy().Start_local_Mill_Time(2), 1234);

    // Lane 5 of heat 2 is found at its depth; heat 1 has its own lane 5.
    EXPECT_EQ(h->Legacy().Heat_result(2, 5), 31250);
    EXPECT_EQ(h->Legacy().Heat_time(2, 5), 31250);
    EXPECT_EQ(h->Legacy().Heat_Clicktime(2, 5), 7);
    EXPECT_EQ(h->Legacy().Heat_Goalfield(2, 5), 88);
    EXPECT_EQ(h->Legacy().Heat_result(1, 5), 0);

    // A negative click time and a goal field of 1200 are stored as given. Heat 1 holds two
    // heat_comment elements: the reader gave the first ("first") above, and after the write it
    // reads back the new text.
    h->Legacy().Heat_time(1, 5, 888888);
    h->Legacy().Heat_Clicktime(1, 5, -5);
    h->Legacy().Heat_Goalfield(1, 5, 1200);
    h->Legacy().Heat_comment(1, "new comment");
    h->Legacy().Heat_ID(1, "Final");
    h->Legacy().Start_PC_Mill_time(1, 99);
    EXPECT_EQ(h->Legacy().Heat_result(1, 5), 888888);
    EXPECT_EQ(h->Legacy().Heat_Clicktime(1, 5), -5);
    EXPECT_EQ(h->Legacy().Heat_Goalfield(1, 5), 1200);
    EXPECT_EQ(h->Legacy().Heat_comment(1), "new comment");
    EXPECT_EQ(h->Legacy().Heat_ID(1), "Final");
    EXPECT_EQ(h->Legacy().Start_PC_Mill_time(1), 99);
    EXPECT_EQ(h->Legacy().Heat_result(2, 5), 31250);  // the other heat is untouched

    // Records that do not exist fail to the caller; a heat ID is a user text.
    EXPECT_THROW(h->Legacy().Heat_result(3, 5), RuntimeError);
    EXPECT_THROW(h->Legacy().Heat_result(2, 6), RuntimeError);
    EXPECT_THROW(h->Legacy().Heat_ID(3, "x"), RuntimeError);
    EXPECT_THROW(h->Legacy().Heat_ID(1, std::string(256, 'h')), RuntimeError);
    EXPECT_EQ(h->Legacy().Heat_ID(1), "Final");
}

TEST_F(ExtraHeatsTest, ReadersGiveZeroWithoutAFileNameOrRecord) {
    auto h = make_handler();
    h->Header().Create_Header();
    // On a bare header from Create_Header, the start readers and Heat_time give 0. Heat_result
    // throws for the same missing lane, and Clear_Heats throws because num_heats is absent.
    EXPECT_EQ(h->Start_HDMI_events(1), 0);  // no records at all
    EXPECT_EQ(h->Legacy().Heat_time(1, 5), 0);
    EXPECT_EQ(h->Legacy().Start_local_Mill_Time(1), 0);
    EXPECT_EQ(h->Legacy().Start_PC_Mill_time(1), 0);
    EXPECT_THROW(h->Legacy().Heat_result(1, 5), RuntimeError);
    EXPECT_THROW(h->Legacy().Clear_Heats(), RuntimeError);  // no heat count
}

TEST_F(ExtraHeatsTest, StartsAndCorrectionsAreStoredInTheFile) {
    const std::string path = dir.file("multi.zk3");
    auto h = with_records(path);
    // With the tick at 4000000, Set_Multi_Start stores that as start_pc_mill. start_local_mill
    // must equal the Get_Local_Mill value read just before the call.
    env.clock.set_tick(4000000);
    const int32_t local = Get_Local_Mill();
    h->Legacy().Set_Multi_Start(2);
    h->Legacy().Heat_Start_Correction(1, -40);
    auto doc = stored_header(read_bytes(path));
    pugi::xml_node rec2 = doc->DOM().select_node("//heat_record[@id='2']").node();
    EXPECT_EQ(std::string(rec2.child("start_local_mill").text().get()), std::to_string(local));
    EXPECT_EQ(std::string(rec2.child("start_pc_mill").text().get()), "4000000");
    EXPECT_EQ(std::string(doc->DOM().select_node("//heat_record[@id='1']/heat_correction_mill").node().text().get()),
              "-40");
    EXPECT_EQ(h->Legacy().Heat_Start_Correction(1), -40);

    // Clear_Multi_Start zeroes both start times of one heat only. Clear_Heats then zeroes the
    // start_local values of both heats.
    h->Legacy().Clear_Multi_Start(2);
    EXPECT_EQ(h->Legacy().Start_local_Mill_Time(2), 0);
    EXPECT_EQ(h->Legacy().Start_PC_Mill_time(2), 0);
    h->Legacy().Start_local_mill(1, 5);
    h->Legacy().Start_local_mill(2, 6);
    h->Legacy().Clear_Heats();
    EXPECT_EQ(h->Legacy().Start_local_Mill_Time(1), 0);
    EXPECT_EQ(h->Legacy().Start_local_Mill_Time(2), 0);

    // Update_Heat_ID writes through to the stored header, as the read from disk shows.
    h->Legacy().Update_Heat_ID(2, "Semi");
    EXPECT_EQ(std::string(stored_header(read_bytes(path))->DOM().select_node("//heat_record[@id='2']/heat_ID").node().text().get()),
              "Semi");
}

TEST_F(ExtraHeatsTest, StreamRotation) {
    const std::string path = dir.file("streams.zk3");
    auto h = with_records(path);
    // b_stream_rotated "f" reads false and "Y" reads true. A stream number without a record
    // throws.
    EXPECT_FALSE(h->Legacy().Stream_rotated(1));
    EXPECT_TRUE(h->Legacy().Stream_rotated(2));  // "Y" reads true
    EXPECT_THROW(h->Legacy().Stream_rotated(3), RuntimeError);
    // Setting rotated changes stream 1's record, and the file then stores it as "t".
    h->Legacy().rotated(true);
    EXPECT_TRUE(h->Legacy().Stream_rotated(1));
    auto doc = stored_header(read_bytes(path));
    EXPECT_EQ(std::string(doc->DOM().select_node("//stream_header[@id='1']/b_stream_rotated").node().text().get()), "t");
}

TEST_F(ExtraHeatsTest, AccessorsOfOtherKinds) {
    const std::string path = dir.file("plain.zk3");
    auto h = make_handler();
    initiate(*h, path);
    const Bytes before = read_bytes(path);
    // A plain .zk3 holds no AVI header, so Force_Framerate throws for 25 and for 0. It throws
    // whether the file is closed or held for appending, and the file bytes stay the same.
    EXPECT_THROW(h->Legacy().Force_Framerate(25), RuntimeError);  // no AVI header is held
    EXPECT_THROW(h->Legacy().Force_Framerate(0), RuntimeError);
    h->Open_zk3_for_Append();
    EXPECT_THROW(h->Legacy().Force_Framerate(25), RuntimeError);
    h->Close_File();
    EXPECT_EQ(read_bytes(path), before);
    // The accessors that belong to other recording kinds give zero, empty or false on a .zk3
    // object.
    EXPECT_EQ(h->Legacy().JUNK_pos(), 0);
    EXPECT_EQ(h->Legacy().Hash_atype(), "");
    EXPECT_FALSE(h->Legacy().Linear_buffer());
    EXPECT_EQ(h->Legacy().xTime_stamp(), 0);
}

}  // namespace
}  // namespace kestrune::ktest
