#pragma once
// Fixture of the event-file tests: fake clock and recording prompter, a temporary settings
// file and event folder, an error recorder, and the program-wide event values restored.
#include <QApplication>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/errors.h"
#include "core/globals.h"
#include "core/settings.h"
#include "events/form_event_registration.h"
#include "events/form_kestrune_speakercard.h"
#include "tests/support/fixtures.h"
#include "tests/support/test_scope.h"

namespace kestrune::ktest {

inline void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

inline std::string read_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline ino_t inode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A small event file written byte by byte: declaration, root, the event's name and day,
// and heats 1 to 3 (heat 2 with a name, length, start time and dogs 1, 3 and 8).
inline std::string small_event_file(const std::string& event_name = "Spring Cup",
                                    const std::string& day = "Saturday") {
    std::string s = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<Kestrune_event_file>";
    s += "<event_name>" + event_name + "</event_name><event_date/><event_day>" + day + "</event_day><event_venue/>";
    for (int h = 1; h <= 3; ++h) {
        s += "<heat id=\"" + std::to_string(h) + "\">";
        if (h == 2)
            s += "<heat_time>13:35</heat_time><heat_length>480</heat_length><heat_description/>"
                 "<heat_name>Puppy final</heat_name>";
        else
            s += "<heat_time></heat_time><heat_length></heat_length><heat_description/><heat_name/>";
        for (int b = 1; b <= 8; ++b) {
            std::string dog;
            if (h == 2 && b == 1) dog = "Alpha";
            if (h == 2 && b == 3) dog = "Charlie";
            if (h == 2 && b == 8) dog = "Hotel";
            s += "<box id=\"" + std::to_string(b) + "\"><dog_name>" + dog +
                 "</dog_name><dog_weight/><dog_heat_time/><dog_heat_rank/><dog_heat_split_time/>"
                 "<dog_heat_split_rank/></box>";
        }
        s += "</heat>";
    }
    s += "</Kestrune_event_file>\r\n";
    return s;
}

// An event file written byte by byte in whatever encoding the caller spells its texts in:
// `prolog` as it stands (byte order mark, declaration and its line end, or nothing), the
// root with the event's name, and heat 1 whose boxes 1 to 6 hold `dogs` (bytes as they are
// in the file; "" for an empty box). Empty elements are written "<x/>" and nothing stands
// between two elements, so a file the program reads and saves unchanged is these very bytes.
inline std::string encoded_event_file(const std::string& prolog, const std::string& event_name,
                                      const std::vector<std::string>& dogs) {
    auto element = [](const std::string& name, const std::string& text) {
        return text.empty() ? "<" + name + "/>" : "<" + name + ">" + text + "</" + name + ">";
    };
    std::string s = prolog + "<Kestrune_event_file>" + element("event_name", event_name) +
                    "<event_date/><event_day/><event_venue/><heat id=\"1\"><heat_time/><heat_length/>"
                    "<heat_description/><heat_name/>";
    for (size_t b = 0; b < dogs.size(); ++b)
        s += "<box id=\"" + std::to_string(b + 1) + "\">" + element("dog_name", dogs[b]) + "<dog_weight/></box>";
    return s + "</heat></Kestrune_event_file>\r\n";
}

// Names with letters beyond ASCII, and the bytes they are in each encoding's files,
// spelled out byte by byte.
namespace letters {
inline const std::string mueller = "Müller's Flöckchen", aero = "Ærø Blå", lukasz = "Łukasz Żółw", zoe = "Zoë & <Co>";
// Written into box 5 by the tests: the euro sign, a dog beyond the 16-bit range, Z caron.
inline const std::string edit = "€ 🐕 Ž";
struct In {
    std::string mueller, aero, lukasz, zoe, edit;
};
inline const In utf8{"M\xC3\xBCller's Fl\xC3\xB6" "ckchen", "\xC3\x86r\xC3\xB8 Bl\xC3\xA5",
              "\xC5\x81ukasz \xC5\xBB\xC3\xB3\xC5\x82w", "Zo\xC3\xAB &amp; &lt;Co&gt;",
              "\xE2\x82\xAC \xF0\x9F\x90\x95 \xC5\xBD"};
inline const In latin1{"M\xFCller's Fl\xF6" "ckchen", "\xC6r\xF8 Bl\xE5", "&#321;ukasz &#379;\xF3&#322;w",
                "Zo\xEB &amp; &lt;Co&gt;", "&#8364; &#128021; &#381;"};
inline const In cp1252{latin1.mueller, latin1.aero, latin1.lukasz, latin1.zoe, "\x80 &#128021; \x8E"};
}  // namespace letters

class EventTest : public ::testing::Test {
protected:
    void TearDown() override {
        Form_event_registration::set_Display_Heat_Data(nullptr);
        set_open_file_dialog(nullptr);
        if (auto* c = Form_Kestrune_SpeakerCard::Loaded()) c->close();
        if (auto* f = Form_event_registration::Loaded()) f->close();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Remembers the event file in the settings and loads the window hidden.
    Form_event_registration* load_with(const std::string& path) {
        Write_INI("Settings", "current_event_file", path, g_ini_File_Path);
        return Form_event_registration::Load();
    }
    // Answers the next open-file dialog with this path ("" = cancel) and keeps what it was asked.
    void answer_dialog(const std::string& path) {
        set_open_file_dialog([this, path](QWidget*, const std::string& title, const std::string& folder,
                                          const std::string& filter) {
            dialog_title = title;
            dialog_folder = folder;
            dialog_filter = filter;
            ++dialogs;
            return path;
        });
    }
    std::string key(const std::string& name) { return Read_INI("Settings", name, g_ini_File_Path, ""); }

    // First member, so it ends last: errors travel to the test (traps not armed).
    test::Program_Scope scope{{.traps_armed = false}};
    test::Program_Scope& env = scope;
    std::vector<ErrorReportArgs>& reports = scope.errors.reports;
    TempDir dir;
    std::string dialog_title, dialog_folder, dialog_filter;
    int dialogs = 0;
};

}  // namespace kestrune::ktest
