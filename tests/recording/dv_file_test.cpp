// Raw ".dv" files opened for viewing, the DV report of the current frame, DV frames
// appended to older multi-stream files, and the extra-data block. Fixtures: frames encoded
// by libavcodec with the packs the encoder leaves empty written by the test.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "core/file_helpers.h"
#include "core/globals.h"
#include "recording/timecode_module.h"
#include "tests/recording/write_fixture.h"
#include "tests/support/dv_fixture.h"
#include "tests/support/riff_writer.h"
#include "tests/support/zk3_fixture_writer.h"

namespace kestrune::ktest {
namespace {

using test::Dv_System;

// Builds on WriteTest, using its temp dir, handler factory, byte helpers and the reports list that
// later checks expect to stay empty.
class DvFileTest : public WriteTest {
protected:
    // A PAL frame 1 with every pack the report shows.
    static Bytes reported_pal_frame() {
        // Frame number 0 with packs added on top, so the report test at 690 has every line to
        // show. The shutter value 150 is expected to print as "1/100".
        Bytes f = test::Make_Dv_Frame(Dv_System::PAL, 0);
        test::Dv_Put_Timecode(f, 9, 45, 30, 12);
        test::Dv_Put_Rec_Date(f, 1998, 11, 3);
        test::Dv_Put_Rec_Time(f, 7, 8, 9);
        test::Dv_Put_Camera1(f, 16, 4, 3, 3, 5);
        test::Dv_Put_Camera2(f, 40, 2);
        test::Dv_Put_Shutter(f, 150);
        return f;
    }

