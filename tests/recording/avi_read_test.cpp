// The AVI readers of the recording object: opening an ".avi" file, the copies of its fixed
// header layout, the "idx1" and "ix00" index readers, the chunk walk with the header
// document held in a "ZKXM" chunk, and the header rewrite into that chunk. Files come from
// the test-side RIFF writer (positions it reports, not ones the readers computed) and from
// libavformat.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <cstring>

#include "core/file_helpers.h"
#include "core/globals.h"
#include "imaging/picture_box.h"
#include "recording/avi_info.h"
#include "recording/video_file_handler.h"
#include "recording/video_file_legacy.h"
#include "tests/support/av_writer.h"
#include "tests/support/byte_checks.h"
#include "tests/support/fixtures.h"
#include "tests/support/locale_text.h"
#include "tests/support/riff_writer.h"
#include "tests/support/test_scope.h"
#include "tests/support/zk3_fixture_writer.h"

namespace kestrune::ktest {
namespace {

using riff::AviFile;
using riff::AviLayout;
using Base = cls_VideoFile_legacy::AVI_Index_Base;

// A header document's text as the independent recording writer lays it down.
std::string header_text(const std::string& comp_name) {
    Zk3Recording rec = make_zk3_recording(1);
    rec.comp_name = comp_name;
    return zk3_header_text(rec);
}

class AviReadTest : public ::testing::Test {
protected:
    void TearDown() override { handler.Close_File(); }
    std::string write(const AviFile& f, const std::string& name = "clip.avi") {
        const std::string path = dir.file(name);
        layout = riff::write_avi(path, f);
        return path;
    }
    cls_VideoFile_legacy& L() { return handler.Legacy(); }

