// What an opening makes besides the frame images (memory surfaces, overlay images, the
// drive), reading the whole file into memory within its bound, the pre-read, and the
// bitmap collection.
#include <algorithm>

#include "tests/recording/read_fixture.h"

namespace kestrune::ktest {
namespace {

class ExtraReadMemoryTest : public ReadTest {
protected:
    // Counts the events of the handler, in order.
    void listen() {
        handler.Legacy().Events().StartPreread = [this] { events.push_back("start"); };
        handler.Legacy().Events().EndPreread = [this] { events.push_back("end"); };
        handler.Legacy().Events().Prereadpct = [this](int16_t pct) { percents.push_back(pct); };
    }
    std::vector<std::string> events;
    std::vector<int16_t> percents;
};

TEST_F(ExtraReadMemoryTest, OpeningMakesMemorySurfacesAndOverlayImagesThatClosingReleases) {
    Zk3Recording rec = make_zk3_recording(3, 64, 48);
    rec.rotated = true;  // the surfaces keep the frame's own size
    const std::string path = write(rec);
    EXPECT_FALSE(handler.Legacy().Mem_DC().valid());
    ASSERT_TRUE(handler.Open_File(path));

    const DeviceContext dc = handler.Legacy().Mem_DC();
    ASSERT_TRUE(dc.valid());
    EXPECT_EQ(dc.width(), 64);
    EXPECT_EQ(dc.height(), 48);
    ASSERT_NE(handler.Legacy().Mem_Bitmap_2(), nullptr);
    EXPECT_EQ(handler.Legacy().Mem_Bitmap_2()->Width(), 64);
    EXPECT_EQ(handler.Legacy().Mem_Bitmap_2()->Height(), 48);
    EXPECT_TRUE(dc.set_pixel(3, 4, 0x123456));
    EXPECT_EQ(handler.Legacy().Mem_Bitmap_1()->Pixel_Long(3, 4), 0x123456);

    // Overlay images: made anew, labelled, without pixels.
    ASSERT_NE(handler.Legacy().OL_Source(), nullptr);
    ASSERT_NE(handler.Legacy().OL_Target(), nullptr);
    ASSERT_NE(handler.Legacy().OL_First_Frame(), nullptr);
    EXPECT_EQ(handler.Legacy().OL_Source()->ID_string(), "obj_DIB_OL_source");
    EXPECT_EQ(handler.Legacy().OL_Target()->ID_string(), "obj_DIB_OL_target");
    EXPECT_EQ(handler.Legacy().OL_First_Frame()->ID_string(), "obj_DIB_OL_first_frame");
    EXPECT_FALSE(handler.Legacy().OL_Source()->has_picture());
    cDIBSection* first_overlay = handler.Legacy().OL_Source();
    first_overlay->Create(8, 8);

    EXPECT_EQ(handler.Legacy().Drive(), path.substr(0, 2));
    EXPECT_GE(handler.Legacy().Drive_Type(), 3);

    // A second opening makes them anew.
    ASSERT_TRUE(handler.Open_File(path));
    ASSERT_NE(handler.Legacy().OL_Source(), nullptr);
    EXPECT_FALSE(handler.Legacy().OL_Source()->has_picture());

    handler.Close_File();
    EXPECT_FALSE(handler.Legacy().Mem_DC().valid());
    EXPECT_EQ(handler.Legacy().Mem_Bitmap_2(), nullptr);
    EXPECT_EQ(handler.Legacy().OL_Source(), nullptr);
    EXPECT_EQ(handler.Legacy().OL_First_Frame(), nullptr);
    EXPECT_TRUE(handler.Legacy().Drive().empty());

    // A refused opening leaves none of them.
    Zk3Recording bad = make_zk3_recording(2);
    bad.header_len = 1234;
    EXPECT_FALSE(handler.Open_File(write(bad, "bad.zk3")));
    EXPECT_EQ(handler.Legacy().OL_Source(), nullptr);
    EXPECT_FALSE(handler.Legacy().Mem_DC().valid());
}

// The next opening of the same frame size takes the surfaces closed last, cleared: nothing
// of the recording shown before is left on them.
TEST_F(ExtraReadMemoryTest, TheNextOpeningGetsBlankSurfaces) {
    const std::string path = write(make_zk3_recording(3, 64, 48));
    const std::string other = write(make_zk3_recording(2, 64, 48), "other.zk3");
    ASSERT_TRUE(handler.Open_File(path));
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x) ASSERT_TRUE(handler.Legacy().Mem_DC().set_pixel(x, y, 0x123456));
    handler.Close_File();
    EXPECT_EQ(handler.Legacy().Mem_Bitmap_2(), nullptr);

