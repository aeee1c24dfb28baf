// The older header readers (the .zk3 header block read again, the record and header text
// of an older multi-stream file), the header text set and read whole, and the stream
// table of older multi-stream recordings.
#include "recording/zk3_format.h"
#include "tests/recording/read_fixture.h"

namespace kestrune::ktest {
namespace {

// Tests the Legacy header readers on files written by the test: Read_RGB_Headers reads the header
// block of a held .zk3 file again, Get_ZKX_header reads the record and header text of an older
// multi-stream file, Get_ZK3_header parses the text again from that record, and XML_Header_string
// sets or reads the text whole. A refused header fails with error 321 and leaves the parsed
// document as it was. The last tests fill the five-entry stream table directly and check the
// picture size and position lookup taken from it.
class ExtraReadHeaderTest : public ReadTest {
protected:
    // Holds the file at path the way the older readers expect it: opened for reading and
    // writing without being read.
    void hold(const std::string& path) {
        // A file held by a previous call is let go first, so each hold takes the new path.
        handler.Legacy().Close_File_clean();
        handler.File_name(path);
        handler.Legacy().Open_File_Clean();
        // A handle number of at least 1 shows the file is held.
        ASSERT_GE(handler.File_num(), 1);
    }
    int32_t error_of(const std::function<void()>& f) {
        try {
            f();
        } catch (const RuntimeError& e) {
            return e.number();
        }
        return 0;
    }
};

// An older multi-stream file: the 20-byte record, the header text, padding to 100005.
std::vector<uint8_t> zkx_bytes(const std::string& text, int32_t xml_len) {
    // The buffer starts zeroed, so bytes 8 to 11 and everything after the text stay 0.
    std::vector<uint8_t> b(100005, 0);
    std::memcpy(b.data(), "ZKX1", 4);
    // Offset 4 holds the header length, read back as Header_Len; offset 12 the text length, read
    // back as XML_Len, which may differ from the text copied.
    zk3::put_i32(b.data() + 4, 100005);
    zk3::put_i32(b.data() + 12, xml_len);
    // The text is cut to what fits after the 20-byte record.
    std::memcpy(b.data() + 20, text.data(), std::min<size_t>(text.size(), b.size() - 20));
    return b;
}

TEST_F(ExtraReadHeaderTest, HeaderBlockIsReadAgainFromTheFile) {
    Zk3Recording rec = make_zk3_recording(3);
    rec.spare1 = "77";
    const std::string path = write(rec);
    ASSERT_TRUE(handler.Open_File(path));
    // Changed in memory only, so reading the block again from the file restores 77.
    handler.Hdr_spare1("CHANGED");
    handler.Legacy().Read_RGB_Headers();
    EXPECT_EQ(handler.Hdr_spare1(), "77");
    EXPECT_EQ(handler.RGB_video_adress(1), 32017);

    // Without a held file there is nothing to read.
    handler.Close_File();
    EXPECT_EQ(error_of([&] { handler.Legacy().Read_RGB_Headers(); }), err::BadFileName);
}

TEST_F(ExtraReadHeaderTest, ADamagedHeaderBlockIsRefusedAndTheDocumentKept) {
    Zk3Recording good = make_zk3_recording(2);
    good.comp_name = "GOODPC";
    hold(write(good, "good.zk3"));
    handler.Legacy().Read_RGB_Headers();
    ASSERT_EQ(handler.Header().Comp_Name(), "GOODPC");
    // The good file's text; every refused case must leave it unchanged.
    const std::string kept = handler.Legacy().XML_Header_string();

    struct Case {
        const char* name;
        std::function<void(Zk3Recording&)> lie;
    } cases[] = {
        {"header length", [](Zk3Recording& r) { r.header_len = 32000; }},
        {"no text", [](Zk3Recording& r) { r.xml_len = 0; }},
        {"negative text length", [](Zk3Recording& r) { r.xml_len = -4; }},
        {"text beyond its field", [](Zk3Recording& r) { r.xml_len = 32001; }},
        {"not XML", [](Zk3Recording& r) { r.xml = "this is not a header"; }},
        {"no frame section", [](Zk3Recording& r) { r.with_rgb_section = false; }},
        {"no file section", [](Zk3Recording& r) { r.with_file_section = false; }},
    };
    // Each case writes a recording with one false field and holds it as lie.zk3: a wrong header
    // length, a text length of 0, -4 or 32001, text that is not XML, or a document missing its
    // frame or file section all give 321.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Zk3Recording rec = make_zk3_recording(2);
        c.lie(rec);
        hold(write(rec, "lie.zk3"));
        EXPECT_EQ(error_of([&] { handler.Legacy().Read_RGB_Headers(); }), 321);
        EXPECT_EQ(handler.Legacy().XML_Header_string(), kept);
    }
}

TEST_F(ExtraReadHeaderTest, OlderMultiStreamHeaderRecordAndText) {
    const std::string text = zk3_header_text(make_zk3_recording(1));
    const std::string path = dir.file("older.zk1");
    write_file_bytes(path, zkx_bytes(text, static_cast<int32_t>(text.size())));
    hold(path);
    handler.Legacy().Get_ZKX_header();
    // Both record fields come back as zkx_bytes wrote them.
    EXPECT_EQ(handler.Legacy().ZKX_header_addr()->XML_Len, static_cast<int32_t>(text.size()));
    EXPECT_EQ(handler.Legacy().ZKX_header_addr()->Header_Len, 100005);
    EXPECT_EQ(handler.Header().Comp_Name(), "TESTPC");
    // The text alone again, with the record as read.
    handler.Hdr_spare1("CHANGED");
    // Parses the text again from the record already read, so spare1 returns to the 0000 the text
    // holds.
    handler.Legacy().Get_ZK3_header();
    EXPECT_EQ(handler.Hdr_spare1(), "0000");
}

TEST_F(ExtraReadHeaderTest, OlderHeaderTextMustLieInTheFileAndParse) {
    const std::string text = zk3_header_text(make_zk3_recording(1));
    const std::string path = dir.file("older.zk2");

    // A fresh object has read no record: there is no text to take.
    write_file_bytes(path, zkx_bytes(text, static_cast<int32_t>(text.size())));
    hold(path);
    // No Get_ZKX_header call has run yet, so there is no record and this fails with 321.
    EXPECT_EQ(error_of([&] { handler.Legacy().Get_ZK3_header(); }), 321);
    handler.Legacy().Get_ZKX_header();
    const std::string kept = handler.Legacy().XML_Header_string();

    struct Case {
        const char* name;
        std::string text;
        int32_t xml_len;
    } cases[] = {
        {"no length", text, 0},
        {"negative length", text, -20},
        {"beyond the file", text, 100005 - 20 + 1},
        {"huge", text, 0x7FFFFFF0},
        {"cut text", text, 40},
        {"not XML", "garbage", 7},
    };
    // 100005 - 20 + 1 = 99986 is one byte more than fits after the record, and 40 cuts the text so
    // it no longer parses; every case fails with 321 and keeps the text of the good read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file_bytes(path, zkx_bytes(c.text, c.xml_len));
        hold(path);
        EXPECT_EQ(error_of([&] { handler.Legacy().Get_ZKX_header(); }), 321);
        EXPECT_EQ(handler.Legacy().XML_Header_string(), kept);
    }
}

