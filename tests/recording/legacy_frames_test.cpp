// Frames and fields of the older recording kinds: opening ".zk1"/".zk2" and ".sdv" files,
// the one frame reader (also of ".avi" files), whole-frame and field drawing with one
// decoded frame per stream, two turned streams side by side, the overlay images and their
// blend, and the benchmark steps. Files come from the test-side writers (multi-stream
// records and RIFF bytes laid down byte by byte) with DV and Motion-JPEG frames encoded
// from a generated pattern; pictures are checked against that pattern.
#include <gtest/gtest.h>

#include <QImage>
#include <cstring>

#include "core/errors.h"
#include "core/file_helpers.h"
#include "core/globals.h"
#include "imaging/picture_box.h"
#include "imaging/video_codec.h"
#include "recording/video_file_handler.h"
#include "recording/video_file_legacy.h"
#include "tests/support/dv_fixture.h"
#include "tests/support/fixtures.h"
#include "tests/support/multi_stream_writer.h"
#include "tests/support/riff_writer.h"
#include "tests/support/test_scope.h"
#include "tests/support/zk3_fixture_writer.h"
#include "tests/support/locale_text.h"

namespace kestrune::ktest {
namespace {

using test::Dv_Pattern_Error;
using test::Dv_System;
using test::Make_Dv_Frame;

// Bounds the error that Dv_Pattern_Error reports for a whole decoded frame. The value 999 that
// image_error returns for an empty image is above this bound and above kFieldTol, so a missing
// picture fails every check.
constexpr int kTol = 12;       // a lossy frame against its pattern, at block centres
constexpr int kFieldTol = 16;  // one field made full size, at block centres

// Pattern index of frame i (1-based) of stream s (1-based).
int pattern_of(int i, int s) { return i * 3 + s; }

// Builds one group per frame, holding one PAL DV frame for each stream. Each frame gets its own
// pattern index, for example frame 2 stream 1 gives 7 and frame 3 stream 2 gives 11. The indices
// stay distinct for up to three streams, so a picture from the wrong frame or stream shows up as a
// large error.
Frame_Groups dv_groups(int frames, int streams) {
    Frame_Groups g;
    for (int i = 1; i <= frames; ++i) {
        std::vector<Frame_Bytes> group;
        for (int s = 1; s <= streams; ++s) group.push_back(Make_Dv_Frame(Dv_System::PAL, pattern_of(i, s)));
        g.push_back(group);
    }
    return g;
}

// An image with no picture counts as 999 rather than being compared, so a draw that produced
// nothing fails the tolerance checks.
int image_error(const cDIBSection& img, int index) {
    if (!img.has_picture()) return 999;
    return Dv_Pattern_Error(img.DIBSectionBitsPtr(), img.Width(), img.Height(), index);
}

// The picture a box shows in (left, 0, w = 576, h = 720), turned back by a quarter: the
// kernel turns clockwise, so picture pixel (x, y) stands at box (left + 575 - y, x).
int turned_box_error(const PictureBox& box, int left, int index) {
    // The picture is 720 wide and 576 high upright. In the box it stands turned, 576 wide and 720
    // high.
    const int w = 720, h = 576;
    // Rounds a row of BGR bytes up to a multiple of four, the same layout as the image-buffer bits
    // that image_error hands to Dv_Pattern_Error. Here 720 * 3 = 2160 is already a multiple of
    // four, so the stride is 2160.
    const int stride = (w * 3 + 3) & ~3;
    std::vector<uint8_t> bgr(static_cast<size_t>(stride) * h);
    const QImage& img = box.image();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Picture pixel (x, y) is read from box column left + 575 - y, row x. For example,
            // picture (0, 0) comes from box (left + 575, 0), and picture (719, 575) from box
            // (left, 719).
            const QRgb p = img.pixel(left + (h - 1 - y), x);
            // Picture row y is written to buffer row h - 1 - y, so the buffer runs bottom up like
            // the image-buffer bits.
            uint8_t* d = bgr.data() + static_cast<size_t>(h - 1 - y) * stride + 3 * x;
            // Blue, green, red: the byte order of the buffer, which is the reverse of how QRgb
            // packs its channels.
            d[0] = static_cast<uint8_t>(qBlue(p));
            d[1] = static_cast<uint8_t>(qGreen(p));
            d[2] = static_cast<uint8_t>(qRed(p));
        }
    return Dv_Pattern_Error(bgr.data(), w, h, index);
}

// The box's picture as an image buffer (its size, upright).
int box_error(const PictureBox& box, int index) {
    // Copies the box's QImage into an image buffer, so the same pattern check works on what is on
    // screen and on the reader's own images.
    cDIBSection img;
    img.CreateFromPicture(box.image());
    return image_error(img, index);
}

// Gives each test a program scope, a temporary directory and a handler. L() reaches the legacy
// reader inside that handler, and TearDown closes whatever file a test left open.
class LegacyFramesTest : public ::testing::Test {
protected:
    void TearDown() override { handler.Close_File(); }
    cls_VideoFile_legacy& L() { return handler.Legacy(); }

    // Writes a multi-stream file whose frames are fresh DV patterns. It keeps the groups in the
    // fixture so later reads can be compared byte for byte.
    std::string write_zkx(int frames, int streams, const std::string& name = "race.zk1", bool rotated = false) {
        Zkx_File f;
        f.header_text = Multi_Stream_Header_Text(frames, streams, rotated);
        f.groups = dv_groups(frames, streams);
        groups = f.groups;
        const std::string path = dir.file(name);
        write_file_bytes(path, Build_Zkx(f));
        return path;
    }

