// The header text: ISO-8859-1 bytes, character references, byte-stable round trips,
// failed parses, lengths, the dump file and the validation helper.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "header/xml_text.h"
#include "tests/header/header_fixture.h"

namespace kestrune::ktest {
namespace {

// Binary mode keeps the CRLF line ends and single ISO-8859-1 bytes exactly as written, so the file
// can be compared byte for byte with XML_string().
std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Substring test, so each expected fragment is checked wherever it sits in the text.
bool contains(const std::string& hay, const std::string& needle) {
    return hay.find(needle) != std::string::npos;
}

using Serialisation = HeaderTest;

// Characters that fit in one ISO-8859-1 byte are written as that byte, and all others as decimal
// character references. Reading the text back restores the original UTF-8 strings and serialises
// to identical bytes.
TEST_F(Serialisation, LatinTextIsSingleBytesAndOtherCharactersAreReferences) {
    build(true);
    h.Kest_Dog_name(1, "\xC3\x85sa \xC3\xA9");             // "Åsa é"
    h.Kest_Dog_name(2, "\xC5\x81" "ajka \xE2\x82\xAC");     // "Łajka €"
    const std::string text = h.XML_string();
    EXPECT_TRUE(contains(text, "<dog_name>\xC5sa \xE9</dog_name>"));
    EXPECT_TRUE(contains(text, "<dog_name>&#321;ajka &#8364;</dog_name>"));
    // The declaration "<?xml ... ?>" supplies the only two question marks, so a third would mean a
    // character had been replaced by '?' instead of referenced.
    EXPECT_EQ(std::count(text.begin(), text.end(), '?'), 2) << "only the declaration's; none replaced";

    Cls_XML_header back;
    back.XML_string(text);
    EXPECT_TRUE(back.Has_XML());
    EXPECT_EQ(back.Kest_Dog_name(1), "\xC3\x85sa \xC3\xA9");
    EXPECT_EQ(back.Kest_Dog_name(2), "\xC5\x81" "ajka \xE2\x82\xAC");
    EXPECT_EQ(back.XML_string(), text);
    // The fixture's prompter counts shown messages; a good write and parse shows none.
    EXPECT_EQ(env.prompter.messages(), 0);
}

// Markup characters and CR, LF and tab inside texts are escaped on write and restored on read. The
// fixed declaration, comment and one-element-per-CRLF-line layout survive three generations of
// parse and write.
TEST_F(Serialisation, RoundTripKeepsDeclarationCommentLayoutAndBytes) {
    build(true);
    h.Kest_event("Spring <Cup> & \"Final\"");
    h.Kest_Heat_Name("line one\r\nline two\tand a tab");
    const std::string text = h.XML_string();
    // rfind with position 0 is a starts-with test: the declaration must open the text.
    ASSERT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n", 0), 0u);
    EXPECT_TRUE(contains(text, "\r\n<!--XML file containing ZKX ZK3 header-->\r\n<ZKX_header>\r\n<file_data>\r\n"));
    EXPECT_TRUE(contains(text, "<box id=\"3\">\r\n<dog_name>dog name</dog_name>\r\n"));
    // An element with no text is written in self-closing form.
    EXPECT_TRUE(contains(text, "<last_append_time/>\r\n"));

    Cls_XML_header back;
    back.XML_string(text);
    ASSERT_TRUE(back.Has_XML());
    // Given_XML_string holds the text exactly as it was passed in, before any reserialisation.
    EXPECT_EQ(back.Given_XML_string(), text);
    EXPECT_EQ(back.Kest_event(), "Spring <Cup> & \"Final\"");
    EXPECT_EQ(back.Kest_Heat_Name(), "line one\r\nline two\tand a tab");
    const std::string again = back.XML_string();
    EXPECT_EQ(again, text);

    // Parsing the rewritten text gives the same bytes again, so the text is stable after one round
    // trip.
    Cls_XML_header third;
    third.XML_string(again);
    EXPECT_EQ(third.XML_string(), text);
}

// Indentation whitespace is kept as text, and only the bare LF line ends are rewritten as CRLF.
TEST_F(Serialisation, LayoutWithBareLineFeedsIsRestoredToCrLf) {
    const std::string lf =
        "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<!--note-->\n"
        "<ZKX_header>\n  <file_data>\n    <num_frames>12</num_frames>\n  </file_data>\n</ZKX_header>\n";
    h.XML_string(lf);
    ASSERT_TRUE(h.Has_XML());
    const std::string text = h.XML_string();
    EXPECT_EQ(text,
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<!--note-->\r\n"
              "<ZKX_header>\r\n  <file_data>\r\n    <num_frames>12</num_frames>\r\n  </file_data>\r\n"
              "</ZKX_header>\r\n");
    // The parsed value is read from num_frames, so the LF text was fully usable.
    EXPECT_EQ(h.G_Frames_no(), 12);
}

// The declared encoding is ignored. Each stored byte is one ISO-8859-1 character, so the two bytes
// read as two characters, each returned as two UTF-8 bytes. They are then written back as the
// original two bytes.
TEST_F(Serialisation, StoredBytesAreReadAsLatin1WhateverTheDeclarationSays) {
    // C3 85 is "Å" in UTF-8 but two characters in ISO-8859-1.
    h.XML_string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><kest_event>\xC3\x85</kest_event></r>");
    ASSERT_TRUE(h.Has_XML());
    EXPECT_EQ(h.Kest_event(), "\xC3\x83\xC2\x85");
    EXPECT_TRUE(contains(h.XML_string(), "<kest_event>\xC3\x85</kest_event>"));
}

TEST_F(Serialisation, ControlCharactersAreDroppedFromWrittenTexts) {
    build(true);
    // The NUL is appended as a char, since a string literal would end at it. The controls are
    // dropped while tab, CR and LF remain, giving "abcd\tE\r\nFG".
    h.Kest_Heat_Name(std::string("a\x01" "b\x1F" "c\x7F" "d\tE\r\nF") + '\0' + "G");
    EXPECT_EQ(h.Kest_Heat_Name(), "abcd\tE\r\nFG");
    h.Kest_event("x\xC2\x85y");  // U+0085, a control character
    EXPECT_EQ(h.Kest_event(), "xy");
    // Bytes that are not UTF-8 are taken as ISO-8859-1 characters, never lost.
    h.Kest_event("caf\xE9");
    // A lone E9 byte is not valid UTF-8, so it is taken as that ISO-8859-1 character and stored in
    // its two-byte UTF-8 form.
    EXPECT_EQ(h.Kest_event(), "caf\xC3\xA9");
}

TEST_F(Serialisation, FailedParseLeavesAnEmptyDocument) {
    build(true);
    h.XML_string("<a>\r\n<b>\r\n</a>");
    EXPECT_FALSE(h.Has_XML());
    EXPECT_EQ(h.XML_string(), "");
    EXPECT_EQ(h.XML_len(), 0);
    // A failed parse empties the tree, the cached text and its length, but Given_XML_string keeps
    // the input.
    EXPECT_FALSE(h.DOM().first_child());
    EXPECT_EQ(h.Given_XML_string(), "<a>\r\n<b>\r\n</a>");
    // A development run says why.
    ASSERT_EQ(env.prompter.messages(), 1);
    const std::string msg = env.prompter.last_message();
    // rfind with position 0 checks the message prefix; line and source text follow later in the
    // message.
    EXPECT_EQ(msg.rfind("XML parse failed! reason = ", 0), 0u) << msg;
    EXPECT_TRUE(contains(msg, " line = 3 srctext = </a>")) << msg;
    // A property of the lost section fails; one with a default does not.
    EXPECT_NE(error_of([&] { h.Kest_event(); }), 0);
    // RGB_JPEG_codec has a default, so it gives "unknown" instead of raising on the empty
    // document.
    EXPECT_EQ(h.RGB_JPEG_codec(), "unknown");

    // The built program shows nothing.
    G_compiled = true;
    env.prompter.clear();
    // 32000 NUL bytes do not parse. With G_compiled set, the failure only clears Has_XML.
    h.XML_string(std::string(32000, '\0'));
    EXPECT_FALSE(h.Has_XML());
    EXPECT_EQ(env.prompter.messages(), 0);

    // A good text afterwards sets the flag again.
    build(true);
    // Serialising the freshly built tree and storing it back parses cleanly and sets Has_XML
    // again.
    const std::string good = h.XML_string();
    h.XML_string(good);
    EXPECT_TRUE(h.Has_XML());
}

TEST_F(Serialisation, EmptyStoredTextIsNoDocument) {
    // With G_compiled set, an empty text gives no message, Has_XML is false and XML_string returns
    // "".
    G_compiled = true;
    h.XML_string("");
    EXPECT_FALSE(h.Has_XML());
    EXPECT_EQ(h.XML_string(), "");
}

TEST_F(Serialisation, LengthsAreBytesAndThirtyTwoBit) {
    build(true);
    h.Kest_Dog_name(1, "\xE2\x82\xAC");  // one character, seven bytes as a reference
    const std::string text = h.XML_string();
    // Len_XML measures a fresh serialisation in bytes, so the seven-byte reference counts seven,
    // not one.
    EXPECT_EQ(h.Len_XML(), static_cast<int32_t>(text.size()));

    // XML_len measures the cached text, which a property write leaves stale.
    const int32_t before = h.XML_len();
    h.Kest_event("A much longer event name than the default text");
    EXPECT_EQ(h.XML_len(), before);
    EXPECT_GT(h.Len_XML(), before);
    // After the Len_XML call the two agree, so Len_XML leaves its fresh text in the cache that
    // XML_len measures.
    EXPECT_EQ(h.XML_len(), h.Len_XML());

    // Longer than 32767 bytes: no overflow, and the caller can see it does not fit.
    std::string euros;
    for (int i = 0; i < 255; ++i) euros += "\xE2\x82\xAC";
    for (int16_t c = 1; c <= 5; ++c) h.comment(c, euros);
    for (int16_t box = 1; box <= 8; ++box) h.Kest_Dog_name(box, euros);
    h.Kest_event(euros);
    h.Kest_Heat_Name(euros);
    // Calling XML_string refreshes the cache, so XML_len then measures the long text.
    h.XML_string();
    EXPECT_GT(h.XML_len(), 32767);
    // The test only shows that the size exceeds Max_XML_Text, so a caller can compare against that
    // constant before storing.
    EXPECT_GT(h.Len_XML(), Cls_XML_header::Max_XML_Text);
}

TEST_F(Serialisation, GetDomStringLeavesTheCacheAlone) {
    build(true);
    const int32_t cached = h.XML_len();
    // The property write changes the tree but leaves the cached text stale.
    h.Kest_event("Changed");
    const std::string fresh = h.Get_DOM_string();
    EXPECT_TRUE(contains(fresh, "<kest_event>Changed</kest_event>"));
    // Get_DOM_string serialises the current tree without replacing the cached text or its length.
    EXPECT_EQ(h.XML_len(), cached);
}

TEST_F(Serialisation, DumpWritesTheDocumentAndSaysWhere) {
    TempDir dir;
    const std::string saved = g_AppData_Folder;
    // g_AppData_Folder is global, so it is pointed at the temporary folder and restored at the
    // end.
    g_AppData_Folder = dir.path();
    build(false);
    h.Kest_Dog_name(1, "\xC5\x81" "ajka");
    const std::string dump = dir.file("xmldump.xml");
    {
        // An older file at the default dump path must be replaced, not appended to.
        std::ofstream old(dump);
        old << "an older dump";
    }
    // With no argument, the dump goes to xmldump.xml in g_AppData_Folder and the path is reported.
    h.Dump_XML_to_File();
    EXPECT_EQ(read_file(dump), h.XML_string());
    EXPECT_EQ(env.prompter.last_message(), "XML header dumped to: " + dump);

    const std::string named = dir.file("heat 3.xml");
    h.Dump_XML_to_File(named);
    EXPECT_EQ(read_file(named), h.XML_string());
    EXPECT_EQ(env.prompter.last_message(), "XML header dumped to: " + named);

    // A save that cannot be made fails to the caller and shows nothing.
    env.prompter.clear();
    // A path in a folder that does not exist makes the write fail. The error reaches the caller
    // and no message is shown.
    EXPECT_NE(error_of([&] { h.Dump_XML_to_File(dir.file("no such folder/x.xml")); }), 0);
    EXPECT_EQ(env.prompter.messages(), 0);
    g_AppData_Folder = saved;
}

TEST_F(Serialisation, ValidateReportsWhatIsWrong) {
    // A declaration without an encoding and a byte that is not UTF-8 still validate, with no
    // message.
    EXPECT_TRUE(Validate_XML_string("<?xml version=\"1.0\"?><a>\xE9</a>"));
    EXPECT_EQ(env.prompter.messages(), 0);
    // A mismatched end tag fails validation and shows exactly one message naming the reason, a
    // line and the source text.
    EXPECT_FALSE(Validate_XML_string("<a><b></a>"));
    ASSERT_EQ(env.prompter.messages(), 1);
    const std::string msg = env.prompter.last_message();
    EXPECT_EQ(msg.rfind("Sub Validate_XML_string failed! reason = ", 0), 0u) << msg;
    EXPECT_TRUE(contains(msg, " line = 9 srctext = <a><b></a>")) << msg;
}

// The writer alone, on documents the program never builds itself.
TEST(XmlText, OddNodesSurviveAndStayStable) {
    // These are node kinds the header builder never makes: attribute references, CDATA, processing
    // instructions, a doctype, whitespace-only text and mixed content. The writer must only be
    // stable, meaning its output reparsed and written again gives the same bytes.
    const std::string cases[] = {
        "<r a=\"x&quot;y&#9;z&#10;&#13;\"><![CDATA[<raw> & stuff]]><?pi data?><e/></r>",
        "<!DOCTYPE r><r>&#1;&#55296;&#1114111;</r>",
        "<r><a>  </a>\n<b> x </b></r>",
        "<r>text<e/>tail</r>",
    };
    for (const std::string& src : cases) {
        pugi::xml_document d;
        // parse_latin1 returns a false value on success, as these assertions expect.
        ASSERT_FALSE(xmltext::parse_latin1(d, src)) << src;
        const std::string once = xmltext::serialize(d);
        pugi::xml_document d2;
        ASSERT_FALSE(xmltext::parse_latin1(d2, once)) << once;
        EXPECT_EQ(xmltext::serialize(d2), once) << src;
    }
}

}  // namespace
}  // namespace kestrune::ktest