    // Writes the given frames under the test's temp dir and returns the path. Callers compare the
    // bytes before and after to show that viewing never changes the file.
    std::string dv_file(const std::string& name, const std::vector<Bytes>& frames) {
        const std::string path = dir.file(name);
        test::Write_Dv_File(path, frames);
        return path;
    }
};

TEST_F(DvFileTest, PalFileOpensWithItsReport) {
    const std::string path =
        dv_file("race.dv", {reported_pal_frame(), test::Make_Dv_Frame(Dv_System::PAL, 1), test::Make_Dv_Frame(Dv_System::PAL, 2)});
    const Bytes before = read_bytes(path);
    // Cleared here so the check at 707 sees only what opening and reading this file set.
    g_Error_Flag = false;
    auto h = make_handler();
    ASSERT_TRUE(h->Open_File(path)) << env.prompter.last_message();
    EXPECT_TRUE(h->File_open());
    EXPECT_FALSE(h->Read_only());
    EXPECT_EQ(h->Width(), 720);
    EXPECT_EQ(h->Height(), 576);
    EXPECT_EQ(h->num_Frames(), 3);
    EXPECT_EQ(h->Num_fields(), 6);
    EXPECT_EQ(h->Frame_Mill(), 40);
    EXPECT_EQ(h->Field_Mill(), 20);
    // Three frames of 40 ms give 120 ms; each frame counts two fields, so 3 frames give 6.
    EXPECT_EQ(h->Clip_length(), 120);
    auto& x = h->Legacy();
    EXPECT_FALSE(x.NTSC());
    EXPECT_EQ(x.Frame_Rate(), 25);
    EXPECT_EQ(x.Frame_Length(), 144000);
    EXPECT_EQ(x.DV_Offset(), 0);
    EXPECT_EQ(x.Timecode_string(),
              "\r\nRec. date 1998-11-03 07:08:09"
              "\r\nTimecode: 09:45:30 frame: 12"
              "\r\nShutterspeed 1/100"
              "\r\nWb mode = Preset ,Wb = Cloudiness"
              "\r\nIris = 4"
              "\r\nAE mode = Manual"
              "\r\nAGC = 3"
              "\r\nFocal length = 40"
              "\r\nZoom = 2");
    // The time code 09:45:30 frame 12 at 25 frames a second: (9*60+45)=585 minutes,
    // 585*60+30=35130 seconds, 35130*25+12 = 878262 frames.
    EXPECT_EQ(Timecode_To_Frames(), ((9 * 60 + 45) * 60 + 30) * 25 + 12);
    EXPECT_EQ(x.DV_data_hours(), 7);
    EXPECT_EQ(x.DV_data_minutes(), 8);
    // The hours and minutes come from the recording-time pack (07:08:09), while DV_date stays
    // empty even with the date pack present.
    EXPECT_EQ(x.DV_date(), "");
    EXPECT_FALSE(x.Wide_Screen());
    // Both finds must give the same position, so the three lines have to stand together exactly
    // where "Num frames = " first appears; if the block is missing, npos differs from the found
    // position and the check fails.
    EXPECT_EQ(x.Property_String().find("Num frames = 3\r\nDimensions w*h = 720 * 576\r\nNTSC: False\r\n"),
              x.Property_String().find("Num frames = "));
    EXPECT_FALSE(g_Error_Flag);
    EXPECT_TRUE(reports.empty());
    h->Close_File();
    EXPECT_EQ(read_bytes(path), before);
}

// The upper-case ".DV" suffix must still open. A date pack without a time pack is shown as
// 00:00:00, and a frame without a shutter pack reports "No information".
TEST_F(DvFileTest, NtscFileOpensWithNtscValues) {
    Bytes f = test::Make_Dv_Frame(Dv_System::NTSC, 0);
    test::Dv_Put_Timecode(f, 0, 0, 3, 29);
    test::Dv_Put_Rec_Date(f, 2039, 1, 2);
    const std::string path = dv_file("ntsc.DV", {f, test::Make_Dv_Frame(Dv_System::NTSC, 1)});
    auto h = make_handler();
    ASSERT_TRUE(h->Open_File(path)) << env.prompter.last_message();
    EXPECT_EQ(h->Width(), 720);
    EXPECT_EQ(h->Height(), 480);
    EXPECT_EQ(h->num_Frames(), 2);
    EXPECT_EQ(h->Num_fields(), 4);
    // At 30 frames a second the frame and field times come out as whole milliseconds: 33 and 16.
    EXPECT_EQ(h->Frame_Mill(), 33);
    EXPECT_EQ(h->Field_Mill(), 16);
    EXPECT_TRUE(h->Legacy().NTSC());
    EXPECT_EQ(h->Legacy().Frame_Rate(), 30);
    EXPECT_EQ(h->Legacy().Frame_Length(), 120000);
    const std::string report = h->Legacy().Timecode_string();
    EXPECT_NE(report.find("\r\nRec. date 2039-01-02 00:00:00\r\nTimecode: 00:00:03 frame: 29\r\n"), std::string::npos)
        << report;
    EXPECT_NE(report.find("\r\nShutterspeed No information\r\n"), std::string::npos);
}

// The display-select value 7 is written into frame 0 of a one-frame file. Closing must clear the
// flag again.
TEST_F(DvFileTest, WideScreenFromTheDisplaySelectBits) {
    Bytes f = test::Make_Dv_Frame(Dv_System::PAL, 0);
    test::Dv_Put_Display_Select(f, 7);  // 16:9 full format
    const std::string path = dv_file("wide.dv", {f});
    auto h = make_handler();
    ASSERT_TRUE(h->Open_File(path));
    EXPECT_TRUE(h->Legacy().Wide_Screen());
    // A recording of this program's own kind is no DV file.
    h->Close_File();
    EXPECT_FALSE(h->Legacy().Wide_Screen());
}

// The file is built with riff::build and written directly, then opened through the AVI reader
// rather than Open_File. The same frames with select 0 must read as not wide.
TEST_F(DvFileTest, WideScreenOfADvAviReadsItsFirstFrame) {
    // A DV AVI ("iavs"/"dvsd") counts as DV: its first frame is read when none was.
    for (const int select : {7, 0}) {
        riff::AviFile avi = riff::dv_type1(false, 2);
        for (size_t i = 0; i < avi.frames.size(); ++i) {
            avi.frames[i].data = test::Make_Dv_Frame(Dv_System::PAL, static_cast<int>(i));
            test::Dv_Put_Display_Select(avi.frames[i].data, select);
        }
        const std::string path = dir.file("wide" + std::to_string(select) + ".avi");
        write_file_bytes(path, riff::build(avi).bytes);
        auto h = make_handler();
        ASSERT_TRUE(h->Legacy().Open_AVI_For_Readers(path));
        EXPECT_EQ(h->Legacy().Wide_Screen(), select == 7) << select;
    }
}

// Mode 0444 makes the handler open the file read-only. The timecode report is still built from the
// first frame.
TEST_F(DvFileTest, ReadOnlyFileIsViewedAndLeftAlone) {
    const std::string path = dv_file("locked.dv", {reported_pal_frame(), test::Make_Dv_Frame(Dv_System::PAL, 1)});
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    const Bytes before = read_bytes(path);
    auto h = make_handler();
    ASSERT_TRUE(h->Open_File(path)) << env.prompter.last_message();
    EXPECT_TRUE(h->Read_only());
    EXPECT_EQ(h->num_Frames(), 2);
    EXPECT_NE(h->Legacy().Timecode_string().find("Timecode: 09:45:30 frame: 12"), std::string::npos);
    h->Legacy().Rewrite_DV_frame();  // nothing for a raw DV file
    h->Close_File();
    EXPECT_EQ(read_bytes(path), before);
    EXPECT_TRUE(reports.empty());
}

// Each file is refused with the same prompter message, and nothing may be reported through the
// trap even with G_compiled set. The file must also be left byte for byte as it was.
TEST_F(DvFileTest, FilesThatAreNotDvAreRefusedWithoutTheCaptureFaultFlag) {
    const Bytes good = test::Make_Dv_Frame(Dv_System::PAL, 0);
    Bytes foreign = good;
    // Only the first four bytes are changed, so the rest of the frame is still valid DV.
    std::memcpy(foreign.data(), "RIFF", 4);
    // Twelve zero bytes before a good frame. Open_File refuses this file even though
    // find_DV_offset finds offset 12 in the next test.
    Bytes leading(12, 0);
    leading.insert(leading.end(), good.begin(), good.end());
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"zeros.dv", Bytes(300000, 0)},
        {"foreign.dv", foreign},
        {"leading_zeros.dv", leading},
        {"short.dv", Bytes(good.begin(), good.begin() + 400)},       // too short to parse
        {"partial.dv", Bytes(good.begin(), good.begin() + 100000)},  // no whole frame
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        write_bytes(path, c.bytes);
        g_Error_Flag = false;
        env.prompter.clear();
        G_compiled = true;
        auto h = make_handler();
        EXPECT_FALSE(h->Open_File(path));
        EXPECT_EQ(env.prompter.last_message(), "Corrupt file, (not a DV file)");
        EXPECT_FALSE(h->File_open());
        EXPECT_EQ(h->File_num(), 0);
        EXPECT_EQ(h->File_name(), "");
        EXPECT_FALSE(g_Error_Flag);
        EXPECT_TRUE(reports.empty()) << reports.front().description;
        EXPECT_EQ(read_bytes(path), c.bytes);
    }
}

