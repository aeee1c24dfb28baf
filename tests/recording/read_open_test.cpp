// Opening a recording for viewing: counts, probes, read-only, and every refusal leaving
// nothing half-open.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "tests/recording/read_fixture.h"
#include "tests/support/dv_fixture.h"
#include "tests/support/file_access_checks.h"
#include "tests/support/multi_stream_writer.h"
#include "tests/support/riff_writer.h"

namespace kestrune::ktest {
namespace {

// Adds nothing of its own; the handler, box, dir, env, reports and write helpers used below come
// through ReadTest.
class ReadOpenTest : public ReadTest {};

// Interlaced recordings count two fields per frame and 40 ms a frame, progressive ones one field
// and 20 ms. For 150 interlaced frames that is 300 fields and a clip of 150 * 40 = 6000.
TEST_F(ReadOpenTest, OpensCountsFramesAndFieldsByInterlace) {
    struct Case {
        bool interlaced;
        int frames;
        int32_t fields, frame_mill;
    } cases[] = {{true, 150, 300, 40}, {false, 150, 150, 20}, {true, 0, 0, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interlaced ? "interlaced" : "progressive");
        Zk3Recording rec = make_zk3_recording(c.frames, 32, 16);
        rec.interlaced = c.interlaced;
        // With no frame slot written, the room is set by hand; the expected slot size is still the
        // room plus the 58-byte fixed part of a slot.
        if (c.frames == 0) rec.room = 2000;
        const std::string path = write(rec);
        ASSERT_TRUE(handler.Open_File(path));
        EXPECT_TRUE(handler.File_open());
        EXPECT_EQ(handler.File_name(), path);
        EXPECT_EQ(handler.num_Frames(), c.frames);
        EXPECT_EQ(handler.Num_fields(), c.fields);
        EXPECT_EQ(handler.Frame_Mill(), c.frame_mill);
        EXPECT_EQ(handler.Clip_length(), c.frame_mill * c.frames);
        EXPECT_EQ(handler.Width(), 32);
        EXPECT_EQ(handler.Height(), 16);
        EXPECT_FALSE(handler.Read_only());
        // A .zk3 recording counts no video streams, so the stream count stays 0.
        EXPECT_EQ(handler.Num_Video_streams(), 0);
        EXPECT_EQ(handler.Read_RGB_Sample_size(), zk3_room(rec) + 58);
        EXPECT_FALSE(handler.RGB_Numsamples_error());
        handler.Close_File();
        EXPECT_FALSE(handler.File_open());
    }
    // None of the three opens or closes may show a message.
    EXPECT_EQ(env.prompter.messages(), 0);
}

// Opening probes slots before any draw. As the case comment says, 300 frames read 1, 2, 1, 2 and
// then 300, which is five reads ending at frame 300. Two frames give four reads ending at frame 2.
// One frame gives no probe and no last read frame.
TEST_F(ReadOpenTest, ProbesLeaveTheLastFrameReadUndecoded) {
    struct Case {
        int frames;
        int32_t last_read;
        int64_t reads;
    } cases[] = {{1, 0, 0}, {2, 2, 4}, {300, 300, 5}};  // frames 1, 2, 1, 2, last
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        const std::string path = write(make_zk3_recording(c.frames, 16, 16));
        ASSERT_TRUE(handler.Open_File(path));
        EXPECT_EQ(handler.Last_Read_Frame(), c.last_read);
        EXPECT_EQ(handler.Slot_Reads(), c.reads);
        if (c.frames > 1) {
            // The probe of the last frame already sets the timestamp, e.g. 300 frames give 5000 +
            // 299 * 40 = 16960.
            EXPECT_EQ(handler.Timestamp_long(), 5000 + (c.frames - 1) * 40);
        }

        // A first draw of the probed frame reads nothing again, but still decodes it.
        const int64_t before = handler.Slot_Reads();
        handler.Draw_RGB_frame(c.frames, box);
        // Only the single-frame case was never probed, so only its draw reads a slot. The others
        // reuse the probed bytes of their last frame.
        EXPECT_EQ(handler.Slot_Reads(), before + (c.frames == 1 ? 1 : 0));
        EXPECT_TRUE(handler.Frame_Image().has_picture());
        EXPECT_FALSE(shows_damaged_picture(handler.Frame_Image()));
        handler.Close_File();
    }
}

// The name is upper case on disk, but the suffix is reported in lower case and the file opens as a
// .zk3 recording.
TEST_F(ReadOpenTest, SuffixIsComparedWithoutCase) {
    const std::string path = write(make_zk3_recording(3, 16, 16), "HEAT.ZK3");
    ASSERT_TRUE(handler.Open_File(path));
    EXPECT_EQ(handler.File_Suffix(), "zk3");
    EXPECT_EQ(handler.num_Frames(), 3);
    EXPECT_TRUE(handler.Has_XML_header());
}

// Each case opens a good recording first, then a refused one, checking that no file, name or
// header document survives. Messages are matched by their prefix.
TEST_F(ReadOpenTest, RefusalsReportAndLeaveNothingBehind) {
    const std::vector<uint8_t> good = zk3_bytes(make_zk3_recording(2, 16, 16));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;  // empty: no file at all
        const char* message;         // "" for no message
    } cases[] = {
        {"missing.zk3", {}, ""},
        {"short.zk3", std::vector<uint8_t>(good.begin(), good.begin() + 99), "Corrupt file, (Invalid file length)"},
        {"hundred.zk3", std::vector<uint8_t>(good.begin(), good.begin() + 100), "Corrupt file, (Invalid file length)"},
        {"heat.txt", good, "cls_AVI_handler can't open this file type! "},
        {"heat.avi", good, ""},
        {"heat.dv", good, "Corrupt file, (not a DV file)"},  // a raw DV file is read: this is none
        {"heat.sdv", good, "Corrupt file, ("},
        {"heat.zk1", good, "Corrupt file, ("},
        {"heat.zk2", good, "Corrupt file, ("},
        {"heat.zk4", good, "Corrupt file, ("},  // a .zk3 file is no .zk4 recording
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A recording open before is closed by every opening, also a failing one.
        ASSERT_TRUE(handler.Open_File(write(make_zk3_recording(2, 16, 16), "before.zk3")));
        env.prompter.clear();
        const std::string path = dir.file(c.name);
        // An empty byte list writes no file, so "missing.zk3" does not exist and is refused
        // without a message.
        if (!c.bytes.empty()) write_file_bytes(path, c.bytes);
        EXPECT_FALSE(handler.Open_File(path));
        EXPECT_FALSE(handler.File_open());
        EXPECT_EQ(handler.File_name(), "");
        EXPECT_FALSE(handler.Header().Has_XML());
        if (*c.message) {
            EXPECT_EQ(env.prompter.messages(), 1);
            // rfind at position 0 matches only at the start, so "Corrupt file, (" accepts any
            // reason that follows it.
            EXPECT_EQ(env.prompter.last_message().rfind(c.message, 0), 0u) << env.prompter.last_message();
        } else {
            EXPECT_EQ(env.prompter.messages(), 0) << env.prompter.last_message();
        }
        if (!c.bytes.empty()) {
            // A refused file keeps every byte it had.
            EXPECT_EQ(read_file_bytes(path), c.bytes);
        }
    }
}

