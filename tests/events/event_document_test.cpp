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
    // It is written back in ISO-8859-1, and says so.
    EXPECT_EQ(d.Serialize().rfind("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>", 0), 0u);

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

}  // namespace
}  // namespace kestrune