// The offset is the count of zero bytes before the first non-zero byte. For example, {0,0,0,5}
// gives 3. When every byte read is zero, the result is false with offset 0.
TEST_F(DvFileTest, FindDvOffsetReadsOnlyAndCountsLeadingZeros) {
    const Bytes good = test::Make_Dv_Frame(Dv_System::PAL, 0);
    Bytes leading(12, 0);
    leading.insert(leading.end(), good.begin(), good.begin() + 2000);
    const struct {
        Bytes bytes;
        bool found;
        int16_t offset;
        size_t loaded;
    } cases[] = {
        {Bytes(good.begin(), good.begin() + 2000), true, 0, 1001},
        {leading, true, 12, 1001},
        {Bytes(1001, 0), false, 0, 1001},
        {Bytes{0, 0, 0, 5}, true, 3, 4},
    };
    auto h = make_handler();
    for (const auto& c : cases) {
        const std::string path = dir.file("probe.dv");
        write_bytes(path, c.bytes);
        // The 0444 mode shows that the probe opens the file for reading only.
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);  // reading only
        EXPECT_EQ(h->Legacy().find_DV_offset(path), c.found);
        EXPECT_EQ(h->Legacy().DV_Offset(), c.offset);
        ::unlink(path.c_str());
    }
    // A missing file throws instead of returning false.
    EXPECT_THROW(h->Legacy().find_DV_offset(dir.file("missing.dv")), RuntimeError);
}