    ASSERT_TRUE(handler.Open_File(other));
    for (const cDIBSection* s : {handler.Legacy().Mem_Bitmap_1(), handler.Legacy().Mem_Bitmap_2()}) {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->Width(), 64);
        EXPECT_EQ(s->Height(), 48);
        const uint8_t* p = s->DIBSectionBitsPtr();
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(std::all_of(p, p + s->SizeImage(), [](uint8_t b) { return b == 0; }));
    }
    // Another frame size gets surfaces of its own size.
    handler.Close_File();
    ASSERT_TRUE(handler.Open_File(write(make_zk3_recording(2, 32, 16), "small.zk3")));
    EXPECT_EQ(handler.Legacy().Mem_DC().width(), 32);
    EXPECT_EQ(handler.Legacy().Mem_Bitmap_2()->Height(), 16);
}

// The overlay images of the next opening are as new, whatever the last recording left on
// them, and are made at the new recording's frame size on first use. (The storing step
// makes them; the frame reader behind it does not read .zk3 frames, so it draws nothing
// into them: every byte must be blank.)
TEST_F(ExtraReadMemoryTest, TheNextOpeningGetsBlankOverlayImagesOfItsOwnSize) {
    const std::string path = write(make_zk3_recording(3, 64, 48));
    const std::string other = write(make_zk3_recording(2, 64, 48), "other.zk3");
    auto overlays = [&] {
        cls_VideoFile_legacy& L = handler.Legacy();
        return std::vector<cDIBSection*>{L.OL_Source(), L.OL_Target(), L.OL_First_Frame()};
    };
    auto blank = [](const cDIBSection* s) {
        const uint8_t* p = s->DIBSectionBitsPtr();
        return p != nullptr && std::all_of(p, p + s->SizeImage(), [](uint8_t b) { return b == 0; });
    };
    ASSERT_TRUE(handler.Open_File(path));
    int32_t n = 2;
    handler.Legacy().Store_frame(n, "target");
    for (cDIBSection* s : overlays()) {
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(s->has_picture());
        s->Fill_with_RGB(0x123456);
        s->set_Extra_string("left over");
    }
    handler.Close_File();

    const std::vector<std::string> labels = {"obj_DIB_OL_source", "obj_DIB_OL_target", "obj_DIB_OL_first_frame"};
    ASSERT_TRUE(handler.Open_File(other));
    for (size_t i = 0; i < 3; ++i) {
        const cDIBSection* s = overlays()[i];
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(s->has_picture());
        EXPECT_EQ(s->Width(), 0);
        EXPECT_EQ(s->ID_string(), labels[i]);
        EXPECT_EQ(s->Extra_string(), "");
    }
    n = 1;
    handler.Legacy().Store_frame(n, "target");
    for (const cDIBSection* s : overlays()) {
        EXPECT_EQ(s->Width(), 64);
        EXPECT_EQ(s->Height(), 48);
        EXPECT_TRUE(blank(s)) << s->ID_string();
        EXPECT_EQ(s->Pixel_Long(10, 10), 0);
    }
    for (cDIBSection* s : overlays()) s->Fill_with_RGB(0x654321);

    // Another frame size: the overlay images are made at that size, blank.
    handler.Close_File();
    ASSERT_TRUE(handler.Open_File(write(make_zk3_recording(2, 32, 16), "small.zk3")));
    handler.Legacy().Store_frame(n, "target");
    for (const cDIBSection* s : overlays()) {
        EXPECT_EQ(s->Width(), 32);
        EXPECT_EQ(s->Height(), 16);
        EXPECT_EQ(s->SizeImage(), 96 * 16);
        EXPECT_TRUE(blank(s)) << s->ID_string();
    }
}