// What the object's header document holds of a heat: event, heat name, box 1's dog and
// goal time; "" for what it does not hold.
std::vector<std::string> heat_data(cls_VideoFile_handler& h) {
    // A getter that throws RuntimeError yields "", so a field the document lacks compares equal to
    // the empty string.
    auto read = [](auto get) -> std::string {
        try {
            return get();
        } catch (const RuntimeError&) {
            return "";
        }
    };
    Cls_XML_header& d = h.Header();
    // The goal time of box 1 is compared as text through std::to_string.
    return {read([&] { return d.Kest_event(); }), read([&] { return d.Kest_Heat_Name(); }),
            read([&] { return d.Kest_Dog_name(1); }), read([&] { return std::to_string(d.Kest_Heat_time(1, false)); })};
}

TEST_F(ReadOpenTest, AviPathsOpenNothingAndNoOpenKeepsTheRecordingBefore) {
    G_compiled = true;  // an error would be reported, as in the program
    const std::string plain = dir.file("clip.avi");
    riff::write_avi(plain, riff::video(16, 16, 2));
    // An AVI file holding a header document of its own: that is not loaded either.
    riff::AviFile own = riff::video(16, 16, 2);
    // The zkxm chunk after idx1 carries the header text of a one-frame recording. Opening this AVI
    // must still load no header document.
    own.after_idx1 = {riff::zkxm_chunk(zk3_header_text(make_zk3_recording(1)))};
    const std::string with_header = dir.file("own.avi");
    riff::write_avi(with_header, own);
    const std::string dv = dir.file("clip.dv");
    // A DV file of one PAL frame is the only case expected to open.
    test::Write_Dv_File(dv, {test::Make_Dv_Frame(test::Dv_System::PAL, 0)});

    Zk3Recording before = make_zk3_recording(3, 16, 16);
    // spare1 "12" gives a top delimiter of 12 and the codec name is changed. These are the values
    // that must not outlive the next open.
    before.spare1 = "12";
    before.codec = "Other codec";
    const std::string zk3 = write(before, "before.zk3");
    const std::vector<std::string> none{"", "", "", ""};

    struct Case {
        std::string path;
        bool opens;
    } cases[] = {{plain, false}, {with_header, false}, {dv, true}};
    // Each path is tried on a fresh object and again after a recording has been opened, drawn and
    // had its heat time edited.
    for (const bool after_recording : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.path + (after_recording ? " after a .zk3 recording" : " on a fresh object"));
            cls_VideoFile_handler h;
            if (after_recording) {
                ASSERT_TRUE(h.Open_File(zk3));
                h.Draw_RGB_frame(2, box);
                // Sets box 1's goal time to 12345 in memory; heat_data reads it back just below.
                h.Header().Kest_Heat_time(1, false, 12345);
                ASSERT_EQ(heat_data(h), (std::vector<std::string>{"Fixture Event", "Fixture Heat", "dog 1", "12345"}));
                ASSERT_NE(h.ZK3_Capture_mill(), 0);
                ASSERT_EQ(h.Legacy().RGB_Topdelim_Y(), 12);
                ASSERT_EQ(h.Read_Codec(), "Other codec");
            }
            env.prompter.clear();
            EXPECT_EQ(h.Open_File(c.path), c.opens);
            // Neither a message nor a beep may come from these opens.
            EXPECT_EQ(env.prompter.calls.size(), 0u) << env.prompter.last_message();
            EXPECT_TRUE(reports.empty()) << (reports.empty() ? "" : reports[0].description);
            // Cleared so the next case starts with no reports.
            reports.clear();
            EXPECT_EQ(h.File_open(), c.opens);
            EXPECT_EQ(h.File_name(), c.opens ? c.path : "");
            // Nothing of the recording before: no header document (event, heat, dogs,
            // times), no slot read, no top delimiter, the codec name of no recording.
            EXPECT_FALSE(h.Header().Has_XML());
            EXPECT_EQ(heat_data(h), none);
            EXPECT_EQ(h.ZK3_Capture_mill(), 0);
            EXPECT_EQ(h.ZK3_JPEG_Size(), 0);
            EXPECT_EQ(h.Legacy().RGB_Topdelim_Y(), 0);
            // After these opens the codec name is "Intel", not the recording's "Other codec".
            EXPECT_EQ(h.Read_Codec(), "Intel");
            if (!c.opens) {
                // A path that does not open leaves the frame count and width at 0.
                EXPECT_EQ(h.num_Frames(), 0);
                EXPECT_EQ(h.Width(), 0);
            }
            h.Close_File();
        }
    }
}

