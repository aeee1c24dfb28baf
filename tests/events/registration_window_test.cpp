// The registration window driven by its controls: typing, the heat up-down, the open,
// create and close commands, activation and deactivation.
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/file_helpers.h"
#include "core/settings.h"
#include "events/event_document.h"
#include "events/form_event_registration.h"
#include "imaging/picture_box.h"
#include "tests/events/event_fixture.h"
#include "tests/support/locale_text.h"

namespace kestrune {
namespace {

using ktest::EventTest;
using ktest::read_bytes;
using ktest::small_event_file;
using ktest::write_bytes;

template <class T>
T* child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
}

void trigger(QWidget* w, const char* item) {
    QAction* a = w->findChild<QAction*>(item);
    ASSERT_NE(a, nullptr) << item;
    a->trigger();
}

class RegistrationWindow : public EventTest {
protected:
    Form_event_registration* open_small() {
        path = dir.file("spring.xml");
        write_bytes(path, small_event_file());
        Form_event_registration* f = load_with(path);
        f->show();
        QApplication::setActiveWindow(f);
        return f;
    }
    std::string path;
};

TEST_F(RegistrationWindow, ControlsCarryTheirNames) {
    Form_event_registration* f = open_small();
    EXPECT_EQ(f->windowTitle(), "Kestrune HDMI event registration");
    for (const char* n : {"Text_event_name", "Text_day", "Text_heatName", "Text_heatLength", "Text_heat_start_time",
                          "Text_dog_name(1)", "Text_dog_name(6)"})
        child<QLineEdit>(f, n);
    child<QSpinBox>(f, "UpDown_heat");
    child<QLabel>(f, "Label_event_filename");
    EXPECT_EQ(child<QGroupBox>(f, "Frame_boxes")->title(), "Heat 1");
    const char* items[][2] = {{"item_open_event_file", "Open event file"},
                              {"item_create_file", "Create new Event file"},
                              {"item_close_event_file", "Close event file"},
                              {"item_import_dog_names", "Import dog names"},
                              {"intem_print_form", "Print form"},
                              {"item_print_speaker_card", "Make speaker card"},
                              {"item_hide", "Hide"}};
    for (auto& it : items) {
        QAction* a = f->findChild<QAction*>(it[0]);
        ASSERT_NE(a, nullptr) << it[0];
        EXPECT_EQ(a->text().toStdString(), it[1]);
    }
    // The activation shows the file's name and paints the boxes 1 to 6.
    EXPECT_EQ(f->Label_event_filename()->text(), "spring.xml");
    for (int i = 1; i <= 6; ++i) EXPECT_FALSE(f->Picture_box(i)->image().isNull()) << i;
}

TEST_F(RegistrationWindow, TypingIsRefusedWithoutAnOpenFile) {
    Form_event_registration* f = Form_event_registration::Load();  // no file remembered
    f->show();
    for (QLineEdit* box : {f->Text_dog_name(1), f->Text_heatName(), f->Text_heatLength(), f->Text_heat_start_time()}) {
        env.prompter.clear();
        QTest::keyClicks(box, "ab");
        EXPECT_EQ(box->text(), "") << box->objectName().toStdString();
        EXPECT_EQ(env.prompter.beeps(), 2) << box->objectName().toStdString();
    }
    env.prompter.clear();
    QTest::keyClicks(f->Text_event_name(), "Derby");
    QTest::keyClicks(f->Text_day(), "Sunday");
    EXPECT_EQ(f->Text_event_name()->text(), "Derby");
    EXPECT_EQ(env.prompter.beeps(), 0);
    // The up-down still moves, with a beep.
    f->UpDown_heat()->stepUp();
    EXPECT_EQ(f->UpDown_heat()->value(), 2);
    EXPECT_EQ(env.prompter.beeps(), 1);
    EXPECT_EQ(f->Reg_Heat(), 1);
}

TEST_F(RegistrationWindow, BoxesStoreIntoTheHeatShown) {
    Form_event_registration* f = open_small();
    f->UpDown_heat()->stepUp();  // heat 2
    EXPECT_EQ(f->Reg_Heat(), 2);
    EXPECT_EQ(f->Frame_boxes()->title(), "Heat 2");
    EXPECT_EQ(f->Text_heatName()->text(), "Puppy final");
    EXPECT_EQ(f->Text_heatLength()->text(), "480");
    EXPECT_EQ(f->Text_heat_start_time()->text(), "13:35");
    EXPECT_EQ(f->Text_dog_name(1)->text(), "Alpha");
    EXPECT_EQ(f->Text_dog_name(3)->text(), "Charlie");

    // A dog box stores on every change; leaving it saves.
    f->Text_dog_name(2)->setFocus();
    QTest::keyClicks(f->Text_dog_name(2), "Bravo");
    EXPECT_EQ(f->Reg_Dog_Name(2, 2), "Bravo");
    EXPECT_EQ(read_bytes(path).find("Bravo"), std::string::npos);
    f->Text_heat_start_time()->setFocus();
    EXPECT_NE(read_bytes(path).find("<dog_name>Bravo</dog_name>"), std::string::npos);

    // The start time is stored when the focus leaves it, without a save.
    f->Text_heat_start_time()->setText("14:05");
    EXPECT_EQ(f->Document().Text(Event_Document::Path_heat(2, "heat_time")), "13:35");
    f->Text_heatName()->setFocus();
    EXPECT_EQ(f->Document().Text(Event_Document::Path_heat(2, "heat_time")), "14:05");
    EXPECT_EQ(read_bytes(path).find("14:05"), std::string::npos);

    // The heat name is stored and saved when the focus leaves it.
    f->Text_heatName()->setText("Final");
    EXPECT_EQ(f->Heat_Name(2), "Puppy final");
    f->Text_heatLength()->setFocus();
    EXPECT_EQ(f->Heat_Name(2), "Final");
    const std::string saved = read_bytes(path);
    EXPECT_NE(saved.find("<heat_name>Final</heat_name>"), std::string::npos);
    EXPECT_NE(saved.find("<heat_time>14:05</heat_time>"), std::string::npos);
}

TEST_F(RegistrationWindow, EmptyLengthKeepsTheLengthShown) {
    Form_event_registration* f = open_small();
    f->UpDown_heat()->stepUp();  // heat 2, 480
    f->UpDown_heat()->stepUp();  // heat 3, no length
    EXPECT_EQ(f->Text_heatLength()->text(), "480");
    EXPECT_EQ(f->Heat_Length(3), "");
    f->Text_heatLength()->setFocus();
    f->Text_heatName()->setFocus();
    EXPECT_EQ(f->Heat_Length(3), "480");
    // A heat the file lacks empties the heat boxes and keeps the dogs.
    f->UpDown_heat()->stepUp();  // heat 4
    EXPECT_EQ(f->Text_heatName()->text(), "");
    EXPECT_EQ(f->Text_heatLength()->text(), "");
}

TEST_F(RegistrationWindow, DownSavesFirstUpDoesNot) {
    Form_event_registration* f = open_small();
    f->UpDown_heat()->stepUp();
    f->Document().Write(Event_Document::Path_dog(2, 5), "Echo");
    f->Text_dog_name(6)->setText("Foxtrot");  // a change through a box marks the document changed
    f->UpDown_heat()->stepUp();
    EXPECT_EQ(read_bytes(path).find("Foxtrot"), std::string::npos);
    f->UpDown_heat()->stepDown();
    EXPECT_NE(read_bytes(path).find("Foxtrot"), std::string::npos);
    EXPECT_EQ(f->Reg_Heat(), 2);
}

TEST_F(RegistrationWindow, DeactivationSavesOnlyForTheProgramsOwnWindows) {
    Form_event_registration* f = open_small();
    QWidget other;
    other.setObjectName("Form_Kestrune");
    other.show();

    // Nothing changed: no write.
    const ino_t before = ktest::inode_of(path);
    QApplication::setActiveWindow(&other);
    EXPECT_EQ(ktest::inode_of(path), before);

    // Changed, and the focus goes to another program: nothing written.
    QApplication::setActiveWindow(f);
    f->Text_day()->setText("Sunday");
    QApplication::setActiveWindow(nullptr);
    EXPECT_EQ(read_bytes(path).find("Sunday"), std::string::npos);

    // Changed, and another window of the program takes the focus: saved.
    QApplication::setActiveWindow(f);
    QApplication::setActiveWindow(&other);
    EXPECT_NE(read_bytes(path).find("<event_day>Sunday</event_day>"), std::string::npos);
}

TEST_F(RegistrationWindow, LeavingTheWindowWithEditsToAReadOnlyFileSaysSoEachTime) {
    Form_event_registration* f = open_small();
    const std::string original = read_bytes(path);
    ::chmod(path.c_str(), 0444);
    QWidget other;
    other.setObjectName("Form_Kestrune");
    other.show();

    f->Text_dog_name(4)->setText("Delta");
    const std::string told = "Event file is Read-Only!\r\n" + path;
    for (int leave = 1; leave <= 3; ++leave) {
        QApplication::setActiveWindow(f);
        QApplication::setActiveWindow(&other);
        EXPECT_EQ(env.prompter.messages(), leave);
        EXPECT_EQ(env.prompter.last_message(), told);
    }
    // The end of the run unloads the window: said once more, and the file is as it was.
    Form_event_registration::Unload();
    EXPECT_EQ(env.prompter.messages(), 4);
    EXPECT_EQ(env.prompter.last_message(), told);
    EXPECT_EQ(read_bytes(path), original);
    ::chmod(path.c_str(), 0644);
}

TEST_F(RegistrationWindow, OpenCommand) {
    Form_event_registration* f = open_small();
    f->UpDown_heat()->stepUp();  // heat 2
    const std::string other = dir.file("autumn.xml");
    write_bytes(other, small_event_file("Autumn Cup", "Monday"));

    answer_dialog("");
    trigger(f, "item_open_event_file");
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(dialog_title, "Chose event file");
    EXPECT_EQ(dialog_folder, g_Event_Files_Folder);
    EXPECT_EQ(g_Current_Event_File, path);

    answer_dialog(other);
    trigger(f, "item_open_event_file");
    EXPECT_EQ(g_Current_Event_File, other);
    EXPECT_EQ(key("current_event_file"), other);
    EXPECT_TRUE(g_Event_File_Loaded);
    EXPECT_EQ(f->Event_name(), "Autumn Cup");
    EXPECT_EQ(f->Text_day()->text(), "Monday");
    // The heat number is kept.
    EXPECT_EQ(f->Reg_Heat(), 2);
    EXPECT_EQ(f->Text_dog_name(1)->text(), "Alpha");

    // An invalid file: the message, the flag cleared, nothing written over it.
    const std::string bad = dir.file("bad.xml");
    write_bytes(bad, "<oops>");
    answer_dialog(bad);
    trigger(f, "item_open_event_file");
    EXPECT_EQ(env.prompter.last_message(), "Invalid Event File! bad.xml");
    EXPECT_FALSE(g_Event_File_Loaded);
    EXPECT_EQ(f->Event_name(), "");
    f->Text_dog_name(1)->setText("x");
    Form_event_registration::Unload();
    EXPECT_EQ(read_bytes(bad), "<oops>");
}

TEST_F(RegistrationWindow, CreateCommand) {
    Form_event_registration* f = Form_event_registration::Load();
    f->show();
    trigger(f, "item_create_file");
    EXPECT_EQ(env.prompter.last_message(), "Please enter Event Name before creating the event file!");
    EXPECT_FALSE(FolderExists(g_Event_Files_Folder));

    f->Text_event_name()->setText("Spring, Cup");
    f->Text_day()->setText("1-5");
    trigger(f, "item_create_file");
    const std::string made = g_Event_Files_Folder + "Spring_ Cup1_5.xml";
    EXPECT_EQ(g_Current_Event_File, made);
    EXPECT_EQ(key("current_event_file"), made);
    EXPECT_TRUE(g_Event_File_Loaded);
    EXPECT_TRUE(f->Event_Open());
    EXPECT_EQ(f->Reg_Heat(), 1);
    const std::string bytes = read_bytes(made);
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<Kestrune_event_file><!--XML file "
                          "containing Kestrune event definition file, created at: ",
                          0),
              0u);
    EXPECT_NE(bytes.find("-->\r\n<event_name>Spring, Cup</event_name>\r\n<event_date/>\r\n<event_day>1-5</event_day>"),
              std::string::npos);
    Event_Document d;
    ASSERT_FALSE(d.Load_Bytes(bytes).has_value());
    EXPECT_EQ(d.dom().select_nodes("//heat").size(), 100u);
    EXPECT_EQ(d.dom().select_nodes("//heat[@id='100']/box").size(), 8u);
    EXPECT_EQ(d.dom().select_nodes("//box").size(), 800u);
    EXPECT_EQ(f->Label_event_filename()->toolTip().toStdString(), made);

    // The same name again: asked first; No leaves the file and the current event as they are.
    f->Text_dog_name(1)->setText("Alpha");
    ASSERT_TRUE(f->XML_to_File());
    const std::string with_alpha = read_bytes(made);
    env.prompter.answers.push_back(MsgResult::No);
    trigger(f, "item_create_file");
    EXPECT_EQ(env.prompter.last_message(), made + "\r\nThis event file already exists. Overwrite?");
    EXPECT_EQ(read_bytes(made), with_alpha);
    EXPECT_EQ(f->Reg_Dog_Name(1, 1), "Alpha");
    // Yes: a fresh file replaces it.
    env.prompter.answers.push_back(MsgResult::Yes);
    trigger(f, "item_create_file");
    EXPECT_EQ(read_bytes(made).find("Alpha"), std::string::npos);
    EXPECT_EQ(f->Reg_Dog_Name(1, 1), "");

    // A read-only file is deleted after Yes, and a new file takes its place.
    write_bytes(made, small_event_file("Locked event", "1-5"));
    ::chmod(made.c_str(), 0444);
    f->Text_day()->setText("1-5");
    env.prompter.clear();
    env.prompter.answers.push_back(MsgResult::Yes);
    trigger(f, "item_create_file");
    EXPECT_EQ(env.prompter.messages(), 1);  // the question only
    EXPECT_FALSE(env.prompter.shown("Event file is Read-Only!"));
    const std::string renewed = read_bytes(made);
    EXPECT_EQ(renewed.find("Locked event"), std::string::npos);
    EXPECT_NE(renewed.find("<event_name>Spring, Cup</event_name>"), std::string::npos);
    Event_Document fresh;
    ASSERT_FALSE(fresh.Load_Bytes(renewed).has_value());
    EXPECT_EQ(fresh.dom().select_nodes("//heat").size(), 100u);
    EXPECT_EQ(::access(made.c_str(), W_OK), 0);
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);  // writable again, also for root
    EXPECT_EQ(g_Current_Event_File, made);
    EXPECT_EQ(f->Event_name(), "Spring, Cup");
    EXPECT_TRUE(reports.empty());

    // An empty day: the event name alone.
    f->Text_event_name()->setText("Derby");
    f->Text_day()->setText("");
    trigger(f, "item_create_file");
    EXPECT_EQ(g_Current_Event_File, g_Event_Files_Folder + "Derby.xml");
    EXPECT_TRUE(FileExists(g_Event_Files_Folder + "Derby.xml"));
}

