// The registration window as the race window uses it: loaded hidden, reopening the event
// file remembered in the settings, the accessors, and the save when it unloads.
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/settings.h"
#include "events/form_event_registration.h"
#include "tests/events/event_fixture.h"

namespace kestrune {
namespace {

using ktest::EventTest;
using ktest::read_bytes;
using ktest::small_event_file;
using ktest::write_bytes;

TEST_F(EventTest, LoadWithoutRememberedFile) {
    int refreshed = 0;
    Form_event_registration::set_Display_Heat_Data([&] {
        ++refreshed;
        // The race window may read the accessors from inside the refresh.
        ASSERT_NE(Form_event_registration::Loaded(), nullptr);
        EXPECT_EQ(Form_event_registration::Loaded()->Event_name(), "");
    });
    g_Event_File_Loaded = true;
    Form_event_registration* f = Form_event_registration::Load();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(refreshed, 1);
    EXPECT_FALSE(g_Event_File_Loaded);
    EXPECT_EQ(g_Current_Event_File, "N/A");
    EXPECT_EQ(env.prompter.messages(), 0);
    EXPECT_FALSE(f->Event_Open());
    EXPECT_EQ(f->Event_name(), "");
    EXPECT_EQ(f->Reg_Dog_Name(1, 1), "");
    EXPECT_EQ(Form_event_registration::Load(), f);  // loaded once
    f->Update_Event_file_name();
    EXPECT_EQ(f->Label_event_filename()->text(), "No event file");
}

TEST_F(EventTest, LoadReopensRememberedFile) {
    const std::string path = dir.file("spring.xml");
    write_bytes(path, small_event_file());
    Form_event_registration* f = load_with(path);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(g_Event_File_Loaded);
    EXPECT_EQ(g_Current_Event_File, path);
    EXPECT_TRUE(f->Event_Open());
    EXPECT_EQ(env.prompter.messages(), 0);
    EXPECT_EQ(f->Event_name(), "Spring Cup");
    EXPECT_EQ(f->Get_day(), "Saturday");
    EXPECT_EQ(f->Text_day()->text(), "Saturday");
    EXPECT_EQ(f->Text_event_name()->text(), "Spring Cup");
    EXPECT_EQ(f->Label_event_filename()->toolTip().toStdString(), path);

    const struct {
        int heat, box;
        const char* dog;
    } dogs[] = {{2, 1, "Alpha"}, {2, 2, ""}, {2, 3, "Charlie"}, {2, 8, "Hotel"}, {3, 9, ""},
                {0, 1, ""},      {101, 1, ""}, {4, 1, ""}};
    for (const auto& d : dogs) EXPECT_EQ(f->Reg_Dog_Name(d.heat, d.box), d.dog) << d.heat << "/" << d.box;
    EXPECT_EQ(f->Heat_Name(2), "Puppy final");
    EXPECT_EQ(f->Heat_Length(2), "480");
    EXPECT_EQ(f->Heat_Name(1), "");
    EXPECT_EQ(f->Heat_Name(0), "");
    EXPECT_EQ(f->Heat_Name(101), "");
    EXPECT_EQ(f->Heat_Length(4), "");

    // Heat 1 is shown; its boxes are empty.
    EXPECT_EQ(f->Reg_Heat(), 1);
    EXPECT_EQ(f->UpDown_heat()->value(), 1);
    EXPECT_EQ(f->Text_heatName()->text(), "");
}

TEST_F(EventTest, RememberedFileMissing) {
    const std::string path = dir.file("gone.xml");
    Form_event_registration* f = load_with(path);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(env.prompter.last_message(), "Stored Event File name not found!\r\n" + path);
    EXPECT_EQ(g_Current_Event_File, "");
    EXPECT_FALSE(g_Event_File_Loaded);
    EXPECT_FALSE(f->Event_Open());
    // The key keeps the path, so the next start says it again.
    EXPECT_EQ(key("current_event_file"), path);
}

TEST_F(EventTest, RememberedFileInvalid) {
    for (const char* bytes : {"", "<Kestrune_event_file><event_name>x</Kestrune_event_file>"}) {
        const std::string path = dir.file("bad.xml");
        write_bytes(path, bytes);
        g_Event_File_Loaded = true;
        Form_event_registration* f = load_with(path);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(env.prompter.last_message(), "Invalid Event File! bad.xml");
        EXPECT_FALSE(g_Event_File_Loaded);
        EXPECT_TRUE(f->Event_Open());
        EXPECT_EQ(f->Event_name(), "");
        // Unloading writes nothing over the refused file.
        Form_event_registration::Unload();
        EXPECT_EQ(read_bytes(path), bytes);
        env.prompter.clear();
    }
}

TEST_F(EventTest, AccessorsWhileNoFileIsOpen) {
    const std::string path = dir.file("spring.xml");
    write_bytes(path, small_event_file());
    Form_event_registration* f = load_with(path);
    f->item_close_event_file_Click();
    EXPECT_FALSE(f->Event_Open());
    EXPECT_EQ(f->Event_name(), "");
    EXPECT_EQ(f->Heat_Name(2), "");
    EXPECT_EQ(f->Heat_Length(2), "");
    // The dog names come from the empty skeleton the close leaves.
    EXPECT_EQ(f->Reg_Dog_Name(2, 1), "");
    EXPECT_EQ(key("current_event_file"), "N/A");
}

TEST_F(EventTest, UnloadSavesOnlyWhenChanged) {
    const std::string path = dir.file("spring.xml");
    const std::string original = small_event_file();
    write_bytes(path, original);
    Form_event_registration* f = load_with(path);
    const ino_t before = ktest::inode_of(path);
    Form_event_registration::Unload();
    EXPECT_EQ(Form_event_registration::Loaded(), nullptr);
    EXPECT_EQ(read_bytes(path), original);
    EXPECT_EQ(ktest::inode_of(path), before);  // not even rewritten

    f = Form_event_registration::Load();
    ASSERT_NE(f, nullptr);
    f->Text_dog_name(1)->setText("Zo\xC3\xAB \xE2\x82\xAC");  // Zoë €
    EXPECT_TRUE(f->Document_Changed());
    Form_event_registration::Unload();
    const std::string saved = read_bytes(path);
    EXPECT_NE(saved.find("<dog_name>Zo\xEB &#8364;</dog_name>"), std::string::npos);
    EXPECT_NE(ktest::inode_of(path), before);  // replaced by a renamed temporary file
    EXPECT_TRUE(reports.empty());

    // Loaded again, the name reads back as it was typed.
    f = Form_event_registration::Load();
    EXPECT_EQ(f->Reg_Dog_Name(1, 1), "Zo\xC3\xAB \xE2\x82\xAC");
}

TEST_F(EventTest, ReadOnlyFileIsSaidAtEverySaveWithEditsAndOnceMoreAtUnload) {
    const std::string path = dir.file("locked.xml");
    const std::string original = small_event_file();
    write_bytes(path, original);
    ::chmod(path.c_str(), 0444);
    Form_event_registration* f = load_with(path);
    // Nothing to save yet: nothing to say.
    EXPECT_TRUE(f->XML_to_File());
    EXPECT_EQ(env.prompter.messages(), 0);

    const std::string told = "Event file is Read-Only!\r\n" + path;
    f->Text_dog_name(2)->setText("Bravo");
    EXPECT_FALSE(f->XML_to_File());
    EXPECT_FALSE(f->XML_to_File());
    EXPECT_FALSE(f->XML_to_File());
    EXPECT_EQ(env.prompter.messages(), 3);
    // The window unloading at the end of the run tries once more, and says so.
    Form_event_registration::Unload();
    ASSERT_EQ(env.prompter.messages(), 4);
    for (const auto& c : env.prompter.calls) EXPECT_EQ(c.text, told);
    EXPECT_EQ(read_bytes(path), original);
    ::chmod(path.c_str(), 0644);
}

TEST_F(EventTest, FailedSaveKeepsTheOldFileAndTheEdits) {
    const std::string sub = dir.file("sub");
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    const std::string path = sub + "/spring.xml";
    write_bytes(path, small_event_file());
    Form_event_registration* f = load_with(path);
    f->Text_dog_name(1)->setText("Kept");
    // The folder turns into something a file cannot be written in.
    ASSERT_EQ(::rename(sub.c_str(), (sub + ".moved").c_str()), 0);
    write_bytes(sub, "not a folder");
    EXPECT_FALSE(f->XML_to_File());
    EXPECT_FALSE(f->XML_to_File());  // told once per change
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].location, "XML_to_File of Form Form_event_registration");
    EXPECT_TRUE(f->Document_Changed());
    // Once the folder is back, the next save writes the edits.
    ::unlink(sub.c_str());
    ASSERT_EQ(::rename((sub + ".moved").c_str(), sub.c_str()), 0);
    EXPECT_TRUE(f->XML_to_File());
    EXPECT_NE(read_bytes(path).find("<dog_name>Kept</dog_name>"), std::string::npos);
}

