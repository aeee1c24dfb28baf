// Creating a recording, rewriting its header block, and the cases in which nothing may
// be written.
#include <sys/stat.h>

#include "core/file_helpers.h"
#include "core/hooks.h"
#include "tests/recording/write_fixture.h"

namespace kestrune::ktest {
namespace {

using CreateTest = WriteTest;

// The header block is 32016 bytes. The first 12 hold the tag and two 32-bit numbers: the block
// size, then the text length. A 32000-byte text field follows, and the end tag sits at 32012. A
// freshly initiated recording has no slots, so the file is that block and nothing more.
TEST_F(CreateTest, CreatedRecordingIsTheHeaderBlockAlone) {
    const std::string path = dir.file("heat_1.zk3");
    auto h = make_handler();
    h->RGB_interlaced(true);
    h->File_name(path);
    h->Cropped_X(400);
    h->Cropped_Y(880);
    // The argument differs from the path given to File_name, yet the block appears at that path.
    h->Initiate_ZK3_File("ignored");
    EXPECT_EQ(h->File_num(), 0);  // closed again

    const Bytes b = read_bytes(path);
    ASSERT_EQ(b.size(), 32016u);
    EXPECT_EQ(tag_at(b, 0), "ZKX3");
    EXPECT_EQ(zk3::get_i32(&b[4]), 32016);
    const int32_t len = zk3::get_i32(&b[8]);
    EXPECT_GT(len, 1000);
    // The stored text is the in-memory document's text, byte for byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[12]), static_cast<size_t>(len)), h->Header().XML_string());
    // After the text, in room readers of the format never look at: four zeros, the seal
    // "KSP1", zeros, and at the end of the field a copy of the first 12 + len bytes with
    // its trailer "KSC1" (the way back from a header rewrite cut off by a crash).
    const size_t text_end = 12 + static_cast<size_t>(len);
    // The copy ends where the 16-byte trailer at 31996 begins. For example, a 2000-byte text gives
    // text_end 2012 and a copy starting at 31996 - 2012 = 29984.
    const size_t copy_at = 32012 - 16 - text_end;
    for (size_t i = text_end; i < text_end + 4; ++i) ASSERT_EQ(b[i], 0) << "at " << i;
    EXPECT_EQ(tag_at(b, text_end + 4), "KSP1");
    // The seal takes 12 bytes from text_end + 4 and only its tag is checked, so the zero run
    // starts after those 12 bytes.
    for (size_t i = text_end + 16; i < copy_at; ++i) ASSERT_EQ(b[i], 0) << "at " << i;
    // The copy holds the tag, both numbers and the text, the same text_end bytes that start the
    // file.
    EXPECT_TRUE(std::equal(b.begin(), b.begin() + static_cast<long>(text_end), b.begin() + static_cast<long>(copy_at)));
    EXPECT_EQ(tag_at(b, 32012 - 16), "KSC1");
    // The trailer records the copy's length, text_end.
    EXPECT_EQ(zk3::get_i32(&b[32012 - 8]), static_cast<int32_t>(text_end));
    EXPECT_EQ(tag_at(b, 32012), "ZKXX");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[12]), 5), "<?xml");

    // Parsing goes through the format's own reader, so these are the values a later open would
    // see. Frame size and interlacing come from the setters above, and the rest are the document's
    // defaults.
    auto doc = stored_header(b);
    ASSERT_TRUE(doc->Has_XML());
    EXPECT_EQ(doc->RGB_X(), 400);
    EXPECT_EQ(doc->RGB_Y(), 880);
    EXPECT_TRUE(doc->RGB_interlaced());
    EXPECT_FALSE(doc->RGB_preview_on());
    EXPECT_FALSE(doc->RGB_Rotated());
    EXPECT_EQ(doc->RGB_JPEG_Quality(), "80");
    EXPECT_EQ(doc->RGB_fps(), "0");
    EXPECT_EQ(doc->RGB_fourcc(), "IJL");
    EXPECT_EQ(doc->RGB_JPEG_codec(), "Intel");
    EXPECT_EQ(doc->Hdr_spare1(), "0");
    EXPECT_EQ(doc->G_Frames_no(), 0);
    EXPECT_EQ(doc->Segments_no(), 0);
    EXPECT_EQ(doc->RGB_Sample_Size(), 0);
    // The compressed size stays 0 until Calculate_Compressed_Size runs; the fixture's capture_end
    // computes it only when it still reads 0.
    EXPECT_EQ(h->Rounded_Compressed_Size(), 0);
}

