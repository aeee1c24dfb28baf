// The object's file states as the race window sees them: "open" means open for viewing,
// and a recording initiated but never captured into opens with no frames.
#include "tests/recording/write_fixture.h"

namespace kestrune::ktest {
namespace {

class FileStatesTest : public WriteTest {};

TEST_F(FileStatesTest, AppendingIsNotOpenForViewing) {
    auto h = make_handler();
    const std::string path = dir.file("heat.zk3");
    initiate(*h, path);
    EXPECT_FALSE(h->File_open());
    add_frames(3);
    h->Calculate_Compressed_Size(frames);
    h->Open_zk3_for_Append();
    h->Append_RGB_Frame(1);
    EXPECT_FALSE(h->File_open()) << "a recording being appended to is not open for viewing";
    h->Close_File();
    ASSERT_TRUE(h->Open_File(path));
    EXPECT_TRUE(h->File_open());
    h->Close_File();
    EXPECT_FALSE(h->File_open());
}

TEST_F(FileStatesTest, InitiatedRecordingWithoutCapturesOpensEmpty) {
    auto h = make_handler();
    const std::string path = dir.file("empty.zk3");
    initiate(*h, path);
    const Bytes before = read_bytes(path);
    ASSERT_EQ(before.size(), 32016u);

    auto viewer = make_handler();
    ASSERT_TRUE(viewer->Open_File(path));
    EXPECT_EQ(viewer->num_Frames(), 0);
    EXPECT_EQ(viewer->Num_fields(), 0);
    EXPECT_EQ(viewer->Width(), width);
    EXPECT_EQ(viewer->Height(), height);
    EXPECT_EQ(viewer->Kest_event(), "Test Event");
    EXPECT_EQ(env.prompter.messages(), 0);
    viewer->Close_File();
    EXPECT_EQ(read_bytes(path), before);
}

TEST_F(FileStatesTest, SlotsWithoutASlotSizeAreStillRefused) {
    auto h = make_handler();
    const std::string path = dir.file("damaged.zk3");
    initiate(*h, path);
    Bytes b = read_bytes(path);
    b.resize(b.size() + 5000, 0x55);  // bytes after the block, but no slot size recorded
    write_bytes(path, b);
    auto viewer = make_handler();
    EXPECT_FALSE(viewer->Open_File(path));
    EXPECT_FALSE(viewer->File_open());
    EXPECT_EQ(viewer->File_name(), "");
}

}  // namespace
}  // namespace kestrune::ktest

namespace kestrune::ktest {
namespace {

// A capture end after a recording was viewed (the race window failing to end its heat)
// must not append into the viewed file.
TEST_F(FileStatesTest, AViewedRecordingIsNeverCapturedInto) {
    auto h = make_handler();
    const std::string heat = dir.file("heat.zk3");
    initiate(*h, heat);
    add_frames(3);
    capture_end(*h);

    const std::string other = dir.file("other.zk3");
    {
        auto w = make_handler();
        initiate(*w, other);
        add_frames(3);
        capture_end(*w);
    }
    const Bytes before = read_bytes(other);
    ASSERT_TRUE(h->Open_File(other));
    h->Close_File();

    add_frames(3);
    EXPECT_THROW(capture_end(*h), RuntimeError);
    h->Close_File();
    frames.Clear();
    EXPECT_EQ(read_bytes(other), before);

    // Naming a recording for capture again lifts the refusal.
    h->File_name(heat);
    add_frames(3);
    capture_end(*h);
    auto viewer = make_handler();
    ASSERT_TRUE(viewer->Open_File(heat));
    EXPECT_EQ(viewer->num_Frames(), 6);
}

}  // namespace
}  // namespace kestrune::ktest
