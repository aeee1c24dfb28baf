// The DV header record of ".sdv" files, trace records inside DV-kind and AVI frames, and
// the conversion of a DV-based file into a ".zk2" file. Files are laid down byte by byte
// by the test (".sdv" record and frames) or by the RIFF writer and libavformat; DV frames
// come from libavcodec. Every write is checked against the file as it was: the bytes
// written stand where they belong and nothing else changed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "core/file_helpers.h"
#include "core/globals.h"
#include "recording/video_file_handler.h"
#include "recording/video_file_legacy.h"
#include "tests/support/av_frame_count.h"
#include "tests/support/av_writer.h"
#include "tests/support/byte_checks.h"
#include "tests/support/dv_fixture.h"
#include "tests/support/fixtures.h"
#include "tests/support/multi_stream_writer.h"
#include "tests/support/riff_writer.h"
#include "tests/support/test_scope.h"
#include "tests/support/zk3_fixture_writer.h"

namespace kestrune::ktest {
namespace {

using Bytes = std::vector<uint8_t>;
using test::Dv_System;

constexpr int64_t kFrame = 144000;
constexpr int64_t kRecord = 23356;
constexpr int64_t kTraceAt = 48008;

void put32(Bytes& b, int64_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[static_cast<size_t>(at + k)] = static_cast<uint8_t>(v >> (8 * k));
}

// An ".sdv" file of one stream: the 23356-byte record ("XQDV", data offset, streams,
// frames, a selection start of 7 and some bytes the program does not read), filler up to
// the data offset, then the frames.
Bytes sdv_bytes(const std::vector<Bytes>& frames) {
    Sdv_File f;
    f.data_offset = kRecord + 644;
    f.selection_start = 7;
    for (const Bytes& frame : frames) f.groups.push_back({frame});
    Bytes b = Build_Sdv(f);
    for (int64_t i = 100; i < 3000; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
    return b;
}

// A DV frame of the pattern; frames differ by their index.
Bytes dv_frame(int index) { return test::Make_Dv_Frame(Dv_System::PAL, index); }

class DvKindsTest : public ::testing::Test {
protected:
    void TearDown() override { handler.Close_File(); }
    std::string put(const std::string& name, const Bytes& bytes) {
        const std::string path = dir.file(name);
        write_file_bytes(path, bytes);
        return path;
    }
    cls_VideoFile_legacy& L() { return handler.Legacy(); }
    // Opens the file as its kind is opened: an ".avi" file only by the AVI readers' own opening.
    bool open_any(const std::string& path) {
        return Get_Extension(path) == "avi" ? L().Open_AVI_For_Readers(path) : handler.Open_File(path);
    }

    test::Program_Scope env{{.traps_armed = false}};
    TempDir dir;
    cls_VideoFile_handler handler;
};

// ---------------------------------------------------------------------------------------
// The DV header record

TEST_F(DvKindsTest, SdvFilesOpenWithTheirRecordWhichIsRewrittenInPlace) {
    const std::vector<Bytes> frames{dv_frame(0), dv_frame(1), dv_frame(2)};
    const Bytes bytes = sdv_bytes(frames);
    const std::string path = put("heat.sdv", bytes);
    ASSERT_TRUE(handler.Open_File(path));
    EXPECT_EQ(handler.num_Frames(), 3);
    EXPECT_EQ(handler.Num_Video_streams(), 1);
    EXPECT_EQ(handler.Width(), 720);
    EXPECT_EQ(handler.Height(), 576);
    EXPECT_TRUE(L().is_DV());
    const auto& rec = L().SDV_Header_Record();
    EXPECT_EQ(std::string(rec.Tag.data(), 4), "XQDV");
    EXPECT_EQ(rec.Data_Offset, kRecord + 644);
    EXPECT_EQ(rec.Frames, 3);
    EXPECT_EQ(rec.Selection_Start, 7);
    for (int n = 1; n <= 3; ++n) {
        ASSERT_TRUE(L().Read_Frame(n, 1));
        const auto d = L().Current_Frame_Data();
        EXPECT_TRUE(std::equal(d.begin(), d.end(), frames[static_cast<size_t>(n - 1)].begin(), frames[static_cast<size_t>(n - 1)].end()));
    }

    // The record goes back as held: bytes 0..23355 change as it was changed, no other.
    L().DV_Header().Selection_End = 42;
    L().Rewrite_DV_header();
    Bytes expected = bytes;
    expected[3632] = 42;
    EXPECT_EQ(read_file_bytes(path), expected);
    handler.Close_File();

    // Read-only: reported, never written.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    ASSERT_TRUE(handler.Open_File(path));
    EXPECT_EQ(L().DV_Header().Selection_End, 42);
    L().DV_Header().Selection_End = 1;
    env.prompter.clear();
    L().Rewrite_DV_header();
    EXPECT_EQ(env.prompter.last_message().rfind("Error rewrite DV header", 0), 0u) << env.prompter.last_message();
    EXPECT_EQ(read_file_bytes(path), expected);
}

TEST_F(DvKindsTest, TheSelectionRangeOfAnSdvFileIsKeptInItsRecord) {
    const Bytes bytes = sdv_bytes({dv_frame(0), dv_frame(1)});
    const std::string path = put("sel.sdv", bytes);
    ASSERT_TRUE(handler.Open_File(path));
    EXPECT_EQ(L().Selection_start(), 7);
    EXPECT_EQ(L().Selection_end(), 0);
    L().Selection_start(300);
    L().Selection_end(-2);
    // Little-endian 16-bit at 3630 and 3632; nothing else changes.
    Bytes expected = bytes;
    expected[3630] = 0x2C;
    expected[3631] = 0x01;
    expected[3632] = 0xFE;
    expected[3633] = 0xFF;
    EXPECT_EQ(read_file_bytes(path), expected);
    handler.Close_File();
    ASSERT_TRUE(handler.Open_File(path));
    EXPECT_EQ(L().Selection_start(), 300);
    EXPECT_EQ(L().Selection_end(), -2);
}

TEST_F(DvKindsTest, RewriteDvHeaderActsOnSdvFilesOnly) {
    const riff::AviLayout l = riff::build(riff::dv_type1(false, 2));
    const std::string path = put("clip.avi", l.bytes);
    ASSERT_TRUE(L().Open_AVI_For_Readers(path));
    std::memcpy(L().DV_Header().Tag.data(), "XQDV", 4);
    L().DV_Header().Bytes.assign(static_cast<size_t>(kRecord), 0);
    L().Rewrite_DV_header();
    EXPECT_EQ(read_file_bytes(path), l.bytes);
}

TEST_F(DvKindsTest, SdvFilesThatDoNotHoldTheirRecordAreRefused) {
    Bytes no_tag = sdv_bytes({dv_frame(0)});
    no_tag[0] = 'Y';
    Bytes short_file(1000, 0);
    std::memcpy(short_file.data(), "XQDV", 4);
    Bytes past_end = sdv_bytes({dv_frame(0)});
    put32(past_end, 4, 900000);
    for (const auto& [name, bytes] : {std::pair{"tag.sdv", no_tag}, {"short.sdv", short_file}, {"offset.sdv", past_end}}) {
        SCOPED_TRACE(name);
        const std::string path = put(name, bytes);
        env.prompter.clear();
        EXPECT_FALSE(handler.Open_File(path));
        EXPECT_EQ(env.prompter.last_message().rfind("Corrupt file, (", 0), 0u) << env.prompter.last_message();
        EXPECT_EQ(read_file_bytes(path), bytes);
    }
}

// ---------------------------------------------------------------------------------------
// Traces

TEST_F(DvKindsTest, TracePointsAreStoredInTheirFrameAndReadBack) {
    const Bytes bytes = sdv_bytes({dv_frame(0), dv_frame(1), dv_frame(2)});
    const std::string path = put("trace.sdv", bytes);
    const int64_t frame2 = kRecord + 644 + kFrame;
    ASSERT_TRUE(handler.Open_File(path));
    ASSERT_TRUE(L().Read_Frame(2, 1));
    EXPECT_EQ(L().Field_To_Show(), 0);
    L().Update_Trace_Data(3, 100, -5);
    EXPECT_EQ(L().Field_To_Show(), 1);  // field 0 becomes field 1
    L().Field_To_Show(2);
    L().Update_Trace_Data(10, 720, 576);

    // The record at frame data + 48008, written byte by byte from the layout.
    Bytes rec(88, 0);
    std::memcpy(rec.data(), "ZKTD", 4);
    rec[4] = 87;
    rec[8 + 2 * 4] = 100;                         // X, field 1 channel 3
    rec[48 + 2 * 4] = 0xFB, rec[49 + 2 * 4] = 0xFF;  // Y = -5
    rec[8 + 2 * 19] = 720 & 0xFF, rec[9 + 2 * 19] = 720 >> 8;  // field 2 channel 10
    rec[48 + 2 * 19] = 576 & 0xFF, rec[49 + 2 * 19] = 576 >> 8;
    const Bytes after = read_file_bytes(path);
    EXPECT_EQ(Bytes(after.begin() + frame2 + kTraceAt, after.begin() + frame2 + kTraceAt + 88), rec);
    EXPECT_EQ(without(after, frame2 + kTraceAt, 88), without(bytes, frame2 + kTraceAt, 88));

    // A channel outside 1..10 raises before anything is written.
    EXPECT_THROW(L().Update_Trace_Data(11, 1, 1), RuntimeError);
    L().Field_To_Show(99);
    EXPECT_THROW(L().Trace_X(3), RuntimeError);
    EXPECT_EQ(read_file_bytes(path), after);
    handler.Close_File();

    // Read back through the table, after opening again.
    ASSERT_TRUE(handler.Open_File(path));
    L().Read_Trace_Array();
    ASSERT_EQ(L().Trace_Array().size(), 3u);
    int16_t x = 0, y = 0;
    L().Trace_Array_Coords(3, 3, x, y);  // field 3: frame 2, part 1
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, -5);
    L().Trace_Array_Coords(10, 4, x, y);  // field 4: frame 2, part 2
    EXPECT_EQ(x, 720);
    EXPECT_EQ(y, 576);
    L().Trace_Array_Coords(3, 5, x, y);  // frame 3: DV data there, no record
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_THROW(L().Trace_Array_Coords(3, 7, x, y), RuntimeError);  // frame 4: none
    ASSERT_TRUE(L().Read_Frame(2, 1));
    L().Field_To_Show(1);
    EXPECT_EQ(L().Trace_X(3), 100);
    EXPECT_EQ(L().Trace_Y(3), -5);

    // Clear_Trace_Data keeps the tag and clears the points of the current frame.
    L().Clear_Trace_Data();
    Bytes cleared(88, 0);
    std::memcpy(cleared.data(), "ZKTD", 4);
    cleared[4] = 87;
    const Bytes now = read_file_bytes(path);
    EXPECT_EQ(Bytes(now.begin() + frame2 + kTraceAt, now.begin() + frame2 + kTraceAt + 88), cleared);
    EXPECT_EQ(without(now, frame2 + kTraceAt, 88), without(bytes, frame2 + kTraceAt, 88));
}

TEST_F(DvKindsTest, ClearingBeforeAnyPointWritesARecordWithoutTag) {
    const Bytes bytes = sdv_bytes({dv_frame(0)});
    const std::string path = put("clear.sdv", bytes);
    ASSERT_TRUE(handler.Open_File(path));
    ASSERT_TRUE(L().Read_Frame(1, 1));
    L().Clear_Trace_Data();
    const Bytes after = read_file_bytes(path);
    const int64_t at = kRecord + 644 + kTraceAt;
    EXPECT_EQ(Bytes(after.begin() + at, after.begin() + at + 88), Bytes(88, 0));
    EXPECT_EQ(without(after, at, 88), without(bytes, at, 88));
}

TEST_F(DvKindsTest, ClearAllTracesWritesOnlyTheRecords) {
    std::vector<Bytes> frames;
    for (int i = 0; i < 5; ++i) {
        Bytes f = dv_frame(i);
        // A stored record in every frame: tag, 87, points.
        std::memcpy(f.data() + kTraceAt, "ZKTD", 4);
        f[kTraceAt + 4] = 87;
        for (int k = 8; k < 88; ++k) f[static_cast<size_t>(kTraceAt + k)] = static_cast<uint8_t>(i + k);
        frames.push_back(f);
    }
    const Bytes bytes = sdv_bytes(frames);
    const std::string path = put("all.sdv", bytes);
    ASSERT_TRUE(handler.Open_File(path));
    L().Read_Trace_Array();
    L().Clear_all_Traces();
    Bytes expected = bytes;
    for (int i = 0; i < 5; ++i) {
        const int64_t at = kRecord + 644 + i * kFrame + kTraceAt;
        std::fill(expected.begin() + at + 8, expected.begin() + at + 88, 0);
    }
    EXPECT_EQ(read_file_bytes(path), expected);
}

TEST_F(DvKindsTest, ClearAllTracesInALibavformatDvFileKeepsEveryFrameReadable) {
    LibavAvi spec;
    spec.kind = LibavAvi::Kind::DV;
    spec.frames = 6;
    const std::string path = dir.file("dv.avi");
    ASSERT_EQ(write_libav_avi(path, spec), "");
    const Bytes before = read_file_bytes(path);
    ASSERT_TRUE(L().Open_AVI_For_Readers(path));
    // Every frame's data offset, found by the test from the "00dc" chunks.
    std::vector<int64_t> data;
    for (size_t i = 0; i + 8 <= before.size(); ++i)
        if (std::memcmp(before.data() + i, "00dc", 4) == 0 && le32_at(before, static_cast<int64_t>(i) + 4) == kFrame)
            data.push_back(static_cast<int64_t>(i) + 8);
    ASSERT_EQ(data.size(), 6u);
    ASSERT_TRUE(L().Read_Frame(4, 1));
    L().Update_Trace_Data(1, 33, 44);
    Bytes after = read_file_bytes(path);
    EXPECT_EQ(after[static_cast<size_t>(data[3] + kTraceAt + 8)], 33);
    EXPECT_EQ(without(after, data[3] + kTraceAt, 88), without(before, data[3] + kTraceAt, 88));
    EXPECT_EQ(libav_video_frames(path), 6);

    L().Clear_all_Traces();
    after = read_file_bytes(path);
    Bytes rest = after, rest_before = before;
    for (auto it = data.rbegin(); it != data.rend(); ++it) {
        EXPECT_TRUE(std::all_of(after.begin() + *it + kTraceAt + 8, after.begin() + *it + kTraceAt + 88,
                                [](uint8_t b) { return b == 0; }));
        rest = without(rest, *it + kTraceAt, 88);
        rest_before = without(rest_before, *it + kTraceAt, 88);
    }
    EXPECT_EQ(rest, rest_before);
    EXPECT_EQ(libav_video_frames(path), 6);
}

TEST_F(DvKindsTest, RawDvFilesTakeTraceRecordsToo) {
    for (Dv_System sys : {Dv_System::PAL, Dv_System::NTSC}) {
        const int64_t size = static_cast<int64_t>(test::Dv_Frame_Size(sys));
        SCOPED_TRACE(size);
        const std::string path = dir.file(sys == Dv_System::PAL ? "pal.dv" : "ntsc.dv");
        test::Write_Dv_File(path, {test::Make_Dv_Frame(sys, 0), test::Make_Dv_Frame(sys, 1), test::Make_Dv_Frame(sys, 2)});
        const Bytes before = read_file_bytes(path);
        ASSERT_TRUE(handler.Open_File(path));
        ASSERT_TRUE(L().Read_Frame(3, 1));
        L().Update_Trace_Data(2, 7, 8);
        const Bytes after = read_file_bytes(path);
        const int64_t at = 2 * size + kTraceAt;
        EXPECT_EQ(std::string(after.begin() + at, after.begin() + at + 4), "ZKTD");
        EXPECT_EQ(after[static_cast<size_t>(at + 8 + 4)], 7);   // X, field 1 channel 2
        EXPECT_EQ(after[static_cast<size_t>(at + 48 + 4)], 8);  // Y
        EXPECT_EQ(without(after, at, 88), without(before, at, 88));
        L().Read_Trace_Array();
        int16_t x = 0, y = 0;
        L().Trace_Array_Coords(2, 5, x, y);
        EXPECT_EQ(x, 7);
        EXPECT_EQ(y, 8);
        handler.Close_File();
    }
}

TEST_F(DvKindsTest, TraceSettingsPassThroughTheHeader) {
    // This program's header documents carry no trace elements: empty and zero values.
    const std::string path = put("t.sdv", sdv_bytes({dv_frame(0)}));
    ASSERT_TRUE(handler.Open_File(path));
    EXPECT_EQ(L().Trace_Color(1), 0);
    EXPECT_EQ(L().Trace_Name(1), "");
    EXPECT_FALSE(L().Trace_Bezier(1));
    EXPECT_EQ(L().Trace_Thickness(1), 0);
}

TEST_F(DvKindsTest, TraceChangesThatCannotBeStoredAreRefusedAndSaid) {
    // A read-only .sdv file, and an AVI whose frames are too short for the record.
    const Bytes sdv = sdv_bytes({dv_frame(0), dv_frame(1)});
    const std::string ro = put("ro.sdv", sdv);
    ASSERT_EQ(::chmod(ro.c_str(), 0444), 0);
    const riff::AviLayout l = riff::build(riff::video(16, 16, 3));
    const std::string small = put("small.avi", l.bytes);
    for (const auto& [path, bytes] : {std::pair{ro, sdv}, {small, l.bytes}}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(open_any(path));
        ASSERT_TRUE(L().Read_Frame(1, 1));
        env.prompter.clear();
        L().Update_Trace_Data(1, 5, 5);
        EXPECT_TRUE(env.prompter.shown("The trace points cannot be stored")) << env.prompter.last_message();
        env.prompter.clear();
        L().Clear_Trace_Data();
        EXPECT_TRUE(env.prompter.shown("The trace points cannot be stored"));
        env.prompter.clear();
        L().Clear_all_Traces();
        EXPECT_TRUE(env.prompter.shown("The trace points cannot be"));
        EXPECT_EQ(L().Trace_X(1), 0);  // the record in memory is as it was
        EXPECT_EQ(read_file_bytes(path), bytes);
        handler.Close_File();
    }
}

// ---------------------------------------------------------------------------------------
// Comments in the extra-data block

// A DV frame holding the extra-data block (marker "SSCD") at index `at`, with a time stamp
// and a comment.
Bytes frame_with_block(int index, int64_t at, const std::string& comment) {
    Bytes f = dv_frame(index);
    std::fill(f.begin() + at, f.begin() + at + 192, 0);
    std::memcpy(f.data() + at, "SSCD", 4);
    put32(f, at + 12, static_cast<uint32_t>(1000 + index));
    std::memcpy(f.data() + at + 82, comment.data(), comment.size());
    return f;
}

TEST_F(DvKindsTest, CommentsAreReadAndWrittenInTheBlockAtItsMarker) {
    const int64_t at = 2000;
    const std::string source =
        put("c.sdv", sdv_bytes({frame_with_block(0, at, "First"), frame_with_block(1, at, std::string(80, 'x'))}));
    ASSERT_TRUE(handler.Open_File(source));
    const std::string zk2 = L().Convert_TO_ZK2();
    handler.Close_File();
    const Bytes before = read_file_bytes(zk2);
    const int64_t data = 20 + int64_t{le32_at(before, 12)};

    ASSERT_TRUE(handler.Open_File(zk2));
    ASSERT_TRUE(L().Read_Frame(1, 1));
    EXPECT_EQ(L().Read_Comment(), "First");
    ASSERT_TRUE(L().Read_Frame(2, 1));
    EXPECT_EQ(L().Read_Comment(), std::string(80, 'x'));  // all 80 bytes, no zero byte

    // 100 characters: the first 80 are stored, in frame 2's block only.
    const std::string hundred = std::string(50, 'a') + std::string(50, 'b');
    L().Write_comment(hundred);
    const int64_t comment2 = data + kFrame + at + 82;
    Bytes after = read_file_bytes(zk2);
    EXPECT_EQ(std::string(after.begin() + comment2, after.begin() + comment2 + 80), hundred.substr(0, 80));
    EXPECT_EQ(without(after, comment2, 80), without(before, comment2, 80));
    EXPECT_EQ(L().Read_Comment(), hundred.substr(0, 80));

    // "" clears it.
    L().Write_comment("");
    after = read_file_bytes(zk2);
    EXPECT_EQ(Bytes(after.begin() + comment2, after.begin() + comment2 + 80), Bytes(80, 0));
    EXPECT_EQ(L().Read_Comment(), "");
    handler.Close_File();

    // Read again after opening again.
    ASSERT_TRUE(handler.Open_File(zk2));
    ASSERT_TRUE(L().Read_Frame(1, 1));
    L().Write_comment("Heat 3");
    handler.Close_File();
    ASSERT_TRUE(handler.Open_File(zk2));
    ASSERT_TRUE(L().Read_Frame(1, 1));
    EXPECT_EQ(L().Read_Comment(), "Heat 3");
    EXPECT_EQ(L().Timestamp_string(), "\r\nDV frame timestamp = 1000");
}

TEST_F(DvKindsTest, CommentsAreNotWrittenWithoutAMarkerNorIntoReadOnlyFiles) {
    // No marker in any frame: the block is never copied, nothing is written.
    const std::string plain = put("p.sdv", sdv_bytes({dv_frame(0)}));
    ASSERT_TRUE(handler.Open_File(plain));
    const std::string zk2 = L().Convert_TO_ZK2();
    handler.Close_File();
    const Bytes plain_bytes = read_file_bytes(zk2);
    ASSERT_TRUE(handler.Open_File(zk2));
    ASSERT_TRUE(L().Read_Frame(1, 1));
    env.prompter.clear();
    L().Write_comment("Lost?");
    EXPECT_TRUE(env.prompter.shown("no extra data block"));
    EXPECT_EQ(read_file_bytes(zk2), plain_bytes);
    handler.Close_File();

    // A read-only file with a marker: the write raises, the file and the block stay.
    const std::string marked = put("m.sdv", sdv_bytes({frame_with_block(0, 500, "Keep")}));
    ASSERT_TRUE(handler.Open_File(marked));
    const std::string ro = L().Convert_TO_ZK2();
    handler.Close_File();
    ASSERT_EQ(::chmod(ro.c_str(), 0444), 0);
    const Bytes ro_bytes = read_file_bytes(ro);
    ASSERT_TRUE(handler.Open_File(ro));
    ASSERT_TRUE(L().Read_Frame(1, 1));
    EXPECT_THROW(L().Write_comment("Changed"), RuntimeError);
    EXPECT_EQ(L().Read_Comment(), "Keep");
    EXPECT_EQ(read_file_bytes(ro), ro_bytes);
}

// ---------------------------------------------------------------------------------------
// Conversion to ".zk2"

TEST_F(DvKindsTest, ConvertedFilesOpenWithTheSameFrames) {
    const std::vector<Bytes> frames{dv_frame(0), dv_frame(1), dv_frame(2)};
    // From an .sdv file and from a hand-built DV AVI.
    riff::AviFile avi = riff::dv_type1(false, 3);
    for (size_t i = 0; i < 3; ++i) avi.frames[i].data = frames[i];
    const riff::AviLayout l = riff::build(avi);
    const std::string sources[] = {put("heat.sdv", sdv_bytes(frames)), put("clip.avi", l.bytes)};
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        const Bytes source_bytes = read_file_bytes(source);
        ASSERT_TRUE(open_any(source));
        const std::string target = L().Convert_TO_ZK2();
        EXPECT_EQ(target, source.substr(0, source.size() - 3) + "zk2");
        EXPECT_EQ(read_file_bytes(source), source_bytes);
        handler.Close_File();

        const Bytes z = read_file_bytes(target);
        ASSERT_GE(z.size(), 20u);
        EXPECT_EQ(std::string(z.begin(), z.begin() + 4), "ZKX1");
        const int64_t xml_len = le32_at(z, 12);
        EXPECT_EQ(le32_at(z, 4), static_cast<uint32_t>(20 + xml_len));
        EXPECT_EQ(static_cast<int64_t>(z.size()), 20 + xml_len + 3 * kFrame);

        ASSERT_TRUE(handler.Open_File(target));
        EXPECT_EQ(handler.num_Frames(), 3);
        EXPECT_EQ(handler.Num_Video_streams(), 1);
        EXPECT_EQ(handler.Header().G_Frames_no(), 3);
        for (int n = 1; n <= 3; ++n) {
            ASSERT_TRUE(L().Read_Frame(n, 1));
            const auto d = L().Current_Frame_Data();
            const Bytes& want = frames[static_cast<size_t>(n - 1)];
            EXPECT_TRUE(std::equal(d.begin(), d.end(), want.begin(), want.end())) << "frame " << n;
        }
        handler.Close_File();
    }
}

TEST_F(DvKindsTest, AnExistingTargetIsReplacedOnlyWhenTheOperatorAgrees) {
    const std::string source = put("heat.sdv", sdv_bytes({dv_frame(0), dv_frame(1)}));
    const Bytes old(600000, 0x5A);  // longer than the converted file
    const std::string target = put("heat.zk2", old);
    ASSERT_TRUE(handler.Open_File(source));
    env.prompter.answers.push_back(MsgResult::No);
    EXPECT_EQ(L().Convert_TO_ZK2(), "");
    EXPECT_TRUE(env.prompter.shown("already exists"));
    EXPECT_EQ(read_file_bytes(target), old);

    env.prompter.answers.push_back(MsgResult::Yes);
    EXPECT_EQ(L().Convert_TO_ZK2(), target);
    const Bytes z = read_file_bytes(target);
    EXPECT_EQ(static_cast<int64_t>(z.size()), 20 + int64_t{le32_at(z, 12)} + 2 * kFrame);  // cut to its length
    handler.Close_File();
    // Nothing but the target in the folder besides the source.
    ASSERT_TRUE(handler.Open_File(target));
    EXPECT_EQ(handler.num_Frames(), 2);
}

TEST_F(DvKindsTest, ConversionsThatCannotBeMadeAreRefused) {
    // The source is a .zk2 file itself.
    const std::string sdv = put("a.sdv", sdv_bytes({dv_frame(0)}));
    ASSERT_TRUE(handler.Open_File(sdv));
    const std::string zk2 = L().Convert_TO_ZK2();
    handler.Close_File();
    const Bytes zk2_bytes = read_file_bytes(zk2);
    ASSERT_TRUE(handler.Open_File(zk2));
    env.prompter.clear();
    EXPECT_EQ(L().Convert_TO_ZK2(), "");
    EXPECT_TRUE(env.prompter.shown("would replace the open file"));
    EXPECT_EQ(read_file_bytes(zk2), zk2_bytes);
    handler.Close_File();

    // NTSC frames (120000 bytes) are not frames of 144000 bytes: no target is left.
    riff::AviFile ntsc = riff::dv_type1(true, 2);
    const std::string avi = put("ntsc.avi", riff::build(ntsc).bytes);
    ASSERT_TRUE(L().Open_AVI_For_Readers(avi));
    EXPECT_THROW(L().Convert_TO_ZK2(), RuntimeError);
    EXPECT_FALSE(FileExists(dir.file("ntsc.zk2")));
}

}  // namespace
}  // namespace kestrune::ktest