TEST_F(ReadOpenTest, AFileWithoutReadPermissionIsSaidSoByItsKind) {
    G_compiled = true;  // the open's own error handling, as in the program
    const std::vector<uint8_t> dv_frame = test::Make_Dv_Frame(test::Dv_System::PAL, 0);
    Zkx_File zkx;
    // The .zk1/.zk2 files and the .sdv file each hold one group made of the same PAL DV frame.
    zkx.header_text = Multi_Stream_Header_Text(1, 1);
    zkx.groups = {{dv_frame}};
    Sdv_File sdv;
    sdv.groups = {{dv_frame}};
    const std::string dv = dir.file("clip.dv");
    test::Write_Dv_File(dv, {dv_frame});
    const std::string zk3 = write(make_zk3_recording(2, 16, 16));
    auto put = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir.file(name);
        write_file_bytes(path, bytes);
        return path;
    };
    // The system's own words for a refused permission, in the language it speaks here.
    const std::string windows_says =
        std::string("\r\nWindows says: ") + std::strerror(EACCES) + " ,error number = 70";

    struct Case {
        std::string path;
        bool opens_when_readable;  // false: a file of that name only, not of that kind
        std::vector<std::string> calls;  // "beep" or a message's text
    } cases[] = {
        {put("race.zk1", Build_Zkx(zkx)), true, {"Permission denied!"}},
        {put("race.zk2", Build_Zkx(zkx)), true, {"Permission denied!"}},
        {put("race.sdv", Build_Sdv(sdv)), true, {"Permission denied!"}},
        {dv, true, {"Permission denied!"}},
        {put("swing.zk4", std::vector<uint8_t>(400, 0)), false, {"Permission denied!"}},
        // A recording has its own message, with the system's words.
        {zk3, true, {"beep", "Windows error when trying to open file: " + zk3 + windows_says}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Kinds that open when readable are opened first, so the later failure can only come from
        // the missing read permission.
        if (c.opens_when_readable) {
            ASSERT_TRUE(handler.Open_File(c.path)) << env.prompter.last_message();
            handler.Close_File();
        }
        // Written by its owner, not readable: as root too, with the capabilities that
        // pass over permissions set aside.
        ASSERT_EQ(chmod(c.path.c_str(), 0200), 0);
        env.prompter.clear();
        bool opened = true;
        {
            // The checks object lives only around the open; ok() must hold before the open counts
            // as refused by permission.
            File_Access_Checks checks;
            ASSERT_TRUE(checks.ok());
            opened = handler.Open_File(c.path);
        }
        // Permissions are restored right after the open, before any check below can stop the case
        // early.
        chmod(c.path.c_str(), 0644);
        EXPECT_FALSE(opened);
        std::vector<std::string> calls;
        for (const auto& call : env.prompter.calls)
            calls.push_back(call.kind == RecordingPrompter::Call::Beep ? "beep" : call.text);
        EXPECT_EQ(calls, c.calls);
        for (const auto& call : env.prompter.calls)
            if (call.kind == RecordingPrompter::Call::Message) {
                // Every message shown here uses the OK button and no icon.
                EXPECT_EQ(call.buttons, MsgButtons::OK);
                EXPECT_EQ(call.icon, MsgIcon::None);
            }
        // Any error report fails the case with its location and description.
        for (const auto& e : reports) ADD_FAILURE() << e.location << ": " << e.description;
        reports.clear();
        EXPECT_FALSE(handler.File_open());
        // After the refusal no file number is left in use.
        EXPECT_EQ(handler.File_num(), 0);
        EXPECT_EQ(handler.File_name(), "");

        // Any other refusal of the system (here: no file descriptor left) is reported.
        if (c.path == zk3) continue;
        env.prompter.clear();
        {
            rlimit old {};
            ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
            // dup(0) returns the lowest free descriptor. Closing it and setting the soft limit to
            // that number leaves no descriptor to open, e.g. with 0 to 5 in use, dup gives 6 and
            // the limit becomes 6.
            const int lowest_free = ::dup(0);
            ASSERT_GE(lowest_free, 0);
            ::close(lowest_free);
            rlimit none_left = old;
            none_left.rlim_cur = static_cast<rlim_t>(lowest_free);
            ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none_left), 0);
            opened = handler.Open_File(c.path);
            // The old limit is restored at once, so later opens and gtest output get descriptors
            // again.
            setrlimit(RLIMIT_NOFILE, &old);
        }
        EXPECT_FALSE(opened);
        // No message or beep here: the refusal arrives as one DeviceIO report naming Open_File and
        // the path.
        EXPECT_EQ(env.prompter.calls.size(), 0u) << env.prompter.last_message();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].number, err::DeviceIO);
        EXPECT_EQ(reports[0].location, "Open_File of Class Module cls_AVI_handler");
        EXPECT_EQ(reports[0].extra, "File = " + c.path);
        reports.clear();
        EXPECT_FALSE(handler.File_open());
    }
}