    // env.prompter records the messages the code under test shows; the tests count them, search
    // them and clear them between cases.
    test::Program_Scope env{{.traps_armed = false}};
    TempDir dir;
    Frame_Groups groups;
    cls_VideoFile_handler handler;
};

// ---------------------------------------------------------------------------------------
// Opening

TEST_F(LegacyFramesTest, ZkxFilesOpenWithTheirStreamsAndFrames) {
    // The upper-case name checks that the extension is recognised whatever its case.
    for (const char* name : {"race.zk1", "RACE.ZK2"}) {
        SCOPED_TRACE(name);
        const std::string path = write_zkx(3, 2, name);
        const auto before = read_file_bytes(path);
        ASSERT_TRUE(handler.Open_File(path));
        EXPECT_TRUE(handler.File_open());
        EXPECT_EQ(handler.num_Frames(), 3);
        // There are two fields per frame, so 3 frames give 6 fields.
        EXPECT_EQ(handler.Num_fields(), 6);
        EXPECT_EQ(handler.Num_Video_streams(), 2);
        EXPECT_EQ(handler.Width(), 720);
        EXPECT_EQ(handler.Height(), 576);
        // At 25 fps a frame lasts 40 ms and a field 20 ms, so the clip is 3 * 40 = 120 ms long.
        EXPECT_EQ(handler.Frame_Mill(), 40);
        EXPECT_EQ(handler.Field_Mill(), 20);
        EXPECT_EQ(handler.Clip_length(), 120);
        EXPECT_FALSE(L().NTSC());
        EXPECT_EQ(L().Frame_Rate(), 25);
        EXPECT_EQ(L().Stream_Info(2).Camera_Pos, 2);
        EXPECT_NE(L().Stream_Info(1).Active, 0);
        EXPECT_EQ(L().Stream_Info(1).Width, 720);
        EXPECT_EQ(L().Stream_Info(1).Height, 576);
        for (int i = 1; i <= 3; ++i)
            for (int16_t s = 1; s <= 2; ++s) {
                ASSERT_TRUE(L().Read_Frame(i, s));
                EXPECT_EQ(L().Frame_in_store(), i);
                // Frames are stored group by group, 288000 bytes per group for two streams and
                // 144000 per stream. For example, frame 2 stream 2 gives 100005 + 288000 + 144000
                // + 1 = 532006.
                EXPECT_EQ(L().Frame_Position(), 100005 + int64_t{i - 1} * 288000 + (s - 1) * 144000 + 1);
                ASSERT_NE(L().Frame_address(), nullptr);
                // Frame_address holds the frame's raw DV bytes unchanged.
                EXPECT_EQ(0, std::memcmp(L().Frame_address(), groups[size_t(i - 1)][size_t(s - 1)].data(), 144000));
            }
        handler.Close_File();
        EXPECT_EQ(read_file_bytes(path), before);  // viewing never writes
        // A good file opens without any message.
        EXPECT_EQ(env.prompter.messages(), 0);
    }
}

// The header claims 5 frames, but the file holds only 3 whole frames and 1000 bytes of a fourth.
// The count therefore follows the data: 3.
TEST_F(LegacyFramesTest, ZkxFramesBeyondTheFileAreNotCounted) {
    Zkx_File f;
    f.header_text = Multi_Stream_Header_Text(5, 1);
    f.groups = dv_groups(3, 1);
    f.groups.push_back({Frame_Bytes(1000, 0x1F)});  // a part frame at the end
    const std::string path = dir.file("short.zk1");
    write_file_bytes(path, Build_Zkx(f));
    ASSERT_TRUE(handler.Open_File(path));
    EXPECT_EQ(handler.num_Frames(), 3);
    EXPECT_EQ(L().num_Calculated_frames(), 3);
}

// Each case is a file whose header claims something that cannot hold. The field message says
// whether the "Corrupt file" prompt is expected; a file with no stream is refused silently.
TEST_F(LegacyFramesTest, ZkxFilesThatLieAreRefused) {
    struct Case {
        const char* what;
        Zkx_File file;
        bool message;
    };
    std::vector<Case> cases;
    {
        Case c{"no stream", {}, false};
        c.file.header_text = Multi_Stream_Header_Text(2, 0);
        cases.push_back(c);
    }
    {
        // The stated text length of 5000000 runs far past the end of the written file.
        Case c{"text beyond the file", {}, true};
        c.file.header_text = Multi_Stream_Header_Text(2, 1);
        c.file.header_len = 200;
        c.file.stated_text_len = 5000000;
        cases.push_back(c);
    }
    {
        Case c{"header length beyond the file", {}, true};
        c.file.header_text = Multi_Stream_Header_Text(2, 1);
        // The header length of 100005 is paired with bytes cut to 5000 in the loop below, so the
        // header runs past the end of the file.
        c.file.header_len = 100005;
        cases.push_back(c);
    }
    {
        Case c{"six streams", {}, true};
        c.file.header_text = Multi_Stream_Header_Text(2, 6);
        cases.push_back(c);
    }
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        env.prompter.clear();
        const std::string path = dir.file("bad.zk2");
        std::vector<uint8_t> bytes = Build_Zkx(c.file);
        // Only this case is cut short; the other cases keep the whole output of Build_Zkx.
        if (std::string(c.what) == "header length beyond the file") bytes.resize(5000);
        write_file_bytes(path, bytes);
        EXPECT_FALSE(handler.Open_File(path));
        EXPECT_FALSE(handler.File_open());
        // A refused file leaves no name behind.
        EXPECT_EQ(handler.File_name(), "");
        EXPECT_EQ(env.prompter.shown("Corrupt file, ("), c.message);
        // Once an open is refused, there is nothing to read, even though the fixture opened
        // nothing before the first case.
        EXPECT_FALSE(L().Read_Frame(1, 1));
    }
}

