// The heat panel: the heat number selects what the event file says of that heat.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <filesystem>
#include <fstream>

#include "events/form_event_registration.h"
#include "imaging/picture_box.h"
#include "tests/race/race_fixture.h"

namespace kestrune::ktest {
namespace {

namespace fs = std::filesystem;

// An event file written byte by byte: the event "Spring Cup" on "Saturday", heat 2 named
// "Puppy final" over 480 m with dogs in boxes 1 and 3; heats 1 and 3 empty.
std::string event_file() {
    // The XML declaration and root element are written with CRLF endings, so the saved file can
    // later be searched as plain text.
    std::string s = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<Kestrune_event_file>"
                    "<event_name>Spring Cup</event_name><event_date/><event_day>Saturday</event_day>"
                    "<event_venue/>";
    // Three heats of eight boxes each; only heat 2 gets a time, a length and a name, so heats 1
    // and 3 exercise the panel's empty fields.
    for (int h = 1; h <= 3; ++h) {
        s += "<heat id=\"" + std::to_string(h) + "\">";
        if (h == 2)
            s += "<heat_time>13:35</heat_time><heat_length>480</heat_length><heat_description/>"
                 "<heat_name>Puppy final</heat_name>";
        else
            s += "<heat_time></heat_time><heat_length></heat_length><heat_description/><heat_name/>";
        for (int b = 1; b <= 8; ++b) {
            // In heat 2, box 1 is Alpha and box 3 is Charlie, and every other box has an empty
            // dog_name; this is where dogs() gets {"Alpha","","Charlie","","",""}.
            const std::string dog = h == 2 && b == 1 ? "Alpha" : h == 2 && b == 3 ? "Charlie" : "";
            s += "<box id=\"" + std::to_string(b) + "\"><dog_name>" + dog +
                 "</dog_name><dog_weight/><dog_heat_time/><dog_heat_rank/><dog_heat_split_time/>"
                 "<dog_heat_split_rank/></box>";
        }
        s += "</heat>";
    }
    return s + "</Kestrune_event_file>\r\n";
}

std::string read_text(const std::string& path) {
    // Binary mode keeps the CRLF endings as written, so the shutdown test compares raw text.
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class HeatPanelTest : public RaceWindowTest {
protected:
    // Settings naming the event file, and the heat to start with.
    void with_event_file(int heat) {
        // The folder is created first because an ofstream does not create missing directories.
        const std::string folder = app_data() + "/Kestrune Event Files";
        fs::create_directories(folder);
        event_path = folder + "/Spring_Cup.xml";
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the settings point at it.
        std::ofstream(event_path, std::ios::binary) << event_file();
        Write_INI("Settings", "current_event_file", event_path, ini());
        // The window reads the stored heat at load, which is why test 71 expects the spinner at 2.
        Write_INI("Settings", "Heat_ID", std::to_string(heat), ini());
    }
    std::string text(const char* name) {
        auto* l = window->findChild<QLabel*>(QString::fromLatin1(name));
        // A missing label yields "<missing name>" instead of a null dereference, so a failed
        // expectation names the absent label.
        return l ? l->text().toStdString() : "<missing " + std::string(name) + ">";
    }
    std::vector<std::string> dogs() {
        std::vector<std::string> d;
        // Only six boxes are checked, Label_dog(0) to Label_dog(5), where index 0 is box 1.
        for (int i = 0; i < 6; ++i) d.push_back(text(QStringLiteral("Label_dog(%1)").arg(i).toLatin1().constData()));
        return d;
    }
    // Set by with_event_file and left empty in the test that loads no event file.
    std::string event_path;
};

TEST_F(HeatPanelTest, TheRememberedHeatIsShownAtStartUp) {
    with_event_file(2);
    Form_Kestrune& w = load();
    // The test stops here if the file did not load, since every later check depends on it.
    ASSERT_TRUE(g_Event_File_Loaded);
    EXPECT_EQ(w.UpDown_heat->value(), 2);
    EXPECT_EQ(text("Label_event"), "Spring Cup");
    EXPECT_EQ(w.Label_event->toolTip().toStdString(), "Spring Cup");
    EXPECT_EQ(text("Label_day"), "Saturday");
    EXPECT_EQ(text("Label_heat_num"), "2");
    EXPECT_EQ(text("Label_heat_name"), "Puppy final");
    EXPECT_EQ(w.Label_heat_name->toolTip().toStdString(), "Puppy final");
    // The stored length 480 is shown with " m" appended.
    EXPECT_EQ(text("Label_heat_length"), "480 m");
    // Only the file name is shown, without its folder.
    EXPECT_EQ(text("Label_event_file"), "Spring_Cup.xml");
    EXPECT_EQ(text("Label_event_name"), "Spring Cup");
    EXPECT_EQ(text("Label_heat_number2"), "2");
    EXPECT_EQ(text("Label_heat_name2"), "Puppy final");
    EXPECT_EQ(dogs(), (std::vector<std::string>{"Alpha", "", "Charlie", "", "", ""}));
    EXPECT_FALSE(w.Frame_dogs_Heat->isHidden());
    EXPECT_EQ(Read_INI("Settings", "Heat_ID", ini(), ""), "2");
    // The panel opens over the picture, inside the window.
    EXPECT_TRUE(w.Picture_out->geometry().contains(w.Frame_dogs_Heat->geometry().topLeft()))
        << w.Frame_dogs_Heat->x() << "," << w.Frame_dogs_Heat->y();
}

TEST_F(HeatPanelTest, ChangingTheHeatShowsItAndStoresItsNumber) {
    with_event_file(2);
    Form_Kestrune& w = load();
    // The panel is hidden first, so the check below shows that changing the heat opens it again.
    w.Command_hide_Click();
    EXPECT_TRUE(w.Frame_dogs_Heat->isHidden());
    w.UpDown_heat->setValue(3);
    EXPECT_FALSE(w.Frame_dogs_Heat->isHidden());
    EXPECT_EQ(text("Label_heat_num"), "3");
    EXPECT_EQ(text("Label_heat_name"), "");
    EXPECT_EQ(text("Label_heat_length"), "");  // an empty length shows no " m"
    EXPECT_EQ(dogs(), std::vector<std::string>(6, ""));
    EXPECT_EQ(Read_INI("Settings", "Heat_ID", ini(), ""), "3");
    // A heat the event file does not hold: empty names, the number still shown and stored.
    w.UpDown_heat->setValue(9);
    // Heat 9 is past the file's three heats.
    EXPECT_EQ(text("Label_heat_num"), "9");
    EXPECT_EQ(text("Label_heat_name"), "");
    EXPECT_EQ(Read_INI("Settings", "Heat_ID", ini(), ""), "9");
}

TEST_F(HeatPanelTest, WithoutAnEventFileThePanelShowsTheTestPlaceholders) {
    Form_Kestrune& w = load();
    ASSERT_FALSE(g_Event_File_Loaded);
    // Called directly because no event file is loaded to trigger it.
    w.Display_Heat_Data();
    EXPECT_EQ(text("Label_heat_name"), "Test");
    EXPECT_EQ(w.Label_heat_name->toolTip().toStdString(), "Test");
    EXPECT_EQ(text("Label_event"), "Test");
    EXPECT_EQ(text("Label_heat_num"), "");
    EXPECT_EQ(text("Label_day"), "");
    EXPECT_EQ(text("Label_heat_length"), "");
    w.UpDown_heat->setValue(4);
    EXPECT_TRUE(w.Frame_dogs_Heat->isHidden());
    // The default "none" tells an absent key apart from an empty value, showing that the spinner
    // stored nothing.
    EXPECT_EQ(Read_INI("Settings", "Heat_ID", ini(), "none"), "none");
}

TEST_F(HeatPanelTest, TheEventFileIsSavedWhenTheProgramShutsDown) {
    with_event_file(2);
    Form_Kestrune& w = load();
    // The registration form is loaded with the event file but stays hidden; its edited day reaches
    // the file only when the main window closes.
    Form_event_registration* events = Form_event_registration::Loaded();
    ASSERT_NE(events, nullptr);
    EXPECT_FALSE(events->isVisible());
    events->Text_day()->setText("Sunday");
    w.show();
    w.close();
    // Closing the main window also unloads the registration form.
    EXPECT_EQ(Form_event_registration::Loaded(), nullptr);
    const std::string saved = read_text(event_path);
    EXPECT_NE(saved.find("<event_day>Sunday</event_day>"), std::string::npos) << saved;
    // Heat data that was not edited is written back unchanged alongside the new day.
    EXPECT_NE(saved.find("<heat_name>Puppy final</heat_name>"), std::string::npos);
}

}  // namespace
}  // namespace kestrune::ktest
