// Menus and hidden commands: the order of the whole menu bar, the commands that belong to
// no other concern (results window, event file, settings, source selection, exit, dog
// name for printing, about) and the Debug menu's maintenance commands. The diagnostic
// windows are reached through the table of race/diagnostic_windows.h.
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "capture/form_select_video.h"
#include "core/file_helpers.h"
#include "core/globals.h"
#include "core/init.h"
#include "core/settings.h"
#include "core/time_helpers.h"
#include "core/trace.h"
#include "events/form_event_registration.h"
#include "events/form_kest_results.h"
#include "header/xml_header.h"
#include "platform/clock.h"
#include "platform/kit/interface_kit.h"
#include "platform/prompter.h"
#include "race/diagnostic_windows.h"
#include "race/form_kestrune.h"
#include "race/form_kestrune_settings.h"
#include "recording/reports.h"
#include "recording/video_file_handler.h"

namespace kestrune {

// The one table of diagnostic windows for the whole program, built on first call. Any entry may be
// empty, so every caller checks an entry before calling it and otherwise reports it as not
// available.
Diagnostic_Windows& diagnostic_windows() {
    static Diagnostic_Windows table;
    return table;
}

namespace {

// The error number raised by both Misbehave commands, and then read back from the caught error in
// the untrapped case.
constexpr int32_t kDivision_By_Zero = 11;
// How long "Blink LED" keeps the lamp on.
constexpr uint32_t kBlink_Ms = 2000;

// Makes an action owned by the window but puts it in no menu. Order_Menus later adds it to its
// menu through order_menu. Adding it to the window as well keeps its shortcut live with every menu
// closed.
QAction* new_item(Form_Kestrune* w, const char* name, const char* caption, const char* shortcut = nullptr) {
    auto* a = new QAction(QString::fromLatin1(caption), w);
    a->setObjectName(QString::fromLatin1(name));
    if (shortcut) a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
    w->addAction(a);  // shortcuts work while the menu is closed
    return a;
}

// Puts the actions in `order` first, in that order, then whatever else the menu or menu
// bar holds (items other concerns may add later keep a place).
void order_menu(QWidget* menu, const std::vector<QAction*>& order) {
    // A null menu is skipped, as are null entries in `order`. For a menu holding A, B, C and an
    // order of {C, null, A}, rest is [B] and the result is C, A, B. Actions in `order` that the
    // menu did not yet hold are added too, which is how new_item's actions reach their menus.
    if (!menu) return;
    std::vector<QAction*> rest;
    for (QAction* a : menu->actions())
        if (std::find(order.begin(), order.end(), a) == order.end()) rest.push_back(a);
    // Loops over the list that actions() returned before any removal, so removing while looping
    // does not disturb the loop.
    for (QAction* a : menu->actions()) menu->removeAction(a);
    for (QAction* a : order)
        if (a) menu->addAction(a);
    for (QAction* a : rest) menu->addAction(a);
}

void not_available(const char* what) {
    prompter().message(std::string(what) + " is not available in this build.");
}

// The typed mark of a dump's file name, kept to a plain name: path separators, ".." and
// control characters are dropped.
std::string safe_mark(const std::string& mark) {
    // Separators, characters below 0x20 and DEL are dropped first. Every ".." is then erased, and
    // the search starts again after each erase. "a/../b" becomes "a..b" and then "ab"; "...."
    // becomes empty; "..." becomes ".".
    std::string out;
    for (char c : mark)
        if (c != '/' && c != '\\' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
    for (size_t p; (p = out.find("..")) != std::string::npos;) out.erase(p, 2);
    return out;
}

}  // namespace

// The cleaned mark sits between the date and the extension. A mark of "run/2" puts "run2" before
// ".xml". The whole name then goes through Clean_File_Name with false.
std::string Header_Dump_Name(const std::string& iso_date, const std::string& mark) {
    return Clean_File_Name("xmldump" + iso_date + safe_mark(mark) + ".xml", false);
}

// Creates the menus and the actions not built by other concerns and wires each action to its
// _Click handler. Placing the actions in menus is left to Order_Menus, which needs this method to
// have run, because it reads menu_trap_errors.
void Form_Kestrune::Build_menus_controls() {
    Menu_Form = Menu_For("Menu_Form", "Form");
    // Opening Form runs Menu_Form_Click, which checks Alt to reveal the Debug menu.
    connect(Menu_Form, &QMenu::aboutToShow, this, [this] { Menu_Form_Click(); });
    item_show_result = new_item(this, "item_show_result", "Show result form", "Ctrl+R");
    connect(item_show_result, &QAction::triggered, this, [this] { item_show_result_Click(); });
    item_event_registration = new_item(this, "item_event_registration", "Event registration");
    connect(item_event_registration, &QAction::triggered, this, [this] { item_event_registration_Click(); });
    item_open_event_file = new_item(this, "item_open_event_file", "Open Event file");
    connect(item_open_event_file, &QAction::triggered, this, [this] { item_open_event_file_Click(); });
    item_No_event_file = new_item(this, "item_No_event_file", "No Event File");
    connect(item_No_event_file, &QAction::triggered, this, [this] { item_No_event_file_Click(); });
    item_show_settings = new_item(this, "item_show_settings", "Show settings");
    connect(item_show_settings, &QAction::triggered, this, [this] { item_show_settings_Click(); });
    item_Select_Video_Source = new_item(this, "item_Select_Video_Source", "Select Video Source");
    connect(item_Select_Video_Source, &QAction::triggered, this, [this] { item_Select_Video_Source_Click(); });
    item_Exit = new_item(this, "item_Exit", "Exit", "Ctrl+X");
    // With WindowShortcut context, Ctrl+X fires only while this window is the active one.
    item_Exit->setShortcutContext(Qt::WindowShortcut);
    connect(item_Exit, &QAction::triggered, this, [this] { item_Exit_Click(); });

    menu_diagnostics = Menu_For("menu_diagnostics", "Diagnostics");
    item_HDMI_performance = new_item(this, "item_HDMI_performance", "HDMI performance");
    // Checkable, but the handler clears the check mark again when the table has no HDMI entry.
    item_HDMI_performance->setCheckable(true);
    connect(item_HDMI_performance, &QAction::triggered, this, [this] { item_HDMI_performance_Click(); });
    item_JPEG_Benchmark = new_item(this, "item_JPEG_Benchmark", "JPEG Benchmark");
    connect(item_JPEG_Benchmark, &QAction::triggered, this, [this] { item_JPEG_Benchmark_Click(); });

    menu_print = Menu_For("menu_print", "Print");
    connect(menu_print, &QMenu::aboutToShow, this, [this] { menu_print_Click(); });
    item_dog_name = new_item(this, "item_dog_name", "Dog Name");
    connect(item_dog_name, &QAction::triggered, this, [this] { item_dog_name_Click(); });

    // An existing Debug menu is kept. A new one starts hidden and is revealed by Ctrl on Print or
    // About, or by Alt on Form.
    if (!menu_debug) {
        menu_debug = Menu_For("menu_debug", "Debug");
        menu_debug->menuAction()->setVisible(false);
    }
    // Creates the member action and wires it to the given member function through a
    // pointer-to-member call. Like new_item, it adds nothing to menu_debug itself.
    auto debug_item = [&](QAction*& member, const char* name, const char* caption, void (Form_Kestrune::*fn)()) {
        member = new_item(this, name, caption);
        connect(member, &QAction::triggered, this, [this, fn] { (this->*fn)(); });
    };
    debug_item(item_DLL_available, "item_DLL_available", "DLL available", &Form_Kestrune::item_DLL_available_Click);
    debug_item(item_pic_size, "item_pic_size", "Picture size", &Form_Kestrune::item_pic_size_Click);
    debug_item(item_timestamp_report, "item_timestamp_report", "Timestamp report",
               &Form_Kestrune::item_timestamp_report_Click);
    debug_item(item_file_properties, "item_file_properties", "File properties",
               &Form_Kestrune::item_file_properties_Click);
    debug_item(item_zk3_properties, "item_zk3_properties", "ZK3 Properties",
               &Form_Kestrune::item_zk3_properties_Click);
    debug_item(item_test_XML, "item_test_XML", "Text XML header", &Form_Kestrune::item_test_XML_Click);
    debug_item(item_dump_present_XML, "item_dump_present_XML", "Dump present XML header",
               &Form_Kestrune::item_dump_present_XML_Click);
    debug_item(item_test1, "item_test1", "test1", &Form_Kestrune::item_test1_Click);
    debug_item(item_Blink_LED, "item_Blink_LED", "Blink LED", &Form_Kestrune::item_Blink_LED_Click);
    debug_item(item_validate_folder, "item_validate_folder", "Validate folder",
               &Form_Kestrune::item_validate_folder_Click);
    debug_item(item_timer, "item_timer", "Timer", &Form_Kestrune::item_timer_Click);
    // A submenu of Debug whose menu action starts hidden even once Debug is shown.
    menu_trap_errors = menu_debug->addMenu(QStringLiteral("Trap errors"));
    menu_trap_errors->setObjectName(QStringLiteral("menu_trap_errors"));
    menu_trap_errors->menuAction()->setObjectName(QStringLiteral("menu_trap_errors_action"));
    menu_trap_errors->menuAction()->setVisible(false);  // shown by an Alt-opening of Form
    debug_item(item_misbehave, "item_misbehave", "Misbehave trapped", &Form_Kestrune::item_misbehave_Click);
    debug_item(item_misbehave_untrapped, "item_misbehave_untrapped", "Misbehave untrapped",
               &Form_Kestrune::item_misbehave_untrapped_Click);
    // The two Misbehave actions live only in this submenu. The Debug ordering lists the submenu's
    // own action, not these two.
    menu_trap_errors->addAction(item_misbehave);
    menu_trap_errors->addAction(item_misbehave_untrapped);

    menu_crop_size = Menu_For("menu_crop_size", "Crop size");
    menu_help = Menu_For("menu_help", "Help");
    item_about = new_item(this, "item_about", "About");
    connect(item_about, &QAction::triggered, this, [this] { item_about_Click(); });
}

// Must run after every Build_ method has made its actions. Actions or menus still null, such as
// Menu_x_extension when absent, are left out rather than breaking the order.
void Form_Kestrune::Order_Menus() {
    // The menu bar: Form, Diagnostics, Print, Debug, Crop size, Help.
    std::vector<QAction*> bar;
    // A menu that was never created is left off the bar.
    for (QMenu* m : {Menu_Form, menu_diagnostics, menu_print, menu_debug, menu_crop_size, menu_help})
        if (m) bar.push_back(m->menuAction());
    order_menu(menuBar(), bar);

    order_menu(Menu_Form, {item_open_file, item_last_heat, item_show_result, item_reset_line, item_close_file,
                           item_event_registration, item_open_event_file, item_No_event_file, item_displace_goalline,
                           Menu_x_extension ? Menu_x_extension->menuAction() : nullptr, item_show_settings,
                           item_Select_Video_Source, item_Exit});
    order_menu(menu_diagnostics, {item_HDMI_performance, item_JPEG_Benchmark});
    order_menu(menu_print, {item_print_frame, item_print_series, item_dog_name});
    order_menu(menu_debug, {item_display_sample_data, item_DLL_available, item_pic_size, item_timestamp_report,
                            item_file_properties, item_zk3_properties, item_test_XML, item_dump_present_XML, item_test1, item_Blink_LED,
                            item_printer_dialog, item_validate_folder, item_timer, menu_trap_errors->menuAction()});
    order_menu(menu_help, {item_about});
}

// False when no Debug menu exists, as well as when it is hidden.
bool Form_Kestrune::Debug_Menu_Visible() const { return menu_debug && menu_debug->menuAction()->isVisible(); }

// ---- Revealing the Debug menu ------------------------------------------------------------

void Form_Kestrune::menu_print_Click() {
    // Ctrl held while Print opens only ever shows Debug; it never hides it.
    if (Ctrl_Pressed()) menu_debug->menuAction()->setVisible(true);
}

// Alt held while Form opens toggles Debug: hidden becomes shown, and the next Alt-opening hides it
// again. The Trap errors submenu is shown on every such opening and is never hidden here.
void Form_Kestrune::Menu_Form_Click() {
    if (!Alt_Pressed()) return;
    menu_trap_errors->menuAction()->setVisible(true);
    menu_debug->menuAction()->setVisible(!menu_debug->menuAction()->isVisible());
}

// ---- Form menu -----------------------------------------------------------------------------

void Form_Kestrune::item_show_result_Click() {
    Trap_Proc("item_show_result_Click", [&] {
        QWidget* w = Results_Window();
        // show() alone leaves a minimized window minimized, so it is restored first and then
        // raised.
        if (w->isMinimized()) w->showNormal();
        w->show();
        w->raise();
    });
}

void Form_Kestrune::item_event_registration_Click() {
    Trap_Proc("item_event_registration_Click", [&] {
        // Load may give null; then nothing is shown.
        if (Form_event_registration* ev = Form_event_registration::Load()) {
            ev->show();
            ev->raise();
        }
    });
}

void Form_Kestrune::item_open_event_file_Click() {
    Trap_Proc("item_open_event_file_Click", [&] {
        Form_event_registration* ev = Form_event_registration::Load();
        if (!ev) return;
        ev->item_open_event_file_Click();
        // Refreshes the heat after the registration form may have changed the event file.
        UpDown_heat_Change();
    });
}

void Form_Kestrune::item_No_event_file_Click() {
    Trap_Proc("item_No_event_file_Click", [&] {
        // The stored setting is cleared, so the next start opens no event file. The global is
        // cleared before the registration form updates its name display. The loaded flag drops
        // before Display_Heat_Data runs, so that call sees no event loaded.
        Write_INI("Settings", "current_event_file", "", g_ini_File_Path);
        g_Current_Event_File.clear();
        if (Form_event_registration* ev = Form_event_registration::Load()) ev->Update_Event_file_name();
        g_Event_File_Loaded = false;
        Frame_dogs_Heat->hide();
        Display_Heat_Data();
    });
}

void Form_Kestrune::item_show_settings_Click() {
    Trap_Proc("item_show_settings_Click", [&] { Form_Kestrune_settings::Show_Settings(this); });
}

void Form_Kestrune::item_Select_Video_Source_Click() {
    Trap_Proc("item_Select_Video_Source_Click", [&] {
        if (Form_select_Video* f = Form_select_Video::Load()) {
            f->show();
            f->raise();
        }
    });
}

void Form_Kestrune::item_Exit_Click() {
    // Ctrl+X sits beside keys the operator uses during a heat: leaving in the middle of one,
    // or while frames are being captured, is asked for first.
    if ((Heat_Start() != 0 || Capture_Held()) &&
        !prompter().question("A heat is running or a capture is held.\r\nExit the program anyway?"))
        return;
    // Reached directly when no heat is running and no capture is held, or after the operator
    // confirms.
    Exit_Program();
}

// ---- Print menu --------------------------------------------------------------------------

void Form_Kestrune::item_dog_name_Click() {
    Trap_Proc("item_dog_name_Click", [&] { Enter_Print_Dog_name(); });
}

void Form_Kestrune::Enter_Print_Dog_name() {
    // Whatever the box returns is passed on, empty text included.
    Set_Print_Dog_Name(prompter().input_box("Enter dog name for printing", "", ""));
}

// ---- Diagnostics and Help ----------------------------------------------------------------

void Form_Kestrune::item_HDMI_performance_Click() {
    Trap_Proc("item_HDMI_performance_Click", [&] {
        // With no HDMI entry, Qt has already toggled the check mark, so it is cleared to keep the
        // menu from showing a window as on.
        if (!diagnostic_windows().hdmi_performance) {
            item_HDMI_performance->setChecked(false);
            not_available("HDMI performance");
            return;
        }
        diagnostic_windows().hdmi_performance(*this);
    });
}

void Form_Kestrune::JPEG_bench_to_mess() {
    Trap_Proc("JPEG_bench_to_mess", [&] {
        if (!diagnostic_windows().jpeg_bench_report) {
            not_available("JPEG Benchmark");
            return;
        }
        // The report is parked in m_Menus so that it leaves the trapped body;
        // item_JPEG_Benchmark_Click shows whatever this field holds.
        m_Menus.jpeg_bench_report = diagnostic_windows().jpeg_bench_report(*this);
    });
}

void Form_Kestrune::item_JPEG_Benchmark_Click() {
    // Checked here as well, so an absent entry gives one message and never a box of an old report.
    if (!diagnostic_windows().jpeg_bench_report) {
        not_available("JPEG Benchmark");
        return;
    }
    JPEG_bench_to_mess();
    prompter().message(m_Menus.jpeg_bench_report);
}

void Form_Kestrune::item_about_Click() {
    // Runs before and outside the trap, so Ctrl reveals Debug even when About itself is not
    // available.
    if (Ctrl_Pressed()) menu_debug->menuAction()->setVisible(true);
    Trap_Proc("item_about_Click", [&] {
        if (!diagnostic_windows().about) {
            not_available("About");
            return;
        }
        diagnostic_windows().about(*this, Get_AppUserData_Folder());
    });
}

// ---- Debug menu ----------------------------------------------------------------------------

void Form_Kestrune::item_DLL_available_Click() {
    // The capture component's outside library on this platform is libv4l2.
    prompter().message(Bool_To_String(DLL_Available("libv4l2.so.0")));
}

void Form_Kestrune::item_pic_size_Click() {
    Trap_Proc("item_pic_size_Click", [&] {
        // Returning the void call ends the lambda after the message.
        if (!diagnostic_windows().pic_size) return not_available("Picture size");
        diagnostic_windows().pic_size(*this);
    });
}

void Form_Kestrune::item_file_properties_Click() {
    Trap_Proc("item_file_properties_Click", [&] {
        if (!diagnostic_windows().file_properties) return not_available("File properties");
        diagnostic_windows().file_properties(*this);
    });
}

void Form_Kestrune::item_timestamp_report_Click() {
    Trap_Proc("item_timestamp_report_Click", [&] {
        // The box is shown once Write_Timestamp_Report returns; its outcome is not checked here.
        Write_Timestamp_Report(Recording_Object());
        prompter().message("Timestamp report ready");
    });
}

void Form_Kestrune::item_zk3_properties_Click() {
    Trap_Proc("item_zk3_properties_Click", [&] {
        // The recording the object holds: the one open for viewing, or else the one last
        // initiated or appended to (also between captures, or once closed). With none, the
        // report is empty and so is the box.
        const std::string report = Has_Recording_Object() ? Recording_Object().ZK3_Properties() : "";
        // An empty report still opens the box.
        prompter().message(report, MsgButtons::OK, MsgIcon::Information);
    });
}

void Form_Kestrune::item_test_XML_Click() {
    Trap_Proc("item_test_XML_Click", [&] {
        // A new header belonging to no recording, created and then dumped with the header's own
        // default target.
        Cls_XML_header header;
        header.Create_Header();
        header.Dump_XML_to_File();
    });
}

void Form_Kestrune::item_dump_present_XML_Click() {
    Trap_Proc("item_dump_present_XML_Click", [&] {
        // With no file open, Dump_XML_Header gets an empty name, and no mark is asked for.
        if (Recording_Object().File_open()) {
            // The mark names the dump of an open recording only; the default dump has none.
            const std::string mark = prompter().input_box("Optional filename mark", "", "");
            // Written in the app data folder, never in whatever the current folder is.
            Recording_Object().Dump_XML_Header(Get_AppUserData_Folder() + "/" + Header_Dump_Name(Date_YMD(), mark));
        } else {
            Recording_Object().Dump_XML_Header("");
        }
    });
}

// Turns NumLock on.
void Form_Kestrune::item_test1_Click() { NumLock_on(); }

void Form_Kestrune::item_Blink_LED_Click() {
    Trap_Proc("item_Blink_LED_Click", [&] {
        // Without the start box kit, nothing happens and no timer starts.
        if (!Start_Box_Kit()) return;
        Start_Box_Kit()->SetOutputState(0, true);
        // The lamp goes off again on a timer; the window stays live meanwhile. A second
        // blink while the lamp is on restarts the two seconds.
        clock().stop_timer(m_Menus.blink_timer);
        // The timer may fire after this window is gone. The QPointer turns null then, and the
        // callback returns at once.
        QPointer<Form_Kestrune> self(this);
        m_Menus.blink_timer = clock().start_timer(kBlink_Ms, true, [self] {
            if (!self) return;
            // Cleared first, so Blink_Running reports false inside the callback.
            self->m_Menus.blink_timer = 0;
            // The lamp follows the remote contact again, which may have closed meanwhile.
            self->Trap_Proc("item_Blink_LED_Click", [&] {
                // The kit is fetched again, because it may be gone after two seconds. Output 0 is
                // set to whatever input 0 reads at that moment.
                if (kit::InterfaceKit* box = self->Start_Box_Kit()) box->SetOutputState(0, box->InputState(0));
            });
        });
    });
}

// True while blink_timer holds a nonzero id; the timer callback sets it back to 0 when it fires.
bool Form_Kestrune::Blink_Running() const { return m_Menus.blink_timer != 0; }

void Form_Kestrune::item_validate_folder_Click() { Validate_Folder(); }

void Form_Kestrune::item_timer_Click() {
    Trap_Proc("item_timer_Click", [&] {
        if (!diagnostic_windows().timer) return not_available("Timer");
        diagnostic_windows().timer(*this);
    });
}

void Form_Kestrune::item_misbehave_Click() { Misbehave_trapped(); }

void Form_Kestrune::Misbehave_trapped() {
    // Raised inside Trap_Proc with TrapMode::Always, so the program's own trap handles it.
    Trap_Proc("Misbehave", [&] { Raise(kDivision_By_Zero, "Division by zero"); }, TrapMode::Always);
}

// Raised with no trap around it; item_misbehave_untrapped_Click catches it.
void Form_Kestrune::Misbehave_untrapped() { Raise(kDivision_By_Zero, "Division by zero"); }

void Form_Kestrune::item_misbehave_untrapped_Click() {
    // An error no trap of the program catches: the last-chance handler of the command shows
    // the bare run-time error and the program carries on (an exception must never unwind
    // through the window system's event loop).
    try {
        // Only RuntimeError is caught here. The trace line and a critical box give the error
        // number and description in the run-time error format.
        Misbehave_untrapped();
    } catch (const RuntimeError& e) {
        Trace("*Untrapped error", e.number(), e.description());
        prompter().message("Run-time error '" + std::to_string(e.number()) + "':\r\n\r\n" + e.description(),
                           MsgButtons::OK, MsgIcon::Critical);
    }
}

}  // namespace kestrune
