// Start-up and shut-down of the race window.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "capture/capture_hdmi.h"
#include "core/error_report.h"
#include "core/event_log.h"
#include "core/globals.h"
#include "core/settings.h"
#include "events/form_event_registration.h"
#include "core/hooks.h"
#include "imaging/picture_box.h"
#include "core/window_helpers.h"
#include "recording/video_file_handler.h"
#include "tests/events/event_fixture.h"
#include "tests/race/race_fixture.h"
#include "tests/support/file_access_checks.h"

namespace kestrune::ktest {
namespace {

namespace fs = std::filesystem;

void write_text(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string read_text(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST_F(RaceWindowTest, StartsWithTheVirtualKitAttachedDuringTheWait) {
    const uint32_t start = clock().tick();
    Form_Kestrune& w = load();
    EXPECT_TRUE(w.Load_Completed());
    EXPECT_TRUE(scope->errors.empty());
    EXPECT_TRUE(scope->exit_codes.empty());
    EXPECT_EQ(prompter().messages(), 0);
    EXPECT_EQ(uint32_t(g_Start_Mill), start);
    // The one-second pumped wait comes after the checks; the kit attached in it.
    EXPECT_GE(clock().tick() - uint32_t(g_Checks_Done_Mill), 1000u);
    EXPECT_TRUE(m_Phidget_Present);
    EXPECT_TRUE(w.Phidget_Attached());
    EXPECT_EQ(g_Phidget_Serial, "112233");
    ASSERT_TRUE(w.Has_Recording_Object());
    EXPECT_EQ(w.Recording_Object().ID_string(), "Public");
    EXPECT_TRUE(w.Capture_Engine());
    EXPECT_TRUE(w.Hook_Installed());
    EXPECT_FALSE(w.Camera_Unusable());
    EXPECT_EQ(g_Event_Files_Folder, app_data() + "/Kestrune Event Files/");
    EXPECT_EQ(w.pos(), QPoint(0, 0));
    EXPECT_EQ(w.Megabyte(), 1048576);
    // The source-selection window is loaded, hidden.
    ASSERT_NE(Form_select_Video::Loaded(), nullptr);
    EXPECT_FALSE(Form_select_Video::Loaded()->isVisible());
    // Room for the picture: the screen less the window frame and the "Set times" frame.
    EXPECT_GT(w.Max_Picture_Height(), 0);
    EXPECT_LE(w.Max_Picture_Height(), Screen_Height_Px());
}

// What each interface-kit backend does to the start-up.
struct KitCase {
    kit::Backend backend;
    std::vector<std::string> messages;  // message boxes, in order
    bool ends;                          // the process is ended at once
    bool present;
    bool attached;
};

class KitBackendTest : public RaceWindowTest, public ::testing::WithParamInterface<KitCase> {
protected:
    test::Program_Options options() const override {
        test::Program_Options o;
        o.kit = GetParam().backend;
        return o;
    }
};

TEST_P(KitBackendTest, ShowsItsMessagesAndEndsOrStarts) {
    const KitCase& c = GetParam();
    Form_Kestrune& w = load();
    EXPECT_EQ(message_texts(), c.messages);
    if (c.ends) {
        EXPECT_EQ(scope->exit_codes, std::vector<int>{1});
        // Nothing was set up or written: no source window, no recording object, no
        // settings file.
        EXPECT_EQ(Form_select_Video::Loaded(), nullptr);
        EXPECT_FALSE(w.Has_Recording_Object());
        EXPECT_FALSE(w.Capture_Engine());
        EXPECT_FALSE(fs::exists(ini()));
        EXPECT_FALSE(w.Load_Completed());
    } else {
        EXPECT_TRUE(scope->exit_codes.empty());
        EXPECT_TRUE(w.Load_Completed());
        EXPECT_EQ(m_Phidget_Present, c.present);
        EXPECT_EQ(w.Phidget_Attached(), c.attached);
        EXPECT_TRUE(w.Capture_Engine());
    }
    EXPECT_TRUE(scope->errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Backends, KitBackendTest,
    ::testing::Values(
        KitCase{kit::Backend::Absent, {"Phidget software error!"}, true, false, false},
        KitCase{kit::Backend::WrongVersion,
                {"Wrong Phidget versions found!\r\nThis Kestrune version needs version 2.1.8!\r\n"
                 "Found version:\r\nPhidget COM Library 2.1.6 - Phidget21 - Version 2.1.6 - "
                 "Kestrune virtual interface kit",
                 "Phidget software error!"},
                true, false, false},
        KitCase{kit::Backend::Unplugged, {}, false, true, false},
        KitCase{kit::Backend::Virtual, {}, false, true, true}),
    [](const ::testing::TestParamInfo<KitCase>& i) {
        switch (i.param.backend) {
        case kit::Backend::Absent: return std::string("Absent");
        case kit::Backend::WrongVersion: return std::string("WrongVersion");
        case kit::Backend::Unplugged: return std::string("Unplugged");
        case kit::Backend::Virtual: return std::string("Virtual");
        }
        return std::string("Other");
    });

TEST_F(RaceWindowTest, ASecondInstanceIsRefusedAndTheFirstKeepsItsLock) {
    fs::create_directories(app_data());
    Instance_Lock first;
    ASSERT_TRUE(first.Take(app_data()));
    Form_Kestrune& w = load();
    EXPECT_EQ(message_texts(), std::vector<std::string>{"A previous instance of Kestrune is running!"});
    EXPECT_EQ(scope->exit_codes, std::vector<int>{0});
    EXPECT_FALSE(w.isVisible());
    // Refused after the source window, the program values and the hook, before the checks
    // and the kit.
    EXPECT_NE(Form_select_Video::Loaded(), nullptr);
    EXPECT_TRUE(g_Init_Done);
    EXPECT_EQ(g_Checks_Done_Mill, 0);
    EXPECT_FALSE(w.Start_Box_Kit());
    EXPECT_FALSE(w.Capture_Engine());
    EXPECT_FALSE(w.Camera_Unusable());
    EXPECT_TRUE(first.Held());
    Instance_Lock another;
    EXPECT_FALSE(another.Take(app_data()));
}

// Another process that holds the lock file of a data folder, as a running copy of the
// program does, until this object ends.
class Lock_Holder_Process {
public:
    // read_only: the lock file is opened for reading only, as a copy does when it cannot
    // write it.
    explicit Lock_Holder_Process(const std::string& folder, bool read_only = false) {
        const std::string path = folder + "/Kestrune.lock";
        int ready[2], release[2];
        if (::pipe(ready) != 0) return;
        if (::pipe(release) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            // The child of a process with threads: plain system calls only.
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = read_only ? ::open(path.c_str(), O_RDONLY) : ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
            const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
            char c;
            while (::read(release[0], &c, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char ok = 'n';
        if (pid_ > 0 && ::read(ready[0], &ok, 1) == 1) holding_ = ok == 'y';
        ::close(ready[0]);
    }
    ~Lock_Holder_Process() {
        if (release_ >= 0) ::close(release_);  // the child ends, and its lock with it
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    Lock_Holder_Process(const Lock_Holder_Process&) = delete;
    Lock_Holder_Process& operator=(const Lock_Holder_Process&) = delete;
    bool holding() const { return holding_; }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool holding_ = false;
};

TEST_F(RaceWindowTest, ACopyRunningInAnotherProcessIsAPreviousInstance) {
    Lock_Holder_Process other(app_data());
    ASSERT_TRUE(other.holding());
    Form_Kestrune& w = load();
    EXPECT_EQ(message_texts(), std::vector<std::string>{"A previous instance of Kestrune is running!"});
    EXPECT_EQ(scope->exit_codes, std::vector<int>{0});
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.Capture_Engine());
    EXPECT_FALSE(Program_Instance_Lock().Held());
}

// A lock file left read-only (by a restore, say) still keeps a second copy off the data
// folder: the first copy locks it without writing, and a copy started while another holds
// it is refused, whichever of the two came first.
TEST_F(RaceWindowTest, AReadOnlyLockFileStillRefusesASecondCopy) {
    const std::string lock_file = app_data() + "/Kestrune.lock";
    write_text(lock_file, "");
    ASSERT_EQ(::chmod(lock_file.c_str(), 0444), 0);
    File_Access_Checks checks;  // the mode counts, also for root
    ASSERT_TRUE(checks.ok());
    ASSERT_EQ(::open(lock_file.c_str(), O_RDWR | O_CLOEXEC), -1);  // it cannot be written
    {
        // Another copy holds it: this one is refused.
        Lock_Holder_Process other(app_data(), /*read_only=*/true);
        ASSERT_TRUE(other.holding());
        load();
        EXPECT_EQ(message_texts(), std::vector<std::string>{"A previous instance of Kestrune is running!"});
        EXPECT_EQ(scope->exit_codes, std::vector<int>{0});
        EXPECT_FALSE(Program_Instance_Lock().Held());
    }
}

TEST_F(RaceWindowTest, AReadOnlyLockFileIsTakenAndAnotherCopyIsRefused) {
    const std::string lock_file = app_data() + "/Kestrune.lock";
    write_text(lock_file, "");
    ASSERT_EQ(::chmod(lock_file.c_str(), 0444), 0);
    File_Access_Checks checks;
    ASSERT_TRUE(checks.ok());
    ASSERT_EQ(::open(lock_file.c_str(), O_RDWR | O_CLOEXEC), -1);
    Form_Kestrune& w = load();
    // Taken without a word, and the program runs.
    EXPECT_TRUE(message_texts().empty()) << message_texts()[0];
    EXPECT_TRUE(scope->exit_codes.empty());
    EXPECT_TRUE(w.Load_Completed());
    EXPECT_TRUE(Program_Instance_Lock().Held());
    // A copy in another process cannot have it, nor another lock in this one.
    Lock_Holder_Process other(app_data(), /*read_only=*/true);
    EXPECT_FALSE(other.holding());
    Instance_Lock another;
    std::string problem;
    EXPECT_EQ(another.Try_Take(app_data(), problem), Instance_Lock::Result::Held_Elsewhere) << problem;
    EXPECT_EQ(read_text(lock_file), "");
    w.close();
}

// What a start-up with an unusable data folder says: what is wrong with the folder, first
// and once; after it only the settings writes' own messages, each naming the settings file.
void expect_folder_said_once_then_settings_writes(const std::vector<std::string>& texts, const std::string& said,
                                                  const std::string& settings_file) {
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], said);
    for (size_t i = 1; i < texts.size(); ++i)
        EXPECT_EQ(texts[i].rfind("Writing to INI file failed! Path = " + settings_file + "\n Error = ", 0), 0u)
            << texts[i];
}

// The ways a data folder can refuse the lock file without another copy running.
enum class Spoiled { Lock_Path_Is_A_Folder, Folder_Not_Writable, Folder_Of_Another_User };

struct Spoiled_Case {
    Spoiled how;
    const char* name;
    int reason;  // what the system answers the lock file's open
};

class UnusableLockFileTest : public RaceWindowTest, public ::testing::WithParamInterface<Spoiled_Case> {};

TEST_P(UnusableLockFileTest, StartsWithoutTheLockSaysOnceWhatIsWrongAndTheCameraWorks) {
    const Spoiled_Case& c = GetParam();
    const std::string folder = app_data();
    // The settings hold the bitness values already: the start-up reads them.
    write_text(ini(), "[Settings]\r\nosbitness=64\r\ncpubitness=64\r\n");
    struct stat was {};
    ASSERT_EQ(::stat(folder.c_str(), &was), 0);
    struct Mend {
        std::string folder;
        struct stat was;
        ~Mend() {
            ::chmod(folder.c_str(), was.st_mode & 07777);
            if (::chown(folder.c_str(), was.st_uid, was.st_gid) != 0) {
            }
        }
    } mend{folder, was};
    switch (c.how) {
    case Spoiled::Lock_Path_Is_A_Folder:
        ASSERT_TRUE(fs::create_directory(folder + "/Kestrune.lock"));
        break;
    case Spoiled::Folder_Not_Writable:
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        break;
    case Spoiled::Folder_Of_Another_User:
        if (::chown(folder.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "the folder cannot be given to another user here";
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        break;
    }

    File_Access_Checks checks;  // the folder's permissions count, also for root
    ASSERT_TRUE(checks.ok());
    Form_Kestrune& w = load();
    const std::string said = "The lock file " + folder + "/Kestrune.lock cannot be used (" +
                             std::strerror(c.reason) + "): a second copy of Kestrune started on this data folder would not be refused.";
    expect_folder_said_once_then_settings_writes(message_texts(), said, ini());
    EXPECT_TRUE(scope->exit_codes.empty());
    EXPECT_TRUE(w.Load_Completed());
    EXPECT_FALSE(Program_Instance_Lock().Held());
    ASSERT_TRUE(w.Capture_Engine());
    EXPECT_FALSE(w.Camera_Unusable());

    // The window's commands work: the camera starts and stops.
    w.show();
    auto* start = w.findChild<QPushButton*>(QStringLiteral("Command_start_camera"));
    ASSERT_NE(start, nullptr);
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_TRUE(w.Capture_Engine()->Camera_Running());
    EXPECT_TRUE(scope->errors.empty()) << scope->errors.last().description;
    const std::vector<std::string> texts = message_texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), said), 1);
}

INSTANTIATE_TEST_SUITE_P(
    DataFolders, UnusableLockFileTest,
    ::testing::Values(Spoiled_Case{Spoiled::Lock_Path_Is_A_Folder, "LockPathIsAFolder", EISDIR},
                      Spoiled_Case{Spoiled::Folder_Not_Writable, "FolderNotWritable", EACCES},
                      Spoiled_Case{Spoiled::Folder_Of_Another_User, "FolderOfAnotherUser", EACCES}),
    [](const ::testing::TestParamInfo<Spoiled_Case>& i) { return std::string(i.param.name); });

// Every name below the folder, as its bytes are.
std::vector<std::string> names_below(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder)) names.push_back(e.path().native());
    return names;
}

// A data home named in Latin-1 bytes, as older systems and mounted disks have it: the
// settings and the event file stored there are read at start-up, and what the program
// writes (settings, a new event file, the logs) goes there too; no look-alike folder with
// a replacement character in its name is made.
TEST_F(RaceWindowTest, ADataFolderNamedInBytesThatAreNotUtf8IsUsedAsItIs) {
    TempDir home;
    const std::string latin1 = home.file("l\xE4ufe");  // "läufe" in Latin-1
    setenv("XDG_DATA_HOME", (latin1 + "/share").c_str(), 1);  // the scope puts it back
    const std::string folder = latin1 + "/share/Kestrune";
    const std::string events = folder + "/Kestrune Event Files/";
    TempDir captures;
    write_text(events + "Cup.xml", small_event_file("Cup of the Week", "1"));
    write_text(folder + "/Kestrune_HDMI.ini", "[Settings]\nsave_folder=" + captures.path() +
                                                  "\ncurrent_event_file=" + events + "Cup.xml\nHeat_ID=7\n");

    Form_Kestrune& w = load();
    EXPECT_TRUE(w.Load_Completed());
    EXPECT_EQ(g_AppData_Folder, folder);
    EXPECT_EQ(g_ini_File_Path, folder + "/Kestrune_HDMI.ini");
    EXPECT_EQ(g_Event_Files_Folder, events);
    EXPECT_EQ(w.Capture_Folder(), captures.path());
    EXPECT_EQ(w.UpDown_heat->value(), 7);
    EXPECT_TRUE(g_Event_File_Loaded);
    EXPECT_EQ(w.Label_event->text(), "Cup of the Week");

    // What the program writes goes to the same folder.
    Write_INI("Settings", "Heat_ID", "8", g_ini_File_Path);
    EXPECT_NE(read_text(folder + "/Kestrune_HDMI.ini").find("Heat_ID=8\n"), std::string::npos);
    Form_event_registration* reg = Form_event_registration::Loaded();
    ASSERT_NE(reg, nullptr);
    reg->Text_event_name()->setText("Derby");
    reg->Text_day()->setText("2");
    QAction* create = reg->findChild<QAction*>(QStringLiteral("item_create_file"));
    ASSERT_NE(create, nullptr);
    create->trigger();
    EXPECT_EQ(g_Current_Event_File, events + "Derby2.xml");
    EXPECT_NE(read_text(events + "Derby2.xml").find("<event_name>Derby</event_name>"), std::string::npos);
    EXPECT_EQ(Read_INI("Settings", "current_event_file", g_ini_File_Path, ""), events + "Derby2.xml");
    Write_Eventlog("a line of the event log");
    EXPECT_NE(read_text(folder + "/Kestrune_eventlog.txt").find("a line of the event log"), std::string::npos);
    Error_Report report;
    report.line[1] = "a line of the error log";
    EXPECT_TRUE(Save_Error_Log(report, ""));
    EXPECT_NE(read_text(folder + "/Kestrune_errlog.txt").find("a line of the error log"), std::string::npos);

    for (const std::string& name : names_below(home.path()))
        EXPECT_EQ(name.find("\xEF\xBF\xBD"), std::string::npos) << name;
    EXPECT_TRUE(scope->errors.empty()) << scope->errors.last().description;
}

// The capture folder chosen is the one the next start uses: one whose name ends in a blank
// (with a twin without it beside it), named in 3-byte letters past 511 bytes.
TEST_F(RaceWindowTest, TheCaptureFolderIsReadBackAsItWasChosen) {
    TempDir captures;
    std::string letters;
    for (int i = 0; i < 70; ++i) letters += "\xE3\x83\xAB";  // 210 bytes
    // Past 630 bytes in letters of 3 bytes, ending in a blank.
    const std::string folder = captures.path() + "/" + letters + "/" + letters + "/" + letters + "/Rennen 2026 ";
    fs::create_directories(folder);
    fs::create_directories(folder.substr(0, folder.size() - 1));  // the twin without the blank
    Write_INI("Settings", "save_folder", folder, ini());
    Form_Kestrune& w = load();
    EXPECT_EQ(w.Capture_Folder(), folder);
    EXPECT_EQ(prompter().messages(), 0);
}

TEST_F(RaceWindowTest, ADataFolderThatCannotBeMadeIsSaidOnceAndTheStartUpGoesOnWithoutIt) {
    TempDir home;
    const std::string blocker = home.file("not-a-folder");
    write_text(blocker, "x");
    setenv("XDG_DATA_HOME", blocker.c_str(), 1);  // the scope puts it back
    const std::string folder = blocker + "/Kestrune";
    Form_Kestrune& w = load();

    const std::string said =
        "The data folder " + folder + " cannot be made (" + folder + ": " + std::strerror(ENOTDIR) + ").";
    // The bitness values cannot be stored: their writes say so after it.
    EXPECT_GE(message_texts().size(), 3u);
    expect_folder_said_once_then_settings_writes(message_texts(), said, folder + "/Kestrune_HDMI.ini");
    EXPECT_TRUE(scope->exit_codes.empty());
    EXPECT_TRUE(scope->errors.empty()) << scope->errors.last().description;
    EXPECT_TRUE(g_Init_Done);
    EXPECT_EQ(g_AppData_Folder, folder);
    EXPECT_EQ(g_Event_Files_Folder, folder + "/Kestrune Event Files/");
    EXPECT_TRUE(w.Load_Completed());
    ASSERT_TRUE(w.Capture_Engine());
    EXPECT_FALSE(w.Camera_Unusable());

    // "Start camera" starts the camera (no "Object required").
    w.show();
    auto* start = w.findChild<QPushButton*>(QStringLiteral("Command_start_camera"));
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(start->isEnabled());
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_TRUE(w.Capture_Engine()->Camera_Running());
    EXPECT_TRUE(scope->errors.empty()) << scope->errors.last().description;
}

TEST_F(RaceWindowTest, TheExitSaysOnceMoreThatTheReadOnlyEventFileDidNotTakeTheEdits) {
    const std::string path = app_data() + "/locked.xml";
    const std::string original = small_event_file();
    write_text(path, original);
    write_text(ini(), "[Settings]\r\ncurrent_event_file=" + path + "\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    Form_Kestrune& w = load();
    ASSERT_TRUE(message_texts().empty());
    Form_event_registration* reg = Form_event_registration::Loaded();
    ASSERT_NE(reg, nullptr);
    reg->Text_dog_name(1)->setText("Zulu");
    const std::string told = "Event file is Read-Only!\r\n" + path;
    EXPECT_FALSE(reg->XML_to_File());
    EXPECT_EQ(message_texts(), std::vector<std::string>{told});
    w.show();
    w.Exit_Program();
    EXPECT_EQ(message_texts(), (std::vector<std::string>{told, told}));
    EXPECT_EQ(read_text(path), original);
    ::chmod(path.c_str(), 0644);
}

// A copy of the program killed while it saved the settings or the event file left the
// temporary of that save beside it; the next start-up, once it holds the instance lock,
// removes them. The operator's own files beside the settings and the event file, whatever
// their names, stay through the start-up, a save of the event file and a settings write.
TEST_F(RaceWindowTest, TheStartUpRemovesTheTemporariesOfCutOffSavesAndNothingOfTheOperators) {
    const std::string events = app_data() + "/races/";
    ASSERT_TRUE(fs::create_directory(events));
    const std::string event = events + "Spring.xml";
    write_text(event, small_event_file());
    write_text(ini(), "[Settings]\r\ncurrent_event_file=" + event + "\r\n");
    // What a save killed between its write and its rename leaves: a hidden file with the
    // program's mark and six letters or digits.
    const std::string stale_ini = app_data() + "/.kestrune-save-q7Rt2k";
    const std::string stale_event = events + ".kestrune-save-Z0aB9x";
    for (const std::string& p : {stale_ini, stale_event}) write_text(p, "half written");
    std::vector<std::string> kept;
    for (const std::string& beside : {ini(), event})
        for (const char* suffix : {".backup", ".before", ".orig01", ".Ab12Cd", ".000000", ".q7Rt2k", "~", ".bak"})
            kept.push_back(beside + suffix);
    kept.push_back(events + "Results.xml.orig01");
    kept.push_back(app_data() + "/notes.txt.Z0aB9x");
    for (const std::string& p : kept) write_text(p, "the operator's own");
    auto expect_kept = [&](const char* after) {
        for (const std::string& p : kept) EXPECT_EQ(read_text(p), "the operator's own") << p << " after " << after;
    };

    Form_Kestrune& w = load();
    EXPECT_TRUE(g_Event_File_Loaded);
    EXPECT_FALSE(fs::exists(stale_ini));
    EXPECT_FALSE(fs::exists(stale_event));
    expect_kept("the start-up");

    // A save of the event file: a heat name typed and left with the Tab key.
    Form_event_registration* reg = Form_event_registration::Loaded();
    ASSERT_NE(reg, nullptr);
    reg->Text_heatName()->setText("Final of the Spring");
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(reg->Text_heatName(), &leave);
    EXPECT_NE(read_text(event).find("Final of the Spring"), std::string::npos);
    expect_kept("an event-file save");

    // A settings write.
    Write_INI("Settings", "Heat_ID", "8", g_ini_File_Path);
    EXPECT_NE(read_text(ini()).find("Heat_ID=8"), std::string::npos);
    expect_kept("a settings write");

    // And nothing of the program's own is left beside them.
    for (const std::string& folder : {app_data(), events})
        for (const auto& e : fs::directory_iterator(folder))
            EXPECT_NE(e.path().filename().string().rfind(".kestrune-save-", 0), 0u) << e.path();
    EXPECT_TRUE(scope->errors.empty()) << scope->errors.last().description;
    w.close();
}

TEST_F(RaceWindowTest, TheInstanceLockIsFreeAgainAfterTheShutDown) {
    Form_Kestrune& w = load();
    Instance_Lock other;
    EXPECT_FALSE(other.Take(app_data()));
    w.close();
    EXPECT_TRUE(other.Take(app_data()));
}

TEST_F(RaceWindowTest, StartUpStepsRunInTheirOrder) {
    TraceTap tap;
    load();
    const char* order[] = {
        "Form_Kestrune Form_Load g_Program_Ending = ",
        "*Form_Kestrune Form_Load, begin",
        "Test_Compiled start",
        "Verify_Phidgets, begin",
        "Verify_Phidgets, Verify_Phidgets = True",
        "*Computer name = ",
        " Kestrune starting, version = ",
        "*Before InstallHook",
        "*After InstallHook",
        "command_dollar ",
        "*Check_for_Phidget OK = ",
        "*Phidget present ",
        "Form_Load, after load_Capture_Folder",
        "*Command_dollar = ",
        "Form_Kestrune Form_Load, end",
    };
    const std::vector<std::string> lines = tap.lines();
    int last = -1;
    for (const char* step : order) {
        const int at = TraceTap::index_of(lines, step);
        EXPECT_GT(at, last) << step;
        last = at;
    }
}

TEST_F(RaceWindowTest, ShutDownStepsRunInTheirOrderAndEndAHeldCaptureFirst) {
    Form_Kestrune& w = load();
    TraceTap tap;
    w.Set_Capture_Held(true);
    w.close();
    EXPECT_FALSE(w.Capture_Held());
    const char* order[] = {
        "Kestrune_End g_Program_Ending = ",
        "*Kestrune_end, begin",
        "*Kestrune_end, ending the held capture",
        "Kestrune_End Set obj_Capture_HDMI = Nothing before ",
        "1 IsObject((obj_Capture_HDMI) = ",
        "2 IsObject((obj_Capture_HDMI) = ",
        "Kestrune_End Set obj_Capture_HDMI = Nothing after ",
        "*Kestrune_1",
        "*Drain_Pending_Events",
        "*Drain_Pending_Events end",
        "*Kestrune_2",
        "*Kestrune_end,  before end forms.count = ",
        "*Kestrune_end,  after end",
    };
    const std::vector<std::string> lines = tap.lines();
    int last = -1;
    for (const char* step : order) {
        const int at = TraceTap::index_of(lines, step);
        EXPECT_GT(at, last) << step;
        last = at;
    }
    EXPECT_EQ(lines[size_t(TraceTap::index_of(lines, "1 IsObject"))], "1 IsObject((obj_Capture_HDMI) = \tTrue\t");
    EXPECT_EQ(lines[size_t(TraceTap::index_of(lines, "2 IsObject"))], "2 IsObject((obj_Capture_HDMI) = \tFalse\t");
    // The unload request seen while the windows unload does not start a second shut-down.
    int ends = 0;
    for (const auto& l : lines) ends += l.rfind("*Kestrune_end, begin", 0) == 0;
    EXPECT_EQ(ends, 1);
}

TEST_F(RaceWindowTest, ClosingTheWindowShutsTheProgramDown) {
    Form_Kestrune& w = load();
    write_text(app_data() + "/CrashDumps/Kestrune.exe.1234.dmp", "x");
    write_text(app_data() + "/CrashDumps/other.exe.1.dmp", "x");
    w.show();
    const uint32_t before = clock().tick();
    w.close();
    EXPECT_TRUE(g_Program_Ending);
    EXPECT_FALSE(w.Capture_Engine());
    EXPECT_FALSE(w.Hook_Installed());
    EXPECT_FALSE(fs::exists(app_data() + "/CrashDumps/Kestrune.exe.1234.dmp"));
    EXPECT_TRUE(fs::exists(app_data() + "/CrashDumps/other.exe.1.dmp"));
    EXPECT_EQ(Loaded_Form_Count(), 0);
    EXPECT_EQ(Form_select_Video::Loaded(), nullptr);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(scope->quits, 1);
    // No fixed waits: the camera's stop waits for the stream's own end, and the events
    // already queued run without sleeps, so the fake clock has not moved.
    EXPECT_EQ(clock().tick() - before, 0u);
    EXPECT_TRUE(scope->errors.empty());
}

TEST_F(RaceWindowTest, TheExitCommandLeavesTheSameStateAsTheCloseBox) {
    Form_Kestrune& w = load();
    write_text(app_data() + "/CrashDumps/Kestrune.dmp", "x");
    w.show();
    w.Exit_Program();
    EXPECT_TRUE(g_Program_Ending);
    EXPECT_FALSE(w.Capture_Engine());
    EXPECT_FALSE(w.Hook_Installed());
    EXPECT_FALSE(fs::exists(app_data() + "/CrashDumps/Kestrune.dmp"));
    EXPECT_EQ(Loaded_Form_Count(), 0);
    EXPECT_EQ(scope->quits, 1);
}

// A window loaded after the race window that stores its position as it unloads.
class PositionedWindow : public QWidget {
public:
    PositionedWindow(const char* name, std::vector<std::string>& log) : log_(log) {
        setObjectName(QString::fromLatin1(name));
    }

protected:
    void closeEvent(QCloseEvent* e) override {
        log_.push_back(objectName().toStdString());
        Store_Form_Pos(objectName().toStdString(), 120, 240, 0, 0);
        e->accept();
    }

private:
    std::vector<std::string>& log_;
};

TEST_F(RaceWindowTest, WindowsUnloadFromTheLastLoadedBackAndStoreTheirPositions) {
    Form_Kestrune& w = load();
    std::vector<std::string> unloaded;
    PositionedWindow first("Form_first", unloaded), second("Form_second", unloaded);
    Register_Window(&first);
    Register_Window(&second);
    EXPECT_EQ(Loaded_Form_Names().front(), "Form_Kestrune");
    w.show();
    w.close();
    EXPECT_EQ(unloaded, (std::vector<std::string>{"Form_second", "Form_first"}));
    EXPECT_EQ(Loaded_Form_Count(), 0);
    const std::string settings = read_text(ini());
    EXPECT_NE(settings.find("Form_first=120,240,0,0"), std::string::npos) << settings;
    EXPECT_NE(settings.find("Form_second=120,240,0,0"), std::string::npos);
}

TEST_F(RaceWindowTest, AShutDownCutShortByAnErrorStillUnloadsTheWindowsLeft) {
    Form_Kestrune& w = load();
    std::vector<std::string> unloaded;
    PositionedWindow kept("Form_kept", unloaded);
    Register_Window(&kept);
    // A window whose first unload fails.
    bool failed_once = false;
    FormId failing = 0;
    failing = Register_Form("Form_failing", [&] {
        if (!failed_once) {
            failed_once = true;
            Raise(err::PermissionDenied, "Permission denied");
        }
        Deregister_Form(failing);
    });
    w.show();
    w.close();
    EXPECT_TRUE(scope->errors.reported("Kestrune_end of Form Form_Kestrune"));
    EXPECT_EQ(unloaded, std::vector<std::string>{"Form_kept"});
    EXPECT_EQ(Loaded_Form_Count(), 0);
    EXPECT_EQ(scope->quits, 1);
    Instance_Lock other;
    EXPECT_TRUE(other.Take(app_data()));
}

TEST_F(RaceWindowTest, ACommandLinePathInQuotesIsTakenWithoutThemAndAMissingFileOpensNothing) {
    Form_Kestrune::Set_Command_Line("\"/no/such/heat.zk3\"");
    Form_Kestrune& w = load();
    Form_Kestrune::Set_Command_Line("");
    EXPECT_EQ(w.Command_Path(), "/no/such/heat.zk3");
    w.show();
    EXPECT_TRUE(w.Activated());
    EXPECT_TRUE(scope->errors.empty());
    EXPECT_EQ(prompter().messages(), 0);
}

TEST_F(RaceWindowTest, TheFirstActivationRunsOnceAndAppendsTheVersionOnce) {
    Form_Kestrune& w = load();
    EXPECT_FALSE(w.Activated());
    w.show();
    EXPECT_TRUE(w.Activated());
    w.Form_Activate();
    w.hide();
    w.show();
    EXPECT_EQ(w.windowTitle().toStdString(), "Kestrune HDMI " + g_Version);
}

TEST_F(RaceWindowTest, SettingsReadAtStartUp) {
    write_text(ini(),
               "[Settings]\r\nHeat_ID=4\r\ngoal_compensation=150\r\nsplit_compensation=\r\n"
               "box_delay=25.5\r\n");
    Form_Kestrune& w = load();
    EXPECT_TRUE(w.Load_Completed());
    EXPECT_EQ(w.UpDown_heat->value(), 4);
    EXPECT_EQ(g_Goal_Compensation, 150);
    EXPECT_EQ(g_Split_Compensation, 200);  // empty: its own default
    EXPECT_EQ(g_Box_Delay, 26);            // 25.5 rounds to the even 26
    // Without an event file a change of the heat number is not stored.
    w.UpDown_heat->setValue(5);
    EXPECT_EQ(Read_INI("Settings", "Heat_ID", ini(), ""), "4");
}

TEST_F(RaceWindowTest, ADelayThatIsNotANumberIsReportedAndTheStartUpGoesOn) {
    write_text(ini(), "[Settings]\r\nsplit_compensation=80\r\ngoal_compensation=abc\r\nbox_delay=30\r\n");
    g_Box_Delay = 7;
    Form_Kestrune& w = load();
    EXPECT_TRUE(w.Load_Completed());
    ASSERT_EQ(scope->errors.count(), 1u);
    EXPECT_TRUE(scope->errors.reported("Load_Compensations of Form Form_Kestrune"));
    EXPECT_EQ(g_Split_Compensation, 80);  // read before the bad key
    EXPECT_EQ(g_Goal_Compensation, 200);  // the bad key: its own default, not 0
    EXPECT_EQ(g_Box_Delay, 30);           // read after it, as it stands
}

TEST_F(RaceWindowTest, AStartUpCutShortAfterTheChecksGreysTheCameraCommands) {
    write_text(ini(), "[Settings]\r\nHeat_ID=first\r\n");
    window = new Form_Kestrune;
    // Stand-ins for the camera commands the live concern builds.
    for (const char* name : {"Command_start_camera", "Cmd_capture"}) {
        auto* b = new QPushButton(window->Frame_controls);
        b->setObjectName(QString::fromLatin1(name));
    }
    window->Form_Load();
    EXPECT_FALSE(window->Load_Completed());
    EXPECT_TRUE(scope->errors.reported("Form_Load of Form Form_Kestrune"));
    EXPECT_TRUE(window->Camera_Unusable());
    EXPECT_FALSE(window->Control("Command_start_camera")->isEnabled());
    EXPECT_FALSE(window->Control("Cmd_capture")->isEnabled());
}

TEST_F(RaceWindowTest, TheProgramHooksReachThisWindowsEngineAndRecording) {
    Form_Kestrune& w = load();
    ASSERT_TRUE(hooks::Stop_all_cams);
    ASSERT_TRUE(hooks::Close_open_recording);
    Write_INI("capturesettings", "friendlyname", capture::kTestPatternName, ini());
    Write_INI("capturesettings", "videoproperty", "0", ini());
    ASSERT_TRUE(w.Capture_Engine()->Set_Source_from_Saved());
    w.Capture_Engine()->set_HDMI_Crop(400, 880);
    w.Capture_Engine()->set_Do_CROP(true);
    w.Capture_Engine()->Capture_Run();
    ASSERT_TRUE(w.Capture_Engine()->Camera_Running());
    hooks::Stop_all_cams();
    EXPECT_FALSE(w.Capture_Engine()->Camera_Running());
    // Gone with the window.
    delete window;
    window = nullptr;
    EXPECT_FALSE(hooks::Stop_all_cams);
    EXPECT_FALSE(hooks::Close_open_recording);
}

TEST_F(RaceWindowTest, TheResizeKeepsThePictureAtTheStretchedWidth) {
    Form_Kestrune& w = load();
    w.Set_X_Stretch(3);
    w.Set_Picture_Size(300, w.Picture_Height());
    w.Set_X_Stretch(0);  // read as 1
    w.Form_Resize();
    EXPECT_EQ(w.X_Stretch(), 1);
    EXPECT_EQ(w.Picture_out->ScaleWidth(), 300);
    w.Set_X_Stretch(2);
    w.Form_Resize();
    EXPECT_EQ(w.Picture_out->ScaleWidth(), 600);
    w.While_Arranging([&] {  // left alone while the window is being arranged
        w.Set_X_Stretch(1);
        w.Form_Resize();
    });
    EXPECT_EQ(w.Picture_out->ScaleWidth(), 600);
}

TEST_F(RaceWindowTest, ALoadDuringTheShutDownDoesNothing) {
    g_Program_Ending = true;
    Form_Kestrune& w = load();
    EXPECT_FALSE(w.Has_Recording_Object());
    EXPECT_EQ(g_Start_Mill, 0);
    EXPECT_EQ(Form_select_Video::Loaded(), nullptr);
}

TEST(RaceWindowLocations, EveryTrappingProcedureHasItsFixedText) {
    for (const char* proc : {"Form_Load", "Kestrune_end", "Form_Resize", "Load_Compensations",
                             "Check_Attached", "Stop_all_cams", "UpDown_heat_Change",
                             "Display_Heat_Data", "Set_Time", "Misbehave"}) {
        EXPECT_TRUE(Race_Window_Location_Known(proc)) << proc;
        EXPECT_EQ(Race_Window_Location(proc), std::string(proc) + " of Form Form_Kestrune");
    }
    EXPECT_FALSE(Race_Window_Location_Known("No_such_procedure"));
}

}  // namespace
}  // namespace kestrune::ktest