// --- Older multi-stream files ----------------------------------------------------------

class DvZkxTest : public DvFileTest {
protected:
    // Creates the older multi-stream file with a 720*576 crop and closes it, so each later append
    // must reopen the file and read its record and header. Frame data starts at byte 100005 of the
    // file.
    std::unique_ptr<cls_VideoFile_handler> older_form(const std::string& path) {
        auto h = make_handler();
        h->File_name(path);
        h->Cropped_X(720);
        h->Cropped_Y(576);
        h->Legacy().Initiate_ZKX_File();
        h->Close_File();
        return h;
    }
};

// A PAL frame is 144000 bytes and an NTSC frame is 120000. Any other length is refused, with one
// report and no change to the count.
TEST_F(DvZkxTest, AppendedFramesAreWrittenWholeAndCountedAtClose) {
    const std::string path = dir.file("multi.zk1");
    auto h = older_form(path);
    const Bytes header = read_bytes(path);
    const Bytes pal = test::Make_Dv_Frame(Dv_System::PAL, 0);
    const Bytes ntsc = test::Make_Dv_Frame(Dv_System::NTSC, 1);
    auto& x = h->Legacy();
    x.Append_DV_frame(pal);   // opens the file, reads its record and header
    x.Append_DV_frame(ntsc);  // the frame's own size
    EXPECT_EQ(x.DV_frames_appended(), 2);
    G_compiled = true;
    x.Append_DV_frame(std::span<const uint8_t>(pal.data(), 143999));  // neither size
    EXPECT_EQ(x.DV_frames_appended(), 2);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].location, "append_dv_frame of cls_avi_handler");
    // Closing writes the appended count into the header document (checked at 880) and resets the
    // counter to 0.
    h->Close_File();
    EXPECT_EQ(x.DV_frames_appended(), 0);

    const Bytes b = read_bytes(path);
    ASSERT_EQ(b.size(), header.size() + 144000 + 120000);
    EXPECT_EQ(Bytes(b.begin() + 100005, b.begin() + 244005), pal);
    EXPECT_EQ(Bytes(b.begin() + 244005, b.end()), ntsc);
    Cls_XML_header doc;  // the header text after the 20-byte record
    // The header text's length is the 32-bit value at byte 12 of the 20-byte record.
    doc.XML_string(std::string(reinterpret_cast<const char*>(&b[20]), static_cast<size_t>(zk3::get_i32(&b[12]))));
    ASSERT_TRUE(doc.Has_XML());
    EXPECT_EQ(doc.G_Frames_no(), 2);

    // Write_DV_frame needs a held file.
    x.Write_DV_frame(pal);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].location, "write_dv_frame of cls_avi_handler");
    EXPECT_EQ(read_bytes(path).size(), b.size());
}

