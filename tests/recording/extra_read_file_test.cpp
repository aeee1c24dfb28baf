// The held file's clean open and close: what is refused, and that nothing written through
// a file held this way can land on the header or be left uncounted.
#include <sys/stat.h>

#include "core/file_helpers.h"
#include "imaging/picture_box.h"
#include "tests/recording/write_fixture.h"

namespace kestrune::ktest {
namespace {

// Exercises the Legacy clean open and close of a recording through the write fixture:
// Open_File_Clean holds a file by name without reading it, Close_File_clean lets it go, and
// Position_at_End moves to the file's end. The tests check which paths are refused and with what
// error, that holding and letting go leave the bytes unchanged, and that frames appended while a
// file is held land after the header block and are counted in it once the file is let go.
class ExtraReadFileTest : public WriteTest {
protected:
    void SetUp() override {
        WriteTest::SetUp();
        // Set after WriteTest::SetUp, so these dimensions replace whatever it set.
        width = 64;
        height = 48;
    }
    // Runs f and returns the number of the RuntimeError it throws, or 0 when nothing is thrown;
    // other exceptions pass through.
    static int32_t error_of(const std::function<void()>& f) {
        try {
            f();
        } catch (const RuntimeError& e) {
            return e.number();
        }
        return 0;
    }
};

TEST_F(ExtraReadFileTest, CleanOpenRefusesWhatIsNotAWritableRecording) {
    const std::string short_file = dir.file("short.zk3");
    // 32015 bytes is shorter than the header block, so the open must refuse it with error 321.
    write_bytes(short_file, Bytes(32015, 0));
    const std::string read_only = dir.file("ro.zk3");
    write_bytes(read_only, Bytes(40000, 0));
    // The case name expects the refusal under root too, where the file system alone would allow
    // writing.
    ASSERT_EQ(chmod(read_only.c_str(), 0444), 0);
    const std::string folder = dir.file("folder.zk3");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string missing = dir.file("missing.zk3");

    struct Case {
        const char* name;
        std::string path;
        int32_t error;
    } cases[] = {
        {"no name", "", err::BadFileName},
        {"missing", missing, err::FileNotFound},
        {"folder", folder, err::BadFileName},
        {"read-only (also for root)", read_only, err::PermissionDenied},
        {"shorter than the header block", short_file, 321},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new handler per case, so File_num at 0 shows this refusal held nothing.
        auto h = make_handler();
        h->File_name(c.path);
        EXPECT_EQ(error_of([&] { h->Legacy().Open_File_Clean(); }), c.error);
        EXPECT_EQ(h->File_num(), 0);
    }
    // The refused open does not create the file it was given.
    EXPECT_FALSE(FileExists(missing));  // never created
    EXPECT_EQ(read_bytes(read_only), Bytes(40000, 0));
}

TEST_F(ExtraReadFileTest, CleanOpenAndCloseHoldAndReleaseTheFileUnchanged) {
    auto h = make_handler();
    const std::string path = dir.file("heat.zk3");
    initiate(*h, path);
    add_frames(4);
    capture_end(*h);
    const Bytes before = read_bytes(path);

    h->Legacy().Open_File_Clean();
    EXPECT_GE(h->File_num(), 1);
    EXPECT_FALSE(h->File_open());  // held, not open for viewing
    const int16_t held = h->File_num();
    // A second open while holding keeps the same handle.
    h->Legacy().Open_File_Clean();  // already held: nothing changes
    EXPECT_EQ(h->File_num(), held);
    h->Legacy().Close_File_clean();
    EXPECT_EQ(h->File_num(), 0);
    // Letting go twice is harmless, and the bytes still match those read before the open.
    h->Legacy().Close_File_clean();
    EXPECT_EQ(read_bytes(path), before);

    // A viewed recording let go this way is no longer open.
    ASSERT_TRUE(h->Open_File(path));
    h->Legacy().Close_File_clean();
    EXPECT_FALSE(h->File_open());
    EXPECT_EQ(h->File_num(), 0);
    EXPECT_TRUE(reports.empty());
}

TEST_F(ExtraReadFileTest, FramesAppendedThroughACleanOpenGoAfterTheHeaderAndAreCounted) {
    auto h = make_handler();
    const std::string path = dir.file("heat.zk3");
    initiate(*h, path);
    add_frames(3);
    h->Calculate_Compressed_Size(frames);
    h->Legacy().Open_File_Clean();
    // Appended while held; the tag checks below show the slots went after the header block.
    for (int16_t i = 1; i <= 3; ++i) h->Append_RGB_Frame(i);
    // Letting the file go counts what was appended.
    h->Legacy().Close_File_clean();
    EXPECT_EQ(h->File_num(), 0);

    const Bytes file = read_bytes(path);
    ASSERT_GE(file.size(), size_t{zk3::kHeaderBlockSize});
    EXPECT_EQ(tag_at(file, 0), "ZKX3");
    // The first slot starts right at kHeaderBlockSize, so the appends left the header block in
    // place.
    EXPECT_EQ(tag_at(file, zk3::kHeaderBlockSize), "RGBS");
    EXPECT_EQ(stored_header(file)->G_Frames_no(), 3);

    ASSERT_TRUE(h->Open_File(path));
    EXPECT_EQ(h->num_Frames(), 3);
    PictureBox box;
    box.setInnerSize(64, 48);
    for (int32_t k = 1; k <= 3; ++k) {
        h->Draw_RGB_frame(k, box);
        EXPECT_FALSE(h->Slot_Damaged());
        // Each slot read back keeps its frame's capture time.
        EXPECT_EQ(h->Timestamp_long(), frames.Item(static_cast<int16_t>(k)).Capture_Mill());
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(ExtraReadFileTest, PositionAtEndTakesTheLengthSoAppendsFollowTheLastSlot) {
    auto h = make_handler();
    const std::string path = dir.file("heat.zk3");
    initiate(*h, path);
    add_frames(2);
    capture_end(*h);
    add_frames(2);
    h->Legacy().Open_File_Clean();
    h->Legacy().Position_at_End();
    // The two frames written at capture end are followed by the two appended here, so four are
    // read back and counted in the header.
    h->Append_RGB_Frame(1);
    h->Append_RGB_Frame(2);
    h->Legacy().Close_File_clean();
    ASSERT_TRUE(h->Open_File(path));
    EXPECT_EQ(h->num_Frames(), 4);
    EXPECT_EQ(h->Num_Header_RGB_frames(), 4);
    EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace kestrune::ktest