// Each case changes one header value of a good three-frame recording. Every change must be refused
// with a "Corrupt file, (" message, and the file must stay unchanged.
TEST_F(ReadOpenTest, HeaderLiesAreRefusedAsCorrupt) {
    auto base = [] { return make_zk3_recording(3, 16, 16); };
    std::vector<std::pair<std::string, Zk3Recording>> cases;
    auto add = [&](const std::string& what, auto change) {
        Zk3Recording r = base();
        change(r);
        cases.emplace_back(what, r);
    };
    add("header length", [](Zk3Recording& r) { r.header_len = 32000; });
    add("text length 0", [](Zk3Recording& r) { r.xml_len = 0; });
    add("text length negative", [](Zk3Recording& r) { r.xml_len = -1; });
    // 32001 and 0x7fffffff are text lengths the header block cannot hold.
    add("text length 32001", [](Zk3Recording& r) { r.xml_len = 32001; });
    add("text length huge", [](Zk3Recording& r) { r.xml_len = 0x7fffffff; });
    add("text not XML", [](Zk3Recording& r) { r.xml = std::string("this is <not xml"); });
    add("text cut short", [](Zk3Recording& r) { r.xml_len = 200; });
    add("no frame-format section", [](Zk3Recording& r) { r.with_rgb_section = false; });
    add("no file-data section", [](Zk3Recording& r) { r.with_file_section = false; });
    add("width 0", [](Zk3Recording& r) { r.width = 0; });
    add("width 9000", [](Zk3Recording& r) { r.width = 9000; });
    add("height negative", [](Zk3Recording& r) { r.height = -16; });
    // A slot size of 58 leaves no room past the fixed part and is refused.
    add("slot size 58", [](Zk3Recording& r) { r.sample_size = "58"; r.image_size = "0"; });
    add("slot size negative", [](Zk3Recording& r) { r.sample_size = "-100"; r.image_size = "0"; });
    add("slot size not a number", [](Zk3Recording& r) { r.sample_size = "lots"; });
    // 5000 is not the room plus 58, so the slot size and the room disagree.
    add("slot size and room disagree", [](Zk3Recording& r) { r.sample_size = "5000"; });
    add("no slot size at all", [](Zk3Recording& r) { r.sample_size = "0"; r.image_size = "0"; });
    // The room 2147483600 plus the 58-byte fixed part is 2147483658, past INT32_MAX (2147483647).
    add("room past a 32-bit slot size", [](Zk3Recording& r) { r.sample_size = "0"; r.image_size = "2147483600"; });
    add("frame count negative", [](Zk3Recording& r) { r.num_frames = "-1"; });
    // 99999 is above 65535, the largest 16-bit count.
    add("frame count beyond 16 bits", [](Zk3Recording& r) { r.num_frames = "99999"; });
    add("frame count not a number", [](Zk3Recording& r) { r.num_frames = "many"; });

    for (const auto& [what, rec] : cases) {
        SCOPED_TRACE(what);
        env.prompter.clear();
        const std::string path = write(rec);
        const std::vector<uint8_t> before = read_file_bytes(path);
        EXPECT_FALSE(handler.Open_File(path));
        EXPECT_FALSE(handler.File_open());
        EXPECT_EQ(handler.File_name(), "");
        EXPECT_EQ(handler.num_Frames(), 0);
        // (A text that does not parse also gets the header document's own message first.)
        ASSERT_GE(env.prompter.messages(), 1);
        EXPECT_EQ(env.prompter.last_message().rfind("Corrupt file, (", 0), 0u) << env.prompter.last_message();
        // No later header write can reach the refused file.
        handler.Write_XML_Header();
        handler.Close_File();
        EXPECT_EQ(read_file_bytes(path), before);
    }
}