TEST_F(ExtraReadMemoryTest, TheSwitchReadsTheWholeFileIntoMemoryAtEachOpening) {
    const std::string path = write(make_zk3_recording(4));
    const auto bytes = read_file_bytes(path);
    listen();
    handler.Legacy().Read_to_Memory(true);
    ASSERT_TRUE(handler.Open_File(path));
    EXPECT_TRUE(handler.Legacy().File_In_Memory());
    EXPECT_EQ(handler.Legacy().File_Bytes(), bytes);
    EXPECT_EQ(events, (std::vector<std::string>{"start", "end"}));
    // The recording reads as usual.
    handler.Draw_RGB_frame(3, box);
    EXPECT_EQ(handler.Timestamp_long(), 5000 + 2 * 40);

    // Closing lets the copy go; the switch stays for the next opening.
    handler.Close_File();
    EXPECT_FALSE(handler.Legacy().File_In_Memory());
    EXPECT_TRUE(handler.Legacy().File_Bytes().empty());
    ASSERT_TRUE(handler.Open_File(path));
    EXPECT_TRUE(handler.Legacy().File_In_Memory());
    EXPECT_EQ(events.size(), 4u);

    // Without the switch nothing is read into memory.
    handler.Legacy().Read_to_Memory(false);
    ASSERT_TRUE(handler.Open_File(path));
    EXPECT_FALSE(handler.Legacy().File_In_Memory());
    EXPECT_EQ(events.size(), 4u);
    EXPECT_TRUE(reports.empty());
}

TEST_F(ExtraReadMemoryTest, AFileAboveTheMemoryBoundIsRefusedBeforeAnythingIsAllocated) {
    const std::string path = write(make_zk3_recording(4));
    const int64_t length = static_cast<int64_t>(read_file_bytes(path).size());
    listen();
    handler.Legacy().Read_Memory_Bound(length - 1);
    handler.Legacy().Read_to_Memory(true);

    // The opening still shows the recording, read from the disk, and says why.
    ASSERT_TRUE(handler.Open_File(path));
    EXPECT_FALSE(handler.Legacy().File_In_Memory());
    EXPECT_TRUE(handler.Legacy().File_Bytes().empty());
    EXPECT_TRUE(events.empty());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].number, err::OutOfMemory);
    EXPECT_EQ(reports[0].location, "Read_File_to_Memory of Class Module cls_VideoFile_handler");
    EXPECT_NE(reports[0].description.find("too large"), std::string::npos);
    handler.Draw_RGB_frame(2, box);
    EXPECT_EQ(handler.Timestamp_long(), 5040);

    // Called directly it raises.
    try {
        handler.Legacy().Read_File_to_Memory();
        ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), err::OutOfMemory);
    }
    EXPECT_FALSE(handler.Legacy().File_In_Memory());

    // Exactly at the bound it fits.
    handler.Legacy().Read_Memory_Bound(length);
    handler.Legacy().Read_File_to_Memory();
    EXPECT_TRUE(handler.Legacy().File_In_Memory());
    EXPECT_EQ(static_cast<int64_t>(handler.Legacy().File_Bytes().size()), length);

    // Without a held file there is nothing to read.
    handler.Close_File();
    try {
        handler.Legacy().Read_File_to_Memory();
        ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), err::BadFileName);
    }
}

