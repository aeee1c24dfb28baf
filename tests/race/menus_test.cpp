// The race window's menus: the tree as the operator sees it, the reveal rules of the Debug
// menu, and the effect of each command of the menus' own concern.
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture/form_select_video.h"
#include "core/globals.h"
#include "core/settings.h"
#include "platform/instance_lock.h"
#include "race/diagnostic_windows.h"
#include "race/form_kestrune_settings.h"
#include "recording/video_file_handler.h"
#include "tests/race/live_fixture.h"
#include "tests/race/race_fixture.h"
#include "tests/race/viewing_fixture.h"

namespace kestrune::ktest {
namespace {

namespace fs = std::filesystem;

// One expected menu entry: its object name, its caption, and its shortcut in the text form
// QKeySequence::toString gives, such as "Ctrl+L". An empty name skips the object-name check for
// that entry, and an empty shortcut expects none.
struct Item {
    const char* name;
    const char* caption;
    const char* shortcut;
};

// One expected top-level menu: the object name and title of its QMenu, and its entries in order. A
// submenu counts as a single entry, named by its caption.
struct Menu_Spec {
    const char* name;
    const char* caption;
    std::vector<Item> items;
};

// The menu bar as the operator's manual lists it.
const std::vector<Menu_Spec>& menu_tree() {
    // A function-local static, so the tree is built once and the returned reference stays valid
    // across tests. The order of menus and of items is what the first test compares position by
    // position against the menu bar.
    static const std::vector<Menu_Spec> tree = {
        {"Menu_Form", "Form",
         {{"item_open_file", "Open Kestrune file", ""},
          {"item_last_heat", "Open last heat", "Ctrl+L"},
          {"item_show_result", "Show result form", "Ctrl+R"},
          {"item_reset_line", "Reset Goal line", ""},
          {"item_close_file", "Close Kestrune file", ""},
          {"item_event_registration", "Event registration", ""},
          {"item_open_event_file", "Open Event file", ""},
          {"item_No_event_file", "No Event File", ""},
          {"item_displace_goalline", "Displace goalline", "Ctrl+G"},
          {"", "X-stretch", ""},
          {"item_show_settings", "Show settings", ""},
          {"item_Select_Video_Source", "Select Video Source", ""},
          {"item_Exit", "Exit", "Ctrl+X"}}},
        {"menu_diagnostics", "Diagnostics",
         {{"item_HDMI_performance", "HDMI performance", ""}, {"item_JPEG_Benchmark", "JPEG Benchmark", ""}}},
        {"menu_print", "Print",
         {{"item_print_frame", "Print this frame", ""},
          {"item_print_series", "Print Goal photo series", ""},
          {"item_dog_name", "Dog Name", ""}}},
        {"menu_debug", "Debug",
         {{"item_display_sample_data", "Display sample data", ""},
          {"item_DLL_available", "DLL available", ""},
          {"item_pic_size", "Picture size", ""},
          {"item_timestamp_report", "Timestamp report", ""},
          {"item_file_properties", "File properties", ""},
          {"item_zk3_properties", "ZK3 Properties", ""},
          {"item_test_XML", "Text XML header", ""},
          {"item_dump_present_XML", "Dump present XML header", ""},
          {"item_test1", "test1", ""},
          {"item_Blink_LED", "Blink LED", ""},
          {"item_printer_dialog", "Printer dialog", ""},
          {"item_validate_folder", "Validate folder", ""},
          {"item_timer", "Timer", ""},
          {"", "Trap errors", ""}}},
        {"menu_crop_size", "Crop size",
         {{"item_crop_size_0", "400*880", ""}, {"item_crop_size_1", "600*1080", ""}, {"item_crop_size_2", "576*720", ""}}},
        {"menu_help", "Help", {{"item_about", "About", ""}}},
    };
    return tree;
}

// Fixture for the race window's menus. It empties the process-wide diagnostic window hooks, so
// every diagnostic command starts out "not available" unless a test installs a callback before
// load().
class MenusTest : public RaceWindowTest {
protected:
    void SetUp() override {
        RaceWindowTest::SetUp();
        // The hooks are copied before being cleared, so lambdas a test installs (which capture its
        // locals) do not outlive it into later tests.
        saved_ = diagnostic_windows();
        diagnostic_windows() = Diagnostic_Windows{};
    }
    void TearDown() override {
        // Restores the hooks before the base teardown, the reverse of SetUp's order.
        diagnostic_windows() = saved_;
        RaceWindowTest::TearDown();
    }
    // Searches every QAction child of the window, including actions inside submenus. It returns
    // the first one whose object name matches, or nullptr when none does.
    QAction* item(const char* name) {
        for (QAction* a : window->findChildren<QAction*>())
            if (a->objectName() == QLatin1String(name)) return a;
        return nullptr;
    }
    // Press and release are sent separately so the modifier is held while a menu signal is raised
    // between them.
    void hold(Qt::Key key, Qt::KeyboardModifier mod) { QTest::keyPress(window, key, mod); }
    void release(Qt::Key key) { QTest::keyRelease(window, key); }
    // A recording open for viewing.
    void open_recording() {
        // Three frames whose ticks lie one thousand apart around the start tick, written and
        // opened through the same path the Form menu uses. The ASSERT only ends this helper, not
        // the calling test.
        Heat_Recording_Spec s;
        s.ticks = {999000, 1000000, 1001000};
        s.start_tick = "1000000";
        const std::string path = files.file("heat.zk3");
        write_heat_recording(path, s);
        window->Handle_Open(path);
        ASSERT_TRUE(window->Recording_Object().File_open());
    }