// An event name at its full length of 255 characters, in letters of two bytes, makes an
// event file: its name is cut to what a file name may have, between two letters.

// The comment at the head of a new event file says when it was made, in the system's
// general date format (as the heat start is written).
TEST_F(RegistrationWindow, ANewFileSaysWhenItWasMadeInTheSystemsGeneralDateFormat) {
    Form_event_registration* f = Form_event_registration::Load();
    f->show();
    f->Text_event_name()->setText("Spring Cup");
    f->Text_day()->setText("2");
    const LocalDateTime before = scope.clock.now();
    trigger(f, "item_create_file");
    const LocalDateTime after = scope.clock.now();
    ASSERT_TRUE(g_Event_File_Loaded);
    Event_Document d;
    ASSERT_FALSE(d.Load_Bytes(read_bytes(g_Current_Event_File)).has_value());
    const pugi::xml_node comment = d.dom().document_element().first_child();
    ASSERT_EQ(comment.type(), pugi::node_comment);
    const std::string text = comment.value();
    const std::string head = kEventComment;
    ASSERT_EQ(text.rfind(head, 0), 0u) << text;
    const std::vector<std::string> dates = ktest::general_dates_between(before, after);
    EXPECT_NE(std::find(dates.begin(), dates.end(), text.substr(head.size())), dates.end())
        << "wrote \"" << text << "\", the general date of the creation is \"" << dates.front() << "\"";
}
TEST_F(RegistrationWindow, AnEventNameAtItsFullLengthMakesAFile) {
    std::string long_name;
    for (int i = 0; i < 255; ++i) long_name += "\xC3\xB6";  // 510 bytes
    Form_event_registration* f = Form_event_registration::Load();
    f->show();
    f->Text_event_name()->setText(QString::fromStdString(long_name));
    f->Text_day()->setText("1");
    trigger(f, "item_create_file");
    EXPECT_TRUE(reports.empty()) << reports[0].description;
    // 250 bytes of the name (125 letters; a 251st byte would split one) and ".xml".
    const std::string made = g_Event_Files_Folder + long_name.substr(0, 250) + ".xml";
    EXPECT_EQ(g_Current_Event_File, made);
    EXPECT_TRUE(FileExists(made));
    EXPECT_EQ(key("current_event_file"), made);
    EXPECT_TRUE(f->Event_Open());
    EXPECT_EQ(f->Event_name(), long_name);  // the name itself is kept whole
}

