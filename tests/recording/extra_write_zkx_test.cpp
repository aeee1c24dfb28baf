// The older header form of ".zk1"/".zk2" files: creating one, rewriting its header text,
// the end mark, DV frames after the header, and the files it must never write into.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "core/file_helpers.h"
#include "recording/header_seal.h"
#include "tests/recording/write_fixture.h"

namespace kestrune::ktest {
namespace {

class ZkxTest : public WriteTest {
protected:
    std::unique_ptr<cls_VideoFile_handler> older_form(const std::string& path) {
        auto h = make_handler();
        h->File_name(path);
        h->Cropped_X(720);
        h->Cropped_Y(576);
        h->Legacy().Initiate_ZKX_File();
        return h;
    }

    // The header text the file holds, by the record's length.
    static std::string stored_text(const Bytes& b) {
        const int32_t len = zk3::get_i32(&b[12]);
        return std::string(reinterpret_cast<const char*>(&b[20]), static_cast<size_t>(len));
    }

    // A file of the older form that opens as a recording (golf mode gives its header the
    // stream records the multi-stream reader needs), of the heat "Heat A".
    void heat_a(const std::string& path, const std::string& creation_date = "") {
        g_Golf_Mode = true;
        auto h = older_form(path);
        h->Header().Streams_no(1);
        if (!creation_date.empty()) h->Header().Creation_date(creation_date);
        h->Kest_Heat_Name("Heat A");
        h->Write_XML_Header();
        h->Close_File();
    }