// Appending needs an existing file: the missing one stays missing and one report is raised.
TEST_F(DvZkxTest, AppendingNeverCreatesAFile) {
    auto h = make_handler();
    h->File_name(dir.file("absent.zk2"));
    G_compiled = true;
    h->Legacy().Append_DV_frame(test::Make_Dv_Frame(Dv_System::PAL, 0));
    EXPECT_FALSE(FileExists(dir.file("absent.zk2")));
    EXPECT_EQ(h->Legacy().DV_frames_appended(), 0);
    EXPECT_EQ(reports.size(), 1u);
}

// The "SSCD" marker at 6000 starts a 192-byte block. Its bytes 12 to 15 hold a little-endian time
// stamp, 0x12345678, which prints as 305419896.
TEST_F(DvZkxTest, ExtraDataOnlyWhereTheMarkerWas) {
    const std::string path = dir.file("extra.zk2");
    auto h = older_form(path);
    Bytes frame = test::Make_Dv_Frame(Dv_System::PAL, 0);
    const size_t at = 6000;
    std::memcpy(&frame[at], "SSCD", 4);
    for (size_t i = 4; i < 192; ++i) frame[at + i] = static_cast<uint8_t>(i);
    frame[at + 12] = 0x78;  // time stamp 0x12345678
    frame[at + 13] = 0x56;
    frame[at + 14] = 0x34;
    frame[at + 15] = 0x12;
    auto& x = h->Legacy();
    x.Append_DV_frame(frame);
    // The file offset of the frame's first byte is 100005, and the readers take 1-based positions.
    const int64_t pos = 100005 + 1;  // 1-based position of the frame
    x.Take_Multi_Stream_Frame(frame, pos);
    x.Do_Read_DV_extra_data();
    ASSERT_TRUE(x.DV_Extra_Found());
    EXPECT_EQ(x.DV_Extra_Offset(), 6000);
    EXPECT_EQ(Bytes(x.DV_Extra_Data().begin(), x.DV_Extra_Data().end()), Bytes(frame.begin() + at, frame.begin() + at + 192));
    EXPECT_EQ(x.Timestamp_string(), "\r\nDV frame timestamp = 305419896");

    // Damage the block in the file, then write it back: exactly those bytes return.
    {
        Bytes b = read_bytes(path);
        std::fill(b.begin() + 100005 + at, b.begin() + 100005 + at + 192, 0);
        write_bytes(path, b);
    }
    // The rewrite puts back only the saved 192 bytes at frame position plus 6000, so the whole
    // frame compares equal again.
    x.Rewrite_DV_Extra_data();
    h->Close_File();
    Bytes b = read_bytes(path);
    EXPECT_EQ(Bytes(b.begin() + 100005, b.begin() + 244005), frame);

    // A frame without a marker: nothing copied, nothing written.
    Bytes plain = test::Make_Dv_Frame(Dv_System::PAL, 1);
    auto h2 = make_handler();
    h2->File_name(path);
    auto& y = h2->Legacy();
    // A fresh handler with no marker found leaves the block all zero, and the rewrite must leave
    // the file as it is.
    y.Take_Multi_Stream_Frame(plain, pos);
    y.Do_Read_DV_extra_data();
    EXPECT_FALSE(y.DV_Extra_Found());
    EXPECT_EQ(y.DV_Extra_Data(), (std::array<uint8_t, 192>{}));
    y.Rewrite_DV_Extra_data();
    EXPECT_EQ(read_bytes(path), b);
}

