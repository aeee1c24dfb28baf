// The dog-name import: the reader alone over a table of files, then the menu command on an
// open event file.
#include <QLineEdit>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/settings.h"
#include "events/event_document.h"
#include "events/form_event_registration.h"
#include "events/import_dogs.h"
#include "tests/events/event_fixture.h"

namespace kestrune {
namespace {

using ktest::EventTest;
using ktest::read_bytes;
using ktest::write_bytes;

// "heat/box=name" for every name, then "E<line>" when the file was refused.
std::string outline(const Import_Result& r) {
    std::string s;
    for (const Import_Step& st : r.steps) {
        // Only Name steps are written, each as "heat/box=name" followed by a blank, so the first
        // table case gives "7/1=A 7/3=C 7/4=D 7/5=E " and a step of any other kind adds nothing.
        if (st.kind != Import_Step::Kind::Name) continue;
        s.append(std::to_string(st.heat)).append("/").append(std::to_string(st.box));
        s.append("=").append(st.name).append(" ");
    }
    if (r.error) s.append("E").append(std::to_string(r.error_line));
    return s;
}

// Each case is parsed on its own by Parse_Import, and its outline is compared with the expected
// text under the case's name.
TEST(ImportReader, Table) {
    const struct {
        const char* name;
        std::string bytes;
        const char* expected;
    } cases[] = {
        {"the example", "Start 7\r\nA\r\n\r\nC\r\nD\r\nE\r\n", "7/1=A 7/3=C 7/4=D 7/5=E "},
        {"LF ends", "Start 7\nA\n\nC\n", "7/1=A 7/3=C "},
        {"CR ends", "Start 7\rA\r\rC", "7/1=A 7/3=C "},
        {"three digits after a blank", "Start 100\nX\n", "100/1=X "},
        {"three digits", "Start100\nX\n", "100/1=X "},
        {"blanks and tabs skipped", "Start \t 12\n  Spaced Name \t\n", "12/1=Spaced Name "},
        {"anywhere in the line", "== Start 3 ==\nX\n", "3/1=X "},
        {"lower case is a name", "Start 1\nstart 3\n", "1/1=start 3 "},
        {"boxes 7 and 8", "Start 2\n1\n2\n3\n4\n5\n6\n7\n8\n", "2/1=1 2/2=2 2/3=3 2/4=4 2/5=5 2/6=6 2/7=7 2/8=8 "},
        {"blank lines past box 8", "Start 2\n1\n2\n3\n4\n5\n6\n7\n8\n\n\n", "2/1=1 2/2=2 2/3=3 2/4=4 2/5=5 2/6=6 2/7=7 2/8=8 "},
        {"blank lines before the first heat", "\n\nStart 1\nA\n", "1/1=A "},
        {"two heats", "Start 1\nA\nStart 2\n\nB\n", "1/1=A 2/2=B "},
        {"empty file", "", ""},
        {"ninth name", "Start 2\n1\n2\n3\n4\n5\n6\n7\n8\nNine\n", "E10"},
        {"name before any heat", "Alpha\nStart 1\n", "E1"},
        {"no number", "Start\nA\n", "E1"},
        {"letters after Start", "Start here\nA\n", "E1"},
        {"heat 0", "Start 1\nA\nStart 0\nB\n", "E3"},
        {"heat 101", "Start 101\nB\n", "E1"},
        {"a huge number", "Start 99999999999999999999\nB\n", "E1"},
        {"Windows-1252", "Start 1\nZo\xEB \x80\n", "1/1=Zo\xC3\xAB \xE2\x82\xAC "},
        {"UTF-8 with a mark", "\xEF\xBB\xBFStart 1\nZo\xC3\xAB\n", "1/1=Zo\xC3\xAB "},
        {"long name capped", "Start 1\n" + std::string(300, 'n') + "\n", ""},
    };
    for (const auto& c : cases) {
        const Import_Result r = Parse_Import(c.bytes);
        // The capped case cannot be spelled in the table, so it is checked by hand and its empty
        // expected text is not used: the second step holds the name, cut from 300 'n's to 255.
        if (std::string(c.name) == "long name capped") {
            ASSERT_EQ(r.steps.size(), 2u);
            EXPECT_EQ(r.steps[1].name, std::string(255, 'n'));
            continue;
        }
        EXPECT_EQ(outline(r), c.expected) << c.name;
    }
    // The error names the line and shows it.
    const Import_Result r = Parse_Import("Start 2\nA\nB\nC\nD\nE\nF\nG\nH\nIndia\n");
    // The message gives the line, the limit of 8, the heat and the refused line in quotes; a
    // refused parse keeps no steps at all, not even the eight names A to H before it.
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(*r.error, "Line 10: more than 8 dog names in heat 2 (\"India\")");
    EXPECT_TRUE(r.steps.empty());
}

class ImportCommand : public EventTest {
protected:
    // Builds the whole event file through Event_Document, so heat 7 exists. The window is loaded
    // from the settings and then shown.
    Form_event_registration* open_small() {
        // A whole event file: 100 heats of 8 boxes.
        path = dir.file("spring.xml");
        Event_Document d;
        d.Create_Skeleton("2026-05-01 09:00:00");
        d.Write("//event_name", "Spring Cup");
        write_bytes(path, d.Serialize());
        Form_event_registration* f = load_with(path);
        f->show();
        return f;
    }
    // Every call writes the same dogs.txt in the temporary folder, replacing what an earlier call
    // put there.
    std::string import_file(const std::string& bytes) {
        const std::string p = dir.file("dogs.txt");
        write_bytes(p, bytes);
        return p;
    }
    std::string path;
};

TEST_F(ImportCommand, StoresTheNamesAndReportsTheCount) {
    Form_event_registration* f = open_small();
    // Box 2 of heat 7 is filled before the import; the blank third line of the import leaves that
    // box as it is, so "Kept" stays and only A, C, D and E are counted.
    f->Document().Write(Event_Document::Path_dog(7, 2), "Kept");
    answer_dialog(import_file("Start 7\r\nA\r\n\r\nC\r\nD\r\nE\r\n"));
    f->item_import_dog_names_Click();
    EXPECT_EQ(env.prompter.last_message(), "4 Dogs imported!");
    EXPECT_EQ(dialog_filter, "Text (*.txt)");
    // With no folder stored yet the dialog starts in the home folder.
    ASSERT_NE(std::getenv("HOME"), nullptr);
    EXPECT_EQ(dialog_folder, std::getenv("HOME"));
    EXPECT_EQ(f->Reg_Dog_Name(7, 1), "A");
    EXPECT_EQ(f->Reg_Dog_Name(7, 2), "Kept");
    EXPECT_EQ(f->Reg_Dog_Name(7, 3), "C");
    EXPECT_EQ(f->Reg_Dog_Name(7, 5), "E");
    // After the import the window shows the imported heat, and both the spin box and box 1's text
    // follow it.
    EXPECT_EQ(f->Reg_Heat(), 7);
    EXPECT_EQ(f->UpDown_heat()->value(), 7);
    EXPECT_EQ(f->Text_dog_name(1)->text(), "A");
    // The chosen file's folder is stored with a trailing slash, and later dialogs start there.
    EXPECT_EQ(key("importdir"), dir.path() + "/");
    // Not saved by the import; the next save writes them.
    EXPECT_EQ(read_bytes(path).find("<dog_name>C</dog_name>"), std::string::npos);
    EXPECT_TRUE(f->XML_to_File());
    EXPECT_NE(read_bytes(path).find("<dog_name>C</dog_name>"), std::string::npos);
}

TEST_F(ImportCommand, AFailedImportChangesNothing) {
    Form_event_registration* f = open_small();
    answer_dialog(import_file("Start 3\nAlpha\nStart 4\n1\n2\n3\n4\n5\n6\n7\n8\n9\n"));
    f->item_import_dog_names_Click();
    EXPECT_EQ(env.prompter.last_message(),
              "Ivalid import file format!\r\nLine 12: more than 8 dog names in heat 4 (\"9\")");
    EXPECT_EQ(f->Reg_Dog_Name(3, 1), "");
    EXPECT_EQ(f->Reg_Dog_Name(4, 1), "");
    // The refused import leaves the document unchanged, so there is nothing for a later save to
    // write.
    EXPECT_FALSE(f->Document_Changed());
}

TEST_F(ImportCommand, EmptyFileCancelAndNoEventFile) {
    Form_event_registration* f = open_small();
    // An empty import file is accepted and reports a count of zero rather than an error.
    answer_dialog(import_file(""));
    f->item_import_dog_names_Click();
    EXPECT_EQ(env.prompter.last_message(), "0 Dogs imported!");

    // Cancelled: "importdir" is left alone.
    Write_INI("Settings", "importdir", "/somewhere/", g_ini_File_Path);
    // An empty answer cancels the dialog; the dialog still opened in the stored folder.
    answer_dialog("");
    f->item_import_dog_names_Click();
    EXPECT_EQ(key("importdir"), "/somewhere/");
    EXPECT_EQ(dialog_folder, "/somewhere/");

    // No event file: refused before the dialog.
    f->item_close_event_file_Click();
    // The counter is reset so that the check below shows that no dialog was opened once the file
    // was closed.
    dialogs = 0;
    f->item_import_dog_names_Click();
    EXPECT_EQ(env.prompter.last_message(), "No valid Event File open!\r\nImport not possible");
    EXPECT_EQ(dialogs, 0);
}

// An event file whose text cannot be read in the encoding it declares takes no import: it
// is refused before the dialog, as a file that is not valid, and stays as it is.
TEST_F(ImportCommand, AnEventFileThatCannotBeReadAsItDeclaresTakesNoImport) {
    const std::string path = dir.file("koi.xml");
    const std::string bytes =
        "<?xml version=\"1.0\" encoding=\"koi8-r\"?>\r\n" + ktest::encoded_event_file("", "Cup", {"Alpha"});
    write_bytes(path, bytes);
    Form_event_registration* f = load_with(path);
    // The dialog is primed with a valid import, so a count of zero shows the refusal came before
    // the dialog, not from the import file.
    answer_dialog(import_file("Start 1\r\nBravo\r\n"));
    dialogs = 0;
    f->item_import_dog_names_Click();
    EXPECT_EQ(env.prompter.last_message(), "No valid Event File open!\r\nImport not possible");
    EXPECT_EQ(dialogs, 0);
    // Unloading writes nothing, so the file keeps its original bytes, declaration included.
    Form_event_registration::Unload();
    EXPECT_EQ(ktest::read_bytes(path), bytes);
}

}  // namespace
}  // namespace kestrune
