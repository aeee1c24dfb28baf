// The program's own chunks appended to AVI files other programs made, the RIFF header
// rewrite and the text stream. Every change is checked byte by byte against the file as
// it was (the bytes written stand where they belong, every other byte is unchanged), and
// files libavformat wrote are read again by libavformat afterwards: it must still find
// every frame.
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
#include "tests/support/fixtures.h"
#include "tests/support/riff_writer.h"
#include "tests/support/test_scope.h"
#include "tests/support/zk3_fixture_writer.h"

namespace kestrune::ktest {
namespace {

using Bytes = std::vector<uint8_t>;

std::string text_at(const Bytes& b, int64_t at, size_t n) {
    return std::string(b.begin() + at, b.begin() + at + static_cast<int64_t>(n));
}

class AviAppendTest : public ::testing::Test {
protected:
    void TearDown() override { handler.Close_File(); }
    std::string write(const riff::AviFile& f, const std::string& name = "clip.avi") {
        const std::string path = dir.file(name);
        layout = riff::write_avi(path, f);
        return path;
    }
    std::string libav(const std::string& name, LibavAvi::Kind kind, int frames) {
        LibavAvi spec;
        spec.kind = kind;
        spec.frames = frames;
        const std::string path = dir.file(name);
        EXPECT_EQ(write_libav_avi(path, spec), "");
        return path;
    }
    cls_VideoFile_legacy& L() { return handler.Legacy(); }