TEST_F(ExtraReadMemoryTest, PrereadReportsItsProgressPerMegabyteAndEndsWithMinusOne) {
    // A recording of about 2.4 MB: three blocks of 1 MiB.
    Zk3Recording rec = make_zk3_recording(4);
    rec.room = 600000;
    const std::string path = write(rec);
    const int64_t length = static_cast<int64_t>(read_file_bytes(path).size());
    listen();
    g_Preread = true;
    ASSERT_TRUE(handler.Open_File(path));

    std::vector<int16_t> expected;
    for (int64_t done = 0; done < length;) {
        done = std::min<int64_t>(done + 1048576, length);
        expected.push_back(static_cast<int16_t>(done * 100 / length));
    }
    expected.push_back(-1);
    EXPECT_EQ(percents, expected);
    EXPECT_EQ(expected.size(), 4u);

    // From the end of the file there is nothing left to read.
    percents.clear();
    handler.Legacy().Position_at_End();
    handler.Legacy().Preread_File();
    EXPECT_EQ(percents, (std::vector<int16_t>{-1}));

    // Nothing held: nothing happens.
    handler.Close_File();
    percents.clear();
    handler.Legacy().Preread_File();
    EXPECT_TRUE(percents.empty());
    EXPECT_THROW(handler.Legacy().Position_at_End(), RuntimeError);
}

TEST_F(ExtraReadMemoryTest, BitmapCollectionHoldsOneFrameSizedImagePerFrameWithinTheBound) {
    const std::string path = write(make_zk3_recording(5, 64, 48));
    // No recording: nothing to make, and nothing held but the note.
    handler.Legacy().Read_In_Bitmaps();
    EXPECT_EQ(handler.Legacy().Bitmap_Count(), 0);

    ASSERT_TRUE(handler.Open_File(path));
    handler.Legacy().Read_In_Bitmaps();
    ASSERT_EQ(handler.Legacy().Bitmap_Count(), 5);
    EXPECT_TRUE(handler.Legacy().Bitmaps_Held());
    for (int32_t i = 1; i <= 5; ++i) {
        ASSERT_NE(handler.Legacy().Bitmap(i), nullptr);
        EXPECT_EQ(handler.Legacy().Bitmap(i)->Width(), 64);
        EXPECT_EQ(handler.Legacy().Bitmap(i)->Height(), 48);
        EXPECT_TRUE(handler.Legacy().Bitmap(i)->has_picture());
    }
    EXPECT_EQ(handler.Legacy().Bitmap(0), nullptr);
    EXPECT_EQ(handler.Legacy().Bitmap(6), nullptr);
    // A second call replaces the collection instead of adding to it.
    handler.Legacy().Read_In_Bitmaps();
    EXPECT_EQ(handler.Legacy().Bitmap_Count(), 5);

    handler.Legacy().Clear_Bitmap_Collection();
    EXPECT_EQ(handler.Legacy().Bitmap_Count(), 0);
    EXPECT_FALSE(handler.Legacy().Bitmaps_Held());

    // Above the bound nothing is made and the error says so.
    const int64_t each = static_cast<int64_t>(Image24::stride_for(64)) * 48;
    handler.Legacy().Read_Memory_Bound(5 * each - 1);
    try {
        handler.Legacy().Read_In_Bitmaps();
        ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), err::OutOfMemory);
    }
    EXPECT_EQ(handler.Legacy().Bitmap_Count(), 0);
    EXPECT_FALSE(handler.Legacy().Bitmaps_Held());
    handler.Legacy().Read_Memory_Bound(5 * each);
    handler.Legacy().Read_In_Bitmaps();
    EXPECT_EQ(handler.Legacy().Bitmap_Count(), 5);

    // Closing empties the collection.
    handler.Close_File();
    EXPECT_EQ(handler.Legacy().Bitmap_Count(), 0);
    EXPECT_FALSE(handler.Legacy().Bitmaps_Held());
}

}  // namespace
}  // namespace kestrune::ktest