// An event file declared UTF-8, as a text editor writes it: the window shows and answers
// every name letter for letter, and its save writes UTF-8 under that same declaration.
TEST_F(EventTest, AFileDeclaredUtf8IsShownAndSavedLetterForLetter) {
    namespace L = ktest::letters;
    const std::string prolog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    const std::string path = dir.file("fr\xC3\xBChjahr.xml");
    write_bytes(path, ktest::encoded_event_file(prolog, "Fr\xC3\xBChjahrs-Cup",
                                                {L::utf8.mueller, L::utf8.aero, L::utf8.lukasz, L::utf8.zoe, "", ""}));
    Form_event_registration* f = load_with(path);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(g_Event_File_Loaded);
    EXPECT_EQ(env.prompter.messages(), 0);
    EXPECT_EQ(f->Event_name(), "Frühjahrs-Cup");
    EXPECT_EQ(f->Text_event_name()->text(), QStringLiteral(u"Frühjahrs-Cup"));
    const QString shown[4] = {QStringLiteral(u"Müller's Flöckchen"), QStringLiteral(u"Ærø Blå"),
                              QStringLiteral(u"Łukasz Żółw"), QStringLiteral(u"Zoë & <Co>")};
    const std::string answered[4] = {L::mueller, L::aero, L::lukasz, L::zoe};
    for (int b = 1; b <= 4; ++b) {
        EXPECT_EQ(f->Text_dog_name(b)->text(), shown[b - 1]) << "box " << b;
        EXPECT_EQ(f->Reg_Dog_Name(1, b), answered[b - 1]) << "box " << b;
    }
    // Typed names go into the file as UTF-8, under the file's own declaration.
    f->Text_dog_name(5)->setText(QStringLiteral(u"€ 🐕 Ž"));
    f->Text_dog_name(6)->setText(shown[0]);
    Form_event_registration::Unload();
    EXPECT_EQ(read_bytes(path),
              ktest::encoded_event_file(prolog, "Fr\xC3\xBChjahrs-Cup",
                                        {L::utf8.mueller, L::utf8.aero, L::utf8.lukasz, L::utf8.zoe, L::utf8.edit,
                                         L::utf8.mueller}));
    EXPECT_TRUE(reports.empty());
}

