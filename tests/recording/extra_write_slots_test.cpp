// Slots built by the caller (Setup_RGB_sample, Append_RGB_sample,
// Append_Compressed_RGB_Frame), the slot record's sizing, the compression statistics and
// the slot-size analysis.
#include "core/file_helpers.h"
#include "tests/recording/write_fixture.h"

namespace kestrune::ktest {
namespace {

// recorded() makes a capture of three frames and returns its path. some_jpeg encodes one extra
// Race frame at quality 60, at the fixture's width and height, then clears the frame collection so
// that frame never enters a later capture.
class ExtraSlotsTest : public WriteTest {
protected:
    // A recording of one capture of three frames; returns its path.
    std::string recorded(cls_VideoFile_handler& h, const std::string& name) {
        const std::string path = dir.file(name);
        initiate(h, path);
        add_frames(3);
        capture_end(h);
        return path;
    }
    Bytes some_jpeg() {
        add_frames(1, FrameLook::Race, 77);
        Bytes j = reference_jpeg(frames.Item(frames.Count()), width, height, 60);
        frames.Clear();
        return j;
    }
};

TEST_F(ExtraSlotsTest, SetUpSampleIsAppendedAsTheNextSlot) {
    auto h = make_handler();
    const std::string path = recorded(*h, "rec.zk3");
    const int32_t room = h->Rounded_Compressed_Size();
    // A slot holds Rounded_Compressed_Size bytes of JPEG room plus 58 more. Of those 58, 54 come
    // before the JPEG data (see the offset computed further down).
    const int64_t slot = room + 58;
    const Bytes jpeg = some_jpeg();
    ASSERT_LT(static_cast<int32_t>(jpeg.size()), room);

    // The arguments map, in order, to Capture_Local, Capture_Mill, the stream, its length,
    // Used_Quality, Capture_X, Capture_Y and HDMI_events, as the slot head read back later shows.
    h->Legacy().Setup_RGB_sample(52300000, 600000, jpeg, static_cast<int32_t>(jpeg.size()), 60, 400, 880, 17);
    const RGB_Sample_Type& r = h->Legacy().Write_Record();
    EXPECT_EQ(r.Sample_Len, 44);
    EXPECT_EQ(r.Capture_X, 400);
    EXPECT_EQ(r.JPEG_size, static_cast<int32_t>(jpeg.size()));
    EXPECT_EQ(r.Capture_Delta, 20);  // left as the last captured frame set it

    h->Legacy().Append_RGB_sample();  // opens the recording at its end
    h->Close_File();
    const Bytes b = read_bytes(path);
    // 32016 is the byte count before the first slot (an initiated file is exactly that long). The
    // three captured slots plus the appended one follow it. For example, a room of 60000 gives a
    // slot of 60058 and a file of 32016 + 4 × 60058 = 272248 bytes.
    ASSERT_EQ(static_cast<int64_t>(b.size()), 32016 + 4 * slot);
    auto doc = stored_header(b);
    EXPECT_EQ(doc->G_Frames_no(), 4);
    EXPECT_EQ(doc->RGB_Sample_Size(), slot);

    ASSERT_TRUE(h->Open_File(path));
    const auto head = h->Read_Slot_Head(4);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->Sample_Len, 44);
    EXPECT_EQ(head->Capture_Mill, 600000);
    EXPECT_EQ(head->Capture_Local, 52300000);
    EXPECT_EQ(head->Capture_X, 400);
    EXPECT_EQ(head->Capture_Y, 880);
    EXPECT_EQ(head->Used_Quality, 60);
    EXPECT_EQ(head->HDMI_events, 17);
    EXPECT_EQ(head->Element_Count, room);
    // The fourth slot's JPEG starts after the header bytes, three whole slots and the 54 head
    // bytes.
    const size_t data = 32016 + 3 * static_cast<size_t>(slot) + 54;
    EXPECT_TRUE(std::equal(jpeg.begin(), jpeg.end(), b.begin() + static_cast<std::ptrdiff_t>(data)));
}

TEST_F(ExtraSlotsTest, CompressedFramesIntoAnUnsizedRecordingMeasureTheSlot) {
    auto h = make_handler();
    const std::string path = dir.file("pre.zk3");
    initiate(*h, path);
    const Bytes jpeg = some_jpeg();
    const int32_t room = 60000;

    // No file held: the developer notice, a report, nothing written.
    G_compiled = true;
    h->Legacy().Set_JPG_Maxsize(room);
    h->Legacy().Append_Compressed_RGB_Frame(1, 2, 3, 80, static_cast<int32_t>(jpeg.size()), jpeg, 5);
    ASSERT_EQ(env.prompter.calls.size(), 1u);
    EXPECT_EQ(env.prompter.calls[0].text, "*m_File_Num = 0,Append_Compressed_RGB_Frame , please notify developer!");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].location, "Append_Compressed_RGB_Frame of Class Module cls_VideoFile_handler");
    EXPECT_EQ(read_bytes(path).size(), 32016u);

    h->Open_zk3_for_Append();
    for (int i = 0; i < 3; ++i)
        h->Legacy().Append_Compressed_RGB_Frame(52200000 + i * 20, 700000 + i * 20, 20, 80, static_cast<int32_t>(jpeg.size()),
                                       jpeg, 100 + i);
    // After three appends into a recording with no slot size yet, the slot is measured as room +
    // 58 = 60058 and stored in the header as well.
    EXPECT_EQ(h->Measured_Slot_Size(), room + 58);
    EXPECT_EQ(h->Header().RGB_Sample_Size(), room + 58);
    h->Close_File();
    // The report count is still 1, so the three appends raised nothing.
    EXPECT_EQ(reports.size(), 1u);

    const Bytes b = read_bytes(path);
    EXPECT_EQ(static_cast<int64_t>(b.size()), 32016 + 3 * int64_t{room + 58});
    auto doc = stored_header(b);
    EXPECT_EQ(doc->RGB_Image_size(), room);
    EXPECT_EQ(doc->G_Frames_no(), 3);
    ASSERT_TRUE(h->Open_File(path));
    EXPECT_EQ(h->num_Frames(), 3);
    h->Read_RGB_sample(2, true);
    EXPECT_FALSE(h->Slot_Damaged());
    EXPECT_EQ(h->Capture_HDMI_events(), 101);
    EXPECT_EQ(h->Legacy().ZKX_Position(), 0);  // the older form is untouched
}