    test::Program_Scope env{{.traps_armed = false}};
    TempDir dir;
    riff::AviLayout layout;
    cls_VideoFile_handler handler;
};

// ---------------------------------------------------------------------------------------
// Appended chunks

TEST_F(AviAppendTest, HeaderChunkIsAppendedAfterTheRiffAndEveryFrameIsStillRead) {
    for (LibavAvi::Kind kind : {LibavAvi::Kind::DV, LibavAvi::Kind::MJPEG}) {
        const bool dv = kind == LibavAvi::Kind::DV;
        SCOPED_TRACE(dv ? "DV" : "MJPEG");
        const std::string path = libav(dv ? "dv.avi" : "mjpeg.avi", kind, 6);
        ASSERT_EQ(libav_video_frames(path), 6);
        const Bytes before = read_file_bytes(path);
        const auto L0 = static_cast<int64_t>(before.size());
        ASSERT_TRUE(L().Open_AVI_For_Readers(path));
        ASSERT_FALSE(L().AVI_Has_Header());
        g_Comp_Name = "APPENDPC";
        ASSERT_TRUE(L().Append_XML_header());
        const std::string text = handler.Header().XML_string();
        handler.Close_File();

        const Bytes after = read_file_bytes(path);
        ASSERT_EQ(static_cast<int64_t>(after.size()), L0 + 8 + 30000);
        EXPECT_EQ(text_at(after, 0, 4), "RIFF");
        EXPECT_EQ(le32_at(after, 4), static_cast<uint32_t>(L0 + 30000));
        EXPECT_TRUE(std::equal(before.begin() + 8, before.end(), after.begin() + 8));
        EXPECT_EQ(text_at(after, L0, 4), "ZKXM");
        EXPECT_EQ(le32_at(after, L0 + 4), 30000u);
        EXPECT_EQ(text_at(after, L0 + 8, text.size()), text);
        EXPECT_TRUE(std::all_of(after.begin() + L0 + 8 + static_cast<int64_t>(text.size()), after.end(),
                                [](uint8_t b) { return b == ' '; }));
        EXPECT_EQ(libav_video_frames(path), 6);

        // The program finds the chunk and its document.
        ASSERT_TRUE(L().Open_AVI_For_Readers(path));
        EXPECT_EQ(L().AVI_Chunk_Pos(0), L0 + 1);
        EXPECT_TRUE(handler.Has_XML_header());
        EXPECT_EQ(handler.Header().Comp_Name(), "APPENDPC");
        EXPECT_EQ(handler.num_Frames(), 6);
        handler.Close_File();
    }
}

TEST_F(AviAppendTest, DvHeaderChunkIsAppendedWithItsRecord) {
    const std::string path = libav("dv.avi", LibavAvi::Kind::DV, 4);
    const Bytes before = read_file_bytes(path);
    const auto L0 = static_cast<int64_t>(before.size());
    ASSERT_TRUE(L().Open_AVI_For_Readers(path));
    ASSERT_TRUE(L().Append_DV_header());
    EXPECT_EQ(L().AVI_Chunk_Pos(6), L0 + 1);
    // Both chunks, one after the other.
    ASSERT_TRUE(L().Append_XML_header());
    handler.Close_File();

    const Bytes after = read_file_bytes(path);
    ASSERT_EQ(static_cast<int64_t>(after.size()), L0 + 8 + 23356 + 8 + 30000);
    EXPECT_EQ(le32_at(after, 4), static_cast<uint32_t>(after.size() - 8));
    EXPECT_TRUE(std::equal(before.begin() + 8, before.end(), after.begin() + 8));
    EXPECT_EQ(text_at(after, L0, 4), "XQHD");
    EXPECT_EQ(le32_at(after, L0 + 4), 23356u);
    EXPECT_EQ(text_at(after, L0 + 8, 4), "XQDV");
    EXPECT_EQ(le32_at(after, L0 + 12), 21974u);
    EXPECT_TRUE(std::all_of(after.begin() + L0 + 16, after.begin() + L0 + 8 + 23356, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(text_at(after, L0 + 8 + 23356, 4), "ZKXM");
    EXPECT_EQ(libav_video_frames(path), 4);

    ASSERT_TRUE(L().Open_AVI_For_Readers(path));
    EXPECT_EQ(L().AVI_Chunk_Pos(6), L0 + 1);
    EXPECT_EQ(L().AVI_Chunk_Pos(0), L0 + 8 + 23356 + 1);
}

TEST_F(AviAppendTest, AfterADvHeaderTheFileIsLongerByTheChunk) {
    // The hand-built file: L + 8 + 23356 bytes and a RIFF length of L + 23356.
    const std::string path = write(riff::dv_type1(false, 2));
    const auto L0 = static_cast<int64_t>(layout.bytes.size());
    ASSERT_TRUE(L().Open_AVI_For_Readers(path));
    ASSERT_TRUE(L().Append_DV_header());
    const Bytes after = read_file_bytes(path);
    EXPECT_EQ(static_cast<int64_t>(after.size()), L0 + 8 + 23356);
    EXPECT_EQ(le32_at(after, 4), static_cast<uint32_t>(L0 + 23356));
    // The RIFF header record of the object follows the file.
    EXPECT_EQ(le32_at(Bytes(L().AVI_RIFF_Header().begin(), L().AVI_RIFF_Header().end()), 4),
              static_cast<uint32_t>(L0 + 23356));
}

TEST_F(AviAppendTest, GolfHeaderFlagBuildsAGolfDocument) {
    const std::string path = write(riff::video(16, 16, 2));
    ASSERT_TRUE(L().Open_AVI_For_Readers(path));
    g_Golf_Mode = true;
    ASSERT_TRUE(L().Append_XML_header());
    EXPECT_FALSE(handler.Header().is_Golf());  // golf mode alone builds no golf section
    L().Golf_header(true);
    ASSERT_TRUE(L().Append_XML_header());
    EXPECT_TRUE(handler.Header().is_Golf());
    handler.Close_File();
    ASSERT_TRUE(L().Open_AVI_For_Readers(path));
    EXPECT_TRUE(handler.Header().is_Golf());
}

TEST_F(AviAppendTest, AppendsThatWouldHarmTheFileAreRefusedAndWriteNothing) {
    // "RIFF" <len> "AVIX" with a movi list: a later part of an OpenDML file.
    const Bytes avix = riff::list("AVIX", {riff::list("movi", {riff::chunk("00dc", Bytes(10, 1))})}, "RIFF");
    struct Case {
        const char* what;
        Bytes after_riff;  // bytes after the RIFF chunk
        std::string riff_type;
        bool read_only;
        bool big_header;
        const char* message;
    };
    const Case cases[] = {
        {"read-only", {}, "AVI ", true, false, "File is Read Only!"},
        {"a second RIFF part after the first (OpenDML)", avix, "AVI ", false, false, "The RIFF header of "},
        {"bytes after the RIFF chunk", Bytes(16, 0), "AVI ", false, false, "The RIFF header of "},
        {"not an AVI RIFF", {}, "AVIX", false, false, "The RIFF header of "},
        {"header text above 30000 bytes", {}, "AVI ", false, true, "The header text of "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write(riff::video(16, 16, 3), "refused_" + std::to_string(&c - cases) + ".avi");
        Bytes bytes = layout.bytes;
        bytes.insert(bytes.end(), c.after_riff.begin(), c.after_riff.end());
        write_file_bytes(path, bytes);
        if (c.read_only) {
            ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        }
        ASSERT_TRUE(L().Open_AVI_For_Readers(path));
        if (c.riff_type != "AVI ") {
            // The file changes under the open recording: the append reads the header again.
            Bytes changed = bytes;
            std::memcpy(changed.data() + 8, c.riff_type.data(), 4);
            write_file_bytes(path, changed);
            bytes = changed;
        }
        if (c.big_header) g_Comp_Name = std::string(31000, 'c');
        env.prompter.clear();
        EXPECT_FALSE(L().Append_XML_header());
        EXPECT_EQ(env.prompter.last_message().rfind(c.message, 0), 0u) << env.prompter.last_message();
        if (!c.big_header) {
            env.prompter.clear();
            EXPECT_FALSE(L().Append_DV_header());
            EXPECT_EQ(env.prompter.last_message().rfind(c.message, 0), 0u) << env.prompter.last_message();
        }
        EXPECT_EQ(read_file_bytes(path), bytes);
        if (c.read_only) {
            EXPECT_THROW(L().Rewrite_AVI_Header(), RuntimeError);
            EXPECT_EQ(read_file_bytes(path), bytes);
        }
        handler.Close_File();
    }
}

TEST_F(AviAppendTest, RiffHeaderIsRewrittenAsHeld) {
    const std::string path = write(riff::video(16, 16, 2));
    ASSERT_TRUE(L().Open_AVI_For_Readers(path));
    L().Rewrite_AVI_Header();  // as read: nothing changes
    EXPECT_EQ(read_file_bytes(path), layout.bytes);
}

// ---------------------------------------------------------------------------------------
// File kinds, channel names and the picture box

TEST_F(AviAppendTest, DvKindsAndTextStreams) {
    const std::string dv = libav("dv.avi", LibavAvi::Kind::DV, 2);
    ASSERT_TRUE(L().Open_AVI_For_Readers(dv));
    EXPECT_TRUE(L().is_DV());
    EXPECT_FALSE(L().Has_Text_Stream());  // "00dc" and "01wb" only
    EXPECT_EQ(L().Text_Length(), 0);
    handler.Close_File();

    ASSERT_TRUE(L().Open_AVI_For_Readers(write(riff::video(16, 16, 2, "MJPG", true))));
    EXPECT_FALSE(L().is_DV());
    EXPECT_TRUE(L().Has_Text_Stream());
    EXPECT_EQ(L().Text_Length(), 101);
    // No text-channel position: no names, nothing written.
    EXPECT_EQ(L().Data_Channel_Name(1), "");
    L().Write_channel_name(1, "Club head");
    EXPECT_EQ(read_file_bytes(handler.File_name()), layout.bytes);
}

TEST_F(AviAppendTest, ChannelNamesStandFortyCharactersApart) {
    const std::string path = write(riff::video(16, 16, 2));
    ASSERT_TRUE(L().Open_AVI_For_Readers(path));
    const int64_t junk_head = layout.frame_chunks[0];  // 101 bytes: room for two names
    L().Text_Channel_Pos(junk_head + 1);
    L().Write_channel_name(2, "Club head");
    const Bytes after = read_file_bytes(path);
    const int64_t at = junk_head + 8 + 40;
    EXPECT_EQ(text_at(after, at, 40), "Club head" + std::string(31, ' '));
    EXPECT_EQ(without(after, at, 40), without(layout.bytes, at, 40));
    EXPECT_EQ(L().Data_Channel_Name(2), "Club head");
    // A third name would pass the chunk: nothing is written.
    L().Write_channel_name(3, "Shaft");
    EXPECT_EQ(read_file_bytes(path), after);
    EXPECT_EQ(L().Data_Channel_Name(3), "");
}

TEST_F(AviAppendTest, FillPBoxPaintsEverythingBlack) {
    PictureBox box;
    box.setInnerSize(40, 30);
    box.image().fill(Qt::white);
    cls_VideoFile_legacy::Fill_PBox(box);
    for (int y = 0; y < box.image().height(); ++y)
        for (int x = 0; x < box.image().width(); ++x) ASSERT_EQ(box.image().pixel(x, y) & 0xFFFFFF, 0u);
}

// ---------------------------------------------------------------------------------------
// The text stream

TEST_F(AviAppendTest, TextChunksAreReadAndWrittenInPlaceWithEitherIndexBase) {
    for (riff::IndexBase base : {riff::IndexBase::Movie, riff::IndexBase::Absolute}) {
        SCOPED_TRACE(base == riff::IndexBase::Movie ? "relative" : "absolute");
        riff::AviFile f = riff::video(16, 16, 3, "MJPG", true);
        f.idx1_base = base;
        const std::string path = write(f, base == riff::IndexBase::Movie ? "rel.avi" : "abs.avi");
        const Bytes before = layout.bytes;
        // The writer's frames alternate 00dc, 01db: text chunk k is frame chunk 2k - 1.
        auto text_head = [&](int k) { return layout.frame_chunks[static_cast<size_t>(2 * k - 1)]; };
        ASSERT_TRUE(L().Open_AVI_For_Readers(path));
        ASSERT_TRUE(L().Read_Frame(2, 1));
        // The data of text chunk 2 (103 bytes of 0x41).
        ASSERT_EQ(L().text_adress().size(), 103u);
        EXPECT_TRUE(std::equal(L().text_adress().begin(), L().text_adress().end(), before.begin() + text_head(2) + 8));
        EXPECT_EQ(L().Text_Chunk_Pos(), text_head(2) + 9);

        // Get_Text_buffer: the chunk from its head, dwChunkLength bytes.
        int32_t len = 0;
        const auto got = L().Get_Text_buffer(3, len);
        EXPECT_EQ(len, 105);
        ASSERT_EQ(got.size(), 105u);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), before.begin() + text_head(3)));

        // Put_Text_buffer: from the chunk's 13th byte; length + 12 may reach the chunk's.
        const Bytes fits(103 - 12, 0x77);
        L().Put_Text_buffer(fits);
        Bytes after = read_file_bytes(path);
        EXPECT_TRUE(std::equal(fits.begin(), fits.end(), after.begin() + text_head(2) + 12));
        EXPECT_EQ(without(after, text_head(2) + 12, 91), without(before, text_head(2) + 12, 91));
        // One byte more is refused; the file stays as it was.
        env.prompter.clear();
        L().Put_Text_buffer(Bytes(103 - 11, 0x55));
        EXPECT_EQ(env.prompter.last_message(), "Text buffer overflow at rewrite!");
        EXPECT_EQ(read_file_bytes(path), after);

        // Rewrite_Text_Buffer writes the buffer over the data of the chunk named.
        L().text_adress()[0] = 'T';
        L().Rewrite_Text_Buffer(2);
        const Bytes rewritten = read_file_bytes(path);
        EXPECT_EQ(rewritten[static_cast<size_t>(text_head(2) + 8)], 'T');
        // The buffer holds the text as it was read: the bytes Put_Text_buffer wrote are
        // written over again.
        EXPECT_EQ(without(rewritten, text_head(2) + 8, 1), without(before, text_head(2) + 8, 1));
        // Text_Length always describes the first chunk.
        EXPECT_EQ(L().Text_Length(), 101);
        handler.Close_File();
    }
}

TEST_F(AviAppendTest, TextWritesToReadOnlyFilesAreRefused) {
    const std::string path = write(riff::video(16, 16, 2, "MJPG", true));
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    ASSERT_TRUE(L().Open_AVI_For_Readers(path));
    ASSERT_TRUE(L().Read_Frame(1, 1));
    env.prompter.clear();
    L().Rewrite_Text_Buffer(1);
    EXPECT_EQ(env.prompter.last_message(), "AVI file is read only");
    EXPECT_THROW(L().Put_Text_buffer(Bytes(4, 1)), RuntimeError);
    EXPECT_EQ(read_file_bytes(path), layout.bytes);
}

}  // namespace
}  // namespace kestrune::ktest