    // The file opens with the heat name `heat`; our next header write (a dog name) keeps
    // it, and leaves the header area plain.
    void opens_with_and_keeps(const std::string& path, const std::string& heat);
};

// The older form rewritten by another program, byte for byte as that program writes it:
// the new text after the 20-byte record, then 100 zero bytes, and the record's text length;
// nothing else of the file is touched.
void other_program_rewrite(const std::string& path, const std::string& text) {
    Bytes b = read_bytes(path);
    zk3::put_i32(&b[12], static_cast<int32_t>(text.size()));
    std::copy(text.begin(), text.end(), b.begin() + 20);
    std::fill(b.begin() + 20 + static_cast<long>(text.size()), b.begin() + 20 + static_cast<long>(text.size()) + 100, 0);
    write_bytes(path, b);
}

// The stored text with its heat name changed to `heat`.
std::string with_heat(std::string text, const std::string& from, const std::string& heat) {
    const size_t at = text.find(">" + from + "<");
    EXPECT_NE(at, std::string::npos);
    return text.replace(at + 1, from.size(), heat);
}

// The header area holds the record, the text and zeros up to the end mark: no seal, no copy.
void expect_plain(const Bytes& b) {
    ASSERT_GE(b.size(), 99999u);
    const auto len = static_cast<size_t>(zk3::get_i32(&b[12]));
    EXPECT_TRUE(std::all_of(b.begin() + 20 + static_cast<long>(len), b.begin() + 99999, [](uint8_t x) { return x == 0; }))
        << "bytes after the text are not all zero";
}

void ZkxTest::opens_with_and_keeps(const std::string& path, const std::string& heat) {
    auto v = make_handler();
    ASSERT_TRUE(v->Open_File(path));
    EXPECT_EQ(v->Kest_Heat_Name(), heat);
    v->Kest_Dog_name(2, "Rex");
    v->Write_XML_Header();
    v->Close_File();

    const Bytes b = read_bytes(path);
    Cls_XML_header doc;
    doc.XML_string(stored_text(b));
    ASSERT_TRUE(doc.Has_XML());
    EXPECT_EQ(doc.Kest_Heat_Name(), heat);
    EXPECT_EQ(doc.Kest_Dog_name(2), "Rex");
    expect_plain(b);
    ASSERT_TRUE(v->Open_File(path));
    EXPECT_EQ(v->Kest_Heat_Name(), heat);
    EXPECT_EQ(v->Kest_Dog_name(2), "Rex");
    v->Close_File();
}

TEST_F(ZkxTest, HeaderIsWrittenPlainWithNoSealNorCopy) {
    const std::string path = dir.file("plain.zk2");
    auto h = older_form(path);
    expect_plain(read_bytes(path));
    h->Header().Creation_date(std::string(3000, 'x'));  // longer
    h->Write_XML_Header();
    expect_plain(read_bytes(path));
    h->Header().Creation_date("short");  // shorter: the old text's tail is cleared too
    h->Write_XML_Header();
    h->Close_File();
    expect_plain(read_bytes(path));
}

// A .zk1 or .zk2 written here whose header another program rewrote opens with that
// program's text, and our next header write keeps it.
TEST_F(ZkxTest, HeaderRewrittenByAnotherProgramIsReadAsWrittenAndKept) {
    struct Case {
        const char* name;
        const char* heat;  // the other program's heat name (ours is "Heat A")
    } cases[] = {
        {"a.zk1", "Heat A, run again after a false start"},
        {"b.zk1", "Heat B"},
        {"a.zk2", "Heat A, run again after a false start"},
        {"b.zk2", "Heat B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        heat_a(path);
        other_program_rewrite(path, with_heat(stored_text(read_bytes(path)), "Heat A", c.heat));
        opens_with_and_keeps(path, c.heat);
    }
    EXPECT_TRUE(reports.empty());
}

// Files whose header an earlier build sealed (a seal after the text, and a copy of the
// header at the area's end where it had room) open with their newest whole header: the
// copy where a rewrite was cut off after it, the text where another program rewrote it
// afterwards; our next header write clears seal and copy.
TEST_F(ZkxTest, SealedHeadersOfAnEarlierBuildOpenWithTheirNewestWholeHeader) {
    // The earlier build's header rewrite: record and text as one sealed primary.
    auto sealed_write = [](const std::string& path, const std::string& text) {
        Bytes primary = read_bytes(path);
        primary.resize(20);
        zk3::put_i32(&primary[12], static_cast<int32_t>(text.size()));
        primary.insert(primary.end(), text.begin(), text.end());
        const int fd = ::open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        seal::store(fd, seal::read_area(fd, 99999), zk3::kZkx1Area, primary);
        ::close(fd);
    };
    enum class Then { Nothing, CopyNewer, Longer, SameLength, Shorter };
    struct Case {
        const char* what;
        bool large;  // a header too large for a copy
        Then then;
        const char* heat;  // heat name the file opens with
    } cases[] = {
        {"sealed, untouched", false, Then::Nothing, "Heat B"},
        {"cut off after its copy", false, Then::CopyNewer, "Heat B"},
        {"rewritten longer", false, Then::Longer, "Heat B, run again after a false start"},
        {"rewritten at the same length", false, Then::SameLength, "Heat C"},
        {"rewritten shorter", false, Then::Shorter, "H"},
        {"large, sealed, untouched", true, Then::Nothing, "Heat B"},
        {"large, rewritten longer", true, Then::Longer, "Heat B, run again after a false start"},
        {"large, rewritten at the same length", true, Then::SameLength, "Heat C"},
        {"large, rewritten shorter", true, Then::Shorter, "H"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("sealed.zk2");
        std::remove(path.c_str());
        heat_a(path, c.large ? std::string(52000, 'x') : "");
        const std::string text_a = stored_text(read_bytes(path));
        sealed_write(path, text_a);
        const Bytes a = read_bytes(path);
        const std::string text_b = with_heat(text_a, "Heat A", "Heat B");
        sealed_write(path, text_b);
        const Bytes b = read_bytes(path);
        if (!c.large) {
            ASSERT_NE(std::search(b.begin(), b.end(), "KSC1", "KSC1" + 4), b.end()) << "no copy";
        }
        switch (c.then) {
        case Then::Nothing:
            break;
        case Then::CopyNewer: {
            // The copy of B was written whole; the text and seal of A are still in place.
            const size_t copy_at = 99999 - 16 - (20 + text_b.size());
            Bytes cut = a;
            std::copy(b.begin() + static_cast<long>(copy_at), b.begin() + 99999, cut.begin() + static_cast<long>(copy_at));
            write_bytes(path, cut);
            break;
        }
        case Then::Longer:
        case Then::SameLength:
        case Then::Shorter:
            other_program_rewrite(path, with_heat(text_b, "Heat B", c.heat));
            break;
        }

        opens_with_and_keeps(path, c.heat);
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(ZkxTest, NewFileHasRecordTextAndEndMark) {
    const std::string path = dir.file("old.zk1");
    auto h = older_form(path);
    EXPECT_TRUE(h->File_Initiated());
    EXPECT_NE(h->File_num(), 0);  // held
    h->Close_File();

    const Bytes b = read_bytes(path);
    ASSERT_EQ(b.size(), 100005u);
    EXPECT_EQ(tag_at(b, 0), "ZKX1");
    EXPECT_EQ(zk3::get_i32(&b[4]), 100005);
    EXPECT_EQ(zk3::get_i32(&b[8]), 0);
    EXPECT_EQ(zk3::get_i32(&b[16]), 0);
    const std::string text = stored_text(b);
    EXPECT_EQ(text.substr(0, 5), "<?xml");
    Cls_XML_header doc;
    doc.XML_string(text);
    ASSERT_TRUE(doc.Has_XML());
    EXPECT_EQ(doc.RGB_X(), 720);
    for (size_t i = 20 + text.size(); i < 20 + text.size() + 100; ++i) ASSERT_EQ(b[i], 0) << i;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[99999]), 6), "hdrend");
}

TEST_F(ZkxTest, HeaderRewriteCarriesTheNewLengthOpenOrClosed) {
    const std::string path = dir.file("old.zk2");
    auto h = older_form(path);
    h->Header().Creation_date(std::string(3000, 'x'));  // longer
    h->Write_XML_Header();
    EXPECT_NE(h->File_num(), 0);  // held file stays held
    Bytes b = read_bytes(path);
    EXPECT_EQ(stored_text(b), h->Header().XML_string());
    EXPECT_EQ(h->Legacy().ZKX_After_XML(), 20 + static_cast<int64_t>(h->Header().XML_string().size()) + 100);

    h->Close_File();
    h->Header().Creation_date("short");  // shorter, file closed: opened and closed again
    h->Write_XML_Header();
    EXPECT_EQ(h->File_num(), 0);
    b = read_bytes(path);
    EXPECT_EQ(stored_text(b), h->Header().XML_string());
    EXPECT_EQ(zk3::get_i32(&b[4]), 100005);  // where the frames begin is kept
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[99999]), 6), "hdrend");
    EXPECT_EQ(b.size(), 100005u);
}

