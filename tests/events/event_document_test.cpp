// The event document away from any window: the bytes of a new file, reading files of other
// shapes, the Latin-1 round trip and the name of a new file.
#include <gtest/gtest.h>

#include "core/time_helpers.h"
#include "events/event_document.h"
#include "events/form_event_registration.h"
#include "tests/events/event_fixture.h"

namespace kestrune {
namespace {

// The bytes of a new file, spelled out element by element as the file format lays them out.
std::string expected_new_file(const std::string& created, const std::string& name, const std::string& day) {
    const std::string nl = "\r\n";
    std::string s = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>" + nl;
    s += "<Kestrune_event_file>";
    s += "<!--XML file containing Kestrune event definition file, created at: " + created + "-->" + nl;
    s += (name.empty() ? "<event_name/>" : "<event_name>" + name + "</event_name>") + nl;
    s += "<event_date/>" + nl;
    s += (day.empty() ? "<event_day/>" : "<event_day>" + day + "</event_day>") + nl;
    s += "<event_venue/>" + nl;
    for (int h = 1; h <= 100; ++h) {
        s += "<heat id=\"" + std::to_string(h) + "\">";
        s += "<heat_time/>" + nl + "<heat_length/>" + nl + "<heat_description/>" + nl + "<heat_name/>" + nl;
        for (int b = 1; b <= 8; ++b) {
            s += "<box id=\"" + std::to_string(b) + "\">";
            for (const char* e : {"dog_name", "dog_weight", "dog_heat_time", "dog_heat_rank",
                                  "dog_heat_split_time", "dog_heat_split_rank"})
                s += std::string("<") + e + "/>" + nl;
            s += "</box>";
        }
        s += "</heat>";
    }
    s += "</Kestrune_event_file>" + nl;
    return s;
}

TEST(EventDocument, SkeletonBytes) {
    Event_Document d;
    ASSERT_TRUE(d.Create_Skeleton("2026-03-01 10:20:30"));
    EXPECT_EQ(d.Serialize(), expected_new_file("2026-03-01 10:20:30", "", ""));
    // A second skeleton into a document that holds one is refused.
    EXPECT_FALSE(d.Create_Skeleton("x"));
}

TEST(EventDocument, EmptyDocumentSerialisesToNothing) {
    Event_Document d;
    EXPECT_TRUE(d.empty());
    EXPECT_EQ(d.Serialize(), "");
    EXPECT_FALSE(d.Read("//event_name").has_value());
    EXPECT_FALSE(d.Write("//event_name", "x"));
}

TEST(EventDocument, AddressesAndMissingElements) {
    Event_Document d;
    d.Create_Skeleton("now");
    ASSERT_TRUE(d.Write(Event_Document::Path_heat(7, "heat_name"), "Final"));
    ASSERT_TRUE(d.Write(Event_Document::Path_dog(7, 8), "Box eight"));
    EXPECT_EQ(d.Text("//heat[@id='7']/heat_name"), "Final");
    EXPECT_EQ(d.Text("//heat[@id='7']/box[@id='8']/dog_name"), "Box eight");
    struct Case {
        std::string path;
    } missing[] = {{Event_Document::Path_heat(0, "heat_name")},
                   {Event_Document::Path_heat(101, "heat_name")},
                   {Event_Document::Path_dog(3, 9)},
                   {Event_Document::Path_dog(3, 0)},
                   {"//no_such"},
                   {"this is ( not xpath"}};
    for (const Case& c : missing) {
        EXPECT_FALSE(d.Read(c.path).has_value()) << c.path;
        EXPECT_FALSE(d.Write(c.path, "x")) << c.path;
    }
}

TEST(EventDocument, Latin1RoundTripWithCharacterReferences) {
    Event_Document d;
    d.Create_Skeleton("now");
    const std::string name = "Z\xC3\xBCrich \xE2\x82\xAC Cup \xF0\x9F\x90\x95 <&>";  // Zürich € Cup 🐕 <&>
    d.Write("//event_name", name);
    const std::string bytes = d.Serialize();
    EXPECT_NE(bytes.find("<event_name>Z\xFCrich &#8364; Cup &#128021; &lt;&amp;&gt;</event_name>"),
              std::string::npos);

    Event_Document again;
    ASSERT_FALSE(again.Load_Bytes(bytes).has_value());
    EXPECT_EQ(again.Text("//event_name"), name);
    EXPECT_EQ(again.Serialize(), bytes);
}

TEST(EventDocument, OtherShapesAndLayouts) {
    // Indented by a text editor, start and end tags, no declaration: the same answers.
    const std::string indented =
        "<Kestrune_event_file>\n  <event_name>Derby</event_name>\n  <event_day>Sunday</event_day>\n"
        "  <heat id=\"4\">\n    <heat_name>Heat four</heat_name>\n    <heat_length> 480 </heat_length>\n"
        "    <box id=\"2\">\n      <dog_name>Bravo</dog_name>\n    </box>\n  </heat>\n</Kestrune_event_file>\n";
    Event_Document d;
    ASSERT_FALSE(d.Load_Bytes(indented).has_value());
    EXPECT_EQ(d.Text("//event_name"), "Derby");
    EXPECT_EQ(d.Text("//event_day"), "Sunday");
    EXPECT_EQ(d.Text(Event_Document::Path_heat(4, "heat_name")), "Heat four");
    EXPECT_EQ(d.Text(Event_Document::Path_heat(4, "heat_length")), " 480 ");
    EXPECT_EQ(d.Text(Event_Document::Path_dog(4, 2)), "Bravo");
    EXPECT_FALSE(d.Read(Event_Document::Path_heat(4, "heat_time")).has_value());
    // Without a declaration it is UTF-8, and it is written back so: no declaration is
    // added that would name another encoding.
    EXPECT_EQ(d.Encoding(), xmltext::Text_Encoding::Utf8);
    EXPECT_EQ(d.Serialize().rfind("<Kestrune_event_file>\r\n  <event_name>Derby</event_name>", 0), 0u);

    const struct {
        const char* bytes;
        bool loads;
    } cases[] = {{"", false},
                 {"   ", false},
                 {"<a>", false},
                 {"<a></b>", false},
                 {"<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>", true}};
    for (const auto& c : cases) {
        Event_Document e;
        EXPECT_EQ(!e.Load_Bytes(c.bytes).has_value(), c.loads) << c.bytes;
        EXPECT_EQ(e.empty(), !c.loads) << c.bytes;
    }
}

TEST(EventDocument, TextsAreCleanedAndCapped) {
    Event_Document d;
    d.Create_Skeleton("now");
    const std::string long_name(300, 'x');
    d.Write("//event_name", long_name);
    EXPECT_EQ(d.Text("//event_name"), std::string(255, 'x'));
    // 300 two-byte characters: cut after 255 characters, never inside one.
    std::string umlauts;
    for (int i = 0; i < 300; ++i) umlauts += "\xC3\xBC";
    d.Write("//event_day", umlauts);
    EXPECT_EQ(d.Text("//event_day").size(), 510u);
    d.Write(Event_Document::Path_dog(1, 1), std::string("Al\x01pha\x7F", 7));
    EXPECT_EQ(d.Text(Event_Document::Path_dog(1, 1)), "Alpha");
    bool changed = true;
    d.Write(Event_Document::Path_dog(1, 1), "Alpha", &changed);
    EXPECT_FALSE(changed);
}

TEST(EventDocument, NewFileNames) {
    const std::string f = "/data/Kestrune Event Files/";
    const struct {
        const char* name;
        const char* day;
        const char* file;
    } cases[] = {
        {"Spring, Cup", "1-5", "Spring_ Cup1_5.xml"},
        {"Derby", "", "Derby.xml"},
        {"../etc/passwd", "", "___etc_passwd.xml"},
        {"a\\b", "12:00", "a_b12_00.xml"},
        {".hidden", "", "_hidden.xml"},
        {"Tab\there", "", "Tab_here.xml"},
    };
    for (const auto& c : cases) EXPECT_EQ(Event_File_Path(f, c.name, c.day), f + c.file) << c.name;
    // A folder holding ":", "-" or "," is kept as it is.
    EXPECT_EQ(Event_File_Path("/media/usb-1,a:b/", "Cup", "1"), "/media/usb-1,a:b/Cup1.xml");
}

std::string times(size_t n, const std::string& piece) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += piece;
    return s;
}

// A name at its full length of 255 characters makes a file name the file system takes: cut
// between two characters so that the name with ".xml" has at most 255 bytes. That leaves
// 251 bytes for the name and the day.
TEST(EventDocument, NewFileNamesAreCutToTheFileSystemsLimit) {
    const std::string f = "/data/Kestrune Event Files/";
    const std::string oe = "\xC3\xB6";           // 2 bytes
    const std::string ru = "\xE3\x83\xAB";       // 3 bytes
    const std::string horse = "\xF0\x9F\x90\x8E";  // 4 bytes
    const struct {
        std::string name, day, file;
    } cases[] = {
        {std::string(251, 'a'), "", std::string(251, 'a') + ".xml"},          // whole
        {std::string(250, 'a'), "12", std::string(250, 'a') + "1.xml"},       // the day is cut
        {std::string(255, 'a'), "1", std::string(251, 'a') + ".xml"},
        {times(255, oe), "1", times(125, oe) + ".xml"},                       // 250 bytes
        {times(255, ru), "", times(83, ru) + ".xml"},                         // 249 bytes
        {"a" + times(255, ru), "", "a" + times(83, ru) + ".xml"},             // 250 bytes
        {"aa" + times(255, ru), "", "aa" + times(83, ru) + ".xml"},           // 251 bytes
        {"aaa" + times(255, ru), "", "aaa" + times(82, ru) + ".xml"},         // 249 bytes
        {times(255, horse), "", times(62, horse) + ".xml"},                   // 248 bytes
        {"Spring, Cup" + times(250, oe), "1-5", "Spring_ Cup" + times(120, oe) + ".xml"},  // 251
    };
    for (const auto& c : cases) {
        const std::string path = Event_File_Path(f, c.name, c.day);
        EXPECT_EQ(path, f + c.file) << c.name.substr(0, 20);
        EXPECT_LE(path.size() - f.size(), 255u);
    }
}

namespace names = ktest::letters;

// An event file in each encoding it may come in: read by its declaration, every name as
// typed; saved after two edits in its own encoding under its own declaration, so the bytes
// are the file's own with only the two names changed, and they read back the same.
TEST(EventDocument, FilesAreReadAndWrittenInTheEncodingTheyDeclare) {
    const struct Case {
        const char* what;
        std::string prolog;
        std::string event_bytes, event_name;
        names::In in;
        std::string box5_bytes, box5;  // box 5 as the file has it before the edit
        xmltext::Text_Encoding enc;
    } cases[] = {
        {"UTF-8 declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", "Fr\xC3\xBChjahrs-Cup", "Frühjahrs-Cup",
         names::utf8, "", "", xmltext::Text_Encoding::Utf8},
        {"UTF-8, byte order mark and declaration", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n",
         "Fr\xC3\xBChjahrs-Cup", "Frühjahrs-Cup", names::utf8, "", "", xmltext::Text_Encoding::Utf8},
        {"UTF-8, byte order mark, no declaration", "\xEF\xBB\xBF", "Fr\xC3\xBChjahrs-Cup", "Frühjahrs-Cup",
         names::utf8, "", "", xmltext::Text_Encoding::Utf8},
        {"no declaration", "", "Fr\xC3\xBChjahrs-Cup", "Frühjahrs-Cup", names::utf8, "", "",
         xmltext::Text_Encoding::Utf8},
        {"declaration without encoding", "<?xml version=\"1.0\"?>\r\n", "Fr\xC3\xBChjahrs-Cup", "Frühjahrs-Cup",
         names::utf8, "", "", xmltext::Text_Encoding::Utf8},
        {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n", "Fr\xFChjahrs-Cup", "Frühjahrs-Cup",
         names::latin1, "", "", xmltext::Text_Encoding::Latin1},
        {"ISO-8859-1 in capitals", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n", "Fr\xFChjahrs-Cup",
         "Frühjahrs-Cup", names::latin1, "\x80\x84", "\xC2\x80\xC2\x84", xmltext::Text_Encoding::Latin1},
        {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n", "Cup \x80 \x84" "Finale\x93",
         "Cup € „Finale“", names::cp1252, "\x8A\xE1rka", "Šárka", xmltext::Text_Encoding::Windows1252},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file =
            ktest::encoded_event_file(c.prolog, c.event_bytes, {c.in.mueller, c.in.aero, c.in.lukasz, c.in.zoe, c.box5_bytes, ""});
        Event_Document d;
        ASSERT_EQ(d.Load_Bytes(file), std::nullopt);
        EXPECT_EQ(d.Encoding(), c.enc);
        EXPECT_EQ(d.Text(Event_Document::Path_event_name()), c.event_name);
        const std::string want[6] = {names::mueller, names::aero, names::lukasz, names::zoe, c.box5, ""};
        for (int b = 1; b <= 6; ++b) EXPECT_EQ(d.Text(Event_Document::Path_dog(1, b)), want[b - 1]) << "box " << b;
        // Read and written unchanged: the very bytes.
        EXPECT_EQ(d.Serialize(), file);

        ASSERT_TRUE(d.Write(Event_Document::Path_dog(1, 5), names::edit));
        ASSERT_TRUE(d.Write(Event_Document::Path_dog(1, 6), names::mueller));
        const std::string saved = d.Serialize();
        EXPECT_EQ(saved, ktest::encoded_event_file(c.prolog, c.event_bytes,
                                                   {c.in.mueller, c.in.aero, c.in.lukasz, c.in.zoe, c.in.edit, c.in.mueller}));
        Event_Document again;
        ASSERT_EQ(again.Load_Bytes(saved), std::nullopt);
        EXPECT_EQ(again.Text(Event_Document::Path_dog(1, 5)), names::edit);
        EXPECT_EQ(again.Text(Event_Document::Path_dog(1, 6)), names::mueller);
        EXPECT_EQ(again.Serialize(), saved);
    }
}

// A file that cannot be read as it declares is refused with the reason, never read as
// something else.
TEST(EventDocument, FilesThatCannotBeReadAsTheyDeclareAreRefused) {
    const std::string body = ktest::encoded_event_file("", "Cup", {"M\xFCller"});
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"koi8-r\"?>\r\n" + body, "\"koi8-r\" is not known"},
        {"Latin-1 bytes declared UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + body,
         "the byte 0xFC on line 2 is not UTF-8 text"},
        {"Latin-1 bytes without a declaration", body, "the byte 0xFC on line 1 is not UTF-8 text"},
        {"a byte windows-1252 does not define",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n" + ktest::encoded_event_file("", "Cup \x81", {}),
         "the byte 0x81 on line 2 is not windows-1252 text"},
        {"byte order mark against the declaration", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n" + body,
         "UTF-8 byte order mark"},
        {"UTF-16", std::string("\xFF\xFE<\0a\0/\0>\0", 10), "UTF-16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Event_Document d;
        const auto why = d.Load_Bytes(c.bytes);
        ASSERT_TRUE(why.has_value());
        EXPECT_NE(why->find(c.reason), std::string::npos) << *why;
        EXPECT_TRUE(d.empty());
        EXPECT_EQ(d.Serialize(), "");
    }
}

}  // namespace
}  // namespace kestrune