TEST_F(CreateTest, CreationNeverReplacesAFileAndLeavesNothingOnFailure) {
    const std::string path = dir.file("taken.zk3");
    // The occupying file is 50000 bytes of 0x5A, and its exact bytes are checked after each
    // attempt.
    write_bytes(path, Bytes(50000, 0x5A));
    auto h = make_handler();
    h->File_name(path);
    h->Cropped_X(400);
    h->Cropped_Y(880);
    try {
        h->Initiate_ZK3_File(path);
        FAIL() << "an existing file was accepted";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), err::FileExists);
        EXPECT_NE(e.description().find("already exists"), std::string::npos);
    }
    EXPECT_EQ(read_bytes(path), Bytes(50000, 0x5A));
    // Nothing later reaches that file: not the heat start's rewrite, not a capture.
    G_compiled = true;
    // Setting the start and the rewrite both go to the path File_name names, which is still the
    // refused file.
    h->Kest_heat_start_local(1000);
    h->Write_XML_Header();
    EXPECT_THROW(h->Open_zk3_for_Append(), RuntimeError);
    h->Append_RGB_Frame(1);
    h->Close_File();
    EXPECT_EQ(reports.size(), 1u);  // the append; a rewrite without a recording is skipped
    EXPECT_EQ(read_bytes(path), Bytes(50000, 0x5A));
    G_compiled = false;

    // A folder that does not exist: an error, no file.
    const std::string missing = dir.file("no such folder/heat.zk3");
    h->File_name(missing);
    EXPECT_THROW(h->Initiate_ZK3_File(missing), RuntimeError);
    EXPECT_FALSE(FileExists(missing));

    // A frame size beyond 16 bits: an overflow before anything is created.
    const std::string wide = dir.file("wide.zk3");
    h->File_name(wide);
    // 40000 is past 32767, the top of a signed 16-bit number; Cropped_Y stays 880 from before.
    h->Cropped_X(40000);
    EXPECT_THROW(h->Initiate_ZK3_File(wide), RuntimeError);
    EXPECT_FALSE(FileExists(wide));
}

// Five frames are captured so the file has slots behind the header block, which the rewrite must
// leave alone.
TEST_F(CreateTest, RewriteChangesOnlyTheHeaderBlockAndClosesAgain) {
    width = 160;
    height = 120;
    const std::string path = dir.file("heat.zk3");
    auto h = make_handler();
    initiate(*h, path);
    add_frames(5);
    capture_end(*h);
    const Bytes before = read_bytes(path);
    ASSERT_GT(before.size(), 32016u);

    // The fake clock moves on before the rewrite, whose update time then no longer reads "not
    // updated".
    env.clock.advance(61000);  // a later update date
    h->Kest_Heat_time(3, false, 28123);
    h->Kest_Dog_name(2, "Swift \xc3\xa9lan");  // U+00E9 is stored as one byte
    h->Kest_dead_heat(4, true);
    // Nothing reaches the file before the rewrite.
    EXPECT_EQ(read_bytes(path), before);
    h->Write_XML_Header();
    // The rewrite opens, writes and closes the file again, with no report.
    EXPECT_EQ(h->File_num(), 0);
    EXPECT_TRUE(reports.empty());

    const Bytes after = read_bytes(path);
    ASSERT_EQ(after.size(), before.size());
    // Every byte from 32016 on, the five slots, is unchanged; only the header block differs.
    EXPECT_TRUE(std::equal(after.begin() + 32016, after.end(), before.begin() + 32016));
    EXPECT_NE(Bytes(after.begin(), after.begin() + 32016), Bytes(before.begin(), before.begin() + 32016));
    auto doc = stored_header(after);
    EXPECT_EQ(doc->Kest_Heat_time(3, false), 28123);
    // Reading back turns the one stored byte into the same two-byte UTF-8 text again.
    EXPECT_EQ(doc->Kest_Dog_name(2), "Swift \xc3\xa9lan");
    EXPECT_TRUE(doc->Kest_dead_heat(4));
    EXPECT_EQ(doc->G_Frames_no(), 5);
    EXPECT_NE(doc->Update_Time(), "not updated");
    // The raw text holds the single byte 0xE9 where the name had two UTF-8 bytes.
    EXPECT_NE(std::string(reinterpret_cast<const char*>(&after[12]), static_cast<size_t>(zk3::get_i32(&after[8])))
                  .find("Swift \xe9lan"),
              std::string::npos);
}

