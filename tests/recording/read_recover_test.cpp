// Opening a recording whose header count lags behind its slots (a capture cut off before
// it was counted) or runs ahead of them (slots missing): the whole slots past the count
// are found, shown and counted; missing ones are said.
#include <sys/stat.h>

#include <functional>
#include <regex>

#include "tests/recording/read_fixture.h"

namespace kestrune::ktest {
namespace {

// Adds nothing to ReadTest: the cases use its handler, its prompter and error reports, its writer
// and its scratch directory.
class ReadRecoverTest : public ReadTest {};

// Byte offset where the first slot starts, so every byte before it belongs to the header; the size
// check full == kHeader + 6 * slot below relies on it.
constexpr size_t kHeader = 32016;

// num_frames as stored in the header text of a file (read straight from its bytes).
int stored_num_frames(const std::vector<uint8_t>& bytes) {
    // Only bytes 12 up to kHeader - 4 are searched, which skips the first 12 and the last 4 bytes
    // of the header region; the vector must hold at least kHeader - 4 bytes.
    const std::string text(bytes.begin() + 12, bytes.begin() + kHeader - 4);
    std::smatch m;
    // A file with no num_frames element gives -1, which never equals a real frame count, so the
    // comparison fails instead of matching by chance; the pattern also accepts a negative count.
    if (!std::regex_search(text, m, std::regex("<num_frames>(-?[0-9]+)</num_frames>"))) return -1;
    return std::stoi(m[1]);
}

// A recording of six good slots whose header counts two: slots 3 to 6 were never counted.
Zk3Recording cut_off_capture() {
    // Judging by the time stamps checked below, the six slots carry ticks 5000, 5040 and so on, 40
    // apart, up to 5200 for slot 6.
    Zk3Recording rec = make_zk3_recording(6, 16, 16);
    // Only the header text changes; all six slots stay in the bytes, so four whole slots lie past
    // the count.
    rec.num_frames = "2";
    return rec;
}

TEST_F(ReadRecoverTest, WholeSlotsPastTheCountAreFoundAtEveryCut) {
    const Zk3Recording rec = cut_off_capture();
    // A slot is its stream room plus 58 fixed bytes; the offsets used in the next test (+8 tick,
    // +32 stream size, +40 data tag, +46 element count, +54 stream) all fall inside those fixed
    // bytes.
    const size_t slot = static_cast<size_t>(zk3_room(rec)) + 58;
    const std::vector<uint8_t> whole = zk3_bytes(rec);
    const size_t full = whole.size();
    // Checks the layout first, so that each cut length in the table lands where its description
    // says.
    ASSERT_EQ(full, kHeader + 6 * slot);
    // Expected is the number of slots that are still whole before the cut; for example kHeader + 3
    // * slot + 1 leaves slots 1 to 3 whole and one byte of slot 4, which gives 3, never fewer than
    // the 2 the header counts.
    struct Case {
        const char* what;
        size_t length;
        int expected;  // frames after opening
    } cases[] = {
        {"all six slots whole", full, 6},
        {"cut inside the last slot's end tag", full - 1, 5},
        {"cut inside the last slot's stream", full - slot / 2, 5},
        {"cut inside the last slot's fixed part", kHeader + 5 * slot + 20, 5},
        {"cut between slots 4 and 5", kHeader + 4 * slot, 4},
        {"cut one byte into slot 4", kHeader + 3 * slot + 1, 3},
        {"cut between slots 3 and 4", kHeader + 3 * slot, 3},
        {"cut inside slot 3", kHeader + 2 * slot + 54, 2},
        {"cut at the header's count", kHeader + 2 * slot, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Works on a copy, so each case starts from the same six-slot recording with only its own
        // truncation.
        Zk3Recording r = rec;
        r.truncate_to = c.length;
        const std::string path = write(r);
        // Cleared for each case, so that the message count belongs to this opening alone.
        env.prompter.clear();
        ASSERT_TRUE(handler.Open_File(path));
        EXPECT_EQ(handler.num_Frames(), c.expected);
        // The count read from the header at opening stays 2 even after recovery raises num_Frames.
        EXPECT_EQ(handler.Num_Header_RGB_frames(), 2);
        // For example the whole file gives 6 - 2 = 4 and the message "4 frames were found ...",
        // while a cut at kHeader + 4 * slot gives 2 and the singular-free plural form as well.
        const int recovered = c.expected - 2;
        if (recovered > 0) {
            // Exactly one message is expected when anything was recovered, naming both the old
            // count and the new one.
            ASSERT_EQ(env.prompter.messages(), 1);
            EXPECT_EQ(env.prompter.last_message(),
                      std::to_string(recovered) + (recovered == 1 ? " frame was" : " frames were") + " found in " +
                          path + " after the 2 frames its header counts, and added to the recording." +
                          " The header now counts " + std::to_string(c.expected) + " frames.");
        } else {
            // Streaming the last message shows what was said if the count is not 0.
            EXPECT_EQ(env.prompter.messages(), 0) << env.prompter.last_message();
        }
        // The last frame found is shown with its own stamp; one past it is no frame.
        handler.Draw_RGB_frame(c.expected, box);
        EXPECT_FALSE(handler.Tag_Error());
        EXPECT_FALSE(handler.Slot_Damaged());
        EXPECT_EQ(handler.Timestamp_long(), 5000 + (c.expected - 1) * 40);
        // One past the last recovered frame must raise the tag error, even when a partial slot
        // follows in the file.
        handler.Draw_RGB_frame(c.expected + 1, box);
        EXPECT_TRUE(handler.Tag_Error());
        handler.Close_File();
        // The count reached the header on disk; the slots are untouched.
        const std::vector<uint8_t> after = read_file_bytes(path);
        // The new count was written into the header on disk when the file closed.
        EXPECT_EQ(stored_num_frames(after), c.expected);
        // The file keeps its cut length: a partial trailing slot is neither removed nor padded.
        EXPECT_EQ(after.size(), c.length);
        // Every byte from kHeader on still matches the uncut recording, so only the header region
        // was rewritten.
        EXPECT_TRUE(std::equal(after.begin() + kHeader, after.end(), whole.begin() + kHeader));
        // Opened again, nothing more is recovered and nothing is said.
        env.prompter.clear();
        // The header now counts every whole slot, so a second opening finds nothing past the
        // count.
        ASSERT_TRUE(handler.Open_File(path));
        EXPECT_EQ(handler.num_Frames(), c.expected);
        EXPECT_EQ(env.prompter.messages(), 0) << env.prompter.last_message();
        handler.Close_File();
        // No error report may come from any cut, including the ones inside a slot's fixed part.
        EXPECT_TRUE(reports.empty());
    }
}

TEST_F(ReadRecoverTest, RecoveryStopsAtTheFirstSlotThatIsNotWhole) {
    const Zk3Recording rec = cut_off_capture();
    const size_t slot = static_cast<size_t>(zk3_room(rec)) + 58;
    // Offset of slot k, counted from 1: at(1) is kHeader and at(3) is kHeader + 2 * slot.
    auto at = [&](int k) { return kHeader + static_cast<size_t>(k - 1) * slot; };
    // Writes v little-endian: byte i gets bits 8i to 8i+7, so 5000 (0x1388) is stored as 88 13 00
    // 00.
    auto put32 = [](std::vector<uint8_t>& b, size_t off, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[off + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    // Each damage function edits a fresh copy of the six-slot bytes; expected is the number of
    // slots kept before the first one that fails a check.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        int expected;
    } cases[] = {
        {"slot 4 never reached the disk (zeros)",
         [&](auto& b) { std::fill(b.begin() + static_cast<long>(at(4)), b.begin() + static_cast<long>(at(5)), 0); }, 3},
        {"slot 5's last page missing (end tag zero)",
         [&](auto& b) { std::fill(b.begin() + static_cast<long>(at(6) - 4), b.begin() + static_cast<long>(at(6)), 0); }, 4},
        {"slot 4's stream missing (its first bytes zero)",
         [&](auto& b) { b[at(4) + 54] = 0; b[at(4) + 55] = 0; }, 3},
        {"slot 3's tick before slot 2's", [&](auto& b) { put32(b, at(3) + 8, 5000); }, 2},
        {"slot 6's tick before slot 5's", [&](auto& b) { put32(b, at(6) + 8, 5100); }, 5},
        {"slot 5's stream size beyond its room", [&](auto& b) { put32(b, at(5) + 32, 0x7fffffff); }, 4},
        {"slot 3's data tag lost", [&](auto& b) { b[at(3) + 40] = 'X'; }, 2},
        {"slot 4's element count lies", [&](auto& b) { put32(b, at(4) + 46, 12); }, 3},
        {"ticks pass the 32-bit wrap in order",
         [&](auto& b) {
             // Ticks go 0xFFFFFF00, +100, +200, and then slot 4's tick wraps to 44, slot 5's to
             // 144 and slot 6's to 244; all six are still expected, so order is judged across the
             // 32-bit wrap and not by plain comparison.
             for (int k = 1; k <= 6; ++k) put32(b, at(k) + 8, 0xFFFFFF00u + static_cast<uint32_t>(k - 1) * 100u);
         },
         6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The bytes are rebuilt for each case, so damage never carries over from an earlier case.
        std::vector<uint8_t> bytes = zk3_bytes(rec);
        c.damage(bytes);
        // Every case writes the same path, overwriting the file the previous case opened and
        // closed.
        const std::string path = dir.file("damaged.zk3");
        write_file_bytes(path, bytes);
        env.prompter.clear();
        ASSERT_TRUE(handler.Open_File(path));
        EXPECT_EQ(handler.num_Frames(), c.expected);
        // A message only when frames past the header's 2 were kept; damage in slot 3 leaves
        // nothing to report.
        EXPECT_EQ(env.prompter.messages(), c.expected > 2 ? 1 : 0) << env.prompter.last_message();
        handler.Close_File();
        // Even when nothing was recovered, the header on disk must end up with the expected count.
        EXPECT_EQ(stored_num_frames(read_file_bytes(path)), c.expected);
    }
}

// A writer that counts a capture only from three frames leaves a capture of one or two
// uncounted on purpose: nothing was cut off, and the message does not say so.
TEST_F(ReadRecoverTest, ShortCapturesLeftUncountedAreFoundAndAddedNotCalledCutOff) {
    // Counted is the header's text, slot_count the whole slots written; said holds PATH where the
    // file's path goes.
    struct Case {
        int slot_count;
        const char* counted;
        const char* said;
    } cases[] = {
        {4, "3", "1 frame was found in PATH after the 3 frames its header counts, and added to the recording."
                 " The header now counts 4 frames."},
        {5, "3", "2 frames were found in PATH after the 3 frames its header counts, and added to the recording."
                 " The header now counts 5 frames."},
        {2, "0", "2 frames were found in PATH after the 0 frames its header counts, and added to the recording."
                 " The header now counts 2 frames."},
        {4, "1", "3 frames were found in PATH after the 1 frame its header counts, and added to the recording."
                 " The header now counts 4 frames."},
    };
    for (const auto& c : cases) {
        // The expected message names the case, since it differs in every row.
        SCOPED_TRACE(c.said);
        Zk3Recording rec = make_zk3_recording(c.slot_count, 16, 16);
        rec.num_frames = c.counted;
        const std::string path = write(rec);
        env.prompter.clear();
        ASSERT_TRUE(handler.Open_File(path));
        // Every slot is expected to be taken, whether the header counted 0, 1 or 3 of them.
        EXPECT_EQ(handler.num_Frames(), c.slot_count);
        ASSERT_EQ(env.prompter.messages(), 1);
        std::string said = c.said;
        // The path is only known after write, so it is put in place of PATH here.
        said.replace(said.find("PATH"), 4, path);
        EXPECT_EQ(env.prompter.last_message(), said);
        handler.Close_File();
    }
}

// The frames are recovered in memory even though the file cannot take the new count.
TEST_F(ReadRecoverTest, ReadOnlyRecordingShowsRecoveredFramesAndKeepsItsBytes) {
    const std::string path = write(cut_off_capture());
    // Takes away every write permission; the test stops here if chmod fails.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    const std::vector<uint8_t> before = read_file_bytes(path);
    ASSERT_TRUE(handler.Open_File(path));
    EXPECT_EQ(handler.num_Frames(), 6);
    // The message tells that the header was left alone, instead of naming the new count.
    EXPECT_EQ(env.prompter.last_message(), "4 frames were found in " + path +
                                               " after the 2 frames its header counts, and added to the recording."
                                               " The file is read-only: its header was not changed.");
    handler.Draw_RGB_frame(6, box);
    // The sixth frame, which only recovery reaches, shows tick 5000 + 5 * 40 = 5200.
    EXPECT_EQ(handler.Timestamp_long(), 5000 + 5 * 40);
    handler.Close_File();
    // Byte for byte the file is what it was before opening.
    EXPECT_EQ(read_file_bytes(path), before);
    // Gives back owner write permission, so later writes to this path are not refused.
    chmod(path.c_str(), 0644);
}

TEST_F(ReadRecoverTest, MissingFramesAreSaid) {
    // Expected is the number of whole slots; said is the part of the message that names the gap
    // between the header's count and the slots found.
    struct Case {
        const char* what;
        int slot_count;
        const char* header_frames;
        size_t cut;  // bytes cut off the end
        int expected;
        const char* said;
    } cases[] = {
        {"three slots never written", 7, "10", 0, 7, "3 frames are missing"},
        {"last slot cut off", 7, "7", 100, 6, "1 frame is missing"},
        {"huge count", 2, "32767", 0, 2, "32765 frames are missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Zk3Recording rec = make_zk3_recording(c.slot_count, 16, 16);
        rec.num_frames = c.header_frames;
        // Cuts c.cut bytes off the full length only when c.cut is set; 100 bytes off seven slots
        // leaves six whole, and the header's 7 gives "1 frame is missing".
        if (c.cut) rec.truncate_to = zk3_bytes(rec).size() - c.cut;
        env.prompter.clear();
        ASSERT_TRUE(handler.Open_File(write(rec)));
        EXPECT_EQ(handler.num_Frames(), c.expected);
        ASSERT_EQ(env.prompter.messages(), 1);
        // shown() looks for the text anywhere in what was said, so only the key phrases are
        // checked.
        EXPECT_TRUE(env.prompter.shown(c.said)) << env.prompter.last_message();
        // The message also repeats the header's own count, for example "counts 32767 frames" for
        // the huge case.
        EXPECT_TRUE(env.prompter.shown("counts " + std::string(c.header_frames) + " frames")) << env.prompter.last_message();
        handler.Close_File();
    }
}

}  // namespace
}  // namespace kestrune::ktest