// A new event file that cannot be made (a file stands where its folder would be): the
// failure is reported, and the settings keep naming the file in use, so nothing is missing
// at the next start.
TEST_F(RegistrationWindow, ANewFileThatCannotBeMadeLeavesTheSettingsAlone) {
    const std::string name = "Derby";
    write_bytes(dir.file("in the way"), "x");
    g_Event_Files_Folder = dir.file("in the way") + "/Kestrune Event Files/";
    for (const bool with_file_in_use : {true, false}) {
        SCOPED_TRACE(with_file_in_use ? "an event file in use" : "no event file");
        Form_event_registration* f = nullptr;
        if (with_file_in_use) {
            f = open_small();
        } else {
            Write_INI("Settings", "current_event_file", "", g_ini_File_Path);
            f = Form_event_registration::Load();
            f->show();
        }
        const std::string before = key("current_event_file");
        const std::string in_use = g_Current_Event_File;
        reports.clear();
        f->Text_event_name()->setText(QString::fromStdString(name));
        f->Text_day()->setText("");
        trigger(f, "item_create_file");
        ASSERT_EQ(reports.size(), 1u);
        // The system's own words for the folder that is a file, in the language it speaks.
        EXPECT_NE(reports[0].description.find(std::strerror(ENOTDIR)), std::string::npos) << reports[0].description;
        EXPECT_FALSE(FileExists(g_Event_Files_Folder + name + ".xml"));
        EXPECT_EQ(key("current_event_file"), before);
        EXPECT_EQ(g_Current_Event_File, in_use);
        EXPECT_EQ(g_Event_File_Loaded, with_file_in_use);
        EXPECT_EQ(f->Event_Open(), with_file_in_use);
        if (with_file_in_use) EXPECT_EQ(f->Reg_Dog_Name(2, 1), "Alpha");

        // The next start finds what the settings name.
        Form_event_registration::Unload();
        env.prompter.clear();
        f = Form_event_registration::Load();
        EXPECT_FALSE(env.prompter.shown("Stored Event File name not found!"));
        EXPECT_EQ(env.prompter.messages(), 0);
        EXPECT_EQ(g_Event_File_Loaded, with_file_in_use);
        if (with_file_in_use) EXPECT_EQ(read_bytes(path), small_event_file());
        Form_event_registration::Unload();
    }
}