TEST_F(ExtraReadHeaderTest, HeaderTextSetAndReadWhole) {
    const std::string text = zk3_header_text(make_zk3_recording(2));
    // Setting the text parses it into the document, which takes Comp_Name from it.
    handler.Legacy().XML_Header_string(text);
    EXPECT_EQ(handler.Header().Comp_Name(), "TESTPC");
    EXPECT_EQ(handler.Legacy().XML_Header_string(), handler.Header().XML_string());
    // The address gives the same text as a C string.
    const char* addr = handler.Legacy().XML_Header_addr();
    ASSERT_NE(addr, nullptr);
    EXPECT_EQ(std::string(addr), handler.Header().XML_string());

    // A text that is not a header leaves the document as it was.
    EXPECT_EQ(error_of([&] { handler.Legacy().XML_Header_string("<unclosed"); }), 321);
    EXPECT_EQ(error_of([&] { handler.Legacy().XML_Header_string(""); }), 321);
    EXPECT_EQ(handler.Header().Comp_Name(), "TESTPC");

    // The slot size and the stream count are written into the document.
    handler.Legacy().RGB_Sample_Size(45058);
    EXPECT_EQ(handler.Header().RGB_Sample_Size(), 45058);
    handler.Legacy().Num_write_streams(2);
    // Num_write_streams reads back the count just set.
    EXPECT_EQ(handler.Legacy().Num_write_streams(), 2);
    EXPECT_EQ(handler.Header().Streams_no(), 2);
}

