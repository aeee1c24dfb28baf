// The recording object's properties of other sports and of swing analysis: what each
// forwards to, which ones write the header back into the file, the impact and trim
// operations per recording kind, and the playback timing and synchronisation arithmetic
// (expected values worked out by hand).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/recording/read_fixture.h"
#include "tests/support/byte_checks.h"
#include "tests/support/locale_text.h"

namespace kestrune::ktest {
namespace {

// Sections of other sports, added by hand to a recording's header text.
const char* const kExtraFileData =
    "<stream_header id=\"1\"><b_stream_active>f</b_stream_active><b_stream_rotated>f</b_stream_rotated>"
    "<offset_fields>000</offset_fields><sel_start>000</sel_start><sel_end>000</sel_end>"
    "<camera_pos>1</camera_pos><model_filename>pro.avi</model_filename><selrect_top>000</selrect_top>"
    "<selrect_bottom>000</selrect_bottom><selrect_left>000</selrect_left><selrect_right>000</selrect_right>"
    "<model_x_offset>5</model_x_offset><model_y_offset>-6</model_y_offset><model_size_factor>120</model_size_factor>"
    "<camera_ID>000</camera_ID></stream_header>"
    "<stream_header id=\"2\"><b_stream_active>f</b_stream_active><b_stream_rotated>Y</b_stream_rotated>"
    "<offset_fields>000</offset_fields><camera_pos>2</camera_pos><selrect_top>10</selrect_top>"
    "<selrect_bottom>110</selrect_bottom><selrect_left>20</selrect_left><selrect_right>220</selrect_right>"
    "</stream_header><event_name>old</event_name>";
// The lanes section stores lane_x_3 as 100000, beyond 16 bits, for the overflow check; must_print
// and selection_box are empty elements.
const char* const kExtraSections =
    "<lanes><start_lane>1</start_lane><num_lanes>6</num_lanes><b_lanes_locked>False</b_lanes_locked>"
    "<b_show_goalline>False</b_show_goalline><goal_x_1>0</goal_x_1><goal_y_1>0</goal_y_1><goal_x_2>0</goal_x_2>"
    "<goal_y_2>0</goal_y_2><lane_x_3>100000</lane_x_3><lane_y_3>-7</lane_y_3></lanes>"
    "<golf><player_name>xxx</player_name><player_comment>xxx</player_comment><impact_field>000</impact_field>"
    "<top_field>000</top_field><must_print/><selection_box/><trimmed_start_field>000</trimmed_start_field>"
    "<trimmed_end_field>000</trimmed_end_field></golf>";

// Recordings in these cases carry the other-sports sections inserted into an ordinary fixture
// header.
class SportsAccessors : public ReadTest {
protected:
    // A recording of `frames` frames whose header also holds the sections above.
    std::string make(int frames = 5, const std::string& name = "golf.zk3") {
        // 32 by 24 frames; only the header text is changed after this.
        Zk3Recording rec = make_zk3_recording(frames, 32, 24);
        std::string text = zk3_header_text(rec);
        const size_t fd = text.find("</file_data>");
        // Inserting before </file_data> puts both stream headers and event_name inside file_data;
        // stream 2's rectangle (top 10, bottom 110, left 20, right 220) gives the 200 by 100
        // stream read later.
        text.insert(fd, kExtraFileData);
        const size_t end = text.find("</ZKX_header>");
        // The lanes and golf sections go in as last children of the root element.
        text.insert(end, kExtraSections);
        rec.xml = text;
        return write(rec, name);
    }
    // The legacy side of the fixture's handler; it acts on the same open recording.
    cls_VideoFile_legacy& L() { return handler.Legacy(); }