    // Owns the folder that holds heat.zk3 for the fixture's lifetime.
    TempDir files;
    Diagnostic_Windows saved_;
};

TEST_F(MenusTest, TheMenuBarHoldsEveryMenuAndItemInOrderWithCaptionsAndShortcuts) {
    Form_Kestrune& w = load();
    // The bar's actions must match menu_tree one to one. The X-stretch and Trap errors submenus
    // are checked afterwards through their own members.
    const QList<QAction*> bar = w.menuBar()->actions();
    ASSERT_EQ(size_t(bar.size()), menu_tree().size());
    for (size_t m = 0; m < menu_tree().size(); ++m) {
        const Menu_Spec& spec = menu_tree()[m];
        SCOPED_TRACE(spec.caption);
        QMenu* menu = bar[int(m)]->menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName().toStdString(), spec.name);
        EXPECT_EQ(menu->title().toStdString(), spec.caption);
        const QList<QAction*> items = menu->actions();
        ASSERT_EQ(size_t(items.size()), spec.items.size());
        for (size_t i = 0; i < spec.items.size(); ++i) {
            SCOPED_TRACE(spec.items[i].caption);
            // Entries with an empty spec name are submenu actions; for them only the caption and
            // the shortcut are compared.
            if (*spec.items[i].name) {
                EXPECT_EQ(items[int(i)]->objectName().toStdString(), spec.items[i].name);
            }
            EXPECT_EQ(items[int(i)]->text().toStdString(), spec.items[i].caption);
            // An empty expected string means the action has no shortcut at all.
            EXPECT_EQ(items[int(i)]->shortcut().toString().toStdString(), spec.items[i].shortcut);
        }
    }
    // The submenus.
    const std::vector<std::string> stretch = {"1/1", "1/1,5", "1/2"};
    // The X-stretch choices are checked by caption only, in order.
    ASSERT_EQ(w.Menu_x_extension->actions().size(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(w.Menu_x_extension->actions()[i]->text().toStdString(), stretch[size_t(i)]);
    // The Trap errors submenu holds exactly two actions, the trapped one first.
    ASSERT_EQ(w.menu_trap_errors->actions().size(), 2);
    EXPECT_EQ(w.menu_trap_errors->actions()[0]->objectName().toStdString(), "item_misbehave");
    EXPECT_EQ(w.menu_trap_errors->actions()[0]->text().toStdString(), "Misbehave trapped");
    EXPECT_EQ(w.menu_trap_errors->actions()[1]->objectName().toStdString(), "item_misbehave_untrapped");
    EXPECT_EQ(w.menu_trap_errors->actions()[1]->text().toStdString(), "Misbehave untrapped");
}

TEST_F(MenusTest, CtrlOnPrintOrAboutRevealsDebugAndAltOnFormTogglesIt) {
    Form_Kestrune& w = load();
    EXPECT_FALSE(w.Debug_Menu_Visible());
    // The Trap errors submenu starts hidden along with the Debug menu.
    EXPECT_FALSE(w.menu_trap_errors->menuAction()->isVisible());
    // No key held: opening the menus changes nothing.
    w.menu_print_Click();
    w.Menu_Form_Click();
    EXPECT_FALSE(w.Debug_Menu_Visible());
    EXPECT_FALSE(w.menu_trap_errors->menuAction()->isVisible());

    hold(Qt::Key_Control, Qt::ControlModifier);
    // Raising aboutToShow runs the same handler that opening the menu runs, while Ctrl is still
    // down.
    emit w.menu_print->aboutToShow();  // the Print menu opened with Ctrl held
    release(Qt::Key_Control);
    EXPECT_TRUE(w.Debug_Menu_Visible());
    w.menu_print_Click();  // without Ctrl it stays
    EXPECT_TRUE(w.Debug_Menu_Visible());

    hold(Qt::Key_Alt, Qt::AltModifier);
    // With Alt held, opening Form hides the Debug menu, which Ctrl had shown, and reveals Trap
    // errors.
    emit w.Menu_Form->aboutToShow();
    EXPECT_FALSE(w.Debug_Menu_Visible());
    EXPECT_TRUE(w.menu_trap_errors->menuAction()->isVisible());
    // Each further Form click with Alt still held flips the Debug menu: shown, then hidden again.
    w.Menu_Form_Click();
    EXPECT_TRUE(w.Debug_Menu_Visible());
    w.Menu_Form_Click();
    EXPECT_FALSE(w.Debug_Menu_Visible());
    release(Qt::Key_Alt);

    // Ctrl on About shows it too, then goes on to the about box.
    hold(Qt::Key_Control, Qt::ControlModifier);
    // Ctrl held on About reveals Debug and still runs the About command. With no About window
    // installed, that command reports it is not available.
    w.item_about->trigger();
    release(Qt::Key_Control);
    EXPECT_TRUE(w.Debug_Menu_Visible());
    EXPECT_TRUE(prompter().shown("About is not available"));
}

TEST_F(MenusTest, CommandsOfWindowsNotInstalledSayTheyAreNotAvailable) {
    Form_Kestrune& w = load();
    struct Case {
        const char* item;
        const char* text;
    };
    // Each of these commands has an empty hook after SetUp, so triggering one shows exactly one
    // message naming the command. No error is reported.
    const Case cases[] = {
        {"item_HDMI_performance", "HDMI performance is not available in this build."},
        {"item_JPEG_Benchmark", "JPEG Benchmark is not available in this build."},
        {"item_pic_size", "Picture size is not available in this build."},
        {"item_file_properties", "File properties is not available in this build."},
        {"item_timer", "Timer is not available in this build."},
        {"item_about", "About is not available in this build."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // Cleared for each case so that messages() counts only the message from this trigger.
        prompter().clear();
        item(c.item)->trigger();
        EXPECT_EQ(prompter().messages(), 1);
        EXPECT_EQ(prompter().last_message(), c.text);
    }
    // A command that is not available leaves its checkable item unticked.
    EXPECT_FALSE(w.item_HDMI_performance->isChecked());
    EXPECT_TRUE(scope->errors.empty());
}

// The hooks are installed before load(). About receives the data folder path; the timer receives
// the race window itself, recognised by its object name.
TEST_F(MenusTest, InstalledDiagnosticWindowsAreCalledWithTheRaceWindow) {
    std::vector<std::string> calls;
    diagnostic_windows().about = [&](Form_Kestrune&, const std::string& ad) { calls.push_back("about " + ad); };
    diagnostic_windows().jpeg_bench_report = [&](Form_Kestrune&) { return std::string("report 1"); };
    diagnostic_windows().timer = [&](Form_Kestrune& w) { calls.push_back(w.objectName().toStdString()); };
    Form_Kestrune& w = load();
    w.item_about->trigger();
    w.item_timer->trigger();
    w.item_JPEG_Benchmark->trigger();
    // JPEG Benchmark shows the report string returned by its hook as a message.
    EXPECT_EQ(calls, (std::vector<std::string>{"about " + app_data(), "Form_Kestrune"}));
    EXPECT_EQ(prompter().last_message(), "report 1");
    // A second run replaces the stored report; a failing run keeps the last one.
    diagnostic_windows().jpeg_bench_report = [&](Form_Kestrune&) -> std::string { Raise(7, "Out of memory"); };
    w.item_JPEG_Benchmark->trigger();
    EXPECT_TRUE(scope->errors.reported("JPEG_bench_to_mess of Form Form_Kestrune"));
    EXPECT_EQ(prompter().last_message(), "report 1");
}

TEST_F(MenusTest, ChoosingACropSizeTicksItPassesItsSizeAndRemembersIt) {
    Form_Kestrune& w = load();
    // Crop items act as an exclusive group: choosing index 1 unticks 0 and 2.
    w.item_crop_size[1]->trigger();
    EXPECT_FALSE(w.item_crop_size[0]->isChecked());
    EXPECT_TRUE(w.item_crop_size[1]->isChecked());
    EXPECT_FALSE(w.item_crop_size[2]->isChecked());
    EXPECT_EQ(g_Selected_Crop, "600*1080");
    // The picture size is the crop plus 2 pixels on each side: 600+4=604 and 1080+4=1084. The
    // choice is also written to the INI as lastcrop.
    EXPECT_EQ(w.Picture_Width(), 604);   // the crop and a 2-pixel border each side
    EXPECT_EQ(w.Picture_Height(), 1084);
    EXPECT_EQ(Read_INI("Settings", "lastcrop", ini(), ""), "600*1080");
}

TEST_F(MenusTest, DogNameForPrintingIsWhatWasTypedOrEmptyWhenCancelled) {
    Form_Kestrune& w = load();
    // The queued answer is what the input box returns. An empty answer stands for Cancel and
    // clears the previous name rather than keeping it.
    prompter().inputs.push_back("Speedy");
    w.item_dog_name->trigger();
    EXPECT_EQ(w.Print_Dog_Name(), "Speedy");
    EXPECT_EQ(prompter().calls.back().text, "Enter dog name for printing");
    prompter().inputs.push_back("");  // cancelled
    w.item_dog_name->trigger();
    EXPECT_EQ(w.Print_Dog_Name(), "");
}

TEST_F(MenusTest, ShowResultFormBringsAMinimisedResultsWindowBack) {
    Form_Kestrune& w = load();
    QWidget* results = w.Results_Window();
    results->showMinimized();
    ASSERT_TRUE(results->isMinimized());
    // Both the Ctrl+R key and a direct trigger are sent. Afterwards the results window must be
    // neither minimised nor hidden.
    QTest::keyClick(&w, Qt::Key_R, Qt::ControlModifier);  // the shortcut, as the operator uses it
    w.item_show_result->trigger();
    EXPECT_FALSE(results->isMinimized());
    EXPECT_TRUE(results->isVisible());
}

TEST_F(MenusTest, NoEventFileForgetsTheEventFile) {
    Form_Kestrune& w = load();
    // An event file is set up in all three places the command must clear: the INI key, the
    // globals, and the visible heat frame.
    Write_INI("Settings", "current_event_file", "/somewhere/event.xml", ini());
    g_Current_Event_File = "/somewhere/event.xml";
    g_Event_File_Loaded = true;
    w.Frame_dogs_Heat->show();
    w.item_No_event_file->trigger();
    EXPECT_EQ(Read_INI("Settings", "current_event_file", ini(), "unset"), "unset");  // written empty
    EXPECT_EQ(g_Current_Event_File, "");
    EXPECT_FALSE(g_Event_File_Loaded);
    EXPECT_TRUE(w.Frame_dogs_Heat->isHidden());
    EXPECT_TRUE(scope->errors.empty());
}

TEST_F(MenusTest, SettingsSourceSelectionAndEventWindowsOpenFromTheFormMenu) {
    Form_Kestrune& w = load();
    // Each window is reached through its class's Loaded() accessor after the trigger. The settings
    // window opens modeless.
    w.item_show_settings->trigger();
    ASSERT_NE(Form_Kestrune_settings::Loaded(), nullptr);
    EXPECT_TRUE(Form_Kestrune_settings::Loaded()->isVisible());
    EXPECT_FALSE(Form_Kestrune_settings::Loaded()->isModal());
    w.item_Select_Video_Source->trigger();
    ASSERT_NE(Form_select_Video::Loaded(), nullptr);
    EXPECT_TRUE(Form_select_Video::Loaded()->isVisible());
    w.item_event_registration->trigger();
    ASSERT_NE(Form_event_registration::Loaded(), nullptr);
    EXPECT_TRUE(Form_event_registration::Loaded()->isVisible());
}

TEST_F(MenusTest, ExitAsksFirstWhileAHeatRunsOrACaptureIsHeld) {
    Form_Kestrune& w = load();
    // A running heat is any nonzero heat start, here 123456. Answers are queued before each
    // trigger because the prompter hands them out in order.
    w.Set_Heat(w.Recording_Path(), 123456);
    prompter().answers.push_back(MsgResult::No);
    w.item_Exit->trigger();
    EXPECT_FALSE(g_Program_Ending);
    EXPECT_TRUE(prompter().shown("Exit the program anyway?"));
    // The heat start is set back to 0, so the second question comes only from the held capture. A
    // count of 2 shows each earlier Exit asked exactly once.
    w.Set_Heat(w.Recording_Path(), 0);
    w.Set_Capture_Held(true);
    prompter().answers.push_back(MsgResult::No);
    w.item_Exit->trigger();
    EXPECT_FALSE(g_Program_Ending);
    EXPECT_EQ(prompter().messages(), 2);
    prompter().answers.push_back(MsgResult::Yes);
    // Only a Yes ends the program, and it quits exactly once.
    w.item_Exit->trigger();
    EXPECT_TRUE(g_Program_Ending);
    EXPECT_EQ(scope->quits, 1);
}

TEST_F(MenusTest, ExitWithNothingRunningAsksNothing) {
    Form_Kestrune& w = load();
    // With no heat and no held capture, Exit ends at once with no question asked.
    w.item_Exit->trigger();
    EXPECT_TRUE(g_Program_Ending);
    EXPECT_EQ(prompter().messages(), 0);
    EXPECT_EQ(scope->quits, 1);
}

// The menu's shortcut keys act wherever the focus is in the race window, as a menu's
// shortcuts do: a text or number box with the focus (the heat number box after a click on
// it, the usual way to choose a heat, or the file name box) does not take them as its own
// editing keys (Ctrl+X as Cut). Each key is a real key press of the window system, which the
// box with the focus receives.
TEST_F(MenusTest, TheMenuShortcutsActWhileATextOrNumberBoxOfTheRaceWindowHasTheFocus) {
    // Ctrl plus each of these keys matches a shortcut listed in menu_tree.
    struct Key_Case {
        const char* item;
        Qt::Key key;
    } keys[] = {
        {"item_last_heat", Qt::Key_L},
        {"item_show_result", Qt::Key_R},
        {"item_displace_goalline", Qt::Key_G},
        {"item_Exit", Qt::Key_X},
    };
    // Eight runs in all: two boxes, each with four shortcut keys.
    for (const char* box_name : {"UpDown_heat", "Text_filename"}) {
        for (const Key_Case& k : keys) {
            SCOPED_TRACE(std::string(box_name) + ", " + k.item);
            // Each run starts as the program does.
            delete window;
            window = nullptr;
            g_Program_Ending = false;
            Program_Instance_Lock().Release();
            scope->quits = 0;
            Form_Kestrune& w = load();
            // Shown, activated and pumped, so the window system delivers the click and the key to
            // the race window and to its focused widget.
            w.show();
            w.activateWindow();
            QApplication::setActiveWindow(&w);
            scope->pump_events();
            auto* box = w.findChild<QWidget*>(box_name);
            ASSERT_NE(box, nullptr);
            // The click and the key come from the window system to the race window.
            QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {},
                              box->mapTo(&w, QPoint(box->width() / 3, box->height() / 2)));
            QWidget* focused = QApplication::focusWidget();
            // The focus may land on a child of the box, such as an inner edit field, so any
            // descendant counts.
            ASSERT_TRUE(focused == box || (focused && box->isAncestorOf(focused))) << "the click gives the box the focus";
            auto* item = w.findChild<QAction*>(k.item);
            ASSERT_NE(item, nullptr);
            int ran = 0;
            // A fresh counter for each run. Exactly 1 means the shortcut fired once, and the box
            // did not consume the key as one of its editing keys.
            QObject::connect(item, &QAction::triggered, [&ran] { ++ran; });
            // Sent through the QWindow, so delivery goes by way of the focused widget just as a
            // real key press does.
            QTest::keyClick(w.windowHandle(), k.key, Qt::ControlModifier);
            EXPECT_EQ(ran, 1);
            // Only Ctrl+X has an effect beyond the trigger that this test checks: the program ends
            // and quits once.
            if (k.key == Qt::Key_X) {
                EXPECT_TRUE(g_Program_Ending);
                EXPECT_EQ(scope->quits, 1);
            }
        }
    }
}

TEST_F(MenusTest, BlinkLedSwitchesTheLampOffOnATimerWithoutBlocking) {
    Form_Kestrune& w = load();
    scope->pump_events();
    ASSERT_TRUE(w.Start_Box_Kit() && w.Start_Box_Kit()->IsAttached());
    // The test clock is read before the trigger; an unchanged tick afterwards shows the command
    // did not wait out the blink.
    const uint32_t before = clock().tick();
    w.item_Blink_LED->trigger();
    EXPECT_EQ(clock().tick(), before);  // returned at once
    EXPECT_TRUE(w.Start_Box_Kit()->OutputState(0));
    // Output 0 stays on for 1999 ticks and goes off at exactly 2000.
    clock().advance(1999);
    EXPECT_TRUE(w.Start_Box_Kit()->OutputState(0));
    clock().advance(1);
    EXPECT_FALSE(w.Start_Box_Kit()->OutputState(0));
    EXPECT_FALSE(w.Blink_Running());
    // A second blink during the first restarts the two seconds.
    w.item_Blink_LED->trigger();
    clock().advance(1500);
    w.item_Blink_LED->trigger();
    clock().advance(1500);
    EXPECT_TRUE(w.Start_Box_Kit()->OutputState(0));
    clock().advance(500);
    EXPECT_FALSE(w.Start_Box_Kit()->OutputState(0));
}

TEST_F(MenusTest, AfterBlinkLedTheLampFollowsTheRemoteContactAgain) {
    struct Case {
        bool before;  // the contact (input 0) when the blink starts
        bool during;  // and once it has changed (or not) during the blink
    };
    // All four combinations of the contact at the start of the blink and halfway through it.
    const Case cases[] = {{false, false}, {false, true}, {true, true}, {true, false}};
    Form_Kestrune& w = load();
    scope->pump_events();
    ASSERT_TRUE(w.Start_Box_Kit() && w.Start_Box_Kit()->IsAttached());
    for (const Case& c : cases) {
        // Outside a blink, output 0 mirrors input 0 once events are pumped. The ASSERT checks this
        // before each blink.
        scope->start_box().set_input(0, c.before);
        scope->pump_events();
        ASSERT_EQ(scope->start_box().output(0), c.before);
        w.item_Blink_LED->trigger();
        EXPECT_TRUE(scope->start_box().output(0));
        clock().advance(1000);
        // The contact changes (or stays) halfway through. At 2000 ticks the blink ends, and the
        // lamp must take the contact's current state, not the state from before the blink.
        scope->start_box().set_input(0, c.during);
        scope->pump_events();
        clock().advance(1000);
        EXPECT_FALSE(w.Blink_Running());
        EXPECT_EQ(scope->start_box().output(0), c.during) << c.before << " -> " << c.during;
    }
    EXPECT_TRUE(scope->errors.empty());
}

TEST_F(MenusTest, PrinterDialogHasItsOwnErrorLocation) {
    Form_Kestrune& w = load();
    // Collects the trace lines written while the command runs.
    TraceTap tap;
    w.item_printer_dialog->trigger();
    const std::vector<std::string> lines = tap.lines();
    ASSERT_NE(TraceTap::index_of(lines, "Printer.DeviceName = "), -1);  // the command ran, traced
    // The trace must show the command ran. It must not fall back to the missing-location entry,
    // because this handler has its own location text.
    EXPECT_EQ(TraceTap::index_of(lines, "*Race window: no location text"), -1);
    EXPECT_TRUE(Race_Window_Location_Known("item_printer_dialog_Click"));
    EXPECT_EQ(Race_Window_Location("item_printer_dialog_Click"), "item_printer_dialog_Click of Form Form_Kestrune");
    EXPECT_TRUE(scope->errors.empty());
}

TEST_F(MenusTest, DumpNamesKeepTheMarkToAPlainName) {
    struct Case {
        const char* mark;
        const char* name;
    };
    // From these cases: dots, slashes, backslashes, tabs and newlines are dropped; colons, commas
    // and hyphens become underscores; letters and digits are kept. The date's dashes become
    // underscores. A mark that cleans down to nothing, such as "....", leaves just the date.
    const Case cases[] = {
        {"", "xmldump2026_05_16.xml"},
        {"heat3", "xmldump2026_05_16heat3.xml"},
        {"../../etc/passwd", "xmldump2026_05_16etcpasswd.xml"},
        {"a\\b/c", "xmldump2026_05_16abc.xml"},
        {"x:y,z-w", "xmldump2026_05_16x_y_z_w.xml"},
        {"....", "xmldump2026_05_16.xml"},
        {"a\tb\n", "xmldump2026_05_16ab.xml"},
    };
    for (const Case& c : cases) EXPECT_EQ(Header_Dump_Name("2026-05-16", c.mark), c.name) << c.mark;
}

TEST_F(MenusTest, DumpPresentHeaderWritesTheOpenRecordingsHeaderInTheDataFolder) {
    load();
    open_recording();
    prompter().clear();
    // "../heat 3" becomes "heat 3": the dots and the slash are dropped, the space is kept. The
    // file goes to the data folder, not its parent.
    prompter().inputs.push_back("../heat 3");
    window->item_dump_present_XML->trigger();
    ASSERT_FALSE(prompter().calls.empty());
    EXPECT_EQ(prompter().calls[0].kind, RecordingPrompter::Call::Input);
    EXPECT_EQ(prompter().calls[0].text, "Optional filename mark");
    const std::string path = app_data() + "/xmldump2026_05_16heat 3.xml";
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(prompter().last_message(), "XML header dumped to: " + path);
    std::ifstream f(path);
    const std::string text((std::istreambuf_iterator<char>(f)), {});
    // The dumped header carries the title of the recording written by open_recording.
    EXPECT_NE(text.find("Test Heat"), std::string::npos);
    EXPECT_TRUE(scope->errors.empty());
}

TEST_F(MenusTest, DumpPresentHeaderWithoutARecordingWritesTheDefaultDumpAskingForNoMark) {
    // With no recording open, the dump goes to the fixed name xmldump.xml. No mark is asked for,
    // so the queued input is never used.
    Form_Kestrune& w = load();
    prompter().clear();
    prompter().inputs.push_back("mark");
    w.item_dump_present_XML->trigger();
    EXPECT_TRUE(fs::exists(app_data() + "/xmldump.xml"));
    EXPECT_FALSE(fs::exists(app_data() + "/xmldump2026_05_16mark.xml"));
    EXPECT_EQ(prompter().last_message(), "XML header dumped to: " + app_data() + "/xmldump.xml");
    // Only the message box: no input box was shown, the typed answer is still unused.
    ASSERT_EQ(prompter().calls.size(), 1u);
    EXPECT_EQ(prompter().calls[0].kind, RecordingPrompter::Call::Message);
    EXPECT_EQ(prompter().inputs.size(), 1u);
}

TEST_F(MenusTest, TextXmlHeaderDumpsAFreshDefaultHeader) {
    Form_Kestrune& w = load();
    // Writes a new default header to the same fixed name. Only the presence of the XML declaration
    // is checked.
    w.item_test_XML->trigger();
    EXPECT_EQ(prompter().last_message(), "XML header dumped to: " + app_data() + "/xmldump.xml");
    std::ifstream f(app_data() + "/xmldump.xml");
    const std::string text((std::istreambuf_iterator<char>(f)), {});
    EXPECT_NE(text.find("<?xml"), std::string::npos);
}

TEST_F(MenusTest, TimestampReportOfTheOpenRecording) {
    load();
    open_recording();
    window->item_timestamp_report->trigger();
    // Two messages: first where the report was written, then "ready" as the last.
    EXPECT_TRUE(prompter().shown("Timestamp report written at; "));
    EXPECT_EQ(prompter().last_message(), "Timestamp report ready");
    EXPECT_TRUE(scope->errors.empty());
}

// "ZK3 Properties" reports the recording the file object holds: none at start-up (an empty
// report: the box shows, empty), then the initiated one before and between captures, the one
// viewed, and that one still once it is closed. The box has the program's title, as every
// box without its own.
TEST_F(LiveRoadTest, ZK3PropertiesReportTheRecordingTheFileObjectHolds) {
    TempDir files;
    Heat_Recording_Spec s;  // three 64x48 frames, interlaced, 25 f/s, kit 12345
    s.ticks = {999000, 1000000, 1001000};
    s.start_tick = "1000000";
    const std::string viewed = files.file("heat.zk3");
    write_heat_recording(viewed, s);

    // Shows the report box once and returns its text. Clearing the prompter first makes
    // messages()==1 count only this box.
    auto report = [&] {
        scope.prompter.clear();
        w->item_zk3_properties->trigger();
        EXPECT_EQ(scope.prompter.messages(), 1);
        EXPECT_EQ(scope.prompter.calls.back().title, "") << "the program's title";
        return scope.prompter.last_message();
    };
    // Each expected line must appear and end there, followed by CRLF or the end of the text. So
    // "Frames : 3" would not be satisfied by "Frames : 30".
    auto expect_lines = [](const std::string& text, const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            const size_t at = text.find(line);
            ASSERT_NE(at, std::string::npos) << line << " in " << text;
            const size_t end = at + line.size();
            EXPECT_TRUE(end == text.size() || text.compare(end, 2, "\r\n") == 0) << line << " ends its line";
        }
    };

    load();
    // Before anything is initiated, the box shows but its text is empty.
    EXPECT_EQ(report(), "") << "an empty box";

    // Once initiated, the report shows no frames yet, the test pattern's capture properties, and
    // the kit serial from the fixture options.
    camera_running_and_initiated();
    {
        SCOPED_TRACE("initiated, nothing captured");
        expect_lines(report(), {"Frames : 0", "Interlaced : False", "Measured fps : 50",
                                "Capture property : " + std::string(capture::kTestPatternName) + " / 1920*1080/50",
                                "Phidget serial : " + std::to_string(scope.options().kit_serial)});
    }
    // Holding input 3 for 200 ticks captures into g_HDMI_Buffer, and the report must give that
    // same count. At least 3 frames are required.
    click("Command_start_heat");
    ASSERT_NE(w->Heat_Start(), 0u);
    input(3, true);
    advance(200);
    const int32_t captured = g_HDMI_Buffer.Count();
    input(3, false);
    ASSERT_GE(captured, 3);
    {
        SCOPED_TRACE("between captures");
        expect_lines(report(), {"Frames : " + std::to_string(captured), "Segments : 1"});
    }
    click("Command_finish");
    // After finishing, the viewed file's header values replace the live ones: 3 frames, 64*48,
    // interlaced, 25 f/s, kit 12345.
    w->Handle_Open(viewed);
    ASSERT_TRUE(w->Recording_Object().File_open());
    {
        SCOPED_TRACE("viewed");
        expect_lines(report(), {"Frames : 3", "Dimensions : 64*48", "Interlaced : True", "Measured fps : 25",
                                "Phidget serial : 12345"});
    }
    w->Do_Close();
    {
        SCOPED_TRACE("closed again");  // what its header says (the frame size read goes with the close)
        expect_lines(report(), {"Frames : 3", "Interlaced : True", "Measured fps : 25", "Phidget serial : 12345"});
    }
    EXPECT_TRUE(scope.errors.empty()) << scope.errors.last().location << ": " << scope.errors.last().description;
}

TEST_F(MenusTest, MisbehaveTrappedReachesTheErrorReportUntrappedDoesNot) {
    Form_Kestrune& w = load();
    // The trapped command reaches the error report with number 11 at its own location text.
    w.item_misbehave->trigger();
    ASSERT_EQ(scope->errors.count(), 1u);
    EXPECT_EQ(scope->errors.last().location, "Misbehave of Form Form_Kestrune");
    EXPECT_EQ(scope->errors.last().number, 11);
    // The untrapped one adds nothing to the error report. It shows a run-time error box instead:
    // the number, then two CRLFs, then the description.
    w.item_misbehave_untrapped->trigger();
    EXPECT_EQ(scope->errors.count(), 1u);
    EXPECT_EQ(prompter().last_message(), "Run-time error '11':\r\n\r\nDivision by zero");
}

TEST_F(MenusTest, DllAvailableAnswersTrueOrFalse) {
    Form_Kestrune& w = load();
    // The answer depends on the machine, so either exact word is accepted, and nothing else.
    w.item_DLL_available->trigger();
    const std::string m = prompter().last_message();
    EXPECT_TRUE(m == "True" || m == "False") << m;
}

}  // namespace
}  // namespace kestrune::ktest
