// A recording's header and slots under crashes and files changed underneath: a header
// rewrite torn at page level is told and restored, never opened as a mix; writes to a
// recording that was removed or replaced while in use are refused and said.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "platform/prompter.h"
#include "tests/recording/write_fixture.h"

namespace kestrune::ktest {
namespace {

using SafetyTest = WriteTest;

constexpr size_t kHeader = 32016;
constexpr size_t kPage = 4096;

// The dog names and the event stored in a recording's header, as one text.
std::string stored_names(cls_VideoFile_handler& h) {
    std::string s = h.Kest_event();
    for (int16_t box = 1; box <= 6; ++box) s += "|" + h.Kest_Dog_name(box);
    return s;
}

// Header bytes made of pages of `a` where the bit of `mask` is clear, of `b` where set.
Bytes page_mix(const Bytes& a, const Bytes& b, unsigned mask) {
    Bytes m = a;
    for (size_t p = 0; p * kPage < kHeader; ++p)
        if (mask & (1u << p))
            std::copy(b.begin() + static_cast<long>(p * kPage),
                      b.begin() + static_cast<long>(std::min(kHeader, (p + 1) * kPage)), m.begin() + static_cast<long>(p * kPage));
    return m;
}

TEST_F(SafetyTest, TornHeaderIsRestoredOrRefusedNeverMixed) {
    struct Case {
        const char* what;
        std::string old_name, new_name;
    } cases[] = {
        {"names of the same length", "Alpha", "Bravo"},
        {"names growing", "Al", "Bravissimo Bravissimo Bravissimo"},
        {"names shrinking", "Alpha Alpha Alpha Alpha Alpha", "Br"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file(std::string("torn_") + std::to_string(&c - cases) + ".zk3");
        auto h = initiated_small(path);
        add_frames(3);
        capture_end(*h);
        auto name_all = [&](const std::string& n) {
            h->Kest_event(n + " Event");
            for (int16_t box = 1; box <= 6; ++box) h->Kest_Dog_name(box, n + " " + std::to_string(box));
            h->Write_XML_Header();
            h->Close_File();
        };
        name_all(c.old_name);
        const Bytes a = read_bytes(path);
        name_all(c.new_name);
        const Bytes b = read_bytes(path);
        ASSERT_EQ(a.size(), b.size());
        // The two headers differ on more than one page, so a page mix of them is a mix of
        // old and new names.
        std::set<size_t> pages;
        for (size_t i = 0; i < kHeader; ++i)
            if (a[i] != b[i]) pages.insert(i / kPage);
        ASSERT_GE(pages.size(), 2u);

        const std::string names_a = c.old_name + " Event|" + c.old_name + " 1|" + c.old_name + " 2|" + c.old_name +
                                    " 3|" + c.old_name + " 4|" + c.old_name + " 5|" + c.old_name + " 6";
        std::string names_b = names_a;
        for (size_t at = 0; (at = names_b.find(c.old_name, at)) != std::string::npos; at += c.new_name.size())
            names_b.replace(at, c.old_name.size(), c.new_name);

        // A crash writes the copy at the end of the field first, then the header in front
        // of it; so the file holds page mixes of the old header and the old one with the
        // new copy (first write cut), or of that and the new header (second write cut).
        const int32_t new_len = zk3::get_i32(&b[8]);
        const size_t copy_at = 32012 - 16 - (12 + static_cast<size_t>(new_len));
        Bytes between = a;
        std::copy(b.begin() + static_cast<long>(copy_at), b.begin() + static_cast<long>(kHeader),
                  between.begin() + static_cast<long>(copy_at));
        int restored = 0, refused = 0;
        for (int phase = 0; phase < 3; ++phase) {
            const Bytes& from = phase == 1 ? between : a;
            const Bytes& to = phase == 0 ? between : b;
            for (unsigned mask = 0; mask < 256; ++mask) {
                Bytes file = page_mix(from, to, mask);
                file.resize(b.size());
                std::copy(b.begin() + static_cast<long>(kHeader), b.end(), file.begin() + static_cast<long>(kHeader));
                const std::string mixed = dir.file("mixed.zk3");
                write_bytes(mixed, file);
                env.prompter.clear();
                cls_VideoFile_handler v;
                if (!v.Open_File(mixed)) {
                    // Only a mix that no crash makes (phase 2: old and new headers alike
                    // cut) may be beyond repair, and it is said.
                    EXPECT_EQ(phase, 2) << "mask " << mask;
                    EXPECT_TRUE(env.prompter.shown("Corrupt file, (Header")) << "mask " << mask << ": " << env.prompter.last_message();
                    ++refused;
                    continue;
                }
                const std::string got = stored_names(v);
                EXPECT_TRUE(got == names_a || got == names_b) << "phase " << phase << " mask " << mask << ": " << got;
                EXPECT_EQ(v.num_Frames(), 3);
                if (env.prompter.shown("was cut off while it was written")) {
                    ++restored;
                    v.Close_File();
                    // Repaired in place: it opens again with the same names and no word.
                    env.prompter.clear();
                    cls_VideoFile_handler again;
                    ASSERT_TRUE(again.Open_File(mixed));
                    EXPECT_EQ(stored_names(again), got);
                    EXPECT_EQ(env.prompter.messages(), 0) << env.prompter.last_message();
                }
            }
        }
        EXPECT_GT(restored, 0);
        EXPECT_TRUE(reports.empty());
        (void)refused;
    }
}

TEST_F(SafetyTest, HeaderRewrittenAsTheFormatHasItOpensWithItsText) {
    // A program that follows the format rewrites the header block byte by byte: the tag,
    // the lengths, the whole text field filled with zeros and the text written into it,
    // the end tag. Seal and copy are gone with the zeros; the recording opens with that
    // program's text.
    struct Case {
        const char* what;
        const char* event;
    } cases[] = {
        {"longer", "Sealed Event, run again after a false start"},
        {"same length", "Second Event"},
        {"shorter", "Plain Event"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file(std::string("plain_") + std::to_string(&c - cases) + ".zk3");
        auto h = initiated_small(path);
        add_frames(3);
        capture_end(*h);
        h->Kest_event("Sealed Event");
        h->Write_XML_Header();
        h->Close_File();
        Bytes file = read_bytes(path);
        std::string text(reinterpret_cast<const char*>(&file[12]), static_cast<size_t>(zk3::get_i32(&file[8])));
        const size_t at = text.find(">Sealed Event<");
        ASSERT_NE(at, std::string::npos);
        text.replace(at + 1, 12, c.event);
        std::copy_n("ZKX3", 4, file.begin());
        zk3::put_i32(&file[4], 32016);
        zk3::put_i32(&file[8], static_cast<int32_t>(text.size()));
        std::fill(file.begin() + 12, file.begin() + 32012, 0);
        std::copy(text.begin(), text.end(), file.begin() + 12);
        std::copy_n("ZKXX", 4, file.begin() + 32012);
        write_bytes(path, file);

        env.prompter.clear();
        cls_VideoFile_handler v;
        ASSERT_TRUE(v.Open_File(path));
        EXPECT_EQ(v.Kest_event(), c.event);
        EXPECT_EQ(v.num_Frames(), 3);
        EXPECT_EQ(env.prompter.messages(), 0) << env.prompter.last_message();
        // Its next rewrite seals it again, and it still reads the same.
        v.Kest_event("Again");
        v.Write_XML_Header();
        v.Close_File();
        cls_VideoFile_handler w;
        ASSERT_TRUE(w.Open_File(path));
        EXPECT_EQ(w.Kest_event(), "Again");
    }
    EXPECT_TRUE(reports.empty());
}

// CRC-32 (IEEE 802.3, reflected, the one of zip and PNG), bit by bit from its definition.
uint32_t crc32_by_bits(const uint8_t* p, size_t n, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put_le32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A header whose rewrite was cut off while it wrote the header in front of its copy: the
// text half new, half old, no seal after it, the old copy's bytes still in the free room,
// the new copy whole at the end of the field. The open takes the copy and repairs the
// header; the field is then as a header write leaves it: the text, four zeros, the seal
// ("KSP1", the copy's generation, the CRC of generation and header), zeros up to the
// copy, the copy and its trailer; the fixture is built byte by byte.
TEST_F(SafetyTest, ARepairedHeaderLeavesTheFreeRoomAsAHeaderWriteDoes) {
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    ASSERT_EQ(crc32_by_bits(check, sizeof check), 0xCBF43926u);  // the CRC-32 check value

    const std::string path = dir.file("repaired.zk3");
    auto h = initiated_small(path);
    add_frames(3);
    capture_end(*h);
    h->Kest_event("Copied Event");
    h->Write_XML_Header();
    h->Close_File();
    Bytes file = read_bytes(path);
    const std::string text(reinterpret_cast<const char*>(&file[12]), static_cast<size_t>(zk3::get_i32(&file[8])));
    const size_t np = 12 + text.size();             // prefix and text
    const size_t copy_at = 32012 - 16 - np;         // the copy ends where the trailer begins
    constexpr uint32_t kGeneration = 7;

    // The bytes of the header field as a header write of `text` at generation 7 leaves them.
    Bytes primary(np);
    std::copy_n("ZKX3", 4, primary.begin());
    put_le32(primary, 4, 32016);
    put_le32(primary, 8, uint32_t(text.size()));
    std::copy(text.begin(), text.end(), primary.begin() + 12);
    Bytes gen_and_primary(4);
    put_le32(gen_and_primary, 0, kGeneration);
    gen_and_primary.insert(gen_and_primary.end(), primary.begin(), primary.end());
    const uint32_t crc = crc32_by_bits(gen_and_primary.data(), gen_and_primary.size());
    Bytes whole(32016, 0);
    std::copy(primary.begin(), primary.end(), whole.begin());
    std::copy_n("KSP1", 4, whole.begin() + long(np + 4));
    put_le32(whole, np + 8, kGeneration);
    put_le32(whole, np + 12, crc);
    std::copy(primary.begin(), primary.end(), whole.begin() + long(copy_at));
    std::copy_n("KSC1", 4, whole.begin() + 31996);
    put_le32(whole, 32000, kGeneration);
    put_le32(whole, 32004, uint32_t(np));
    put_le32(whole, 32008, crc);
    std::copy_n("ZKXX", 4, whole.begin() + 32012);

    // The cut-off file: the front half of the new header, then the old header's text and
    // the old copy's bytes (a longer text, so its copy began further forward), then the new
    // copy.
    Bytes cut = whole;
    const std::string old_text = text + std::string(300, 'x');
    for (size_t i = np / 2; i < copy_at; ++i) cut[i] = uint8_t(old_text[(i - 12) % old_text.size()]);
    std::copy(cut.begin(), cut.end(), file.begin());
    write_bytes(path, file);

    env.prompter.clear();
    cls_VideoFile_handler v;
    ASSERT_TRUE(v.Open_File(path));
    EXPECT_TRUE(env.prompter.shown("and it was repaired")) << env.prompter.last_message();
    EXPECT_EQ(v.Kest_event(), "Copied Event");
    v.Close_File();
    const Bytes repaired = read_bytes(path);
    ASSERT_GE(repaired.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i) {
        if (repaired[i] == whole[i]) continue;
        ADD_FAILURE() << "header byte " << i << " is " << int(repaired[i]) << ", a header write leaves "
                      << int(whole[i]);
        break;
    }
    EXPECT_TRUE(reports.empty());
}

// --- Files removed or replaced underneath ---------------------------------------------

enum class Change { Removed, Replaced, FolderRemoved };

// Changes what the recording's path names: deletes it, moves another file over it, or
// removes its whole folder. Returns the bytes of the file now at the path (empty if none).
Bytes change_underneath(const std::string& path, Change how) {
    switch (how) {
    case Change::Removed:
        EXPECT_EQ(::unlink(path.c_str()), 0);
        return {};
    case Change::Replaced: {
        const std::string other = path + ".other";
        Bytes b(40000, 0x5A);
        write_bytes(other, b);
        EXPECT_EQ(::rename(other.c_str(), path.c_str()), 0);
        return b;
    }
    case Change::FolderRemoved:
        std::filesystem::remove_all(std::filesystem::path(path).parent_path());
        return {};
    }
    return {};
}

const char* change_name(Change c) {
    return c == Change::Removed ? "removed" : c == Change::Replaced ? "replaced by a rename" : "folder removed";
}

TEST_F(SafetyTest, HeaderWriteToARecordingChangedUnderneathIsRefused) {
    struct Case {
        Change how;
        bool held;  // open for viewing (held), or initiated and closed
    } cases[] = {
        {Change::Removed, true}, {Change::Replaced, true}, {Change::Removed, false}, {Change::Replaced, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(change_name(c.how)) + (c.held ? ", held" : ", closed"));
        const std::string path = dir.file("heat_changed.zk3");
        ::unlink(path.c_str());
        auto h = initiated_small(path);
        if (c.held) {
            add_frames(3);
            capture_end(*h);
            ASSERT_TRUE(h->Open_File(path));
        }
        const Bytes now = change_underneath(path, c.how);
        reports.clear();
        G_compiled = true;
        h->Kest_Heat_Name("Box click");
        h->Write_XML_Header();
        h->Close_File();
        G_compiled = false;
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].description.find("removed or replaced"), std::string::npos) << reports[0].description;
        // Whatever the path names now is untouched.
        EXPECT_EQ(read_bytes(path), now);
        ::unlink(path.c_str());
    }
}

TEST_F(SafetyTest, AppendToARecordingChangedUnderneathStopsAndStoresNothingMore) {
    for (Change how : {Change::Removed, Change::Replaced, Change::FolderRemoved}) {
        SCOPED_TRACE(change_name(how));
        const std::string folder = dir.file("captures");
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/heat_append.zk3";
        ::unlink(path.c_str());
        auto h = initiated_small(path);
        add_frames(5);
        h->Calculate_Compressed_Size(frames);
        h->Close_File();
        h->Open_zk3_for_Append();
        h->Append_RGB_Frame(1);
        h->Append_RGB_Frame(2);
        ASSERT_EQ(h->Frames_Appended(), 2);
        const Bytes now = change_underneath(path, how);
        reports.clear();
        G_compiled = true;
        h->Append_RGB_Frame(3);
        // Refused: nothing was appended or skipped, so the capture end stops here.
        EXPECT_EQ(h->Frames_Appended() + h->Frames_Skipped(), 2);
        h->Close_File();
        G_compiled = false;
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].description.find("removed or replaced"), std::string::npos) << reports[0].description;
        EXPECT_NE(reports[0].description.find("2 frames appended to it in this capture are not stored"),
                  std::string::npos)
            << reports[0].description;
        EXPECT_EQ(h->Frames_Appended(), 0);
        if (how == Change::FolderRemoved) {
            EXPECT_FALSE(std::filesystem::exists(folder));
        } else {
            EXPECT_EQ(read_bytes(path), now);
        }
        // The next capture does not write into what the path names now either.
        G_compiled = true;
        h->Append_RGB_Frame(4);
        h->Close_File();
        G_compiled = false;
        if (how == Change::Replaced) {
            EXPECT_EQ(read_bytes(path), now);
        }
        frames.Clear();
        std::filesystem::remove_all(folder);
    }
}

}  // namespace
}  // namespace kestrune::ktest