    // The header document of the file as stored now, through a second object.
    template <class F>
    auto stored(const std::string& path, F&& read) {
        // A second handler opens the path on its own, so what it reads is what reached the disk
        // and not the first object's memory; the fixture's handler stays open meanwhile.
        cls_VideoFile_handler other;
        EXPECT_TRUE(other.Open_File(path));
        return read(other.Legacy(), other);
    }
};

TEST_F(SportsAccessors, RewritingPropertiesReachTheFile) {
    const std::string path = make();
    ASSERT_TRUE(handler.Open_File(path));
    struct Case {
        const char* name;
        std::function<void()> set;
        std::function<std::string(cls_VideoFile_legacy&, cls_VideoFile_handler&)> read;
        const char* expected;
    };
    using Lg = cls_VideoFile_legacy;
    using Hd = cls_VideoFile_handler;
    // The cases run in order on one open handler, so each later case opens a file that the earlier
    // ones already rewrote.
    const std::vector<Case> cases = {
        {"Lanes_locked", [&] { L().Lanes_locked(true); }, [](Lg& l, Hd&) { return std::to_string(l.Lanes_locked()); }, "1"},
        {"Lane_count", [&] { L().Lane_count(8); }, [](Lg& l, Hd&) { return std::to_string(l.Lane_count()); }, "8"},
        {"Fix_Goal_Line", [&] { L().Fix_Goal_Line(1, 2, 3, 4); },
         [](Lg& l, Hd&) {
             int16_t a = 0, b = 0, c = 0, d = 0;
             // Fills the four values through its reference arguments in the same order
             // Fix_Goal_Line took them.
             l.Get_Goalline(a, b, c, d);
             return std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + "," + std::to_string(d);
         },
         "1,2,3,4"},
        {"Event_name", [&] { L().Event_name("Open 2026"); }, [](Lg&, Hd& h) { return std::string(h.Header().DOM().select_node("//event_name").node().child_value()); },
         "Open 2026"},
        {"Set_Selrect_stream1", [&] { L().Set_Selrect_stream1(200, 10, 300, 20); },
         [](Lg&, Hd& h) {
             // Reading b, l, r, t back as 200, 10, 300, 20 shows that Set_Selrect_stream1 takes
             // bottom, left, right and top in that order.
             Cls_XML_header& x = h.Header();
             return std::to_string(x.Selection_Rectangle(1, "b")) + "," + std::to_string(x.Selection_Rectangle(1, "l")) +
                    "," + std::to_string(x.Selection_Rectangle(1, "r")) + "," + std::to_string(x.Selection_Rectangle(1, "t"));
         },
         "200,10,300,20"},
        {"Player_name", [&] { L().Player_name("Bo Lind"); }, [](Lg& l, Hd&) { return l.Player_name(); }, "Bo Lind"},
        {"Update_Player_Comment", [&] { L().Update_Player_Comment("ignored.zk3", "smooth"); },
         [](Lg& l, Hd&) { return l.Player_Comment(); }, "smooth"},
        {"Set_Specific_Impact_Field", [&] { L().Set_Specific_Impact_Field(140); },
         [](Lg& l, Hd&) { return std::to_string(l.Impact_field()); }, "140"},
        {"Set_Specific_Top_Frame", [&] { L().Set_Specific_Top_Frame(90); },
         [](Lg& l, Hd&) { return std::to_string(l.Top_field()); }, "90"},
        {"Set_Frames_no", [&] { L().Set_Frames_no(3); }, [](Lg&, Hd& h) { return std::to_string(h.num_Frames()); }, "3"},
    };
    for (const Case& c : cases) {
        c.set();
        EXPECT_EQ(stored(path, c.read), c.expected) << c.name;
    }
}

TEST_F(SportsAccessors, ForwardingPropertiesChangeOnlyTheDocument) {
    const std::string path = make();
    ASSERT_TRUE(handler.Open_File(path));
    // Taken after opening, so the last check compares against what opening left on disk.
    const std::vector<uint8_t> before = read_file_bytes(path);
    // No element: both directions raise.
    EXPECT_EQ(error_of([&] { L().Lanes_flipped(true); }), 91);
    EXPECT_EQ(error_of([&] { L().Lanes_flipped(); }), 91);
    L().Num_Lanes(4);
    EXPECT_EQ(L().Lane_count(), 4);
    L().Start_Lane_Zero(true);
    // Setting Start_Lane_Zero makes the start lane 0, and clearing it gives 1 again.
    EXPECT_EQ(L().Start_lane(), 0);
    EXPECT_TRUE(L().Start_Lane_Zero());
    L().Start_Lane_Zero(false);
    EXPECT_EQ(L().Start_lane(), 1);
    EXPECT_EQ(L().LaneY(3), -7);
    EXPECT_EQ(error_of([&] { L().LaneX(3); }), err::Overflow);  // 100000 is no 16-bit number
    // The x coordinate 12 replaces the stored 100000, after which LaneX(3) reads without overflow.
    L().File_Lane_Pos(3, 12, 13);
    EXPECT_EQ(L().LaneX(3), 12);
    L().Show_goalline(true);
    EXPECT_TRUE(L().Show_goalline());
    // Shown_Goalline reads the same value Show_goalline set.
    EXPECT_TRUE(L().Shown_Goalline());
    L().Camera_pos(2, 3);
    EXPECT_EQ(L().Camera_pos(2), 3);
    L().Stream_Offset(2, 5);
    EXPECT_EQ(L().Stream_Offset(2), 5);
    L().Stream_Offset(4, 9);  // streams 1 to 3 only: nothing, no error
    L().Selection_start(120);
    L().Selection_end(480);
    EXPECT_EQ(L().Selection_start(), 120);
    EXPECT_EQ(L().Selection_end(), 480);
    // The model values come from stream 1 in the inserted file data: size factor 120, offsets 5
    // and -6, file pro.avi.
    EXPECT_FLOAT_EQ(L().model_size_factor(), 120.0f);
    EXPECT_EQ(L().model_X_offset(), 5);
    EXPECT_EQ(L().model_Y_offset(), -6);
    EXPECT_EQ(L().Model_FileName(), "pro.avi");
    L().Trimmed_start(3);
    L().Trimmed_end(9);
    EXPECT_EQ(L().Trimmed_start(), 3);
    EXPECT_EQ(L().Trimmed_end(), 9);
    L().Must_Print("winner");
    EXPECT_EQ(L().Must_Print(), "winner");
    L().Selection_box("10,10,20,20");
    EXPECT_EQ(L().Selection_box(), "10,10,20,20");
    EXPECT_EQ(L().SpecApp(), "None");
    // Every call above changes only the document in memory; the file bytes stay as they were after
    // opening.
    EXPECT_EQ(read_file_bytes(path), before) << "none of them writes the file";
}

TEST_F(SportsAccessors, StreamsByPictureposition) {
    ASSERT_TRUE(handler.Open_File(make()));
    // The header counts one stream and stream 1 is marked inactive.
    EXPECT_EQ(L().Active_Streams(), 0);  // num_streams is 1; stream 1 is not active
    L().Force_num_Streams(2);
    // Read after Force_num_Streams, so that stream 2's record is read as well.
    L().Read_Stream_Info();
    EXPECT_EQ(L().Stream_Info(2).Rotated, 1);  // "Y"
    EXPECT_EQ(L().Stream_Info(2).Width, 200);
    EXPECT_EQ(L().Stream_Info(2).Height, 100);
    EXPECT_EQ(L().stream_from_pos(2), 2);
    // Takes a picture position; stream_from_pos maps position 2 to stream 2, and only that
    // stream's header flag becomes active.
    L().Set_stream_active(2, true);  // the stream shown at position 2
    EXPECT_TRUE(L().pos_Active(2));
    EXPECT_TRUE(handler.Header().Stream_Active(2));
    EXPECT_FALSE(handler.Header().Stream_Active(1));
    L().Set_stream_active(5, true);  // no stream there: nothing
    handler.Header().Streams_no(2);
    // With the header's stream count also at 2, the one active stream is counted.
    EXPECT_EQ(L().Active_Streams(), 1);
    // Stream 1 has an empty rectangle: no selection.
    EXPECT_FALSE(L().has_selrect());
    L().Set_Selrect_stream1(110, 20, 220, 10);
    // Read again, so the object sees the rectangle that was just stored.
    L().Read_Stream_Info();
    EXPECT_TRUE(L().has_selrect());
    EXPECT_EQ(L().SelRect_top(), 10);
    EXPECT_EQ(L().SelRect_left(), 20);
    EXPECT_EQ(L().SelRect_right(), 220);
    EXPECT_EQ(L().SelRect_bottom(), 110);
    // Width 220 - 20 = 200 and height 110 - 10 = 100.
    EXPECT_EQ(L().SelRect_width(), 200);
    EXPECT_EQ(L().Selrect_Height(), 100);
    // Positions 0 and 7 both raise a subscript-range error.
    for (int16_t pos : {int16_t(0), int16_t(7)}) EXPECT_EQ(error_of([&] { L().Pos_In_File(pos); }), err::SubscriptRange);
    EXPECT_FALSE(L().Pos_In_File(1));
    // After this, positions 1 and 2 of the two streams are marked present and position 3 is not.
    L().Set_Multi_Stream_Size();
    EXPECT_TRUE(L().Pos_In_File(1));
    EXPECT_TRUE(L().Pos_In_File(2));
    EXPECT_FALSE(L().Pos_In_File(3));
}

TEST_F(SportsAccessors, ByKindOfRecording) {
    struct Case {
        const char* suffix;
        bool dv_header;
        bool impact_stored;  // Set_Specific_Impact_Field stores its argument
    };
    // The header rewrite after each store reaches no file here: its trap reports that.
    G_compiled = true;
    // sdv, zk1 and zk2 have a DV header; among the kinds checked past the skip below, only avi
    // keeps the stored impact field.
    const Case cases[] = {{"zk3", false, true}, {"avi", false, true}, {"dv", false, false},
                          {"zk4", false, false}, {"sdv", true, false}, {"zk1", true, true}, {"zk2", true, true}};
    for (const Case& c : cases) {
        cls_VideoFile_handler h;
        // Only the name is set; the suffix alone decides the kind, and no file is opened.
        h.File_name(dir.file(std::string("kind.") + c.suffix));
        EXPECT_EQ(h.Legacy().Has_DV_Header(), c.dv_header) << c.suffix;
        // Rewriting a .zk1, .zk2 or .zk3 recording needs the file (the .zk3 case is above).
        const std::string sfx = c.suffix;
        if (sfx == "zk1" || sfx == "zk2" || sfx == "zk3") continue;
        // The document is supplied directly with impact 7, so a refused store leaves 7 to be read.
        h.Header().XML_string(std::string("<ZKX_header><golf><impact_field>7</impact_field></golf></ZKX_header>"));
        h.Legacy().Set_Specific_Impact_Field(140);
        EXPECT_EQ(h.Header().Impact_field(), c.impact_stored ? 140 : 7) << c.suffix;
    }
    // The selection range of an .sdv recording lives in its DV header record: without a
    // record held the rewrite is refused and said; a kind without a header document reads 0.
    cls_VideoFile_handler sdv;
    sdv.File_name(dir.file("kind.sdv"));
    env.prompter.clear();
    sdv.Legacy().Selection_start(5);
    // rfind at position 0 returning 0 is a starts-with test on the prompter's last message.
    EXPECT_EQ(env.prompter.last_message().rfind("Error rewrite DV header", 0), 0u) << env.prompter.last_message();
    cls_VideoFile_handler avi;
    avi.File_name(dir.file("kind.avi"));
    // An avi handler with no document reads selection start 0 instead of raising.
    EXPECT_EQ(avi.Legacy().Selection_start(), 0);
}

TEST_F(SportsAccessors, TrimmedRangeCountsFromTheOpeningsFrames) {
    ASSERT_TRUE(handler.Open_File(make(5)));
    ASSERT_EQ(handler.num_Frames(), 5);
    L().Swing().Start_Offset = 2;
    // With 5 frames at opening, a start offset of 2 leaves 3.
    L().Calculate_Number_of_Fields();
    EXPECT_EQ(handler.num_Frames(), 3);
    // The count starts again from the 5 frames found at opening, so it still gives 3.
    L().Calculate_Number_of_Fields();
    EXPECT_EQ(handler.num_Frames(), 3) << "a second count does not trim again";
    L().Swing().End_Mark = 4;
    // An end mark of 4 with the start offset of 2 leaves 2 frames.
    L().Set_End_frame();
    EXPECT_EQ(handler.num_Frames(), 2);
    L().Swing().End_Mark = 0;
    L().Swing().Start_Offset = 0;
    // With both marks back at 0, the full 5 frames return.
    L().Clear_Start_Frame();
    EXPECT_EQ(handler.num_Frames(), 5);
    // The selection marks went into stream 1 of the file.
    handler.Make_RGB_Field(3);
    // Field 3 was made current just before, and that is the value stored as stream 1's selection
    // start in the file.
    L().Set_Start_frame();
    EXPECT_EQ(stored(handler.File_name(), [](cls_VideoFile_legacy&, cls_VideoFile_handler& h) {
                  return h.Header().Selection_start(1);
              }),
              3);
}

TEST_F(SportsAccessors, PlaybackTimingAndSynchronisation) {
    ASSERT_TRUE(handler.Open_File(make(5)));  // interlaced: 40 ms frames, 20 ms fields, 10 fields
    auto& s = L().Swing();
    s.Play_Time = 1500;
    EXPECT_FLOAT_EQ(L().Player_Time(), 1500);
    EXPECT_FALSE(L().has_Base_Time());
    // Takes the current play time, 1500, as the base, so Player_Time reads 0 from then on.
    L().Set_Base_time(true);
    EXPECT_FLOAT_EQ(L().Player_Time(), 0);
    EXPECT_TRUE(L().has_Base_Time());
    s.Effective_Time = 1735.5f;
    // Effective time is also measured from the base: 1735.5 - 1500 = 235.5.
    EXPECT_FLOAT_EQ(L().Player_Effective_Time(), 235.5f);
    EXPECT_EQ(L().Effective_time(), 1736);  // half to even
    s.Effective_Time = 1234.5f;
    EXPECT_EQ(L().Effective_time(), 1234);
    // 1234 ms shows as 1.23 seconds, compared through shown() from the locale text helper.
    EXPECT_EQ(L().Formatted_Time(), shown("1.23"));
    L().Set_Base_time(false);
    EXPECT_FALSE(L().has_Base_Time());
    s.Percentage = 42;
    EXPECT_EQ(L().Percentage(), 42);

    struct Sync {
        bool deinterlaced;
        float time;
        int16_t start_offset;
        int32_t result;
    };
    // Each row is deinterlaced flag, time in ms, start offset and the expected Synch_time result.
    for (const Sync& c : {Sync{true, 50, 0, 2}, Sync{true, 70, 0, 4}, Sync{true, 70, 3, 4}, Sync{false, 100, 0, 4},
                          Sync{false, 60, 0, 2}, Sync{false, 100, 3, 6}, Sync{false, 0, 1, 1}}) {
        s.Deinterlaced = c.deinterlaced;
        s.Start_Offset = c.start_offset;
        EXPECT_EQ(L().Synch_time(c.time), c.result) << c.deinterlaced << " " << c.time << " " << c.start_offset;
    }
    s.Deinterlaced = true;
    EXPECT_EQ(L().Synch_percentage(50), 2);  // frames 5 x 50 % = 2.5 -> 2
    // The 10 fields of the recording at 50 % give field 5; at 70 % the next check gives field 7.
    EXPECT_EQ(s.Synch_Field, 5);
    EXPECT_EQ(L().Synch_percentage(70), 4);  // 3.5 -> 4
    EXPECT_EQ(s.Synch_Field, 7);
    s.Deinterlaced = false;
    // Without deinterlacing no percentage is computed and the optional stays empty.
    EXPECT_FALSE(L().Synch_percentage(50).has_value());

    L().Video_Offset(3);
    struct Model {
        int16_t frame, result;
    };
    for (const Model& m : {Model{4, 7}, Model{-10, 1}, Model{100, 10}, Model{7, 10}}) {
        // With offset 3, frame 4 gives 7 and frame 7 gives 10, while -10 and 100 stay within 1 and
        // 10.
        EXPECT_EQ(L().Synch_model(m.frame), m.result) << m.frame;
    }
    L().set_Synchtype(2);
    EXPECT_EQ(L().Synch_type(), 2);

    // The impact time in 32 bits: 30000 x 20 does not fit 16 bits.
    s.Impact_Pos = 30000;
    s.Impact_Factor = 20;
    EXPECT_EQ(L().Impact_Time(), 600000);
    s.Impact_Factor = 200000;
    // 30000 x 200000 is 6000000000, beyond 32 bits, so the call raises an overflow.
    EXPECT_EQ(error_of([&] { L().Impact_Time(); }), err::Overflow);
    EXPECT_EQ(L().model_Frame(), 0);
    EXPECT_EQ(L().Weight_percent(), 0);
    EXPECT_EQ(L().Club_Speed(), 0);

    s.In_Store_Second = 9;
    s.In_Store_Flags = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    // Resets In_Store_Second and the flag at index 2 but leaves the flag at index 3 at 1.
    L().Clear_in_Store();
    EXPECT_EQ(s.In_Store_Second, 0);
    EXPECT_EQ(s.In_Store_Flags[2], 0);
    EXPECT_EQ(s.In_Store_Flags[3], 1);

    // Closing clears the members.
    handler.Close_File();
    EXPECT_FLOAT_EQ(L().Swing().Play_Time, 0);
    // Without periods (nothing open) the division fails; the trap reports it and gives 0.
    G_compiled = true;
    // The trap reports the error under the name shown below, and Synch_time returns 0.
    EXPECT_EQ(L().Synch_time(100), 0);
    EXPECT_TRUE(env.errors.reported("Synch_time of Class Module cls_AVI_handler"));
}

// These values live in the object alone; no file is opened here.
TEST_F(SportsAccessors, ValuesKeptByTheObject) {
    L().Overlay(2);
    L().Blend_faktor(50);
    L().Tolerances(1, 2, 3);
    L().flip(1);
    L().Player_index(4);
    EXPECT_EQ(L().Overlay_Kind(), 2);
    EXPECT_EQ(L().Blend_Faktor_Value(), 50);
    // The three tolerances are kept in argument order from index 0, so index 2 holds the third, 3.
    EXPECT_EQ(L().Tolerance_Values()[2], 3);
    EXPECT_EQ(L().flip(), 1);
    EXPECT_EQ(L().p_index(), 4);
    EXPECT_EQ(L().Lap_Count(), 0);
    EXPECT_FALSE(L().is_Start_Cam());
    EXPECT_EQ(L().coord_x(1), 0);
    EXPECT_EQ(L().coord_y(1), 0);
}

}  // namespace
}  // namespace kestrune::ktest