// The search covers offsets 0 to 30000. A marker at 15000 or below is copied on the first call and
// one further on only on the second call. The whole 192-byte block must fit in the buffer: in 300
// bytes, 108+192 = 300 fits and 109 does not.
TEST_F(DvZkxTest, MarkerSearchLimits) {
    const struct {
        size_t buffer, at;
        bool found;
        bool copied_first;  // copied by the first call (a marker beyond 15000: by the next)
    } cases[] = {
        {144000, 20000, true, false}, {144000, 30000, true, false}, {144000, 30001, false, false},
        {144000, 15000, true, true},  {144000, 0, true, true},
        {300, 108, true, true},       // the block ends at the buffer's end
        {300, 109, false, false},     // the block would pass the end
        {100, 98, false, false},      // the marker itself would pass the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        // The fill byte 0x11 means the first byte of the block reads 'S' only when a block was
        // copied.
        Bytes buf(c.buffer, 0x11);
        // The length is clamped so a marker near the end writes only the bytes the buffer holds.
        // At 98 in 100 bytes, only "SS" is written.
        std::memcpy(&buf[c.at], "SSCD", std::min<size_t>(4, c.buffer - c.at));
        auto h = make_handler();  // a new opening: the search runs again
        h->File_name(dir.file("limits.zk1"));
        auto& x = h->Legacy();
        x.Take_Multi_Stream_Frame(buf, 1);
        x.Do_Read_DV_extra_data();
        EXPECT_EQ(x.DV_Extra_Found(), c.found);
        if (c.found) {
            EXPECT_EQ(x.DV_Extra_Offset(), static_cast<int32_t>(c.at));
        }
        EXPECT_EQ(x.DV_Extra_Data()[0] == 'S', c.copied_first);
        x.Do_Read_DV_extra_data();
        EXPECT_EQ(x.DV_Extra_Data()[0] == 'S', c.found);
    }
}

// Two identical frames are appended and the second is taken back as a changed frame. The rewrite
// must replace only the second frame, leaving the first and the file length as they were.
TEST_F(DvZkxTest, RewriteFrameWritesTheBufferWhereItWasRead) {
    const std::string path = dir.file("rewrite.zk1");
    auto h = older_form(path);
    const Bytes frame = test::Make_Dv_Frame(Dv_System::PAL, 0);
    auto& x = h->Legacy();
    x.Append_DV_frame(frame);
    x.Append_DV_frame(frame);
    Bytes changed = test::Make_Dv_Frame(Dv_System::PAL, 3);
    x.Take_Multi_Stream_Frame(changed, 100005 + 144000 + 1);  // frame 2
    x.Rewrite_DV_frame();
    h->Close_File();
    const Bytes b = read_bytes(path);
    ASSERT_EQ(b.size(), 100005u + 2 * 144000);
    EXPECT_EQ(Bytes(b.begin() + 100005, b.begin() + 244005), frame);
    EXPECT_EQ(Bytes(b.begin() + 244005, b.end()), changed);
    // No frame read: nothing to write back.
    EXPECT_THROW(x.Rewrite_DV_frame(), RuntimeError);
}

TEST_F(DvFileTest, DebugFrameDumpGoesToTheTemporaryFolder) {
    const std::string path = dv_file("dump.dv", {reported_pal_frame()});
    const std::string tmp = dir.file("tmp");
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    setenv("TMPDIR", tmp.c_str(), 1);
    // The dump overwrites the start of an existing 2000-byte file without shortening it, so bytes
    // from 1001 on keep 0xEE.
    write_bytes(tmp + "/dv_frame.dv", Bytes(2000, 0xEE));  // a longer file keeps its tail
    auto h = make_handler();
    ASSERT_TRUE(h->Open_File(path));
    const std::string out = h->Legacy().xWrite_DV_frame();
    // TMPDIR is restored right after the call, before any assertion can return early and leave it
    // set for other tests.
    if (old) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
    EXPECT_EQ(out, tmp + "/dv_frame.dv");
    const Bytes b = read_bytes(out);
    const Bytes src = read_bytes(path);
    ASSERT_EQ(b.size(), 2000u);
    // Only the first 1001 bytes of the source frame are dumped.
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 1001), Bytes(src.begin(), src.begin() + 1001));
    EXPECT_EQ(b[1001], 0xEE);
}

}  // namespace
}  // namespace kestrune::ktest