// Writes a two-stream .sdv file whose data begins at 24000 and whose selection starts at frame 3.
TEST_F(LegacyFramesTest, SdvFilesOpenAndHonourTheStreamNumber) {
    Sdv_File f;
    f.streams = 2;
    f.data_offset = 24000;
    f.selection_start = 3;
    f.groups = dv_groups(3, 2);
    const std::string path = dir.file("clip.sdv");
    write_file_bytes(path, Build_Sdv(f));
    ASSERT_TRUE(handler.Open_File(path));
    EXPECT_EQ(handler.num_Frames(), 3);
    EXPECT_EQ(handler.Num_Video_streams(), 2);
    EXPECT_EQ(L().SDV_Header_Record().Selection_Start, 3);
    EXPECT_EQ(L().SDV_Header_Record().Data_Offset, 24000);
    // The model flag is left at its default here, in contrast with the -1 set in
    // SdvModelFlagMarksARecordingWithAModel.
    EXPECT_FALSE(L().Has_Model());
    for (int i = 1; i <= 3; ++i)
        for (int16_t s = 1; s <= 2; ++s) {
            ASSERT_TRUE(L().Read_Frame(i, s));
            EXPECT_EQ(0, std::memcmp(L().Frame_address(), f.groups[size_t(i - 1)][size_t(s - 1)].data(), 144000))
                << "frame " << i << " stream " << s;
        }
    // The field time counts from the selection start.
    PictureBox box;
    box.setInnerSize(720, 576);
    // Field 5 is the first field of frame 3: fields 1 and 2 belong to frame 1, 3 and 4 to frame 2,
    // and 5 and 6 to frame 3.
    L().Draw_field_3(5, box, false, 2, false);
    // Counting from selection start 3 gives (5 - 3) * 20 = 40 ms, where a .zk1 file would give (5
    // - 1) * 20.
    EXPECT_EQ(L().Field_time(), (5 - 3) * 20);
    // Deint_Source(2) holds the whole decoded frame 3 of stream 2, which is pattern 11.
    EXPECT_LE(image_error(L().Deint_Source(2), pattern_of(3, 2)), kTol);
}

TEST_F(LegacyFramesTest, SdvFilesThatLieAreRefused) {
    struct Case {
        const char* what;
        Sdv_File file;
    };
    // The fourth case keeps the default header, and its single frame is all zeros, set in the
    // loop.
    std::vector<Case> cases(4);
    cases[0].what = "wrong tag";
    cases[0].file.tag = "XQAV";
    cases[1].what = "no stream";
    cases[1].file.streams = 0;
    cases[2].what = "four streams";
    cases[2].file.streams = 4;
    cases[3].what = "no DV frame";
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        env.prompter.clear();
        // A frame of zeros has the right size but no DV content. Every other case gets one real
        // frame, so only its header is at fault.
        c.file.groups = std::string(c.what) == "no DV frame" ? Frame_Groups{{Frame_Bytes(144000, 0)}} : dv_groups(1, 1);
        const std::string path = dir.file("bad.sdv");
        write_file_bytes(path, Build_Sdv(c.file));
        EXPECT_FALSE(handler.Open_File(path));
        EXPECT_FALSE(handler.File_open());
        EXPECT_TRUE(env.prompter.shown("Corrupt file, (")) << env.prompter.last_message();
        // These refusals go through the prompt, not through g_Error_Flag.
        EXPECT_FALSE(g_Error_Flag);
    }
}

// ---------------------------------------------------------------------------------------
// Frame numbers and streams out of range

TEST_F(LegacyFramesTest, FramesAndStreamsOutsideTheRecordingAreRefusedAndSaid) {
    ASSERT_TRUE(handler.Open_File(write_zkx(3, 2)));
    PictureBox box;
    box.setInnerSize(720, 576);
    // The box picture and the stored frame bytes are taken as a snapshot, so the refusals below
    // can be shown to change neither.
    L().Draw_field_3(3, box, false, 1, false);  // frame 2
    const QImage shown = box.image().copy();
    const std::vector<uint8_t> held(L().Frame_address(), L().Frame_address() + 144000);
    struct Case {
        int frame;
        int16_t stream;
    };
    // The cases are frame 0, a negative frame, frame 4 past the end of 3, stream 3 of 2, and a
    // negative stream.
    for (const Case c : {Case{0, 1}, Case{-1, 1}, Case{4, 1}, Case{1, 3}, Case{1, -1}}) {
        SCOPED_TRACE(std::to_string(c.frame) + "/" + std::to_string(c.stream));
        env.prompter.clear();
        EXPECT_FALSE(L().Read_Frame(c.frame, c.stream));
        // Each refusal shows exactly one message and leaves frame 2 in store with its bytes
        // untouched.
        EXPECT_EQ(env.prompter.messages(), 1);
        EXPECT_EQ(L().Frame_in_store(), 2);
        EXPECT_EQ(0, std::memcmp(L().Frame_address(), held.data(), held.size()));
    }
    // A field of a frame past the end draws nothing under its number.
    env.prompter.clear();
    // Field 7 belongs to frame 4, one past the three frames written.
    L().Draw_field_3(7, box, false, 1, false);
    EXPECT_EQ(env.prompter.messages(), 1);
    // The last field drawn stays 3 and the effective frame stays 2, both from the draw before the
    // refusal.
    EXPECT_EQ(L().Last_Field_Drawn(), 3);
    EXPECT_EQ(L().eff_frameno(), 2);
    EXPECT_EQ(box.image(), shown);
    // A stream number the drawing has no images for raises subscript out of range.
    try {
        // Stream 4 goes beyond both streams of the file; the error is expected as a thrown
        // RuntimeError, not as a prompt.
        L().Draw_field_3(1, box, false, 4, false);
        ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), err::SubscriptRange);
    }
}