TEST_F(ExtraSlotsTest, RecordsThatDoNotFitAreRefusedAndNothingIsWritten) {
    auto h = make_handler();
    const std::string path = recorded(*h, "rec.zk3");
    const int32_t room = h->Rounded_Compressed_Size();
    const Bytes before = read_bytes(path);
    const Bytes big(static_cast<size_t>(room) + 1, 0xAB);
    G_compiled = true;

    // A stream longer than the record or than its source.
    EXPECT_THROW(h->Legacy().Setup_RGB_sample(0, 0, big, room + 1, 80, 0, 0, 0), RuntimeError);
    EXPECT_THROW(h->Legacy().Setup_RGB_sample(0, 0, std::span<const uint8_t>(big.data(), 10), 11, 80, 0, 0, 0), RuntimeError);
    h->Open_zk3_for_Append();
    // The same oversize stream, handed to Append_Compressed_RGB_Frame, does not throw; with
    // G_compiled set it files one report instead.
    h->Legacy().Append_Compressed_RGB_Frame(0, 0, 0, 80, room + 1, big, 0);
    EXPECT_EQ(reports.size(), 1u);

    // A record sized otherwise than the recording's slots.
    h->Legacy().Initialize_RGB_sample(room - 1000);
    EXPECT_THROW(h->Legacy().Append_RGB_sample(), RuntimeError);
    h->Close_File();
    EXPECT_EQ(read_bytes(path), before);

    // A recording held for viewing takes no slot.
    ASSERT_TRUE(h->Open_File(path));
    h->Legacy().Set_JPG_Maxsize(room);
    EXPECT_THROW(h->Legacy().Append_RGB_sample(), RuntimeError);
    h->Close_File();
    EXPECT_EQ(read_bytes(path), before);
}

TEST_F(ExtraSlotsTest, ResizedRecordDoesNotCutTheNextCapture) {
    // The slot record sized by hand between captures: the capture still writes whole slots.
    auto h = make_handler();
    const std::string path = recorded(*h, "rec.zk3");
    const int32_t room = h->Rounded_Compressed_Size();
    // The next capture restores the record to the full room size. It writes three whole slots
    // after the first three, and none of the six reads as damaged.
    h->Legacy().Initialize_RGB_sample(100);
    add_frames(3, FrameLook::Race, 40);
    capture_end(*h);
    EXPECT_EQ(h->Legacy().Write_Record().Frame_Data.size(), static_cast<size_t>(room));
    const Bytes b = read_bytes(path);
    EXPECT_EQ(static_cast<int64_t>(b.size()), 32016 + 6 * int64_t{room + 58});
    EXPECT_EQ(stored_header(b)->G_Frames_no(), 6);
    ASSERT_TRUE(h->Open_File(path));
    for (int32_t k = 1; k <= 6; ++k) {
        h->Read_RGB_sample(k, true);
        EXPECT_FALSE(h->Slot_Damaged()) << k;
    }
}