// File_name alone keeps the suffix as given ("ZK3" in the properties tests). After this initiation
// and rewrite it reads lower case, and the rewrite still reaches the file.
TEST_F(CreateTest, CapitalSuffixIsRewrittenLikeLowerCase) {
    const std::string path = dir.file("HEAT.ZK3");
    auto h = initiated_small(path);
    h->Kest_Heat_Name("Final");
    h->Write_XML_Header();
    EXPECT_EQ(stored_header(read_bytes(path))->Kest_Heat_Name(), "Final");
    EXPECT_EQ(h->File_Suffix(), "zk3");
}

// A 33000-character Capture_Info pushes the text past the 32000-byte field. Instead of writing,
// the rewrite reports with that limit in its words.
TEST_F(CreateTest, OversizeHeaderIsRefusedAndTheOldBlockStays) {
    G_compiled = true;
    const std::string path = dir.file("heat.zk3");
    auto h = initiated_small(path);
    const Bytes before = read_bytes(path);

    h->Capture_Info(std::string(33000, 'x'));
    h->Write_XML_Header();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].location, "Write_XML_header of Class Module cls_AVI_handler");
    EXPECT_NE(reports[0].description.find("32000"), std::string::npos);
    // The old block stays whole, and the file is closed again after the refusal.
    EXPECT_EQ(read_bytes(path), before);
    EXPECT_EQ(h->File_num(), 0);

    // Back under the limit, the rewrite goes through again.
    h->Capture_Info("short");
    h->Write_XML_Header();
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(stored_header(read_bytes(path))->Comp_CaptureInfo(), "short");
}

// The handler's own recording stays valid while each case points File_name at another path. One
// path is never made, one holds a file a byte short of the 32016-byte block, and one holds a whole
// but read-only file.
TEST_F(CreateTest, RewriteAndAppendNeverCreateNorTouchWhatTheyRefuse) {
    G_compiled = true;
    const std::string path = dir.file("heat.zk3");
    auto h = initiated_small(path);
    add_frames(3);
    const Bytes good = read_bytes(path);

    struct Case {
        const char* name;
        Bytes content;  // empty: the file is missing
        mode_t mode;
    } cases[] = {
        {"missing.zk3", {}, 0644},
        {"short.zk3", Bytes(good.begin(), good.begin() + 32015), 0644},
        {"readonly.zk3", good, 0444},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = dir.file(c.name);
        if (!c.content.empty()) {
            write_bytes(p, c.content);
            chmod(p.c_str(), c.mode);
        }
        // Reports are cleared at each case, so the counts below are per case. After the loop,
        // reports holds the read-only case's two reports.
        reports.clear();
        h->File_name(p);
        h->Kest_Heat_Name("Changed");
        h->Write_XML_Header();
        EXPECT_EQ(reports.size(), 1u);
        EXPECT_EQ(h->File_num(), 0);

        // With G_compiled cleared the open throws; once it is set again, the append reports
        // instead, giving each case its second report.
        G_compiled = false;
        EXPECT_THROW(h->Open_zk3_for_Append(), RuntimeError);
        G_compiled = true;
        h->Append_RGB_Frame(1);
        EXPECT_EQ(reports.size(), 2u);
        EXPECT_EQ(h->File_num(), 0);

        // A missing file is never created, and an existing one keeps its bytes and mode bits.
        if (c.content.empty()) {
            EXPECT_FALSE(FileExists(p));
        } else {
            EXPECT_EQ(read_bytes(p), c.content);
            struct stat st {};
            stat(p.c_str(), &st);
            EXPECT_EQ(st.st_mode & 0777, c.mode);
        }
    }
    // The read-only case is refused as such.
    EXPECT_EQ(reports[0].number, err::PermissionDenied);
}