TEST_F(RegistrationWindow, CloseCommand) {
    Form_event_registration* f = open_small();
    f->UpDown_heat()->stepUp();
    g_Event_File_Loaded = true;
    trigger(f, "item_close_event_file");
    EXPECT_FALSE(f->Event_Open());
    EXPECT_EQ(g_Current_Event_File, "");
    EXPECT_EQ(key("current_event_file"), "N/A");
    EXPECT_TRUE(g_Event_File_Loaded);  // kept
    EXPECT_EQ(f->Label_event_filename()->text(), "No event file");
    EXPECT_EQ(f->Text_event_name()->text(), "");
    EXPECT_EQ(f->Text_heatName()->text(), "");
    EXPECT_EQ(f->Text_dog_name(1)->text(), "");
    EXPECT_EQ(f->Text_heatLength()->text(), "480");  // an empty length never replaces it
    env.prompter.clear();
    f->UpDown_heat()->stepUp();
    EXPECT_EQ(env.prompter.beeps(), 1);
    // The closed file is left as it was.
    Form_event_registration::Unload();
    EXPECT_EQ(read_bytes(path), small_event_file());
}

TEST_F(RegistrationWindow, HideKeepsTheWindowLoaded) {
    Form_event_registration* f = open_small();
    trigger(f, "item_hide");
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(Form_event_registration::Loaded(), f);
    EXPECT_EQ(f->Event_name(), "Spring Cup");
}

}  // namespace
}  // namespace kestrune
