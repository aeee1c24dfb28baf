// A header rewrite that does not reach the file tells its caller, and the document can be
// put back to what the file holds, so that a later write never stores the lost change.
#include <string>

#include "tests/recording/write_fixture.h"
#include "tests/support/held_file.h"

namespace kestrune::ktest {
namespace {

class HeaderWriteFailureTest : public WriteTest {
public:
    using WriteTest::height;
    using WriteTest::width;

protected:
    // A viewed recording whose dog names are "Dog 1" .. "Dog 6" on disk.
    std::unique_ptr<cls_VideoFile_handler> viewed(const std::string& path) {
        auto maker = make_handler();
        width = 64;
        height = 48;
        initiate(*maker, path);
        add_frames(3);
        capture_end(*maker);
        auto h = make_handler();
        EXPECT_TRUE(h->Open_File(path));
        return h;
    }
};

TEST_F(HeaderWriteFailureTest, AFailedWriteIsReportedOnceAndTheDocumentGoesBackToTheFile) {
    G_compiled = true;  // the trap reports, as in the program
    const std::string path = dir.file("heat.zk3");
    auto h = viewed(path);
    ASSERT_TRUE(h->File_open());
    const Bytes on_disk = read_bytes(path);
    ASSERT_TRUE(make_held_file_read_only(path));

    h->Kest_Dog_name(2, "Lost Name");
    EXPECT_FALSE(h->Write_XML_Header());
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(read_bytes(path), on_disk);

    ASSERT_TRUE(h->Restore_Stored_Header());
    EXPECT_EQ(h->Kest_Dog_name(2), "Dog 2");
    EXPECT_EQ(h->Kest_Dog_name(2), stored_header(read_bytes(path))->Kest_Dog_name(2));

    // The next write that reaches the file stores only what was put back plus its own change.
    ASSERT_TRUE(make_held_file_writable(path));
    h->Kest_Dog_name(3, "Kept Name");
    EXPECT_TRUE(h->Write_XML_Header());
    const auto stored = stored_header(read_bytes(path));
    EXPECT_EQ(stored->Kest_Dog_name(2), "Dog 2");
    EXPECT_EQ(stored->Kest_Dog_name(3), "Kept Name");
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(HeaderWriteFailureTest, TheTextPutBackIsTheOneTheFileHolds) {
    // Each way the document gets its stored text: opening, creating, a successful write,
    // and opening the file for appending.
    struct Case {
        const char* what;
        void (*act)(HeaderWriteFailureTest&, cls_VideoFile_handler&, const std::string&);
    };
    const Case cases[] = {
        {"opened for viewing", [](HeaderWriteFailureTest&, cls_VideoFile_handler& h,
                                  const std::string& p) { ASSERT_TRUE(h.Open_File(p)); }},
        {"written", [](HeaderWriteFailureTest&, cls_VideoFile_handler& h, const std::string& p) {
             ASSERT_TRUE(h.Open_File(p));
             h.Kest_Heat_Name("Written");
             ASSERT_TRUE(h.Write_XML_Header());
         }},
        {"opened for appending", [](HeaderWriteFailureTest& t, cls_VideoFile_handler& h,
                                    const std::string& p) {
             t.width = 64;
             t.height = 48;
             h.File_name(p);
             h.Cropped_X(64);
             h.Cropped_Y(48);
             h.Open_zk3_for_Append();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file(std::string(c.what) + ".zk3");
        { viewed(path)->Close_File(); }
        auto h = make_handler();
        c.act(*this, *h, path);
        h->Kest_Heat_Name("Not On Disk");
        h->Kest_Dog_name(5, "Not On Disk");
        ASSERT_TRUE(h->Restore_Stored_Header());
        const auto stored = stored_header(read_bytes(path));
        EXPECT_EQ(h->Kest_Heat_Name(), stored->Kest_Heat_Name());
        EXPECT_EQ(h->Kest_Dog_name(5), "Dog 5");
        h->Close_File();
    }
}

TEST_F(HeaderWriteFailureTest, NothingKnownNothingPutBack) {
    auto h = make_handler();
    h->Header().XML_string("<?xml version=\"1.0\"?><ZKX_header><only_in_memory/></ZKX_header>");
    const std::string text = h->Header().XML_string();
    EXPECT_FALSE(h->Restore_Stored_Header());
    EXPECT_EQ(h->Header().XML_string(), text);
    // A refused open forgets the text of the recording viewed before.
    const std::string path = dir.file("first.zk3");
    auto v = viewed(path);
    EXPECT_FALSE(v->Open_File(dir.file("missing.zk3")));
    EXPECT_FALSE(v->Restore_Stored_Header());
}

TEST_F(HeaderWriteFailureTest, ACreatedRecordingIsKnownAsCreated) {
    auto h = make_handler();
    width = 64;
    height = 48;
    const std::string path = dir.file("new.zk3");
    h->RGB_interlaced(true);
    h->File_name(path);
    h->Cropped_X(width);
    h->Cropped_Y(height);
    h->Initiate_ZK3_File(path);
    h->Kest_event("Only In Memory");
    ASSERT_TRUE(h->Restore_Stored_Header());
    EXPECT_EQ(h->Kest_event(), stored_header(read_bytes(path))->Kest_event());
    EXPECT_NE(h->Kest_event(), "Only In Memory");
}

}  // namespace
}  // namespace kestrune::ktest