// ---------------------------------------------------------------------------------------
// Field drawing

TEST_F(LegacyFramesTest, FieldsOfEachStreamAreDecodedOncePerFrame) {
    ASSERT_TRUE(handler.Open_File(write_zkx(3, 2)));
    PictureBox box;
    box.setInnerSize(720, 576);
    // Field 5 is the first field of frame 3, so one decode fills stream 1's source image.
    // Deint_Target is checked with the looser field tolerance because it is built from one field
    // only.
    L().Draw_field_3(5, box, false, 1, false);
    EXPECT_EQ(L().Decodes(), 1);
    EXPECT_EQ(L().Last_Decoded_Frame(1), 3);
    EXPECT_EQ(L().Field_To_Show(), 1);
    EXPECT_LE(image_error(L().Deint_Source(1), pattern_of(3, 1)), kTol);
    EXPECT_LE(image_error(L().Deint_Target(1), pattern_of(3, 1)), kFieldTol);
    EXPECT_LE(box_error(box, pattern_of(3, 1)), kFieldTol);
    // The other field of the same frame: no second decode.
    L().Draw_field_3(6, box, false, 1, false);
    EXPECT_EQ(L().Decodes(), 1);
    EXPECT_EQ(L().Field_To_Show(), 2);
    // In a .zk1 file the time counts from field 1: (6 - 1) * 20 = 100 ms.
    EXPECT_EQ(L().Field_time(), (6 - 1) * 20);
    // The same field of the same stream again only redraws: nothing is read. (Reading a
    // frame of another stream makes that stream the last one.)
    L().Read_Frame(1, 1);
    L().Draw_field_3(6, box, false, 1, false);
    // The draw left frame 1 in store, so it did not read frame 3 again.
    EXPECT_EQ(L().Frame_in_store(), 1);
    // Stream 2 keeps its own decoded frame.
    L().Draw_field_3(5, box, false, 2, false);
    // Stream 2 needs its own decode, so the count rises to 2.
    EXPECT_EQ(L().Decodes(), 2);
    EXPECT_LE(image_error(L().Deint_Source(2), pattern_of(3, 2)), kTol);
    // An error above 40 against stream 1's pattern shows that stream 2's image is not shared with
    // stream 1.
    EXPECT_GT(image_error(L().Deint_Source(2), pattern_of(3, 1)), 40);  // not stream 1's
    // After Force_Reread_Frame, the draw decodes frame 3 of stream 1 again even though it was
    // decoded before, so the count rises to 3.
    L().Force_Reread_Frame();
    L().Draw_field_3(5, box, false, 1, false);
    EXPECT_EQ(L().Decodes(), 3);
}

TEST_F(LegacyFramesTest, TwoTurnedStreamsAreDrawnSideBySide) {
    ASSERT_TRUE(handler.Open_File(write_zkx(2, 2)));
    PictureBox box;
    // 1152 = 2 * 576, which is the room for two turned 720 x 576 pictures side by side.
    box.setInnerSize(1152, 720);
    L().Draw_field_3(3, box, false, 1, true);
    L().Draw_field_3(3, box, false, 2, true);
    // Field 3 belongs to frame 2. Stream 1 lands at left 0 with pattern 7, and stream 2 at left
    // 576 with pattern 8.
    EXPECT_LE(turned_box_error(box, 0, pattern_of(2, 1)), kFieldTol);
    EXPECT_LE(turned_box_error(box, 576, pattern_of(2, 2)), kFieldTol);
    // Shown alone, a stream fills the whole box.
    L().Show_Single_Stream(true);
    PictureBox single;
    single.setInnerSize(576, 720);
    L().Draw_field_3(4, single, false, 2, true);
    EXPECT_LE(turned_box_error(single, 0, pattern_of(2, 2)), kFieldTol);
    // Not turned, a field fills the box upright.
    L().Draw_field_3(1, box, false, 1, false);
    // The upright draw into the two-stream box leaves its width at 1152.
    EXPECT_EQ(box.ScaleWidth(), 1152);
}

TEST_F(LegacyFramesTest, DrawFieldDoublesTheRowsOfOneField) {
    ASSERT_TRUE(handler.Open_File(write_zkx(2, 1)));
    ASSERT_TRUE(L().Read_Frame(2, 1));
    cDIBSection frame;
    ASSERT_TRUE(frame.Create(720, 576));
    // Blits the stored frame 2 at full size, which is the reference the field rows are compared
    // with.
    L().Blit_Frame(frame.hDC(), 720, 576);
    EXPECT_LE(image_error(frame, pattern_of(2, 1)), kTol);
    PictureBox box;
    box.setInnerSize(720, 576);
    // Compares every seventh pixel of a box row with a frame row. The QRgb is repacked with red in
    // the low byte, the order in which Pixel_Long returns it.
    auto same_row = [&](int box_row, int frame_row) {
        for (int x = 0; x < 720; x += 7) {
            const QRgb p = box.image().pixel(x, box_row);
            const int32_t colour = qRed(p) | qGreen(p) << 8 | qBlue(p) << 16;
            if (colour != frame.Pixel_Long(x, frame_row)) return false;
        }
        return true;
    };
    // Field 3 is field 1 of frame 2: rows 1, 3, 5 ... each fill their own row and the next.
    L().Draw_Field(3, box, false, 1);
    // The odd rows go up to 573, whose copy lands on 574, still inside the 576 rows.
    for (int y : {1, 101, 301, 573}) {
        EXPECT_TRUE(same_row(y, y)) << y;
        EXPECT_TRUE(same_row(y + 1, y)) << y;
    }
    // The same field again is the picture drawn last; reversed, the odd field draws the
    // even rows.
    L().Draw_Field(1, box, false, 1);
    L().Draw_Field(3, box, true, 1);
    // Reversed, the rows are the even ones. The last of them, 574, fills 574 and 575, the bottom
    // two rows.
    for (int y : {2, 100, 300, 574}) {
        EXPECT_TRUE(same_row(y, y)) << y;
        EXPECT_TRUE(same_row(y + 1, y)) << y;
    }
    EXPECT_EQ(L().Last_Field_Drawn(), 3);
}

