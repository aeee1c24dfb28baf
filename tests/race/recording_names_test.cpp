// The names a new recording's header gets from the event file, letter for letter: an event
// file declared UTF-8 as another program writes it, and a dog name longer than the header
// takes, which is cut while the other names are written and the heat is initiated.
#include <QLabel>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/race/live_fixture.h"

namespace kestrune::ktest {
namespace {

// An event file with heat 2 named and its six dogs, in UTF-8 under a UTF-8 declaration.
std::string utf8_event_file(const std::string& event_name, const std::string& heat_name,
                            const std::vector<std::string>& dogs) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Kestrune_event_file>";
    s += "<event_name>" + event_name + "</event_name><event_date/><event_day>Samstag</event_day><event_venue/>";
    for (int h = 1; h <= 3; ++h) {
        s += "<heat id=\"" + std::to_string(h) + "\"><heat_time/><heat_length>480</heat_length><heat_description/>";
        s += "<heat_name>" + (h == 2 ? heat_name : std::string()) + "</heat_name>";
        for (int b = 1; b <= 8; ++b) {
            const std::string dog = (h == 2 && b <= 6) ? dogs[size_t(b - 1)] : "";
            s += "<box id=\"" + std::to_string(b) + "\"><dog_name>" + dog + "</dog_name></box>";
        }
        s += "</heat>";
    }
    return s + "</Kestrune_event_file>\r\n";
}

std::unique_ptr<cls_VideoFile_handler> recording_at(const std::string& path) {
    auto h = std::make_unique<cls_VideoFile_handler>();
    EXPECT_TRUE(h->Open_File(path));
    return h;
}

class RecordingNamesTest : public LiveRoadTest {
protected:
    void with_utf8_event_file(const std::string& bytes) {
        const std::string path = captures.file("fr\xC3\xBChjahr.xml");
        std::ofstream(path, std::ios::binary) << bytes;
        Write_INI("Settings", "current_event_file", path, g_ini_File_Path);
        Write_INI("Settings", "Heat_ID", "2", g_ini_File_Path);
    }
};

// The heat panel shows and the recording's header holds every name as typed.
TEST_F(RecordingNamesTest, AnEventFileDeclaredUtf8GivesTheHeaderEveryLetter) {
    // The names' UTF-8 bytes, spelled out.
    const std::vector<std::string> dogs = {"M\xC3\xBCller's Fl\xC3\xB6" "ckchen", "\xC3\x86r\xC3\xB8 Bl\xC3\xA5",
                                           "\xC5\x81ukasz \xC5\xBB\xC3\xB3\xC5\x82w", "Zo\xC3\xAB &amp; &lt;Co&gt;",
                                           "\xE2\x82\xAC \xF0\x9F\x90\x95", ""};
    with_utf8_event_file(utf8_event_file("Fr\xC3\xBChjahrs-Cup", "Vorlauf \xC3\x9C", dogs));
    load();
    const QString shown[6] = {QStringLiteral(u"Müller's Flöckchen"), QStringLiteral(u"Ærø Blå"),
                              QStringLiteral(u"Łukasz Żółw"), QStringLiteral(u"Zoë & <Co>"), QStringLiteral(u"€ 🐕"),
                              QString()};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(text(QStringLiteral("Label_dog(%1)").arg(i).toLatin1().constData()), shown[i]) << "box " << i + 1;
    EXPECT_EQ(text("Label_event"), QStringLiteral(u"Frühjahrs-Cup"));

    camera_running_and_initiated();
    const std::string path = w->Recording_Path();
    auto h = recording_at(path);
    EXPECT_EQ(h->Kest_event(), "Frühjahrs-Cup");
    EXPECT_EQ(h->Kest_Heat_Name(), "Vorlauf Ü");
    const std::string want[6] = {"Müller's Flöckchen", "Ærø Blå", "Łukasz Żółw", "Zoë & <Co>", "€ 🐕", ""};
    for (int16_t box = 1; box <= 6; ++box) EXPECT_EQ(h->Kest_Dog_name(box), want[box - 1]) << "box " << box;
    EXPECT_EQ(scope.prompter.messages(), 0);
    EXPECT_TRUE(scope.errors.empty()) << scope.errors.last().location << ": " << scope.errors.last().description;
}

// One dog name over 255 characters: the heat is initiated, the five others are written as
// they are, the long one is cut after its 255th character (never inside one), and one
// message names the box.
TEST_F(RecordingNamesTest, ADogNameTooLongForTheHeaderIsCutAndSaidOnce) {
    std::string long_name;
    for (int i = 0; i < 127; ++i) long_name += "\xC3\xB6";  // 127 x "ö"
    long_name += "\xF0\x9F\x90\x95";                        // a dog beyond 16 bits: character 128
    std::string cut = long_name;
    for (int i = 0; i < 127; ++i) cut += "a";               // 255 characters up to here
    long_name = cut + "\xC3\xA9tc";                          // 258 characters
    const std::vector<std::string> dogs = {"Alpha", "Bravo", long_name, "Delta", "Echo", "Foxtrot"};
    with_utf8_event_file(utf8_event_file("Spring Cup", "Puppy final", dogs));
    load();
    camera_running_and_initiated();
    const std::string path = w->Recording_Path();
    ASSERT_FALSE(path.empty()) << "the heat is initiated";
    ASSERT_EQ(scope.prompter.messages(), 1);
    const std::string message = scope.prompter.last_message();
    EXPECT_NE(message.find("Box 3: "), std::string::npos) << message;
    EXPECT_EQ(message.find("Box 1"), std::string::npos) << message;
    EXPECT_NE(message.find("255 characters"), std::string::npos) << message;

    auto h = recording_at(path);
    EXPECT_EQ(h->Kest_event(), "Spring Cup");
    EXPECT_EQ(h->Kest_Heat_Name(), "Puppy final");
    const std::string want[6] = {"Alpha", "Bravo", cut, "Delta", "Echo", "Foxtrot"};
    for (int16_t box = 1; box <= 6; ++box) EXPECT_EQ(h->Kest_Dog_name(box), want[box - 1]) << "box " << box;
    EXPECT_TRUE(scope.errors.empty()) << scope.errors.last().location << ": " << scope.errors.last().description;
}

}  // namespace
}  // namespace kestrune::ktest
