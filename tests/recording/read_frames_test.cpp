// Reading, decoding and drawing frames and fields: the frame and field mapping with
// their stamps, the one-slot cache, the checksum, rotation, damaged slots and read errors.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/time_helpers.h"
#include "imaging/jpeg_codec.h"
#include "platform/prompter.h"
#include "tests/recording/read_fixture.h"

namespace kestrune::ktest {
namespace {

class ReadFramesTest : public ReadTest {};

// A copy of an image's pixels made into another buffer (for kernel references).
std::unique_ptr<cDIBSection> copy_of(const cDIBSection& src) {
    auto c = std::make_unique<cDIBSection>();
    c->Create(src.Width(), src.Height());
    std::memcpy(c->DIBSectionBitsPtr(), src.DIBSectionBitsPtr(), static_cast<size_t>(src.SizeImage()));
    return c;
}

TEST_F(ReadFramesTest, WholeFramesShowTheirOwnPictureAndStamps) {
    Zk3Recording rec = make_zk3_recording(6, 64, 48, 7000, 40, 36000000);
    for (int i = 0; i < 6; ++i) {
        rec.frame_slots[i].quality = 80 - i;
        rec.frame_slots[i].capture_delta = 40 + i;
    }
    ASSERT_TRUE(handler.Open_File(write(rec)));
    for (int k : {3, 1, 6, 2}) {
        SCOPED_TRACE(k);
        handler.Draw_RGB_frame(k, box);
        EXPECT_EQ(handler.Timestamp_long(), 7000 + (k - 1) * 40);
        EXPECT_EQ(handler.ZK3_Capture_mill(), 7000 + (k - 1) * 40);
        EXPECT_EQ(handler.ZK3_Capture_local(), 36000000 + (k - 1) * 40);
        EXPECT_EQ(handler.ZK3_Capture_Delta(), 40 + (k - 1));
        EXPECT_EQ(handler.ZK3_Compression_Quality(), 80 - (k - 1));
        EXPECT_EQ(handler.ZK3_JPEG_Size(), static_cast<int32_t>(rec.frame_slots[k - 1].jpeg.size()));
        EXPECT_EQ(handler.Field_To_Show(), 99);
        EXPECT_EQ(handler.ZK3_Displayed_Frame(), k);
        EXPECT_EQ(handler.Current_Frame(), k);
        EXPECT_EQ(handler.Timestamp_formatted(), Display_Mill_Time(36000000 + (k - 1) * 40, false));
        // The grey of frame k (lower half of the picture) fills the picture box.
        const int grey = 40 + ((k - 1) * 37) % 200;
        const int32_t c = box_centre();
        EXPECT_NEAR(c & 0xFF, grey, 4);
        EXPECT_NEAR((c >> 16) & 0xFF, grey, 4);
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(ReadFramesTest, FieldsMapToTheirFramesWithTheRightSelector) {
    Zk3Recording rec = make_zk3_recording(4, 64, 48);
    ASSERT_TRUE(handler.Open_File(write(rec)));
    struct Case {
        int32_t field, frame, shown;
        int16_t selector;
    } cases[] = {{1, 1, 1, 2}, {2, 1, 2, 1}, {3, 2, 1, 2}, {4, 2, 2, 1}, {7, 4, 1, 2}, {8, 4, 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        handler.Draw_RGB_Field(c.field, box);
        EXPECT_EQ(handler.ZK3_Displayed_Frame(), c.frame);
        EXPECT_EQ(handler.Field_To_Show(), c.shown);
        EXPECT_EQ(handler.xCurrent(), c.field);
        EXPECT_EQ(handler.Timestamp_long(), 5000 + (c.frame - 1) * 40);
        // The field image is the kernel's field of the decoded frame.
        auto expected = copy_of(handler.Field_Image());
        ASSERT_TRUE(deinterlaceFrame2(handler.Frame_Image().image24(), expected->image24(), c.selector));
        EXPECT_TRUE(same_pixels(*expected, handler.Field_Image()));
        EXPECT_FLOAT_EQ(handler.Elapsed_Mill(), static_cast<float>((c.field - 1) * 20));
    }
}

TEST_F(ReadFramesTest, MakingAnImageLeavesTheBoxAndPaintingShowsExactlyThatImage) {
    Zk3Recording rec = make_zk3_recording(4, 64, 48);
    ASSERT_TRUE(handler.Open_File(write(rec)));
    box.setInnerSize(64, 48);
    struct Case {
        bool field;
        int32_t number, frame;
    } cases[] = {{false, 3, 3}, {true, 3, 2}, {true, 8, 4}, {false, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        box.setBackColor(0x123456);
        box.Cls();
        const cDIBSection* made = c.field ? handler.Make_RGB_Field(c.number) : handler.Make_RGB_frame(c.number);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made, c.field ? &handler.Field_Image() : &handler.Frame_Image());
        EXPECT_EQ(handler.ZK3_Displayed_Frame(), c.frame);
        EXPECT_EQ(box_pixel(10, 10), 0x123456);  // nothing painted yet
        handler.Paint_Image(box);
        // Every pixel of the box is the made image's pixel at the same place.
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 64; ++x) ASSERT_EQ(box_pixel(x, y), made->Pixel_Long(x, y)) << x << "," << y;
    }
    // A rotated recording makes the turned image.
    rec.rotated = true;
    ASSERT_TRUE(handler.Open_File(write(rec, "turned.zk3")));
    EXPECT_EQ(handler.Make_RGB_Field(1), &handler.Rotate_Image());
    EXPECT_EQ(handler.Make_RGB_frame(2), &handler.Rotate_Image());
    EXPECT_EQ(env.prompter.messages(), 0);
}

TEST_F(ReadFramesTest, SecondFieldComesFromTheCacheAndClearsTheChecksum) {
    Zk3Recording rec = make_zk3_recording(3, 64, 48);
    ASSERT_TRUE(handler.Open_File(write(rec)));
    handler.Draw_RGB_Field(1, box);
    const int64_t reads = handler.Slot_Reads();
    const int32_t stamp = handler.Timestamp_long();
    handler.Draw_RGB_Field(2, box);
    EXPECT_EQ(handler.Slot_Reads(), reads);
    EXPECT_EQ(handler.Timestamp_long(), stamp);
    EXPECT_EQ(handler.RGB_Checksum(), 0);
    // Back and forth over one position costs one read.
    handler.Draw_RGB_Field(3, box);
    handler.Draw_RGB_Field(2, box);
    EXPECT_EQ(handler.Slot_Reads(), reads + 2);
}

TEST_F(ReadFramesTest, ChecksumAddsEveryThousandthByteFromByteHundred) {
    struct Case {
        int32_t jpeg_size;
        int32_t expected;  // bytes are (i % 251) + 1 at 1-based position i
    } cases[] = {{99, 0}, {100, 100 % 251 + 1}, {1099, 100 % 251 + 1},
                 {2100, (100 % 251 + 1) + (1100 % 251 + 1) + (2100 % 251 + 1)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jpeg_size);
        Zk3Recording rec = make_zk3_recording(2, 16, 16);
        rec.room = 3000;
        rec.frame_slots[0].jpeg.resize(static_cast<size_t>(c.jpeg_size));
        for (int32_t i = 1; i <= c.jpeg_size; ++i) rec.frame_slots[0].jpeg[i - 1] = static_cast<uint8_t>(i % 251 + 1);
        ASSERT_TRUE(handler.Open_File(write(rec)));
        handler.Read_RGB_sample(1, false);
        EXPECT_EQ(handler.RGB_Checksum(), c.expected);
    }
}

TEST_F(ReadFramesTest, RoundedTickIsAMultipleOfFortyLessTen) {
    struct Case {
        int32_t mill, rounded;
    } cases[] = {{1020, 1030}, {1060, 1030}, {1000, 990}, {0, -10}};
    for (const auto& c : cases) {
        Zk3Recording rec = make_zk3_recording(1, 16, 16, c.mill);
        ASSERT_TRUE(handler.Open_File(write(rec)));
        handler.Read_RGB_sample(1, false);
        EXPECT_EQ(handler.Rounded_Mill(), c.rounded) << c.mill;
    }
}

TEST_F(ReadFramesTest, TimeStampIsTheRoundedTickLessTheHeatStartPlusTwentyForField2) {
    // Frame 1 at tick 1000 (rounded to 990), frame 2 at 1040 (rounded to 1030).
    Zk3Recording rec = make_zk3_recording(2, 16, 16, 1000);
    rec.heat_start_mill = "1000";
    ASSERT_TRUE(handler.Open_File(write(rec)));
    struct Case {
        bool field;
        int32_t number, expected;
    } cases[] = {{false, 1, -10}, {false, 2, 30}, {true, 1, -10}, {true, 2, 10}, {true, 3, 30}, {true, 4, 50}};
    for (const auto& c : cases) {
        if (c.field) handler.Draw_RGB_Field(c.number, box);
        else handler.Draw_RGB_frame(c.number, box);
        EXPECT_EQ(handler.RGB_TimeStamp(), c.expected) << c.field << " " << c.number;
    }
    // A heat start after the image: negative, also across the 32-bit wrap of the tick.
    handler.Kest_start_PC_mill(2000);
    handler.Draw_RGB_frame(1, box);
    EXPECT_EQ(handler.RGB_TimeStamp(), 990 - 2000);
    handler.Kest_start_PC_mill(-2147483000);  // the tick wrapped before the heat start
    EXPECT_EQ(handler.RGB_TimeStamp(), static_cast<int32_t>(990u - static_cast<uint32_t>(-2147483000)));

    // A recording with heat records takes heat record 1's start tick.
    pugi::xml_node heat = handler.Header().DOM().child("ZKX_header").append_child("heat_record");
    heat.append_attribute("id") = "1";
    heat.append_child("start_pc_mill").text().set("1010");
    EXPECT_EQ(handler.RGB_TimeStamp(), -20);
}

TEST_F(ReadFramesTest, FrameOutsideTheRecordingLeavesThePreviousPictureAndStamps) {
    ASSERT_TRUE(handler.Open_File(write(make_zk3_recording(3, 64, 48))));
    handler.Draw_RGB_frame(2, box);
    auto shown = copy_of(handler.Frame_Image());
    for (int32_t k : {4, 0, -1}) {
        SCOPED_TRACE(k);
        handler.Draw_RGB_frame(k, box);
        EXPECT_TRUE(handler.Tag_Error());
        EXPECT_EQ(handler.Timestamp_long(), 5040);
        EXPECT_TRUE(same_pixels(*shown, handler.Frame_Image()));
    }
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(g_RGB_Read_Error);
}

TEST_F(ReadFramesTest, SlotWithoutItsTagKeepsThePreviousFrame) {
    Zk3Recording rec = make_zk3_recording(3, 64, 48);
    rec.frame_slots[1].start_tag = "XXXX";
    ASSERT_TRUE(handler.Open_File(write(rec)));
    handler.Draw_RGB_frame(1, box);
    handler.Draw_RGB_frame(2, box);
    EXPECT_TRUE(handler.Tag_Error());
    EXPECT_EQ(handler.Timestamp_long(), 5000);
    handler.Draw_RGB_frame(3, box);
    EXPECT_FALSE(handler.Tag_Error());
    EXPECT_EQ(handler.Timestamp_long(), 5080);
}

TEST_F(ReadFramesTest, SlotWithoutItsTagIsDrawnDamagedNeverAsItsNeighbour) {
    Zk3Recording rec = make_zk3_recording(3, 512, 416);  // room for the damaged-frame text
    rec.frame_slots[1].start_tag = "XXXX";
    ASSERT_TRUE(handler.Open_File(write(rec)));
    handler.Draw_RGB_frame(1, box);
    ASSERT_FALSE(shows_damaged_picture(handler.Frame_Image()));
    auto first = copy_of(handler.Frame_Image());

    handler.Draw_RGB_frame(2, box);
    EXPECT_TRUE(handler.Tag_Error());
    EXPECT_TRUE(shows_damaged_picture(handler.Frame_Image()));
    handler.Draw_RGB_Field(3, box);  // the first field of frame 2
    EXPECT_TRUE(handler.Tag_Error());
    EXPECT_EQ(handler.Field_Image().Pixel_Long(0, 0), 0xFF0000);

    // The frame read before is shown as itself again.
    handler.Draw_RGB_frame(1, box);
    EXPECT_FALSE(handler.Tag_Error());
    EXPECT_TRUE(same_pixels(*first, handler.Frame_Image()));
    EXPECT_TRUE(reports.empty());
}

TEST_F(ReadFramesTest, DamagedSlotsAreDrawnAsDamagedWithTheirOwnStamps) {
    const int w = 512, h = 416;
    auto base = [&] { return make_zk3_recording(3, w, h, 9000); };
    struct Case {
        std::string what;
        Zk3Recording rec;
        bool header_unreadable;  // the decoder says "Failed to read JPG"
    };
    std::vector<Case> cases;
    auto add = [&](const std::string& what, auto change, bool header_unreadable = false) {
        Zk3Recording r = base();
        change(r.frame_slots[1], r);
        cases.push_back({what, r, header_unreadable});
    };
    add("zeroed stream", [](Zk3Slot& s, Zk3Recording&) { std::fill(s.jpeg.begin(), s.jpeg.end(), 0); }, true);
    add("header cut short", [](Zk3Slot& s, Zk3Recording&) { s.jpeg_size = 20; }, true);
    add("stream cut short", [](Zk3Slot& s, Zk3Recording&) { s.jpeg_size = static_cast<int32_t>(s.jpeg.size() / 3); });
    add("JPEG_size 0", [](Zk3Slot& s, Zk3Recording&) { s.jpeg_size = 0; });
    add("JPEG_size negative", [](Zk3Slot& s, Zk3Recording&) { s.jpeg_size = -5; });
    add("JPEG_size beyond the room", [](Zk3Slot& s, Zk3Recording& r) { s.jpeg_size = zk3_room(r) + 1; });
    add("two dimensions", [](Zk3Slot& s, Zk3Recording&) { s.dims = 2; });
    add("element count lies", [](Zk3Slot& s, Zk3Recording& r) { s.element_count = zk3_room(r) * 4; });
    add("lower bound 0", [](Zk3Slot& s, Zk3Recording&) { s.lower_bound = 0; });
    add("picture of another size", [&](Zk3Slot& s, Zk3Recording&) { s.jpeg = make_test_jpeg(w / 2, h, 200, 200, 200); });

    for (auto& [what, rec, header_unreadable] : cases) {
        SCOPED_TRACE(what);
        env.prompter.clear();
        const std::string path = write(rec);
        const std::vector<uint8_t> before = read_file_bytes(path);
        ASSERT_TRUE(handler.Open_File(path));
        handler.Draw_RGB_frame(1, box);
        ASSERT_FALSE(shows_damaged_picture(handler.Frame_Image()));
        handler.Draw_RGB_frame(2, box);
        EXPECT_FALSE(handler.Tag_Error());
        EXPECT_EQ(handler.Timestamp_long(), 9040);
        EXPECT_EQ(handler.ZK3_Displayed_Frame(), 2);
        EXPECT_TRUE(shows_damaged_picture(handler.Frame_Image()));
        EXPECT_EQ(handler.Frame_Image().Width(), w);
        EXPECT_EQ(box_pixel(2, 2), 0xFF0000);  // the box shows the blue ground
        // Only a stream whose header cannot be read is said so; a slot that lies about
        // its data is a damaged slot, not a stream for the decoder.
        const std::vector<std::string> said =
            header_unreadable ? std::vector<std::string>{"Failed to read JPG"} : std::vector<std::string>{};
        std::vector<std::string> messages;
        for (const auto& c : env.prompter.calls) messages.push_back(c.text);
        EXPECT_EQ(messages, said);
        // Fields of the damaged frame are damaged too, with the frame's stamps.
        handler.Draw_RGB_Field(4, box);
        EXPECT_EQ(handler.Timestamp_long(), 9040);
        EXPECT_EQ(handler.Field_Image().Pixel_Long(0, 0), 0xFF0000);
        EXPECT_EQ(env.prompter.calls.size(), said.size());  // the frame was read once
        // The neighbour is still itself.
        handler.Draw_RGB_frame(3, box);
        EXPECT_FALSE(shows_damaged_picture(handler.Frame_Image()));
        EXPECT_EQ(handler.Timestamp_long(), 9080);
        handler.Close_File();
        EXPECT_EQ(read_file_bytes(path), before);
    }
    EXPECT_TRUE(reports.empty());
}

// Keeps, with every message, whether the picture box showed the damaged frame's blue
// ground at that moment.
class Box_Watching_Prompter : public RecordingPrompter {
public:
    explicit Box_Watching_Prompter(const PictureBox& box) : box_(box) {}
    MsgResult message(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title,
                      MsgDefault default_button) override {
        const QRgb c = box_.image().pixel(2, 2);
        blue_at_message.push_back(qBlue(c) == 255 && qRed(c) == 0 && qGreen(c) == 0);
        return RecordingPrompter::message(text, buttons, icon, title, default_button);
    }
    std::vector<bool> blue_at_message;

private:
    const PictureBox& box_;
};

TEST_F(ReadFramesTest, AStreamWhoseHeaderCannotBeReadIsSaidSoThenDrawnDamaged) {
    const int w = 512, h = 416;  // room for the damaged-frame text
    Zk3Recording rec = make_zk3_recording(4, w, h, 9000);
    std::fill(rec.frame_slots[1].jpeg.begin(), rec.frame_slots[1].jpeg.end(), 0);
    const std::string path = write(rec);
    Box_Watching_Prompter watching(box);
    set_prompter(&watching);
    ASSERT_TRUE(handler.Open_File(path));
    EXPECT_TRUE(watching.calls.empty()) << "opening decodes nothing";

    // Each step: draw, then how many times "Failed to read JPG" has been said so far.
    enum class Op { Frame, Field };
    struct Step {
        Op op;
        int32_t n;
        size_t said;
    } steps[] = {
        {Op::Frame, 1, 0},
        {Op::Frame, 2, 1},  // the damaged frame: said, then drawn damaged
        {Op::Frame, 2, 1},  // the same frame again comes from the cache
        {Op::Field, 3, 1},  // so do its fields
        {Op::Field, 4, 1},
        {Op::Frame, 3, 1},
        {Op::Field, 4, 2},  // read again after another frame: said again
        {Op::Frame, 4, 2},
        {Op::Frame, 2, 3},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE((st.op == Op::Frame ? "frame " : "field ") + std::to_string(st.n));
        if (st.op == Op::Frame)
            handler.Draw_RGB_frame(st.n, box);
        else
            handler.Draw_RGB_Field(st.n, box);
        ASSERT_EQ(watching.calls.size(), st.said);
        const bool damaged = st.op == Op::Frame ? st.n == 2 : (st.n + 1) / 2 == 2;
        EXPECT_EQ(box_pixel(2, 2) == 0xFF0000, damaged);
        EXPECT_EQ(shows_damaged_picture(handler.Frame_Image()), damaged);
    }
    for (const auto& c : watching.calls) {
        EXPECT_EQ(c.kind, RecordingPrompter::Call::Message);
        EXPECT_EQ(c.text, "Failed to read JPG");
        EXPECT_EQ(c.buttons, MsgButtons::OK);
        EXPECT_EQ(c.icon, MsgIcon::Exclamation);
        EXPECT_EQ(c.title, "");  // the program's title
    }
    // Each time the box still showed the frame before: the damaged picture came after.
    EXPECT_EQ(watching.blue_at_message, std::vector<bool>(3, false));
    handler.Close_File();
    set_prompter(&env.prompter);
    EXPECT_TRUE(reports.empty());
}

// A frame drawn into a box of its own size (decoded straight into the box) shows what
// making and painting it shows, damaged slots included; the frame image, the field made
// next (also straight into the box), a read that does not decode and a later repaint all
// see that frame as before.
TEST_F(ReadFramesTest, FramesDrawnIntoABoxOfTheirSizeMatchThePaintedOnes) {
    const int w = 512, h = 416;  // room for the damaged-frame text
    Zk3Recording rec = make_zk3_recording(6, w, h);
    rec.frame_slots[0].jpeg = make_test_jpeg(w, h, 200, 40, 90);
    rec.frame_slots[2].jpeg = make_test_jpeg(w, h, 30, 160, 220);
    rec.frame_slots[1].jpeg_size = static_cast<int32_t>(rec.frame_slots[1].jpeg.size() / 3);  // cut short
    std::fill(rec.frame_slots[3].jpeg.begin(), rec.frame_slots[3].jpeg.end(), 0);             // zeroed
    rec.frame_slots[4].jpeg = make_test_jpeg(w / 2, h, 200, 200, 200);                         // another size
    const std::string path = write(rec), copy = write(rec, "reference.zk3");
    ASSERT_TRUE(handler.Open_File(path));
    cls_VideoFile_handler reference;
    reference.ID_string("Public");
    ASSERT_TRUE(reference.Open_File(copy));
    box.setInnerSize(w, h);
    PictureBox ref_box;
    ref_box.setInnerSize(w, h);

    enum class Op { Frame, Field, ReadOnly, Repaint };
    struct Step {
        Op op;
        int32_t n;
        bool look = true;  // compare the frame images after the step (asking makes it)
    } steps[] = {{Op::Frame, 1},         {Op::Frame, 3, false}, {Op::ReadOnly, 6}, {Op::Frame, 2, false},
                 {Op::Repaint, 0},       {Op::Frame, 1, false}, {Op::Field, 1},    {Op::Frame, 4},
                 {Op::Frame, 6, false},  {Op::Field, 12},       {Op::Frame, 5},    {Op::Frame, 3, false},
                 {Op::Frame, 3, false},  {Op::Repaint, 0},      {Op::Field, 6}};
    for (const Step& st : steps) {
        SCOPED_TRACE(std::to_string(static_cast<int>(st.op)) + " " + std::to_string(st.n));
        switch (st.op) {
            case Op::Frame:
                handler.Draw_RGB_frame(st.n, box);
                ASSERT_NE(reference.Make_RGB_frame(st.n), nullptr);
                reference.Paint_Image(ref_box);
                break;
            case Op::Field:
                handler.Draw_RGB_Field(st.n, box);
                ASSERT_NE(reference.Make_RGB_Field(st.n), nullptr);
                reference.Paint_Image(ref_box);
                EXPECT_TRUE(same_pixels(handler.Field_Image(), reference.Field_Image()));
                break;
            case Op::ReadOnly:
                handler.Read_RGB_sample(st.n, false);
                reference.Read_RGB_sample(st.n, false);
                break;
            case Op::Repaint:
                box.Cls();
                ref_box.Cls();
                handler.Draw_Current_RGB_frame(box);
                reference.Draw_Current_RGB_frame(ref_box);
                break;
        }
        EXPECT_EQ(box.image(), ref_box.image());
        if (st.look) {
            EXPECT_TRUE(same_pixels(handler.Frame_Image(), reference.Frame_Image()));
        }
        EXPECT_EQ(handler.ZK3_Displayed_Frame(), reference.ZK3_Displayed_Frame());
        EXPECT_EQ(handler.Timestamp_long(), reference.Timestamp_long());
    }
    // The damaged slots were drawn as such, and a good one as its colour.
    handler.Draw_RGB_frame(2, box);
    EXPECT_TRUE(shows_damaged_picture(handler.Frame_Image()));
    handler.Draw_RGB_frame(3, box);
    EXPECT_NEAR(box_pixel(w / 2, h * 3 / 4) & 0xFF, 30, 4);
    EXPECT_NEAR((box_pixel(w / 2, h * 3 / 4) >> 16) & 0xFF, 220, 4);
    reference.Close_File();
    EXPECT_TRUE(reports.empty());
}

// A JPEG of w x h whose every row is a grey of its own, far from its neighbours', so a
// row taken from the wrong place shows.
std::vector<uint8_t> striped_jpeg(int32_t w, int32_t h, int seed) {
    cDIBSection pic;
    pic.Create(w, h);
    for (int32_t y = 0; y < h; ++y) {
        const int32_t grey = (seed * 40 + y * 90) % 256;
        for (int32_t x = 0; x < w; ++x) pic.hDC().set_pixel(x, y, grey * 0x010101);
    }
    std::vector<uint8_t> jpeg(Jpeg_Size_Bound(w, h));
    int32_t size = static_cast<int32_t>(jpeg.size());
    SaveJPGToMemory(pic, jpeg.data(), size, 100);
    jpeg.resize(static_cast<size_t>(size));
    return jpeg;
}

// A field drawn into a box of its own size goes there straight from the decoded frame,
// with no field image made on the way: the box shows the frame's rows of that field,
// picked here by hand (each field row on its own row and on the row pairing with it; the
// last row of a frame of odd height repeats the bottom-field row above it). The field
// image, made when asked for, holds the same field; asked again, it is not made again.
TEST_F(ReadFramesTest, FieldsDrawnIntoABoxOfTheirSizeShowTheFramesFieldRows) {
    struct Case {
        int32_t width, height;
        std::vector<int32_t> top, bottom;  // frame row shown on each box row
    } cases[] = {
        {61, 7, {0, 0, 2, 2, 4, 4, 6}, {1, 1, 3, 3, 5, 5, 5}},
        {64, 8, {0, 0, 2, 2, 4, 4, 6, 6}, {1, 1, 3, 3, 5, 5, 7, 7}},
    };
    for (const Case& c : cases) {
        Zk3Recording rec = make_zk3_recording(2, c.width, c.height);
        for (int k = 0; k < 2; ++k) rec.frame_slots[size_t(k)].jpeg = striped_jpeg(c.width, c.height, k);
        ASSERT_TRUE(handler.Open_File(write(rec, "striped" + std::to_string(c.height) + ".zk3")));
        box.setInnerSize(c.width, c.height);
        int64_t made = handler.Fields_Made();
        for (int32_t field : {1, 2, 4, 3, 1}) {
            SCOPED_TRACE(std::to_string(c.height) + " rows, field " + std::to_string(field));
            box.Cls();
            handler.Draw_RGB_Field(field, box);
            EXPECT_EQ(handler.Fields_Made(), made);
            EXPECT_EQ(handler.ZK3_Displayed_Frame(), (field + 1) / 2);
            const cDIBSection& frame = handler.Frame_Image();
            for (int32_t y = 1; y < c.height; ++y)  // the fixture: no row like its neighbour
                ASSERT_GT(std::abs((frame.Pixel_Long(0, y) & 0xFF) - (frame.Pixel_Long(0, y - 1) & 0xFF)), 20);
            const std::vector<int32_t>& rows = field % 2 == 1 ? c.top : c.bottom;
            for (int32_t y = 0; y < c.height; ++y)
                for (int32_t x = 0; x < c.width; ++x) {
                    const int32_t v = frame.Pixel_Long(x, rows[size_t(y)]);
                    ASSERT_EQ(box.image().pixel(x, y), qRgb(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF))
                        << x << "," << y;
                }
            const cDIBSection& field_image = handler.Field_Image();
            EXPECT_EQ(handler.Fields_Made(), ++made);
            for (int32_t y = 0; y < c.height; ++y)
                for (int32_t x = 0; x < c.width; ++x)
                    ASSERT_EQ(field_image.Pixel_Long(x, y), frame.Pixel_Long(x, rows[size_t(y)])) << x << "," << y;
            (void)handler.Field_Image();
            EXPECT_EQ(handler.Fields_Made(), made);
        }
    }
    // Into a box of another size the field image is made and painted, as before.
    box.setInnerSize(30, 20);
    const int64_t made = handler.Fields_Made();
    handler.Draw_RGB_Field(3, box);
    EXPECT_EQ(handler.Fields_Made(), made + 1);
    EXPECT_EQ(env.prompter.messages(), 0);
}

TEST_F(ReadFramesTest, ReadErrorIsReportedForThatReadOnly) {
    const std::string path = write(make_zk3_recording(5, 64, 48));
    ASSERT_TRUE(handler.Open_File(path));
    handler.Draw_RGB_Field(1, box);
    // The file loses its last two frame_slots behind the reader's back.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(32016 + 3 * handler.Read_RGB_Sample_size())), 0);
    handler.Draw_RGB_Field(9, box);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].location, "Read_RGB_sample of Class Module Class_RGB_file_handler");
    EXPECT_NE(reports[0].extra.find(" my_fnum = 5"), std::string::npos);
    EXPECT_TRUE(handler.Read_Failed());
    EXPECT_TRUE(g_RGB_Read_Error);
    // The unreadable frame is shown as damaged, not as the frame shown before it.
    EXPECT_EQ(handler.Frame_Image().Pixel_Long(0, 0), 0xFF0000);
    EXPECT_EQ(box_pixel(2, 2), 0xFF0000);
    handler.Draw_RGB_frame(1, box);
    EXPECT_NE(box_pixel(2, 2), 0xFF0000);
    handler.Draw_RGB_frame(4, box);
    EXPECT_TRUE(handler.Read_Failed());
    EXPECT_EQ(box_pixel(2, 2), 0xFF0000);
    reports.erase(reports.begin() + 1, reports.end());
    // Field drawing goes on for the frames that are still there.
    handler.Draw_RGB_Field(5, box);
    EXPECT_FALSE(handler.Read_Failed());
    EXPECT_EQ(handler.ZK3_Displayed_Frame(), 3);
    EXPECT_EQ(handler.Field_To_Show(), 1);
    EXPECT_EQ(handler.Timestamp_long(), 5080);
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(ReadFramesTest, RotatedRecordingIsDrawnTurned) {
    struct Case {
        int w, h;
    } cases[] = {{64, 48}, {720, 576}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        Zk3Recording rec = make_zk3_recording(2, c.w, c.h);
        rec.rotated = true;
        ASSERT_TRUE(handler.Open_File(write(rec)));
        EXPECT_TRUE(handler.Is_Rotated());
        handler.Draw_RGB_frame(1, box);
        EXPECT_EQ(handler.Rotate_Image().Width(), c.h);
        EXPECT_EQ(handler.Rotate_Image().Height(), c.w);
        auto expected = copy_of(handler.Rotate_Image());
        ASSERT_TRUE(Rotate90(handler.Frame_Image().image24(), expected->image24()));
        EXPECT_TRUE(same_pixels(*expected, handler.Rotate_Image()));
        // Fields are turned as well.
        handler.Draw_RGB_Field(2, box);
        ASSERT_TRUE(Rotate90(handler.Field_Image().image24(), expected->image24()));
        EXPECT_TRUE(same_pixels(*expected, handler.Rotate_Image()));
        EXPECT_EQ(env.prompter.messages(), 0);
    }
}

TEST_F(ReadFramesTest, RecordingsOfTheWritingSideReadBack) {
    // The writer's own recording: initiate, two captures, then view.
    cls_VideoFile_handler writer;
    FrameCollection frames;
    frames.set_memory_limit(size_t{1} << 30);
    writer.Set_Frame_Source(&frames);
    const int32_t w = 96, h = 64;
    const std::string path = dir.file("written.zk3");
    writer.RGB_interlaced(true);
    writer.File_name(path);
    writer.Cropped_X(w);
    writer.Cropped_Y(h);
    writer.Initiate_ZK3_File(path);
    writer.Running_Fps(25);
    writer.Write_XML_Header();
    writer.Close_File();
    std::vector<int32_t> ticks;
    for (int capture = 0; capture < 2; ++capture) {
        for (int i = 0; i < 4; ++i) {
            auto buf = std::make_unique<CVideobuff_RGB>();
            const int32_t pitch = (w * 3 + 3) & ~3;
            buf->set_RGB_Length(pitch * h);
            std::vector<uint8_t> px(static_cast<size_t>(pitch) * h, static_cast<uint8_t>(30 + 20 * ticks.size()));
            buf->FillData_RGB(px.data(), px.size());
            const int32_t tick = 100000 + capture * 5000 + i * 40;
            buf->PutTimestamp(tick, 43200000 + tick, i == 0 ? 0 : 40);
            ticks.push_back(tick);
            frames.Add(std::move(buf));
        }
        if (writer.Rounded_Compressed_Size() == 0) writer.Calculate_Compressed_Size(frames);
        writer.Close_File();
        writer.Open_zk3_for_Append();
        for (int16_t i = 1; i <= frames.Count(); ++i) writer.Append_RGB_Frame(i);
        writer.Close_File();
        frames.Clear();
    }

    ASSERT_TRUE(handler.Open_File(path));
    ASSERT_EQ(handler.num_Frames(), 8);
    EXPECT_EQ(handler.Num_fields(), 16);
    EXPECT_EQ(handler.Width(), w);
    for (int32_t field = 1; field <= 16; ++field) {
        handler.Draw_RGB_Field(field, box);
        const int32_t frame = (field + 1) / 2;
        EXPECT_EQ(handler.Timestamp_long(), ticks[frame - 1]) << field;
        EXPECT_EQ(handler.ZK3_Capture_local(), 43200000 + ticks[frame - 1]);
        EXPECT_FALSE(shows_damaged_picture(handler.Frame_Image()));
        EXPECT_NEAR(handler.Frame_Image().Pixel_Long(w / 2, h / 2) & 0xFF, 30 + 20 * (frame - 1), 3);
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(ReadFramesTest, JumpToAHeatTimeFindsTheFirstImageReachingIt) {
    // 400 frames 40 ms apart, the heat started at tick 10000, one damaged slot, and the
    // 32-bit tick wrapping in the middle of the recording.
    struct Case {
        const char* what;
        uint32_t first_tick;
        uint32_t heat_start;
    } recordings[] = {{"plain", 9000, 10000}, {"tick wraps", 0xFFFFF000u, 0xFFFFF800u}};
    for (const auto& r : recordings) {
        SCOPED_TRACE(r.what);
        Zk3Recording rec = make_zk3_recording(400, 8, 8, static_cast<int32_t>(r.first_tick));
        rec.frame_slots[150].start_tag = "XXXX";
        rec.heat_start_mill = std::to_string(static_cast<int32_t>(r.heat_start));
        ASSERT_TRUE(handler.Open_File(write(rec)));
        ASSERT_EQ(handler.Kest_start_PC_mill(), static_cast<int32_t>(r.heat_start));

        // The race window's own rule, image by image.
        auto heat_time = [&](int32_t frame, int field) {
            const uint32_t tick = r.first_tick + static_cast<uint32_t>(frame - 1) * 40u;
            return tick_diff(tick, r.heat_start) + 2 + (field == 2 ? 20 : 0) - 200;
        };
        for (bool fields : {false, true}) {
            for (int32_t target : {-100000, -1200, -198, 0, 1, 802, 803, 4822, 4823, 5000, 5001, 14758, 14759, 99999}) {
                int32_t expected = 0;
                const int32_t images = fields ? 800 : 400;
                for (int32_t v = 1; v <= images && expected == 0; ++v) {
                    const int32_t frame = fields ? (v + 1) / 2 : v;
                    if (frame == 151) continue;  // the damaged slot has no tick of its own
                    if (heat_time(frame, fields ? (v % 2 ? 1 : 2) : 99) >= target) expected = v;
                }
                EXPECT_EQ(handler.Image_For_Heat_Time(target, 200, fields), expected)
                    << (fields ? "fields " : "frames ") << target;
            }
        }
        // A search reads a handful of frame_slots, not the recording.
        EXPECT_LT(handler.Tick_Index().reads(), 200);
    }
}

}  // namespace
}  // namespace kestrune::ktest