TEST_F(ExtraSlotsTest, JpgMaxsize) {
    auto h = make_handler();
    // A maximum of 0 prompts the restart message and leaves the record without any frame buffer.
    h->Legacy().Set_JPG_Maxsize(0);
    ASSERT_EQ(env.prompter.calls.size(), 1u);
    EXPECT_EQ(env.prompter.calls[0].text, "JPG compression problem, please restart program!");
    EXPECT_TRUE(h->Legacy().Write_Record().Frame_Data.empty());

    const std::string path = dir.file("rec.zk3");
    initiate(*h, path);
    h->Legacy().Set_JPG_Maxsize(5000);
    EXPECT_EQ(h->Legacy().Write_Record().Frame_Data, Bytes(5000, 0));
    EXPECT_EQ(h->Legacy().RGB_Compressed_buffer_Size(), 5000);

    G_compiled = true;
    // A negative size with G_compiled set files a report whose extra text carries the value. The
    // 5000-byte buffer stays as it was.
    h->Legacy().Set_JPG_Maxsize(-1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].location, "Set_JPG_Maxsize of Class Module cls_VideoFile_handler");
    EXPECT_EQ(reports[0].extra, "jz = -1");
    EXPECT_EQ(h->Legacy().Write_Record().Frame_Data.size(), 5000u);
}

TEST_F(ExtraSlotsTest, CompressionStatisticsReachTheHeldRecording) {
    auto h = make_handler();
    const std::string path = dir.file("rec.zk3");
    initiate(*h, path);
    // Clearing the statistics before the capture means the header values compare against this
    // capture's counts alone. xWrite_Compression_Statistics is called while the file is held for
    // appending.
    h->Legacy().Clear_before_compressing_RGB_collection();
    add_frames(3);
    capture_end(*h);
    h->Open_zk3_for_Append();
    h->Legacy().xWrite_Compression_Statistics();
    h->Close_File();
    auto doc = stored_header(read_bytes(path));
    EXPECT_EQ(doc->JPG_Reduced_Qual_num(), h->Reduced_Quality_Count());
    EXPECT_EQ(doc->RGB_Compressed_max_Size(), h->Largest_JPEG_Size());
    EXPECT_GT(doc->RGB_Compressed_max_Size(), 0);
}

TEST_F(ExtraSlotsTest, AnalyzeSampleLengthLeavesTheObjectAlone) {
    auto h = make_handler();
    const std::string path = recorded(*h, "rec.zk3");
    const int32_t slot = h->Rounded_Compressed_Size() + 58;

    // The object holds another recording for appending meanwhile.
    auto w = make_handler();
    const std::string other = dir.file("other.zk3");
    initiate(*w, other);
    w->Kest_event("Other event");
    w->Open_zk3_for_Append();
    const int16_t held = w->File_num();

    // The analysis reads the slot size of a recording on disk that the object does not hold. The
    // object's held file number and its header stay as they were, and no prompt is raised.
    EXPECT_EQ(w->Legacy().Analyze_Sample_Length(path), slot);
    EXPECT_EQ(env.prompter.messages(), 0);
    EXPECT_EQ(w->File_num(), held);
    EXPECT_EQ(w->Kest_event(), "Test Event");  // its own header, as read back at the append
    w->Close_File();

    // A recording whose header counts a slot size but holds a single slot: mismatch.
    auto one = make_handler();
    const std::string single = dir.file("single.zk3");
    initiate(*one, single);
    add_frames(3);
    // Calculate_Compressed_Size sets a slot size in the header, but only one slot is appended. The
    // analysis returns 0 and prompts the mismatch text.
    one->Calculate_Compressed_Size(frames);
    one->Open_zk3_for_Append();
    one->Append_RGB_Frame(1);
    one->Close_File();
    EXPECT_EQ(one->Legacy().Analyze_Sample_Length(single), 0);
    ASSERT_EQ(env.prompter.calls.size(), 1u);
    EXPECT_EQ(env.prompter.calls[0].text, "sample size missmatch!");

    // A path with no file throws, and the analysis does not create the file.
    EXPECT_THROW(one->Legacy().Analyze_Sample_Length(dir.file("none.zk3")), RuntimeError);
    EXPECT_FALSE(FileExists(dir.file("none.zk3")));
}

}  // namespace
}  // namespace kestrune::ktest