TEST_F(ZkxTest, NothingIsCreatedOrReplacedByAccident) {
    // An existing file of the name: the file error, nothing written.
    const std::string taken = dir.file("taken.zk1");
    write_bytes(taken, Bytes(64, 0x33));
    auto h = make_handler();
    h->File_name(taken);
    h->Legacy().Initiate_ZKX_File();
    EXPECT_TRUE(g_Error_Flag);
    ASSERT_EQ(env.prompter.calls.size(), 1u);
    EXPECT_EQ(env.prompter.calls[0].text.rfind("File error! Check capture folder! \n58 ", 0), 0u)
        << env.prompter.calls[0].text;
    EXPECT_FALSE(h->File_Initiated());
    EXPECT_EQ(h->File_num(), 0);
    EXPECT_EQ(read_bytes(taken), Bytes(64, 0x33));

    // Only ".zk1"/".zk2" names take the older form.
    const std::string zk3_path = dir.file("new.zk3");
    h->File_name(zk3_path);
    EXPECT_THROW(h->Legacy().Initiate_ZKX_File(), RuntimeError);
    EXPECT_FALSE(FileExists(zk3_path));

    // A header rewrite of a ".zk1" name that is missing or not in the older form writes
    // nothing (and is reported).
    G_compiled = true;
    const std::string missing = dir.file("missing.zk1");
    h->File_name(missing);
    h->Write_XML_Header();
    EXPECT_FALSE(FileExists(missing));
    h->File_name(taken);
    h->Write_XML_Header();
    EXPECT_EQ(read_bytes(taken), Bytes(64, 0x33));
    EXPECT_EQ(reports.size(), 2u);
}

TEST_F(ZkxTest, DvFramesGoAfterTheHeaderOnly) {
    const std::string path = dir.file("dv.zk1");
    auto h = older_form(path);
    EXPECT_EQ(h->Legacy().ZKX_Position(), 100005);
    Bytes frame(144000);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
    h->Legacy().Write_frame(frame);
    EXPECT_EQ(h->Legacy().ZKX_Position(), 244005);

    EXPECT_THROW(h->Legacy().Write_frame(std::span<const uint8_t>(frame.data(), 143999)), RuntimeError);
    h->Legacy().Position_after_XML_header();  // inside the header area
    EXPECT_THROW(h->Legacy().Write_frame(frame), RuntimeError);
    h->Close_File();

    const Bytes b = read_bytes(path);
    ASSERT_EQ(b.size(), 244005u);
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), b.begin() + 100005));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[99999]), 6), "hdrend");

    // Nothing of the older form is written into a recording.
    auto r = make_handler();
    const std::string rec = dir.file("rec.zk3");
    initiate(*r, rec);
    const Bytes before = read_bytes(rec);
    r->Open_zk3_for_Append();
    EXPECT_THROW(r->Legacy().Write_frame(frame), RuntimeError);
    EXPECT_THROW(r->Legacy().Write_ZKX_header(), RuntimeError);
    EXPECT_THROW(r->Legacy().Add_Header_padding(), RuntimeError);
    r->Close_File();
    EXPECT_EQ(read_bytes(rec), before);
}

TEST_F(ZkxTest, HeaderLengthFollowsThePosition) {
    const std::string path = dir.file("len.zk1");
    auto h = older_form(path);
    h->Legacy().Position_after_XML_header();
    h->Legacy().Write_ZKX_header_len();
    EXPECT_EQ(h->Legacy().ZKX1_Header().Header_Len, h->Legacy().ZKX_After_XML());
    h->Close_File();
    EXPECT_EQ(zk3::get_i32(&read_bytes(path)[4]), h->Legacy().ZKX_After_XML());
}

TEST_F(ZkxTest, RebuildingTheHeaderKeepsRecordingsReadable) {
    auto h = make_handler();
    const std::string path = dir.file("rec.zk3");
    initiate(*h, path);
    add_frames(3);
    capture_end(*h);
    const Bytes before = read_bytes(path);
    EXPECT_THROW(h->Legacy().ReCreate_XML_header(), RuntimeError);  // it counts frames
    EXPECT_EQ(read_bytes(path), before);

    auto fresh = make_handler();
    const std::string empty_rec = dir.file("fresh.zk3");
    initiate(*fresh, empty_rec);
    fresh->Kest_event("Before");
    fresh->Legacy().ReCreate_XML_header();
    EXPECT_TRUE(g_Golf_Mode);
    auto doc = stored_header(read_bytes(empty_rec));
    ASSERT_TRUE(doc->Has_XML());
    EXPECT_NE(doc->Kest_event(), "Before");  // the default tree was stored
}

}  // namespace
}  // namespace kestrune::ktest