TEST_F(LegacyFramesTest, FramesWithoutADvHeaderAreDamagedWithoutTheCaptureFaultFlag) {
    Zkx_File f;
    f.header_text = Multi_Stream_Header_Text(2, 1);
    f.groups = dv_groups(2, 1);
    // The second frame becomes all zeros, so it has no DV header to decode.
    f.groups[1][0].assign(144000, 0);
    const std::string path = dir.file("hole.zk1");
    write_file_bytes(path, Build_Zkx(f));
    ASSERT_TRUE(handler.Open_File(path));
    PictureBox box;
    box.setInnerSize(720, 576);
    L().Draw_field_3(1, box, false, 1, false);
    EXPECT_LE(image_error(L().Deint_Source(1), pattern_of(1, 1)), kTol);
    L().Draw_field_3(3, box, false, 1, false);
    // Last_Decoded_Frame drops to 0, so no good frame is recorded for stream 1.
    EXPECT_EQ(L().Last_Decoded_Frame(1), 0);
    // Pixel_Long packs red in the low byte, so 0xFF0000 is pure blue. QRgb packs blue in the low
    // byte, so the same colour reads 0x0000FF on screen.
    EXPECT_EQ(L().Deint_Source(1).Pixel_Long(360, 288), 0xFF0000);  // the damaged picture
    EXPECT_EQ(static_cast<int32_t>(box.image().pixel(360, 288) & 0xFFFFFF), 0x0000FF);  // blue on screen
    EXPECT_FALSE(g_Error_Flag);
}

// ---------------------------------------------------------------------------------------
// AVI frames

class LegacyAviFramesTest : public LegacyFramesTest {
protected:
    // Writes a 320 x 240 Motion-JPEG AVI. Frame n is encoded at quality 95 from pattern n, and the
    // layout keeps the offset of each frame's chunk.
    std::string write_mjpeg(int frames) {
        avi = riff::video(320, 240, frames, "MJPG");
        Video_Encoder enc;
        for (int i = 0; i < frames; ++i) {
            // The pattern comes as bottom-up BGR, the order given to Encode.
            const auto bgr = test::Dv_Pattern_BGR_Bottom_Up(320, 240, i + 1);
            std::vector<uint8_t> out;
            EXPECT_TRUE(enc.Encode(Video_Kind::MJPEG, bgr.data(), 320, 240, 95, out)) << enc.Last_Error();
            avi.frames[size_t(i)].data = out;
        }
        const std::string path = dir.file("clip.avi");
        layout = riff::write_avi(path, avi);
        return path;
    }
    riff::AviFile avi;
    riff::AviLayout layout;
};

TEST_F(LegacyAviFramesTest, MotionJpegFramesAreReadWithTheirChunkHeadAndDrawn) {
    ASSERT_TRUE(L().Open_AVI_For_Readers(write_mjpeg(3)));
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        int32_t length = 0;
        const uint8_t* p = nullptr;
        L().Get_Frame(i, length, p);
        const auto& data = avi.frames[size_t(i - 1)].data;
        // Get_Frame returns the chunk's payload with exactly the length in the index.
        ASSERT_EQ(length, static_cast<int32_t>(data.size()));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(0, std::memcmp(p, data.data(), data.size()));
        // The position is the chunk start plus the 8-byte RIFF chunk head plus 1, the same +1 as
        // in the .zk1 positions.
        EXPECT_EQ(L().Frame_Position(), layout.frame_chunks[size_t(i - 1)] + 9);
        // (i * 100 + 1) / 3 gives 33, 67 and 100 for frames 1, 2 and 3.
        EXPECT_EQ(L().Frame_Percentage(), (i * 100 + 1) / 3);
        // At 40 ms per frame, the times are 0, 40 and 80.
        EXPECT_EQ(L().Frame_time(), (i - 1) * 40);
        // 0x10 is the key-frame flag of an AVI index entry.
        EXPECT_EQ(L().Index_flag(i), 0x10);
        cDIBSection img;
        ASSERT_TRUE(img.Create(320, 240));
        L().Blit_Frame(img.hDC(), 320, 240);
        EXPECT_LE(image_error(img, i), kTol);
    }
    // Index numbers outside 1 to 3 report no flags.
    EXPECT_EQ(L().Index_flag(0), 0);
    EXPECT_EQ(L().Index_flag(4), 0);
    // Panned one to one: the frame's pixel (100 + x, 50 + y) at box (x, y).
    PictureBox box;
    box.setInnerSize(100, 80);
    // The pan offset (100, 50) picks which part of frame 2 fills the 100 x 80 box at one to one.
    L().Draw_Panned_frame(2, box, 100, 50);
    cDIBSection img;
    ASSERT_TRUE(img.Create(320, 240));
    L().Blit_Frame(img.hDC(), 320, 240);
    // The loop samples every ninth row and every eleventh column against the same frame blitted at
    // full size.
    for (int y = 0; y < 80; y += 9)
        for (int x = 0; x < 100; x += 11) {
            const QRgb p = box.image().pixel(x, y);
            EXPECT_EQ(qRed(p) | qGreen(p) << 8 | qBlue(p) << 16, img.Pixel_Long(100 + x, 50 + y));
        }
}