// Three frames are stored, then three more enter the collection without a capture end, so they
// must never reach the file.
TEST_F(CreateTest, ViewedRecordingIsRewrittenInPlaceAndNeverAppendedTo) {
    G_compiled = true;
    const std::string path = dir.file("heat.zk3");
    auto h = initiated_small(path);
    add_frames(3);
    capture_end(*h);
    add_frames(3);

    ASSERT_TRUE(h->Open_File(path));
    h->Kest_Heat_time(1, false, 30120);
    h->Write_XML_Header();  // through the viewed file, which stays open
    // The file stays open for viewing after the rewrite, unlike a rewrite with nothing open.
    EXPECT_NE(h->File_num(), 0);
    const Bytes viewed = read_bytes(path);
    EXPECT_EQ(stored_header(viewed)->Kest_Heat_time(1, false), 30120);
    // While the file is viewed, the open for append throws and the append reports once.
    EXPECT_THROW(h->Open_zk3_for_Append(), RuntimeError);
    h->Append_RGB_Frame(1);
    EXPECT_EQ(reports.size(), 1u);
    h->Close_File();
    // Closing adds nothing: the file keeps the rewritten header and only three slots.
    EXPECT_EQ(read_bytes(path), viewed);

    // A read-only recording is viewed but never written.
    chmod(path.c_str(), 0444);
    ASSERT_TRUE(h->Open_File(path));
    // A 0444 file still opens, marked read-only; the rewrite then reports PermissionDenied and
    // leaves the bytes alone.
    EXPECT_TRUE(h->Read_only());
    h->Kest_Heat_time(1, false, 29000);
    h->Write_XML_Header();
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports.back().number, err::PermissionDenied);
    h->Close_File();
    EXPECT_EQ(read_bytes(path), viewed);
}

// Close on a handler that never opened a file does nothing and reports nothing.
TEST_F(CreateTest, CloseWithNothingOpenChangesNothing) {
    auto h = make_handler();
    h->Close_File();
    EXPECT_EQ(h->File_num(), 0);
    EXPECT_TRUE(reports.empty());
}

TEST_F(CreateTest, CloseHookClosesAndCountsAnOpenCapture) {
    width = 64;
    height = 48;
    const std::string path = dir.file("heat.zk3");
    {
        auto h = make_handler();
        h->Register_Close_Hook();
        initiate(*h, path);
        add_frames(4);
        // This is done by hand, as capture_end would do it, before the open for append.
        h->Calculate_Compressed_Size(frames);
        h->Open_zk3_for_Append();
        for (int16_t i = 1; i <= 4; ++i) h->Append_RGB_Frame(i);
        EXPECT_NE(h->File_num(), 0);
        // Calling the hook closes the capture the handler holds, and that close writes the frame
        // count of 4 into the header.
        hooks::call(hooks::Close_open_recording);  // "Exit program"
        EXPECT_EQ(h->File_num(), 0);
        EXPECT_EQ(stored_header(read_bytes(path))->G_Frames_no(), 4);
    }
    // Leaving the block destroys h, and the hook is empty afterwards, so the registration ends
    // with the handler.
    EXPECT_FALSE(static_cast<bool>(hooks::Close_open_recording));
}

}  // namespace
}  // namespace kestrune::ktest