    test::Program_Scope env{{.traps_armed = false}};
    TempDir dir;
    AviLayout layout;
    cls_VideoFile_handler handler;
};

// ---------------------------------------------------------------------------------------
// Opening and the idx1 index

TEST_F(AviReadTest, TypeOneDVFileOpensWithItsIndex) {
    for (bool ntsc : {false, true}) {
        SCOPED_TRACE(ntsc ? "NTSC" : "PAL");
        const std::string path = write(riff::dv_type1(ntsc, 3, 480));
        const auto before = read_file_bytes(path);
        ASSERT_TRUE(L().Open_AVI_For_Readers(path));
        EXPECT_TRUE(handler.File_open());
        EXPECT_EQ(handler.Width(), 720);
        EXPECT_EQ(handler.Height(), ntsc ? 480 : 576);
        EXPECT_EQ(handler.num_Frames(), 3);
        EXPECT_EQ(handler.Num_fields(), 6);
        EXPECT_EQ(L().NTSC(), ntsc);
        EXPECT_EQ(L().video_codec(), "dvsd");
        ASSERT_EQ(L().AVI_Index_0_Count(), 3);
        EXPECT_EQ(L().AVI_Index_1_Count(), 0);
        for (size_t i = 0; i < 3; ++i) {
            const cls_IDX& e = L().AVI_Index_0()[i];
            EXPECT_EQ(e.ckid, "00__");
            EXPECT_EQ(e.dwChunkOffset, layout.frame_chunks[i] - layout.movi_type);
            EXPECT_EQ(e.dwChunkLength, 480);
            EXPECT_EQ(e.dwFlags, 0x10);
        }
        EXPECT_EQ(L().AVI_Index_Base_Mode(), Base::Movie);
        EXPECT_TRUE(L().AVI_Index_Found());
        EXPECT_FALSE(L().AVI_DV_Offset());
        EXPECT_EQ(L().AVI_Frame_Offset(), layout.frame_chunks[0]);
        EXPECT_EQ(L().AVI_Chunk_Pos(7), layout.idx1 + 1);
        EXPECT_EQ(L().AVI_File_Size(), static_cast<int64_t>(layout.bytes.size()));
        EXPECT_EQ(env.prompter.messages(), 0);
        handler.Close_File();
        EXPECT_EQ(read_file_bytes(path), before);
        // Closing clears what the readers found.
        EXPECT_EQ(L().AVI_Index_0_Count(), 0);
        EXPECT_EQ(L().AVI_Chunk_Pos(7), 0);
        EXPECT_EQ(L().AVI_Frame_Offset(), 0);
    }
}

TEST_F(AviReadTest, RelativeAndAbsoluteIndexOffsetsAndTheTwoStreams) {
    for (riff::IndexBase base : {riff::IndexBase::Movie, riff::IndexBase::Absolute}) {
        SCOPED_TRACE(base == riff::IndexBase::Movie ? "relative" : "absolute");
        AviFile f = riff::video(32, 24, 4, "MJPG", /*with_second=*/true);
        f.idx1_base = base;
        // Entries of other streams are dropped.
        f.frames.push_back({"01wb", riff::Bytes(10, 1)});
        f.frames.push_back({"7Fxx", riff::Bytes(3, 2)});
        const std::string path = write(f);
        ASSERT_TRUE(L().Open_AVI_For_Readers(path));
        ASSERT_EQ(L().AVI_Index_0_Count(), 4);
        ASSERT_EQ(L().AVI_Index_1_Count(), 4);
        for (size_t i = 0; i < 4; ++i) {
            const int64_t chunk0 = layout.frame_chunks[2 * i], chunk1 = layout.frame_chunks[2 * i + 1];
            const int64_t rel = base == riff::IndexBase::Movie ? layout.movi_type : 0;
            EXPECT_EQ(L().AVI_Index_0()[i].ckid, "00dc");
            EXPECT_EQ(L().AVI_Index_0()[i].dwChunkOffset, chunk0 - rel);
            EXPECT_EQ(L().AVI_Index_0()[i].dwChunkLength, static_cast<int32_t>(101 + 2 * i));
            EXPECT_EQ(L().AVI_Index_1()[i].ckid, "01db");
            EXPECT_EQ(L().AVI_Index_1()[i].dwChunkOffset, chunk1 - rel);
        }
        EXPECT_EQ(L().AVI_Index_Base_Mode(), base == riff::IndexBase::Movie ? Base::Movie : Base::Absolute);
        EXPECT_TRUE(L().AVI_Index_Found());
        EXPECT_EQ(L().AVI_Frame_Offset(), layout.frame_chunks[0]);
        EXPECT_EQ(handler.num_Frames(), 4);
        EXPECT_EQ(handler.Width(), 32);
        EXPECT_EQ(handler.Frame_Mill(), 40);
        handler.Close_File();
    }
}

TEST_F(AviReadTest, ClipLengthOfAnyStatedFrameTimeStaysInRange) {
    // The clip length is the frame time times the frame count; a file stating an hour or
    // more a frame over a thousand frames does not wrap it round to a negative length.
    struct Case {
        uint32_t us_per_frame;
        int frames;
        int32_t frame_ms, clip_ms;
    } const cases[] = {
        {40000, 1100, 40, 44000},
        {2000000000u, 1100, 2000000, INT32_MAX},     // 2.2e9 ms: held at the largest length
        {2147483647u, 1, 2147484, 2147484},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.us_per_frame);
        AviFile f = riff::video(16, 16, c.frames);
        f.avih.micro_sec_per_frame = c.us_per_frame;
        const std::string path = write(f);
        ASSERT_TRUE(L().Open_AVI_For_Readers(path));
        EXPECT_EQ(handler.num_Frames(), c.frames);
        EXPECT_EQ(handler.Frame_Mill(), c.frame_ms);
        EXPECT_EQ(handler.Clip_length(), c.clip_ms);
        handler.Close_File();
    }
}

TEST_F(AviReadTest, IndexSizesOutsideTheLimitsGiveFalseWithoutAMessage) {
    struct Case {
        const char* name;
        std::function<void(AviFile&)> change;
        bool result;
        int32_t entries;
    };
    const Case cases[] = {
        {"no entries", [](AviFile& f) { f.idx1_stated_length = 0; }, false, 0},
        {"150001 entries", [](AviFile& f) { f.idx1_stated_length = 150001 * 16; }, false, 0},
        {"a negative length", [](AviFile& f) { f.idx1_stated_length = 0x80000000u; }, false, 0},
        // The inspector found no index chunk (the walk ended before it): there is none to
        // read, also not at offset 0.
        {"no index chunk", [](AviFile& f) { f.with_idx1 = false; }, false, 0},
        // 150000 entries stated, three in the file: only what the file holds is read.
        {"more than the file holds", [](AviFile& f) { f.idx1_stated_length = 150000 * 16; }, true, 3},
        // A length that is not whole entries: the whole ones.
        {"a part entry", [](AviFile& f) { f.idx1_stated_length = 3 * 16 - 1; }, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AviFile f = riff::video(16, 16, 3);
        c.change(f);
        const std::string path = write(f);
        ASSERT_TRUE(L().Open_AVI_For_Readers(path));
        env.prompter.clear();
        EXPECT_EQ(L().Get_AVI_indexes(path), c.result);
        EXPECT_EQ(L().AVI_Index_0_Count(), c.entries);
        EXPECT_EQ(env.prompter.messages(), 0) << env.prompter.last_message();
        handler.Close_File();
    }
}

TEST_F(AviReadTest, IndexWithoutStreamZeroEntriesAndEmptyFilesAreReported) {
    AviFile f = riff::video(16, 16, 2);
    for (auto& fr : f.frames) fr.id = "01wb";
    const std::string path = write(f);
    ASSERT_TRUE(L().Open_AVI_For_Readers(path));  // opened; the index message says why no frames
    EXPECT_EQ(env.prompter.last_message(), "File: " + path + g_Prog_ID + "  found no AVI index! ");
    EXPECT_EQ(handler.num_Frames(), 2);  // the main header's count
    handler.Close_File();

    // Nothing held: the named file is read; an empty or missing one is refused.
    env.prompter.clear();
    write_file_bytes(dir.file("empty.avi"), {});
    EXPECT_FALSE(L().Get_AVI_indexes(dir.file("empty.avi")));
    EXPECT_FALSE(L().Get_AVI_indexes(dir.file("missing.avi")));
    EXPECT_EQ(env.prompter.messages(), 2);
    EXPECT_EQ(env.prompter.last_message(), "GET_AVI_Indexes, empty file!");
}

TEST_F(AviReadTest, TheFileSizeComesFromTheFile) {
    const std::string path = write(riff::video(16, 16, 3));
    ASSERT_TRUE(L().Open_AVI_For_Readers(path));
    // The file grows after opening: the index reader sees its size now.
    riff::Bytes more = layout.bytes;
    more.resize(more.size() + 1000, 0);
    write_file_bytes(path, more);
    EXPECT_TRUE(L().Get_AVI_indexes(path));
    EXPECT_EQ(L().AVI_File_Size(), static_cast<int64_t>(more.size()));
}

TEST_F(AviReadTest, FilesTheInspectorRefusesDoNotOpen) {
    AviFile no_movi = riff::video(16, 16, 2);
    no_movi.with_movi = false;
    AviFile not_riff = riff::video(16, 16, 2);
    not_riff.riff_id = "RIFX";
    for (const AviFile& f : {no_movi, not_riff}) {
        const std::string path = write(f);
        EXPECT_FALSE(L().Open_AVI_For_Readers(path));
        EXPECT_FALSE(handler.File_open());
        EXPECT_EQ(handler.File_name(), "");
        EXPECT_EQ(env.prompter.messages(), 0);
        EXPECT_EQ(read_file_bytes(path), layout.bytes);
    }
}

TEST_F(AviReadTest, TheRecordingReaderFindsNoSlotsInAnAVIFile) {
    // A path typed by the operator reaches the race window's drawing: it draws nothing and
    // changes nothing.
    const std::string path = write(riff::video(16, 16, 3));
    ASSERT_TRUE(L().Open_AVI_For_Readers(path));
    PictureBox box;
    box.setInnerSize(32, 32);
    handler.Draw_RGB_frame(1, box);
    (void)handler.Make_RGB_frame(2);
    (void)handler.Make_RGB_Field(1);
    EXPECT_EQ(handler.Slot_Reads(), 0);
    handler.Close_File();
    EXPECT_EQ(read_file_bytes(path), layout.bytes);
}

// ---------------------------------------------------------------------------------------
// The fixed header layout

TEST_F(AviReadTest, HeaderCopiesHoldTheFileBytes) {
    AviFile f = riff::video(48, 32, 2, "MJPG");
    f.avih.max_bytes_per_sec = 123456;
    const std::string path = write(f);
    ASSERT_TRUE(L().Open_AVI_For_Readers(path));
    const riff::Bytes avih = riff::main_header(f.avih);
    const riff::Bytes strh = riff::stream_header(f.streams[0].strh);
    const riff::Bytes& strf = f.streams[0].strf;
    EXPECT_EQ(L().AVI_Main_Header_Len(), 56);
    EXPECT_TRUE(std::equal(avih.begin(), avih.end(), L().AVIINFO_addr().begin(), L().AVIINFO_addr().end()));
    const auto ck = L().AVI_Chunk_addr();
    EXPECT_EQ(std::string(ck.begin(), ck.begin() + 4), "avih");
    EXPECT_EQ(ck[4], 56);
    EXPECT_TRUE(std::equal(strh.begin(), strh.end(), L().get_AVI_strh().begin(), L().get_AVI_strh().end()));
    EXPECT_TRUE(std::equal(strf.begin(), strf.end(), L().get_AVI_strf().begin(), L().get_AVI_strf().end()));
    const auto riff_hdr = L().AVI_RIFF_Header();
    EXPECT_EQ(std::string(riff_hdr.begin(), riff_hdr.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(riff_hdr.begin() + 8, riff_hdr.end()), "AVI ");

    // A format chunk whose length passes the end of the file gives what the file holds.
    riff::Bytes cut(layout.bytes.begin(), layout.bytes.begin() + 200);
    const int64_t strf_len_at = 12 + 12 + 8 + 56 + 12 + 8 + 56 + 4;
    ASSERT_EQ(std::string(cut.begin() + strf_len_at - 4, cut.begin() + strf_len_at), "strf");
    cut[static_cast<size_t>(strf_len_at + 3)] = 0x70;  // about 1.8 GB
    write_file_bytes(path, cut);
    L().Read_Headers();
    EXPECT_EQ(static_cast<int64_t>(L().get_AVI_strf().size()), 200 - (strf_len_at + 4));
}

TEST_F(AviReadTest, EmptyStreamChunksGiveNoBytes) {
    // A stream header or format chunk that is empty, stated so or cut off at its chunk
    // header, gives no bytes; the chunk after it is read where it stands, and the chunk walk
    // and the details reader take the file as well.
    const AviFile f = riff::video(48, 32, 2, "MJPG");
    const std::string path = write(f);
    ASSERT_TRUE(L().Open_AVI_For_Readers(path));
    const riff::Bytes strh = riff::stream_header(f.streams[0].strh);
    const riff::Bytes& strf = f.streams[0].strf;
    const size_t strh_at = 12 + 12 + 8 + 56 + 12;  // RIFF, hdrl LIST, avih chunk, strl LIST
    const size_t strf_at = strh_at + 8 + 56;
    ASSERT_EQ(std::string(layout.bytes.begin() + strh_at, layout.bytes.begin() + strh_at + 4), "strh");
    ASSERT_EQ(std::string(layout.bytes.begin() + strf_at, layout.bytes.begin() + strf_at + 4), "strf");

    riff::Bytes no_strh = layout.bytes;  // "strh" stated empty, "strf" right after it
    no_strh.erase(no_strh.begin() + strh_at + 8, no_strh.begin() + strf_at);
    std::fill(no_strh.begin() + strh_at + 4, no_strh.begin() + strh_at + 8, 0);
    riff::Bytes no_strf = layout.bytes;  // "strf" stated empty
    std::fill(no_strf.begin() + strf_at + 4, no_strf.begin() + strf_at + 8, 0);
    const riff::Bytes cut(layout.bytes.begin(), layout.bytes.begin() + strf_at + 8);  // ends at "strf"'s header

    struct Case {
        const char* name;
        riff::Bytes file;
        riff::Bytes strh, strf;
    };
    const Case cases[] = {
        {"empty stream header", no_strh, {}, strf},
        {"empty format", no_strf, strh, {}},
        {"file ends after the format's chunk header", cut, strh, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file_bytes(path, c.file);
        L().Read_Headers();
        EXPECT_EQ(riff::Bytes(L().get_AVI_strh().begin(), L().get_AVI_strh().end()), c.strh);
        EXPECT_EQ(riff::Bytes(L().get_AVI_strf().begin(), L().get_AVI_strf().end()), c.strf);
        L().Parse_Chunks();
        clsAVIInfo info;
        (void)info.ReadFile(path);
        EXPECT_EQ(read_file_bytes(path), c.file);
    }
}

// ---------------------------------------------------------------------------------------
// The OpenDML standard index

TEST_F(AviReadTest, OpenDmlStandardIndexIsRead) {
    AviFile f = riff::video(16, 16, 5, "MJPG");
    f.with_ix00 = true;
    const std::string path = write(f);
    ASSERT_TRUE(L().Open_AVI_For_Readers(path));
    ASSERT_TRUE(L().Read_ix00_Index());
    const auto& h = L().AVI_ix00_Header();
    EXPECT_EQ(h.fcc, "ix00");
    EXPECT_EQ(h.cb, 24u + 5 * 8);
    EXPECT_EQ(h.wLongsPerEntry, 2);
    EXPECT_EQ(h.bIndexType, 1);
    EXPECT_EQ(h.nEntriesInUse, 5u);
    EXPECT_EQ(h.dwChunkId, "00dc");
    EXPECT_EQ(h.qwBaseOffset, static_cast<uint64_t>(layout.movi_type));
    ASSERT_EQ(L().AVI_ix00_Entries().size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        // Each entry points at its frame's data, 8 bytes after the frame's chunk header.
        EXPECT_EQ(h.qwBaseOffset + L().AVI_ix00_Entries()[i].dwOffset, static_cast<uint64_t>(layout.frame_chunks[i] + 8));
        EXPECT_EQ(L().AVI_ix00_Entries()[i].dwSize, 101u + 2 * i);
    }
    // Searching from past the index finds none.
    EXPECT_FALSE(L().Read_ix00_Index(layout.ix00 + 1));
}

TEST_F(AviReadTest, OpenDmlIndexHeadersThatLieAreRefused) {
    struct Case {
        const char* name;
        std::function<void(AviFile&)> change;
    };
    const Case cases[] = {
        {"entries beyond its size", [](AviFile& f) { f.ix00_entries_in_use = 6; }},
        {"a huge entry count", [](AviFile& f) { f.ix00_entries_in_use = 0x7FFFFFFF; }},
        {"a size below the header", [](AviFile& f) { f.ix00_cb = 20; }},
        {"entries beyond the file", [](AviFile& f) { f.ix00_cb = 0xFFFFFFF0u; f.ix00_entries_in_use = 100000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AviFile f = riff::video(16, 16, 5, "MJPG");
        f.with_ix00 = true;
        f.with_idx1 = false;
        c.change(f);
        ASSERT_TRUE(L().Open_AVI_For_Readers(write(f)));
        EXPECT_FALSE(L().Read_ix00_Index());
        EXPECT_TRUE(L().AVI_ix00_Entries().empty());
        handler.Close_File();
    }
    // No index at all.
    ASSERT_TRUE(L().Open_AVI_For_Readers(write(riff::video(16, 16, 2))));
    EXPECT_FALSE(L().Read_ix00_Index());
}

// ---------------------------------------------------------------------------------------
// The program's own chunks

AviFile with_own_chunks(const std::string& text) {
    AviFile f = riff::video(16, 16, 2);
    f.before_movi = {riff::chunk("JUNK", riff::Bytes(9, 0))};
    f.after_idx1 = {riff::chunk("XQA1", riff::Bytes(7, 1)), riff::chunk("XQA2", riff::Bytes(4, 2)),
                    riff::chunk("XQA3", riff::Bytes(5, 3)), riff::chunk("XQA4", riff::Bytes(1, 4)),
                    riff::chunk("XQA5", riff::Bytes(2, 5)), riff::chunk("XQHD", riff::Bytes(33, 6)),
                    riff::zkxm_chunk(text)};
    return f;
}

TEST_F(AviReadTest, OwnChunksAreFoundAndTheHeaderDocumentLoaded) {
    const std::string path = write(with_own_chunks(header_text("AVIPC")));
    ASSERT_TRUE(L().Open_AVI_For_Readers(path));
    const char* ids[] = {"ZKXM", "XQA1", "XQA2", "XQA3", "XQA4", "XQA5", "XQHD", "idx1"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(L().AVI_Chunk_Pos(i), layout.chunk_at.at(ids[i]) + 1) << ids[i];
    EXPECT_EQ(L().JUNK_pos(), layout.chunk_at.at("JUNK") + 9);
    EXPECT_TRUE(L().AVI_Has_Header());
    EXPECT_TRUE(handler.Has_XML_header());
    EXPECT_TRUE(handler.Header().Has_XML());
    EXPECT_EQ(handler.Header().Comp_Name(), "AVIPC");

    // Without such chunks nothing is found.
    handler.Close_File();
    ASSERT_TRUE(L().Open_AVI_For_Readers(write(riff::video(16, 16, 2), "plain.avi")));
    for (int i = 0; i < 7; ++i) EXPECT_EQ(L().AVI_Chunk_Pos(i), 0) << i;
    EXPECT_FALSE(handler.Has_XML_header());
    EXPECT_EQ(L().JUNK_pos(), 0);
}

// The suffix is matched in any letter case, by ASCII rules: under the Turkish locale the
// C library lowers "I" to no "i", and ".AVI" must still be an AVI file.
TEST_F(AviReadTest, AnAVISuffixInAnyLetterCaseOpensUnderTheTurkishLocale) {
    Locale_Scope turkish(LC_ALL, "tr_TR.UTF-8");
    KTEST_REQUIRE_LOCALE(turkish.ok(), "tr_TR.UTF-8");
    ASSERT_EQ(std::towlower(L'I'), wint_t{0x131}) << "the locale set is not Turkish: I lowers to no dotless i";
    for (const char* name : {"CLIP.AVI", "Clip.Avi", "clip.aVI"}) {
        SCOPED_TRACE(name);
        env.prompter.clear();
        const std::string path = write(with_own_chunks(header_text("TRPC")), name);
        // Viewing refuses an AVI file quietly; a suffix not taken for "avi" would be
        // answered with "can't open this file type".
        EXPECT_FALSE(handler.Open_File(path));
        EXPECT_EQ(env.prompter.messages(), 0) << env.prompter.last_message();
        ASSERT_TRUE(L().Open_AVI_For_Readers(path));
        EXPECT_EQ(handler.Width(), 16);
        EXPECT_EQ(handler.num_Frames(), 2);
        EXPECT_TRUE(handler.Has_XML_header());
        EXPECT_EQ(handler.Header().Comp_Name(), "TRPC");
        handler.Close_File();
    }
}

TEST_F(AviReadTest, AHeaderChunkLastInTheFileLoadsWhatTheFileHolds) {
    // The chunk states 60000 bytes; the file ends after its 30000.
    AviFile f = riff::video(16, 16, 2);
    f.after_idx1 = {riff::chunk("XQA2", riff::Bytes(3, 0)), riff::zkxm_chunk(header_text("LASTPC"), 60000)};
    const std::string path = write(f);
    ASSERT_TRUE(L().Open_AVI_For_Readers(path));
    EXPECT_EQ(L().AVI_Chunk_Pos(0), layout.chunk_at.at("ZKXM") + 1);
    EXPECT_EQ(L().AVI_Chunk_Pos(2), layout.chunk_at.at("XQA2") + 1);
    EXPECT_EQ(handler.Header().Comp_Name(), "LASTPC");
}

TEST_F(AviReadTest, TheChunkWalkEndsAtTheFileEnd) {
    // A RIFF length far past the file, and a chunk of the largest length: the walk stops.
    AviFile f = with_own_chunks(header_text("X"));
    f.riff_length = 0xFFFFFFF0u;
    f.after_idx1.insert(f.after_idx1.begin(), riff::chunk("BIGC", {}, 0xFFFFFFFFu));
    ASSERT_TRUE(L().Open_AVI_For_Readers(write(f)));
    EXPECT_EQ(L().AVI_Chunk_Pos(7), layout.idx1 + 1);
    EXPECT_EQ(L().AVI_Chunk_Pos(0), 0);  // behind the big chunk
    L().Parse_Chunks();                  // again, by hand
    EXPECT_EQ(L().AVI_Chunk_Pos(0), 0);
}

// ---------------------------------------------------------------------------------------
// Rewriting the header into the AVI file

class AviHeaderWriteTest : public AviReadTest {};

TEST_F(AviHeaderWriteTest, HeaderIsRewrittenIntoItsChunk) {
    const std::string path = write(with_own_chunks(header_text("OLDPC")));
    ASSERT_TRUE(L().Open_AVI_For_Readers(path));
    handler.Kest_event("Spring cup");
    handler.Write_XML_Header();
    const std::string text = handler.Header().XML_string();
    handler.Close_File();

    // The text stands at the chunk's data, followed by 100 zero bytes; nothing else moved.
    const auto after = read_file_bytes(path);
    ASSERT_EQ(after.size(), layout.bytes.size());
    const auto data = static_cast<size_t>(layout.chunk_at.at("ZKXM") + 8);
    EXPECT_EQ(std::string(after.begin() + static_cast<long>(data), after.begin() + static_cast<long>(data + text.size())), text);
    EXPECT_TRUE(std::all_of(after.begin() + static_cast<long>(data + text.size()),
                            after.begin() + static_cast<long>(data + text.size() + 100), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + static_cast<long>(data), layout.bytes.begin()));
    EXPECT_TRUE(std::equal(after.begin() + static_cast<long>(data + 30000), after.end(),
                           layout.bytes.begin() + static_cast<long>(data + 30000)));

    ASSERT_TRUE(L().Open_AVI_For_Readers(path));
    EXPECT_EQ(handler.Kest_event(), "Spring cup");
    EXPECT_EQ(handler.Header().Comp_Name(), "OLDPC");
}

TEST_F(AviHeaderWriteTest, TextsThatWouldOverrunTheChunkAndReadOnlyFilesAreRefused) {
    test::Program_Scope* scope = &env;
    G_compiled = true;  // the rewrite reports through its trap, as in the program
    const std::string path = write(with_own_chunks(header_text("KEEPPC")));
    ASSERT_TRUE(L().Open_AVI_For_Readers(path));
    // A document whose text is 29901 bytes or more cannot stand in the chunk with its 100
    // zero bytes.
    std::string big = handler.Header().XML_string();
    const size_t close = big.rfind("</");
    ASSERT_NE(close, std::string::npos);
    big.insert(close, "<pad>" + std::string(30000, 'p') + "</pad>");
    handler.Header().XML_string(big);
    ASSERT_TRUE(handler.Header().Has_XML());
    handler.Write_XML_Header();
    EXPECT_TRUE(scope->errors.reported("Write_XML_header of Class Module cls_AVI_handler"));
    EXPECT_EQ(read_file_bytes(path), layout.bytes);
    handler.Close_File();

    // A read-only file is viewed but its header is never rewritten.
    scope->errors.clear();
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    ASSERT_TRUE(L().Open_AVI_For_Readers(path));
    EXPECT_TRUE(handler.Read_only());
    handler.Kest_event("Not written");
    handler.Write_XML_Header();
    EXPECT_TRUE(scope->errors.reported("Write_XML_header of Class Module cls_AVI_handler"));
    EXPECT_EQ(read_file_bytes(path), layout.bytes);

    // A file without a header chunk gets nothing written.
    handler.Close_File();
    scope->errors.clear();
    const std::string plain = write(riff::video(16, 16, 2), "plain.avi");
    ASSERT_TRUE(L().Open_AVI_For_Readers(plain));
    handler.Write_XML_Header();
    EXPECT_TRUE(scope->errors.empty());
    EXPECT_EQ(read_file_bytes(plain), layout.bytes);
}

// ---------------------------------------------------------------------------------------
// Files written by libavformat

// Offsets of every occurrence of a four-character code in the bytes.
std::vector<int64_t> find_all(const std::vector<uint8_t>& b, const char* cc) {
    std::vector<int64_t> out;
    for (size_t i = 0; i + 4 <= b.size(); ++i)
        if (std::memcmp(b.data() + i, cc, 4) == 0) out.push_back(static_cast<int64_t>(i));
    return out;
}

TEST_F(AviReadTest, LibavformatFilesOpenWithTheirIndexes) {
    for (LibavAvi::Kind kind : {LibavAvi::Kind::DV, LibavAvi::Kind::MJPEG}) {
        const bool dv = kind == LibavAvi::Kind::DV;
        SCOPED_TRACE(dv ? "DV" : "MJPEG");
        LibavAvi spec;
        spec.kind = kind;
        spec.frames = 5;
        const std::string path = dir.file(dv ? "dv.avi" : "mjpeg.avi");
        ASSERT_EQ(write_libav_avi(path, spec), "");
        const auto bytes = read_file_bytes(path);
        ASSERT_TRUE(L().Open_AVI_For_Readers(path));
        EXPECT_EQ(handler.Width(), dv ? 720 : 320);
        EXPECT_EQ(handler.Height(), dv ? 576 : 240);
        EXPECT_EQ(handler.num_Frames(), 5);
        ASSERT_EQ(L().AVI_Index_0_Count(), 5);
        EXPECT_EQ(L().AVI_Index_1_Count(), 0);  // the audio entries are "01wb"
        EXPECT_EQ(L().AVI_Index_Base_Mode(), Base::Movie);
        // Every entry points at a video chunk of its length.
        const int64_t movi = handler.Legacy().AVI_Info().MovieOffset();
        for (const cls_IDX& e : L().AVI_Index_0()) {
            const int64_t at = movi + e.dwChunkOffset;
            EXPECT_EQ(std::string(bytes.begin() + at, bytes.begin() + at + 4), e.ckid);
            EXPECT_EQ(le32_at(bytes, at + 4), static_cast<uint32_t>(e.dwChunkLength));
        }
        // libavformat writes no OpenDML index for files this small.
        EXPECT_TRUE(find_all(bytes, "ix00").empty());
        EXPECT_FALSE(L().Read_ix00_Index());
        handler.Close_File();
        EXPECT_EQ(read_file_bytes(path), bytes);
    }
}

}  // namespace
}  // namespace kestrune::ktest