TEST_F(LegacyAviFramesTest, ChunkHeadsThatDisagreeWithTheIndexAreRefused) {
    const std::string path = write_mjpeg(3);
    auto bytes = layout.bytes;
    std::memcpy(bytes.data() + layout.frame_chunks[1], "01wb", 4);               // another stream's chunk
    // The low byte of frame 3's chunk length rises by 2, so its head now states a longer chunk
    // than the index does.
    bytes[size_t(layout.frame_chunks[2] + 4)] = static_cast<uint8_t>(bytes[size_t(layout.frame_chunks[2] + 4)] + 2);  // a longer one
    write_file_bytes(path, bytes);
    ASSERT_TRUE(L().Open_AVI_For_Readers(path));
    ASSERT_TRUE(L().Read_Frame(1));
    for (int i : {2, 3}) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(L().Read_Frame(i));
        int32_t length = 0;
        // The pointer starts as a value that is not null, so the check below proves Get_Frame
        // cleared it.
        const uint8_t* p = reinterpret_cast<const uint8_t*>(1);
        L().Get_Frame(i, length, p);
        EXPECT_EQ(p, nullptr);
        // Never drawn as frame 1.
        cDIBSection img;
        ASSERT_TRUE(img.Create(320, 240));
        L().Blit_Frame(img.hDC(), 320, 240);
        // The failed read leaves the blue damaged picture in place, not frame 1 still held from
        // before.
        EXPECT_EQ(img.Pixel_Long(160, 120), 0xFF0000);
    }
    // Frame 1's chunk is intact and still reads after the refused ones.
    EXPECT_TRUE(L().Read_Frame(1));
}

// ---------------------------------------------------------------------------------------
// Overlays and the blend

TEST_F(LegacyFramesTest, OverlayImagesAreStoredBlendedAndReset) {
    ASSERT_TRUE(handler.Open_File(write_zkx(3, 1)));
    PictureBox box;
    box.setInnerSize(720, 576);
    int32_t n = 0;
    // The frame number is passed by reference. The 0 given comes back as 1, and frame 1 is stored
    // in the target image.
    L().Store_frame(n, "target");
    EXPECT_EQ(n, 1);
    ASSERT_NE(L().OL_Target(), nullptr);
    EXPECT_EQ(L().OL_Target()->ID_string(), "obj_DIB_OL_target");
    EXPECT_LE(image_error(*L().OL_Target(), pattern_of(1, 1)), kTol);
    int32_t two = 2;
    L().Store_frame(two, "Source");  // no such image: drawn nowhere
    EXPECT_EQ(L().OL_Source()->Pixel_Long(360, 288), 0);

    // The first frame: one field of frame 2.
    L().Draw_field_3(3, box, false, 1, false);
    // This copies the field now shown, the one from frame 2, into OL_First_Frame.
    L().Store_OL_Source();
    EXPECT_LE(image_error(*L().OL_First_Frame(), pattern_of(2, 1)), kFieldTol);
    // The shown picture: a field of frame 3.
    L().Draw_field_3(5, box, false, 1, false);
    // Factor 0 leaves the shown frame 3 in the target, while 255 gives the first frame, which is
    // frame 2. The box shows the same picture as the target.
    for (int16_t factor : {int16_t{0}, int16_t{255}}) {
        SCOPED_TRACE(factor);
        L().Blend_faktor(factor);
        L().A_Blend(box);
        EXPECT_LE(image_error(*L().OL_Target(), factor == 0 ? pattern_of(3, 1) : pattern_of(2, 1)), kFieldTol);
        EXPECT_LE(box_error(box, factor == 0 ? pattern_of(3, 1) : pattern_of(2, 1)), kFieldTol);
    }
    // Half way: each byte between the two pictures.
    L().Blend_faktor(128);
    L().A_Blend(box);
    // a is frame 3's field made full size, and b is the stored frame 2 field.
    const cDIBSection& a = L().Deint_Target(1);
    const cDIBSection& b = *L().OL_First_Frame();
    for (int x : {30, 200, 400, 650}) {
        const int32_t pa = a.Pixel_Long(x, 300), pb = b.Pixel_Long(x, 300), pm = L().OL_Target()->Pixel_Long(x, 300);
        for (int k = 0; k < 3; ++k) {
            const int ca = (pa >> (8 * k)) & 255, cb = (pb >> (8 * k)) & 255, cm = (pm >> (8 * k)) & 255;
            EXPECT_LE(std::abs(2 * cm - ca - cb), 3) << x;
        }
    }

    // Restored: the plain frame again.
    L().Restore_target(1);
    EXPECT_LE(image_error(*L().OL_Target(), pattern_of(1, 1)), kTol);
    // Reset with overlay mode 0 draws nothing; with mode 1 the current frame.
    const QImage shown = box.image().copy();
    // The overlay mode has not been set at this point, and in mode 0 the box keeps its picture.
    L().Reset_Overlay(box);
    EXPECT_EQ(box.image(), shown);
    // Frame 3 is read first, because mode 1 resets the overlay from the frame in store.
    L().Read_Frame(3, 1);
    L().Overlay(1);
    L().Reset_Overlay(box);
    EXPECT_LE(image_error(*L().OL_Target(), pattern_of(3, 1)), kTol);
    EXPECT_LE(box_error(box, pattern_of(3, 1)), kTol);
    // Mode 4: into the first frame.
    L().Read_Frame(2, 1);
    L().Overlay(4);
    L().Reset_Overlay(box);
    EXPECT_LE(image_error(*L().OL_First_Frame(), pattern_of(2, 1)), kTol);
    // Closing lets the overlay images go.
    handler.Close_File();
    EXPECT_EQ(L().OL_Target(), nullptr);
}

