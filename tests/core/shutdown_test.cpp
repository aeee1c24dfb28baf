/*
 * Tests the shutdown and housekeeping helpers: deleting a program's crash dumps, unloading
 * registered windows in reverse load order before quitting, reading the process list from a
 * proc-style folder, appending to the event log, and registering a file extension through MIME
 * files, a desktop entry, the default-applications list and the key store. The window tests share
 * the global form registry with other tests, so counts are taken relative to a baseline and every
 * registered id is deregistered in TearDown. The quit hook is replaced by a counter, so a
 * successful unload ends in an increment rather than in program exit.
 */
#include "core/shutdown.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "core/event_log.h"
#include "core/file_association.h"
#include "core/form_registry.h"
#include "core/globals.h"
#include "core/init.h"
#include "core_test_support.h"
#include "platform/key_store.h"
#include "tests/support/fixtures.h"
#include "tests/support/test_scope.h"

namespace kestrune {
namespace {

namespace fs = std::filesystem;

// Lists every entry of a folder, including sub-folders and links. The names are sorted so a whole
// listing can be compared with one expected vector whatever order the directory yields.
std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// ---- Crash dumps ---------------------------------------------------------------------------

TEST(KillDumps, DeletesOnlyMatchingRegularFilesOfItsOwnFolder) {
    ktest::TempDir dir;
    const std::string dumps = dir.file("CrashDumps");
    const std::string outside = dir.file("outside");
    fs::create_directories(dumps + "/Kestrune.sub");
    fs::create_directories(outside);
    // The lower-case name and the other program's dump must survive, while the two names beginning
    // with "Kestrune" go. The file inside the sub-folder shows that the deletion does not descend
    // into sub-folders.
    for (const char* n : {"Kestrune.exe.1234.dmp", "Kestrune_HDMI.exe.1.dmp", "kestrune.exe.5.dmp",
                          "Other.exe.77.dmp", "Kestrune.sub/Kestrune.inner.dmp"})
        ktest::write_file(dumps + "/" + n, "dump");
    ktest::write_file(outside + "/Kestrune.precious", "keep");
    // A link whose name matches the pattern and whose target lies outside the dumps folder. It
    // must be kept, and so must its target.
    fs::create_symlink(outside + "/Kestrune.precious", dumps + "/Kestrune.link.dmp");
    ktest::write_file(dumps + "/Kestrune.readonly.dmp", "dump");
    // Only the owner's read bit is left, yet the file is absent from the expected listing
    // afterwards, so a read-only dump is still removed.
    fs::permissions(dumps + "/Kestrune.readonly.dmp", fs::perms::owner_read);

    Kill_dumps_In(dumps, "Kestrune");

    // Files of other programs, names with the program name in lower case only, links and
    // sub-folders stay; what the link points at is untouched.
    EXPECT_EQ(files_in(dumps),
              (std::vector<std::string>{"Kestrune.link.dmp", "Kestrune.sub", "Other.exe.77.dmp", "kestrune.exe.5.dmp"}));
    EXPECT_EQ(ktest::read_file(outside + "/Kestrune.precious"), "keep");
    EXPECT_TRUE(fs::exists(dumps + "/Kestrune.sub/Kestrune.inner.dmp"));
}

TEST(KillDumps, AFolderThatIsALinkOrMissingIsLeftAlone) {
    ktest::TempDir dir;
    fs::create_directories(dir.file("elsewhere"));
    ktest::write_file(dir.file("elsewhere/Kestrune.dmp"), "x");
    // The dumps folder itself is a link to another folder. Following it would delete the matching
    // file there.
    fs::create_directory_symlink(dir.file("elsewhere"), dir.file("CrashDumps"));
    Kill_dumps_In(dir.file("CrashDumps"), "Kestrune");
    EXPECT_TRUE(fs::exists(dir.file("elsewhere/Kestrune.dmp")));
    Kill_dumps_In(dir.file("none"), "Kestrune");  // no folder: ends quietly
}

TEST(KillDumps, FindsTheAppDataFolder) {
    // Works on the real per-user data folder rather than a temporary one, so the folder is removed
    // with everything in it at the end.
    const std::string dumps = Get_AppUserData_Folder() + "/CrashDumps";
    fs::create_directories(dumps);
    ktest::write_file(dumps + "/Kestrune.1.dmp", "x");
    ktest::write_file(dumps + "/Else.1.dmp", "x");
    Kill_dumps("Kestrune");
    EXPECT_EQ(files_in(dumps), (std::vector<std::string>{"Else.1.dmp"}));
    fs::remove_all(dumps);
}

// ---- Unloading the windows -------------------------------------------------------------------

class UnloadTest : public ::testing::Test {
protected:
    // Other tests may leave windows registered; counts in these tests are therefore compared
    // against this baseline.
    void SetUp() override {
        // Windows that other tests left loaded (loaded before these) are unloaded after them.
        baseline_ = Loaded_Form_Count();
        // The counter stands in for quitting, so a test can check that quitting was requested
        // exactly once, or not at all.
        set_quit_program([this] { ++quits; });
    }
    void TearDown() override {
        set_quit_program(nullptr);
        // Every id registered here is deregistered again, including ids whose unload already
        // removed them, so windows that refused do not stay loaded for later tests.
        for (FormId id : ids) Deregister_Form(id);
    }
    // The unload handler records the call and then deregisters itself unless it is told to refuse.
    // It reads its id from by_name at call time, because the id does not exist yet when the lambda
    // is built.
    FormId add(const std::string& name, bool refuses = false) {
        FormId id = Register_Form(name, [this, name, refuses] {
            order.push_back(name);
            if (!refuses) Deregister_Form(by_name[name]);
        });
        by_name[name] = id;
        ids.push_back(id);
        return id;
    }
    int baseline_ = 0;
    int quits = 0;
    std::vector<std::string> order;
    std::map<std::string, FormId> by_name;
    std::vector<FormId> ids;
};

TEST_F(UnloadTest, UnloadsInReverseLoadOrderThenQuits) {
    add("Form_Kestrune");
    add("Form_Events");
    add("Frm_progress");
    Unload_All_Forms();
    // Load order was Kestrune, Events, progress, so unloading runs from the newest to the oldest.
    EXPECT_EQ(order, (std::vector<std::string>{"Frm_progress", "Form_Events", "Form_Kestrune"}));
    EXPECT_EQ(Loaded_Form_Count(), 0);
    EXPECT_EQ(quits, 1);
}

TEST_F(UnloadTest, AWindowThatRefusesStopsTheUnloading) {
    add("first");
    add("keeps_open", true);
    add("last");
    Unload_All_Forms();
    // Unloading starts at "last", which leaves, then stops at "keeps_open". "first" is never asked
    // to unload, and no quit is requested.
    EXPECT_EQ(order, (std::vector<std::string>{"last", "keeps_open"}));
    ASSERT_EQ(Loaded_Form_Count(), baseline_ + 2);
    const auto names = Loaded_Form_Names();
    // The two remaining test windows are the last two names in load order, after any windows that
    // other tests left loaded.
    EXPECT_EQ(std::vector<std::string>(names.end() - 2, names.end()), (std::vector<std::string>{"first", "keeps_open"}));
    EXPECT_EQ(quits, 0);
}

// A window with an unload handler of its own, as the program's windows have.
class SavingWindow : public QWidget {
public:
    // The object name is what the close handler writes to the log.
    SavingWindow(const char* name, std::vector<std::string>& log) : log_(log) { setObjectName(name); }
    bool refuse_ = false;

protected:
    // Ignoring the close event is how the window refuses to unload; otherwise Qt accepts it and
    // the window closes.
    void closeEvent(QCloseEvent* e) override {
        log_.push_back(objectName().toStdString());
        if (refuse_) e->ignore();
    }

private:
    // Held by reference, so the log must outlive the window. The test declares the log before the
    // windows for this reason.
    std::vector<std::string>& log_;
};

TEST_F(UnloadTest, RealWindowsHiddenOnesIncluded) {
    std::vector<std::string> log;
    // Load order is race, events, results, so a reverse-order unload asks results first.
    SavingWindow race("Form_Kestrune", log), events("Form_Event_Reg", log), results("Form_Kest_Results", log);
    race.show();
    Register_Window(&race);
    Register_Window(&events);  // loaded hidden
    Register_Window(&results);
    results.show();
    EXPECT_EQ(Register_Window(&race), Window_Form_Id(&race));  // a second registration keeps its place
    EXPECT_EQ(Loaded_Form_Count(), baseline_ + 3);

    // Results is asked first and refuses, so nothing else is closed and all three stay registered.
    results.refuse_ = true;
    Unload_All_Forms();
    EXPECT_EQ(log, (std::vector<std::string>{"Form_Kest_Results"}));
    EXPECT_EQ(Loaded_Form_Count(), baseline_ + 3);

    results.refuse_ = false;
    Unload_All_Forms();
    // The second pass asks results again and then goes on through events, which was never shown,
    // and race.
    EXPECT_EQ(log, (std::vector<std::string>{"Form_Kest_Results", "Form_Kest_Results", "Form_Event_Reg", "Form_Kestrune"}));
    EXPECT_EQ(Loaded_Form_Count(), 0);
    EXPECT_FALSE(race.isVisible());
    EXPECT_EQ(quits, 1);
}

TEST(FormRegistry, ADestroyedWindowLeavesTheList) {
    const int before = Loaded_Form_Count();
    {
        QWidget w;
        w.setObjectName("short_lived");
        Register_Window(&w);
        EXPECT_EQ(Loaded_Form_Count(), before + 1);
    }
    EXPECT_EQ(Loaded_Form_Count(), before);
    // With the destroyed window gone, index "before" is one past the last loaded form, so
    // unloading at it reports false.
    EXPECT_FALSE(Unload_Form_At(before));
}

// ---- Process list ----------------------------------------------------------------------------

TEST(ProcessList, ReadsProgramFilesAndStopsWhenFull) {
    ktest::TempDir dir;
    // The temporary folder takes the place of /proc, with one folder per process id holding an
    // "exe" link.
    const std::string proc = dir.path();
    // Three readable processes, one without a program file, and names that are not processes.
    for (int pid : {11, 12, 13, 14}) fs::create_directories(proc + "/" + std::to_string(pid));
    fs::create_symlink("/usr/bin/kestrune", proc + "/11/exe");
    fs::create_symlink("/usr/bin/other", proc + "/12/exe");
    fs::create_symlink("/opt/Kestrune/kestrune", proc + "/13/exe");
    fs::create_directories(proc + "/self");
    // "self" is not a number and must be skipped: the expected count of 3 covers only 11, 12 and
    // 13. Folder 14 has no exe link.
    fs::create_symlink("/usr/bin/kestrune", proc + "/self/exe");

    // The list is global, so it is emptied first; a refresh appends to whatever is already there.
    g_Process_Count = 0;
    for (auto& p : g_Process_Paths) p.clear();
    Refresh_Process_List_From(proc);
    EXPECT_EQ(g_Process_Count, 3);
    // Names are matched as case-sensitive substrings of the program path. "kestrune" occurs in
    // /usr/bin/kestrune and in /opt/Kestrune/kestrune, which makes 2. "Kestrune" occurs only in
    // the /opt path, which makes 1.
    EXPECT_EQ(Count_Process("kestrune"), 2);
    EXPECT_EQ(Count_Process("Kestrune"), 1);  // case counts

    // A second refresh appends; the list never holds more than its 200 places.
    for (int i = 0; i < 80; ++i) Refresh_Process_List_From(proc);
    EXPECT_EQ(g_Process_Count, kProcessListSize);
    // The entry at index kProcessListSize holds a path, so places are used up to and including
    // that index.
    EXPECT_FALSE(g_Process_Paths[kProcessListSize].empty());

    // The real list holds at least this test program.
    g_Process_Count = 0;
    for (auto& p : g_Process_Paths) p.clear();
    // Reads the real /proc, which must contain the running test binary.
    Refresh_Process_List();
    EXPECT_GE(g_Process_Count, 1);
    EXPECT_GE(Count_Process("test_core"), 1);
}

// ---- Event log -------------------------------------------------------------------------------

TEST(EventLog, AppendsOneLinePerEvent) {
    test::Program_Scope env;
    ktest::TempDir dir;
    // The log folder is a global, so it is saved here and restored at the end of the test.
    const std::string saved = g_AppData_Folder;
    g_AppData_Folder = dir.path();
    Write_Eventlog("Field size 1234 expected 5678");
    Write_Eventlog("second");  // the same second: the same date and time
    EXPECT_EQ(ktest::read_file(dir.file("Kestrune_eventlog.txt")),
              "2026-05-16 14:30:00Field size 1234 expected 5678\r\n2026-05-16 14:30:00second\r\n");

    // A folder that is not there: in the built program a message, otherwise an error.
    g_AppData_Folder = dir.file("missing");
    // With G_compiled set, a write failure is reported through the prompter. Without it, the same
    // failure raises RuntimeError.
    G_compiled = true;
    Write_Eventlog("lost");
    EXPECT_TRUE(std::regex_search(env.prompter.last_message(), std::regex("^Log error.*missing.* 76$")))
        << env.prompter.last_message();
    G_compiled = false;
    EXPECT_THROW(Write_Eventlog("lost"), RuntimeError);
    g_AppData_Folder = saved;
}

// ---- File association ------------------------------------------------------------------------

class AssociationTest : public ::testing::Test {
protected:
    // Points the key store at a file in the temporary folder, so the test never touches the user's
    // real keys.
    void SetUp() override { set_key_store_path(dir.file("keys.txt")); }
    void TearDown() override { set_key_store_path(""); }
    std::string key_default(const std::string& key) {
        KeyValue kv;
        if (key_store().query_value(root_key::ClassesRoot, key, "", kv) != 0 || kv.data.empty()) return "<none>";
        return std::string(kv.data.begin(), kv.data.end() - 1);
    }
    test::Program_Scope env;
    ktest::TempDir dir;
    // The data folder receives the MIME package and the desktop file; the config folder holds
    // mimeapps.list.
    Association_Folders folders{dir.file("data"), dir.file("config")};
};

TEST_F(AssociationTest, WritesTheMimePackageDesktopFileDefaultAndKeys) {
    fs::create_directories(dir.file("config"));
    // Existing entries in both sections must survive the update.
    ktest::write_file(dir.file("config/mimeapps.list"),
                      "[Default Applications]\ntext/plain=editor.desktop\n\n[Added Associations]\nimage/png=viewer.desktop;\n");
    ASSERT_TRUE(Associate_File_Extension(folders));
    EXPECT_TRUE(env.prompter.shown("Associated the file extension .zk3 with this application!"));

    const std::string package = ktest::read_file(dir.file("data/mime/packages/kestrune-zk3_ext.xml"));
    EXPECT_NE(package.find("<mime-type type=\"application/x-zk3-ext\">"), std::string::npos);
    EXPECT_NE(package.find("<glob pattern=\"*.zk3\"/>"), std::string::npos);
    EXPECT_NE(package.find("<comment>Kestrune data file</comment>"), std::string::npos);

    const std::string desktop = ktest::read_file(dir.file("data/applications/kestrune-zk3_ext.desktop"));
    EXPECT_NE(desktop.find("MimeType=application/x-zk3-ext;\n"), std::string::npos);
    EXPECT_NE(desktop.find("Exec=\"" + QCoreApplication::applicationFilePath().toStdString() + "\" %f\n"),
              std::string::npos);
    EXPECT_NE(desktop.find("NoDisplay=true\n"), std::string::npos);

    const std::string list = ktest::read_file(dir.file("config/mimeapps.list"));
    EXPECT_NE(list.find("text/plain=editor.desktop\n"), std::string::npos);
    EXPECT_NE(list.find("application/x-zk3-ext=kestrune-zk3_ext.desktop"), std::string::npos);
    EXPECT_NE(list.find("[Added Associations]\nimage/png=viewer.desktop;\n"), std::string::npos);
    // The new default goes into the [Default Applications] section, which comes before [Added
    // Associations], not into the later section.
    EXPECT_LT(list.find("application/x-zk3-ext"), list.find("[Added Associations]"));

    const std::string exe = QCoreApplication::applicationFilePath().toStdString();
    EXPECT_EQ(key_default(".zk3"), "zk3_ext");
    EXPECT_EQ(key_default("zk3_ext"), "Kestrune data file");
    EXPECT_EQ(key_default("zk3_ext\\DefaultIcon"), QCoreApplication::applicationDirPath().toStdString() + "/Kestrune5.ico");
    EXPECT_EQ(key_default("zk3_ext\\shell\\open\\command"), "\"" + exe + "\" \"%1\"");
    EXPECT_TRUE(key_store().key_exists(root_key::ClassesRoot, "zk3_ext\\shell\\open"));

    // Twice gives the same files and keys.
    const std::string first_list = list;
    ASSERT_TRUE(Associate_File_Extension(folders));
    EXPECT_EQ(ktest::read_file(dir.file("config/mimeapps.list")), first_list);
    EXPECT_EQ(ktest::read_file(dir.file("data/applications/kestrune-zk3_ext.desktop")), desktop);
    std::vector<std::string> subkeys;
    key_store().enum_subkeys(root_key::ClassesRoot, "zk3_ext\\shell", subkeys);
    EXPECT_EQ(subkeys, (std::vector<std::string>{"open"}));
}

TEST_F(AssociationTest, GoesToTheUsersDataAndConfigFolders) {
    // The test program runs with a temporary XDG_DATA_HOME; the config folder is made
    // temporary here.
    const char* old_config = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old_config ? old_config : "";
    setenv("XDG_CONFIG_HOME", dir.file("xdg-config").c_str(), 1);
    // Without explicit folders, the function takes its targets from XDG_DATA_HOME and
    // XDG_CONFIG_HOME.
    ASSERT_TRUE(Associate_File_Extension());
    const std::string data_home = std::getenv("XDG_DATA_HOME");
    EXPECT_TRUE(fs::exists(data_home + "/mime/packages/kestrune-zk3_ext.xml"));
    EXPECT_TRUE(fs::exists(data_home + "/applications/kestrune-zk3_ext.desktop"));
    EXPECT_NE(ktest::read_file(dir.file("xdg-config/mimeapps.list")).find("application/x-zk3-ext="), std::string::npos);
    if (old_config)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST_F(AssociationTest, ProgramPathsWithSpecialCharactersStayLiteral) {
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/kestrune/kestrune", "\"/opt/kestrune/kestrune\" %f"},
        {"/opt/race timing/kestrune", "\"/opt/race timing/kestrune\" %f"},
        {"/opt/$HOME`x`/100%/k\"q", "\"/opt/\\\\$HOME\\\\`x\\\\`/100%%/k\\\\\"q\" %f"},
        {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\" %f"},
    };
    for (const auto& [exe, line] : cases) EXPECT_EQ(Desktop_Exec_Line(exe), line) << exe;
}

TEST_F(AssociationTest, ConfirmsOnlyWhatSucceeded) {
    // The data folder is a file: the folders cannot be made, nothing is confirmed.
    ktest::write_file(dir.file("blocked"), "");
    // A plain file sits where the data folder should be, so no sub-folder can be created under it.
    Association_Folders bad{dir.file("blocked"), dir.file("config")};
    EXPECT_FALSE(Associate_File_Extension(bad));
    EXPECT_TRUE(env.prompter.shown("Error: Creating Key!"));
    EXPECT_TRUE(env.prompter.shown("Error Setting String Value!"));
    EXPECT_FALSE(env.prompter.shown("Associated the file extension"));
    // A program path with a line break cannot be written into a desktop file.
    env.prompter.clear();
    EXPECT_FALSE(Create_File_Association(".zk3", "/opt/a\nb", "zk3_ext", "d", "i", folders));
    EXPECT_TRUE(env.prompter.shown("Error Setting String Value!"));
    // A default-applications list that cannot be read is not replaced by one holding only
    // this program's entry.
    env.prompter.clear();
    fs::create_directories(dir.file("config"));
    // The link points at its own name, so opening it fails. The test then checks that the link is
    // still a link, not a file rewritten with only this program's entry.
    fs::create_symlink("mimeapps.list", dir.file("config/mimeapps.list"));  // cannot be opened
    EXPECT_FALSE(Associate_File_Extension(folders));
    EXPECT_TRUE(env.prompter.shown("Error Setting String Value!"));
    EXPECT_FALSE(env.prompter.shown("Associated the file extension"));
    EXPECT_TRUE(fs::is_symlink(dir.file("config/mimeapps.list")));
}

}  // namespace
}  // namespace kestrune