TEST_F(ExtraReadHeaderTest, MultiStreamSizeFromTheActiveStreams) {
    struct StreamCase {
        int16_t active, pos, width, height;
    };
    // The rows show the rules: with no usable stream the size stays 720 by 576; one active stream
    // at position 1, or above 3, gives its size; one at position 0, 2 or 3 leaves the default; two
    // at positions 1 and 2 add widths and take the larger height, 400 + 360 = 760 by 320; three
    // active keep the default; a width or height not above 0 keeps that dimension's default; and
    // 30000 + 30000, past 16 bits, keeps width 720.
    struct Case {
        const char* name;
        std::vector<StreamCase> streams;
        int16_t width, height;
    } cases[] = {
        {"no streams", {}, 720, 576},
        {"one at position 1", {{1, 1, 640, 480}}, 640, 480},
        {"position above 3 counts as 1", {{1, 5, 320, 240}}, 320, 240},
        {"one inactive", {{0, 1, 640, 480}}, 720, 576},
        {"one at position 2 only", {{1, 2, 640, 480}}, 720, 576},
        {"position 3 is not counted", {{1, 3, 640, 480}}, 720, 576},
        {"two side by side", {{1, 1, 400, 300}, {1, 2, 360, 320}}, 760, 320},
        {"inactive first, active second", {{0, 2, 100, 100}, {1, 1, 500, 400}}, 500, 400},
        {"three counted", {{1, 1, 400, 300}, {1, 2, 360, 320}, {1, 1, 100, 100}}, 720, 576},
        {"zero width", {{1, 1, 0, 480}}, 720, 480},
        {"negative height", {{1, 1, 640, -3}}, 640, 576},
        {"no position", {{1, 0, 640, 480}}, 720, 576},
        {"widths past 16 bits", {{1, 1, 30000, 300}, {1, 2, 30000, 300}}, 720, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        handler.Legacy().Force_num_Streams(static_cast<int16_t>(c.streams.size()));
        // All five entries are cleared each time so values from an earlier case cannot count.
        for (int16_t s = 1; s <= 5; ++s) handler.Legacy().Stream_Info(s) = Stream_Info_Type{};
        for (size_t i = 0; i < c.streams.size(); ++i) {
            Stream_Info_Type& si = handler.Legacy().Stream_Info(static_cast<int16_t>(i + 1));
            si.Active = c.streams[i].active;
            si.Camera_Pos = c.streams[i].pos;
            si.Width = c.streams[i].width;
            si.Height = c.streams[i].height;
        }
        handler.Legacy().Set_Multi_Stream_Size();
        EXPECT_EQ(handler.Width(), c.width);
        EXPECT_EQ(handler.Height(), c.height);
        // The stream count is the one forced, whatever the entries hold.
        EXPECT_EQ(handler.Num_Video_streams(), static_cast<int16_t>(c.streams.size()));
    }
}

TEST_F(ExtraReadHeaderTest, StreamFromPositionIsTheLastStreamAtIt) {
    const int16_t positions[] = {1, 2, 1, 3, 2};
    handler.Legacy().Force_num_Streams(5);
    for (int16_t s = 1; s <= 5; ++s) handler.Legacy().Stream_Info(s).Camera_Pos = positions[s - 1];
    // Positions 1,2,1,3,2: position 1 is held by streams 1 and 3, so the last, 3, is returned; 2
    // gives 5, 3 gives 4, and 4, held by none, gives 0.
    EXPECT_EQ(handler.Legacy().stream_from_pos(1), 3);
    EXPECT_EQ(handler.Legacy().stream_from_pos(2), 5);
    EXPECT_EQ(handler.Legacy().stream_from_pos(3), 4);
    EXPECT_EQ(handler.Legacy().stream_from_pos(4), 0);
    // Only the streams the file has count.
    handler.Legacy().Force_num_Streams(3);
    // Stream 5 no longer counts, so position 2 falls back to stream 2.
    EXPECT_EQ(handler.Legacy().stream_from_pos(2), 2);
    // The table holds five streams.
    EXPECT_EQ(error_of([&] { handler.Legacy().Stream_Info(0); }), err::SubscriptRange);
    // Index 6, like index 0, lies outside 1 to 5 and throws SubscriptRange.
    EXPECT_EQ(error_of([&] { handler.Legacy().Stream_Info(6); }), err::SubscriptRange);
}

}  // namespace
}  // namespace kestrune::ktest