// A file whose text cannot be read as it declares: the message names the file and says
// why; the file stays as it is through edits and the unload, whether it was remembered or
// chosen with the open command.
TEST_F(EventTest, AFileThatCannotBeReadAsItDeclaresIsRefusedAndLeftAsItIs) {
    const std::string body = ktest::encoded_event_file("", "Cup", {"M\xFCller"});
    const struct {
        const char* what;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"koi8-r\"?>\r\n" + body,
         "Invalid Event File! bad.xml\r\nits encoding \"koi8-r\" is not known"},
        {"not UTF-8", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + body,
         "Invalid Event File! bad.xml\r\nthe byte 0xFC on line 2 is not UTF-8 text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("bad.xml");
        write_bytes(path, c.bytes);
        g_Event_File_Loaded = true;
        Form_event_registration* f = load_with(path);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(env.prompter.last_message(), c.message);
        EXPECT_FALSE(g_Event_File_Loaded);
        EXPECT_EQ(f->Reg_Dog_Name(1, 1), "");
        f->Text_dog_name(1)->setText("Typed");
        Form_event_registration::Unload();
        EXPECT_EQ(read_bytes(path), c.bytes);

        // The same file chosen with the open command while a good file is open.
        const std::string good = dir.file("good.xml");
        write_bytes(good, small_event_file());
        f = load_with(good);
        env.prompter.clear();
        answer_dialog(path);
        f->item_open_event_file_Click();
        EXPECT_EQ(env.prompter.last_message(), c.message);
        EXPECT_FALSE(g_Event_File_Loaded);
        EXPECT_EQ(f->Reg_Dog_Name(1, 1), "");
        f->Text_dog_name(1)->setText("Typed");
        Form_event_registration::Unload();
        EXPECT_EQ(read_bytes(path), c.bytes);
        EXPECT_EQ(read_bytes(good), small_event_file());
        env.prompter.clear();
    }
    EXPECT_TRUE(reports.empty());
}

// A name of 255 characters beyond 16 bits (510 UTF-16 units) from a file made elsewhere:
// its box shows it whole, and typing past it stores it as it was.
TEST_F(EventTest, ALongNameOfLettersBeyondSixteenBitsIsShownAndKeptWhole) {
    std::string dogs;
    for (int i = 0; i < 255; ++i) dogs += "\xF0\x9F\x90\x95";
    const std::string path = dir.file("dogs.xml");
    write_bytes(path, ktest::encoded_event_file("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", "Cup", {dogs, "", "", "", "", ""}));
    Form_event_registration* f = load_with(path);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Text_dog_name(1)->text(), QString::fromStdString(dogs));
    f->Text_dog_name(1)->setText(QString::fromStdString(dogs + "x"));
    EXPECT_EQ(f->Text_dog_name(1)->text(), QString::fromStdString(dogs));
    EXPECT_EQ(f->Reg_Dog_Name(1, 1), dogs);
    f->Text_dog_name(2)->setText("Bravo");
    Form_event_registration::Unload();
    EXPECT_TRUE(read_bytes(path) == ktest::encoded_event_file("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n",
                                                              "Cup", {dogs, "Bravo", "", "", "", ""}));
}

}  // namespace
}  // namespace kestrune