// With sample_size "0" the slot size is derived from the room plus 58, while the header's own
// value stays 0.
TEST_F(ReadOpenTest, OlderRecordingTakesTheSlotSizeFromTheRoom) {
    Zk3Recording rec = make_zk3_recording(4, 16, 16);
    rec.sample_size = "0";
    ASSERT_TRUE(handler.Open_File(write(rec)));
    EXPECT_EQ(handler.Read_RGB_Sample_size(), zk3_room(rec) + 58);
    EXPECT_EQ(handler.Header_RGB_Sample_size(), 0);
    handler.Draw_RGB_frame(3, box);
    // Frame 3 is two frames past the first: 5000 + 2 * 40 = 5080.
    EXPECT_EQ(handler.Timestamp_long(), 5000 + 2 * 40);
}

// The frame count is the number of complete slots in the file, whatever the header says. The
// header's count is kept apart, and the error flag is set whenever the two differ. For example, 7
// slots with 100 bytes cut give 6 frames against a header count of 7.
TEST_F(ReadOpenTest, FrameCountIsClampedToCompleteSlots) {
    struct Case {
        const char* what;
        int slot_count;
        std::string header_frames;
        int cut;  // bytes cut off the end
        int32_t expected;
    } cases[] = {
        {"header counts more than the file holds", 7, "10", 0, 7},
        {"last slot cut off", 7, "7", 100, 6},
        {"huge count", 2, "32767", 0, 2},
        {"header lags behind the slots: the slots past it are recovered", 5, "3", 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Zk3Recording rec = make_zk3_recording(c.slot_count, 16, 16);
        rec.num_frames = c.header_frames;
        if (c.cut) rec.truncate_to = zk3_bytes(rec).size() - c.cut;
        ASSERT_TRUE(handler.Open_File(write(rec)));
        EXPECT_EQ(handler.num_Frames(), c.expected);
        EXPECT_EQ(handler.Num_Header_RGB_frames(), std::stoi(c.header_frames));
        EXPECT_EQ(handler.RGB_Numsamples_error(), c.expected != std::stoi(c.header_frames));
        // The last counted frame draws without a tag error, and one frame past it sets the tag
        // error.
        handler.Draw_RGB_frame(c.expected, box);
        EXPECT_FALSE(handler.Tag_Error());
        EXPECT_EQ(handler.Timestamp_long(), 5000 + (c.expected - 1) * 40);
        handler.Draw_RGB_frame(c.expected + 1, box);
        EXPECT_TRUE(handler.Tag_Error());
        EXPECT_TRUE(reports.empty());
    }
}

TEST_F(ReadOpenTest, TopDelimiterIsReadFromTheFirstSpare) {
    struct Case {
        const char* text;
        int16_t value;
    } cases[] = {{"0000", 0}, {"12", 12}, {"not a number", 0}};
    for (const auto& c : cases) {
        Zk3Recording rec = make_zk3_recording(2, 16, 16);
        rec.spare1 = c.text;
        ASSERT_TRUE(handler.Open_File(write(rec)));
        EXPECT_EQ(handler.Legacy().RGB_Topdelim_Y(), c.value) << c.text;
    }
}

TEST_F(ReadOpenTest, ReadOnlyFileOpensForReadingOnlyAndIsNeverWritten) {
    const std::string path = write(make_zk3_recording(3, 16, 16));
    // Mode 0444 makes the open fall back to reading only.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    const std::vector<uint8_t> before = read_file_bytes(path);
    ASSERT_TRUE(handler.Open_File(path));
    EXPECT_TRUE(handler.Read_only());
    handler.Draw_RGB_Field(3, box);
    // With two fields per frame, field 3 is the first field of frame 2, so the timestamp is 5000 +
    // 40 = 5040.
    EXPECT_EQ(handler.Timestamp_long(), 5040);
    // A header rewrite is refused (reported), not written.
    G_compiled = true;
    handler.Kest_Heat_Name("Changed");
    handler.Write_XML_Header();
    G_compiled = false;
    EXPECT_FALSE(reports.empty());
    handler.Close_File();
    EXPECT_EQ(read_file_bytes(path), before);
    // The mode is restored only after the last check of the bytes.
    chmod(path.c_str(), 0644);
}

// Renaming the heat and writing the header must leave the file the same size, with every byte from
// 32016 onward unchanged.
TEST_F(ReadOpenTest, HeaderRewriteOfAViewedRecordingChangesOnlyTheHeader) {
    const std::string path = write(make_zk3_recording(3, 16, 16));
    const std::vector<uint8_t> before = read_file_bytes(path);
    ASSERT_TRUE(handler.Open_File(path));
    handler.Kest_Heat_Name("Final");
    handler.Write_XML_Header();
    handler.Close_File();
    const std::vector<uint8_t> after = read_file_bytes(path);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(std::equal(after.begin() + 32016, after.end(), before.begin() + 32016));
    // Reopening shows that the new heat name was written and that the frame count is still 3.
    ASSERT_TRUE(handler.Open_File(path));
    EXPECT_EQ(handler.Kest_Heat_Name(), "Final");
    EXPECT_EQ(handler.num_Frames(), 3);
}

}  // namespace
}  // namespace kestrune::ktest
