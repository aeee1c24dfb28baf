// The older header form of ".zk1"/".zk2" files: creating one, rewriting its header text,
// the end mark, DV frames after the header, and the files it must never write into.
#include "core/file_helpers.h"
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
};

// Every page mix of `from` and `to` over the pages where they differ (at most 2^10).
std::vector<Bytes> page_mixes(const Bytes& from, const Bytes& to) {
    constexpr size_t kPage = 4096;
    std::vector<size_t> pages;
    for (size_t p = 0; p * kPage < from.size(); ++p)
        if (!std::equal(from.begin() + static_cast<long>(p * kPage),
                        from.begin() + static_cast<long>(std::min(from.size(), (p + 1) * kPage)),
                        to.begin() + static_cast<long>(p * kPage)))
            pages.push_back(p);
    std::vector<Bytes> out;
    const unsigned n = static_cast<unsigned>(std::min<size_t>(pages.size(), 10));
    for (unsigned mask = 0; mask < (1u << n); ++mask) {
        Bytes m = from;
        for (unsigned i = 0; i < n; ++i)
            if (mask & (1u << i)) {
                const size_t p = pages[i];
                std::copy(to.begin() + static_cast<long>(p * kPage),
                          to.begin() + static_cast<long>(std::min(to.size(), (p + 1) * kPage)),
                          m.begin() + static_cast<long>(p * kPage));
            }
        out.push_back(std::move(m));
    }
    return out;
}

TEST_F(ZkxTest, TornHeaderRewriteIsNeverReadMixed) {
    const std::string path = dir.file("torn.zk2");
    auto h = older_form(path);
    auto name_all = [&](const std::string& n) {
        // Far apart in the text: on different pages.
        h->Header().Creation_date(n + " start " + std::string(6000, 'c'));
        h->Header().Last_Capture_time(n + " end");
        h->Write_XML_Header();
    };
    name_all("Alpha");
    h->Close_File();
    const Bytes a = read_bytes(path);
    name_all("Bravissimo");
    h->Close_File();
    const Bytes b = read_bytes(path);
    ASSERT_EQ(a.size(), b.size());
    // A crash cuts either the copy's write (old text, new copy partly) or the text's.
    const int32_t new_len = zk3::get_i32(&b[12]);
    const size_t copy_at = 99999 - 16 - (20 + static_cast<size_t>(new_len));
    Bytes between = a;
    std::copy(b.begin() + static_cast<long>(copy_at), b.begin() + 99999, between.begin() + static_cast<long>(copy_at));
    int mixes = 0;
    using Phase = std::pair<const Bytes*, const Bytes*>;
    for (const Phase& ph : {Phase{&a, &between}, Phase{&between, &b}}) {
        const auto [from, to] = ph;
        for (const Bytes& m : page_mixes(*from, *to)) {
            write_bytes(path, m);
            auto v = make_handler();
            v->File_name(path);
            v->Legacy().Open_File_Clean();
            ASSERT_NO_THROW(v->Legacy().Get_ZKX_header());
            v->Legacy().Close_File_clean();
            const std::string date = v->Header().Creation_date(), prog = v->Header().Last_Capture_time();
            const bool old_one = date.rfind("Alpha start", 0) == 0 && prog == "Alpha end";
            const bool new_one = date.rfind("Bravissimo start", 0) == 0 && prog == "Bravissimo end";
            EXPECT_TRUE(old_one || new_one) << date.substr(0, 20) << " / " << prog;
            ++mixes;
        }
    }
    EXPECT_GT(mixes, 4);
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