TEST_F(LegacyAviFramesTest, BlendOfImagesOfDifferentSizesDoesNothing) {
    ASSERT_TRUE(L().Open_AVI_For_Readers(write_mjpeg(2)));
    int32_t one = 1;
    L().Store_frame(one, "target");
    // OL_First_Frame is now 100 x 100 against a 320 x 240 target, so the blend below must leave
    // both the target and the box alone.
    ASSERT_TRUE(L().OL_First_Frame()->Create(100, 100));
    const std::vector<uint8_t> before(L().OL_Target()->DIBSectionBitsPtr(),
                                      L().OL_Target()->DIBSectionBitsPtr() + L().OL_Target()->SizeImage());
    PictureBox box;
    box.setInnerSize(320, 240);
    const QImage shown = box.image().copy();
    L().Blend_faktor(255);
    L().A_Blend(box);
    EXPECT_EQ(0, std::memcmp(L().OL_Target()->DIBSectionBitsPtr(), before.data(), before.size()));
    EXPECT_EQ(box.image(), shown);
    // With the sizes agreeing it blends: factor 255 gives the first frame.
    L().OL_First_Frame()->Create(320, 240);
    L().OL_First_Frame()->Fill_with_RGB(0x00FF00);
    L().A_Blend(box);
    EXPECT_EQ(L().OL_Target()->Pixel_Long(10, 10), 0x00FF00);
}

// ---------------------------------------------------------------------------------------
// Benchmarks

TEST_F(LegacyFramesTest, BenchmarkStepsWorkOnTheSampleFrame) {
    // Before Bench_Prepare runs, every benchmark time reads 0.
    for (float v : {L().Bench_rotate(), L().Bench_rotate_asm(), L().Bench_deint(), L().Bench_decomp(),
                    L().Bench_mirror(), L().Bench_draw_to_picture(), L().Bench_draw_to_DC()})
        EXPECT_EQ(v, 0.0f);
    L().Bench_Prepare();
    // The sample is one full frame of 144000 bytes; only its first two bytes are checked.
    ASSERT_EQ(L().Bench_Sample().size(), 144000u);
    EXPECT_EQ(L().Bench_Sample()[0], 0x1F);
    EXPECT_EQ(L().Bench_Sample()[1], 0x07);
    // Decodes the sample into the handler's 720 x 576 frame image.
    L().Benchmark_Decomp_Once();
    const cDIBSection& src = handler.Frame_Image();
    ASSERT_EQ(src.Width(), 720);
    ASSERT_EQ(src.Height(), 576);
    // The bars: white at the left, black at the right, brighter towards the bottom.
    EXPECT_GT(src.Pixel_Long(40, 500) & 0xFF, 200);
    EXPECT_LT(src.Pixel_Long(680, 300) & 0xFF, 40);
    // The rotate step works on the frame decoded just before it. It yields a 576 x 720 image, the
    // width and height swapped.
    L().Benchmark_Decomp_Once();
    L().Benchmark_Rotate_Once();
    EXPECT_EQ(handler.Rotate_Image().Width(), 576);
    EXPECT_EQ(handler.Rotate_Image().Height(), 720);
}

TEST_F(LegacyFramesTest, FileReadBenchmarkReportsOrRefusesAShortFile) {
    ASSERT_TRUE(handler.Open_File(write_zkx(2, 1)));
    // A two-frame file gets the "too short" message and no timing.
    L().benchmark_getfile();
    EXPECT_TRUE(env.prompter.shown("too short for the read benchmark")) << env.prompter.last_message();
    EXPECT_FALSE(env.prompter.shown("Get time"));
    handler.Close_File();

    Zkx_File f;
    f.header_text = Multi_Stream_Header_Text(21, 1);
    const auto frame = Make_Dv_Frame(Dv_System::PAL, 1);
    // Twenty-one copies of one frame, enough for the benchmark to run; the frames' content does
    // not matter for a read timing.
    for (int i = 0; i < 21; ++i) f.groups.push_back({frame});
    const std::string path = dir.file("long.zk1");
    write_file_bytes(path, Build_Zkx(f));
    ASSERT_TRUE(handler.Open_File(path));
    env.prompter.clear();
    L().benchmark_getfile();
    EXPECT_EQ(env.prompter.last_message(), "Get time = 0");  // the fake clock stands still
}

}  // namespace
}  // namespace kestrune::ktest

namespace kestrune::ktest {
namespace {

TEST_F(LegacyFramesTest, PropertyReportOfAMultiStreamFile) {
    Zkx_File f;
    // This header marks the streams as turned, which the report shows as Rotated = True with the
    // dimensions swapped.
    f.header_text = Multi_Stream_Header_Text(3, 2, /*rotated=*/true);
    f.groups = dv_groups(3, 2);
    for (auto& g : f.groups)
        for (auto& fr : g) test::Dv_Put_Display_Select(fr, 7);  // 16:9
    const std::string path = dir.file("wide.zk2");
    write_file_bytes(path, Build_Zkx(f));
    ASSERT_TRUE(handler.Open_File(path));
    const std::string r = L().Property_String();
    // Each line ends in CR LF. Three frames at 40 ms are 120 ms, reported as 0.1 sec. The frame
    // count is written as frames * streams, here 3*2.
    for (const std::string& line : std::vector<std::string>{"File name : ", "Num frames = 3*2\r\n", "Num streams = 2\r\n", shown("Clip length = 0.1 sec\r\n"),
          "Dimensions w*h = 720 * 576 Rotated dimensions = 576 * 720\r\n", "NTSC: False\r\n", "Wide-screen = True\r\n",
          "Rotated = True\r\n", "Fourcc = dvsd\r\n", "Fps = 25\r\n", "Comment1= ", "Subject name = "})
        EXPECT_NE(r.find(line), std::string::npos) << line << "\n" << r;
}

}  // namespace
}  // namespace kestrune::ktest

namespace kestrune::ktest {
namespace {

TEST_F(LegacyFramesTest, RawDvFilesAreDrawnPalAndNtsc) {
    // PAL comes again after NTSC, so the last pass checks that the NTSC height of 480 does not
    // carry over to the next open.
    for (Dv_System sys : {Dv_System::PAL, Dv_System::NTSC, Dv_System::PAL}) {
        const int h = test::Dv_Height(sys);
        SCOPED_TRACE(h);
        const std::vector<std::vector<uint8_t>> frames = {Make_Dv_Frame(sys, 1), Make_Dv_Frame(sys, 2)};
        // Test::Dv_Height gives 480 for NTSC, which picks the file name.
        const std::string path = dir.file(h == 480 ? "ntsc.dv" : "pal.dv");
        test::Write_Dv_File(path, frames);
        ASSERT_TRUE(handler.Open_File(path));
        EXPECT_EQ(handler.Height(), h);
        int32_t length = 0;
        const uint8_t* p = nullptr;
        // Raw DV frame 2 is returned byte for byte.
        L().Get_Frame(2, length, p);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(0, std::memcmp(p, frames[1].data(), frames[1].size()));
        PictureBox box;
        box.setInnerSize(720, h);
        // Source and target images take the system's height, 480 or 576, not a fixed PAL size.
        L().Draw_field_3(3, box, false, 1, false);  // frame 2, field 1
        EXPECT_EQ(L().Deint_Source(1).Height(), h);
        EXPECT_EQ(L().Deint_Target(1).Height(), h);
        EXPECT_LE(image_error(L().Deint_Source(1), 2), kTol);
        EXPECT_LE(image_error(L().Deint_Target(1), 2), kFieldTol);
        EXPECT_LE(box_error(box, 2), kFieldTol);
        // Turned: the picture stands on its side in a box of the swapped size.
        L().Draw_field_3(2, box, false, 1, true);
        EXPECT_EQ(handler.Rotate_Image().Width(), h);
        EXPECT_EQ(handler.Rotate_Image().Height(), 720);
        // With stream 0, field 1 is checked against pattern 1, the first frame of the file.
        L().Draw_Field(1, box, false, 0);
        EXPECT_LE(box_error(box, 1), kFieldTol);
        env.prompter.clear();
        // Frame 3 is past the two frames written, so there is one message and no error flag.
        EXPECT_FALSE(L().Read_Frame(3));
        EXPECT_EQ(env.prompter.messages(), 1);
        EXPECT_FALSE(g_Error_Flag);
        handler.Close_File();
    }
}

TEST_F(LegacyFramesTest, ZkxFramesCarryTheirTimeStamps) {
    Zkx_File f;
    f.header_text = Multi_Stream_Header_Text(3, 1);
    f.groups = dv_groups(3, 1);
    const int32_t ticks[] = {1020, 1060, 1101};
    for (size_t i = 0; i < 3; ++i) {
        auto& fr = f.groups[i][0];
        // Puts the "SSCD" tag at byte 2000 and the ticks little-endian in bytes 2012 to 2015. For
        // example, 1060 = 0x424 gives the bytes 0x24, 0x04, 0, 0.
        std::memcpy(fr.data() + 2000, "SSCD", 4);
        const uint32_t t = static_cast<uint32_t>(ticks[i]);
        for (int k = 0; k < 4; ++k) fr[size_t(2000 + 12 + k)] = static_cast<uint8_t>(t >> (8 * k));
    }
    const std::string path = dir.file("stamped.zk1");
    write_file_bytes(path, Build_Zkx(f));
    ASSERT_TRUE(handler.Open_File(path));
    // 1020 / 40 = 25.5 rounds to the even 26, giving 1040 - 10 = 1030. 1060 / 40 = 26.5 also
    // rounds to 26, giving 1030. 1101 / 40 = 27.525 rounds to 28, giving 1120 - 10 = 1110.
    const int32_t rounded[] = {1030, 1030, 1110};  // to a multiple of 40 (ties to even), less 10
    // The time-of-day form of the .zk3 reader (a leading blank where a sign would stand).
    const char* shown[] = {" 00:01,02", " 00:01,06", " 00:01,10"};
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(L().Read_Frame(i, 1));
        // Capture_mill_time and the handler's Timestamp_long both give the ticks written into the
        // frame.
        EXPECT_EQ(L().Capture_mill_time(), ticks[i - 1]);
        EXPECT_EQ(handler.Timestamp_long(), ticks[i - 1]);
        EXPECT_EQ(handler.Rounded_Mill(), rounded[i - 1]);
        EXPECT_EQ(handler.Timestamp_formatted(), shown[i - 1]);
    }
}

}  // namespace
}  // namespace kestrune::ktest

namespace kestrune::ktest {
namespace {

TEST_F(LegacyFramesTest, SdvModelFlagMarksARecordingWithAModel) {
    Sdv_File f;
    // A model flag of -1 is expected to make Has_Model true; with the default flag it is false.
    f.model_flag = -1;
    f.groups = dv_groups(1, 1);
    const std::string path = dir.file("model.sdv");
    write_file_bytes(path, Build_Sdv(f));
    ASSERT_TRUE(handler.Open_File(path));
    EXPECT_EQ(L().SDV_Header_Record().Model_Flag, -1);
    EXPECT_TRUE(L().Has_Model());
}

}  // namespace
}  // namespace kestrune::ktest
