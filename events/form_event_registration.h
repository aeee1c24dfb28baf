#pragma once
// Form_event_registration, "Kestrune HDMI event registration": the editor of the current
// event file and the owner of its document. The race window loads it hidden at start-up
// (Load()), which reopens the event file remembered in the settings, and reads the event
// through Event_name, Heat_Name, Heat_Length, Reg_Dog_Name and the day box Text_day.
//
// The window stays loaded for the run; "Hide" only hides it. Its close (the system's close
// command or the shut-down's unload) saves the event file and unloads it; the next Load()
// loads it again, as at start-up. Callers keep no pointer across event-loop turns: they
// ask Loaded() or Load() each time.
//
// The event file is saved atomically and only when the document changed: when the window
// loses the activation to another window of this program, when the focus leaves a dog-name,
// heat-name or length box, before the heat number is lowered, and when the window unloads.
#include <QMainWindow>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "events/event_document.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSpinBox;

namespace kestrune {

class PictureBox;

// The open-file dialog of the event windows: returns the chosen path, "" when cancelled.
using Open_File_Dialog = std::function<std::string(QWidget* owner, const std::string& title,
                                                   const std::string& folder, const std::string& filter)>;
// The dialog in use: QFileDialog unless a test installed another; nullptr restores it.
void set_open_file_dialog(Open_File_Dialog dialog);

class Form_event_registration : public QMainWindow {
    Q_OBJECT
public:
    ~Form_event_registration() override;

    // The loaded window, or nullptr.
    static Form_event_registration* Loaded();
    // Loads the window hidden when it is not loaded (its Form_Load runs then) and returns
    // it; nullptr while the program is ending.
    static Form_event_registration* Load();
    // Unloads the loaded window (saving the event file), as the shut-down does.
    static void Unload();

    // The race window's Display_Heat_Data, run after the load found no event file. The
    // race window installs it before it loads this window; empty means nothing to refresh.
    static void set_Display_Heat_Data(std::function<void()> fn);

    // ---- What the race window reads (each answers "" when nothing is found; never throws)
    std::string Event_name() const;
    std::string Heat_Name(int32_t heat) const;
    std::string Heat_Length(int32_t heat) const;
    std::string Reg_Dog_Name(int32_t heat, int32_t box) const;
    std::string Get_day() const;
    QLineEdit* Text_day() const { return Text_day_; }
    QLineEdit* Text_event_name() const { return Text_event_name_; }
    // The file label: the current event file's name when that file exists, else "No event file".
    void Update_Event_file_name();

    // ---- Menu commands
    void item_open_event_file_Click();
    void item_create_file_Click();
    void item_close_event_file_Click();
    void item_import_dog_names_Click();
    void item_print_form_Click();
    void item_print_speaker_card_Click();
    void item_hide_Click();

    // ---- Event-file operations
    void Create_Kestrune_Race_File();
    void Create_Event_XML_File();
    // Saves the document to the current event file when it changed since it was loaded or
    // last saved. Returns true when the file holds the document afterwards.
    bool XML_to_File();
    void Open_Event_File();
    void Parse_XML_file();
    void Load_Heat_Data();
    // Fills the dog names from an import file (events/import_dogs.h).
    void Import_Dogs();

    // The up-down's arrows (the value moves first, then these run).
    void UpDown_heat_DownClick();
    void UpDown_heat_UpClick();
    void Update_heat();

    // ---- State
    bool Event_Open() const { return m_Event_Open; }
    int16_t Reg_Heat() const { return m_Reg_Heat; }
    bool Document_Changed() const { return m_Changed; }
    Event_Document& Document() { return m_Event_DOM; }

    // Controls (objectName = control name; arrays as "Text_dog_name(1)" ...).
    QLabel* Label_event_filename() const { return Label_event_filename_; }
    QSpinBox* UpDown_heat() const { return UpDown_heat_; }
    QGroupBox* Frame_boxes() const { return Frame_boxes_; }
    QLineEdit* Text_heatName() const { return Text_heatName_; }
    QLineEdit* Text_heatLength() const { return Text_heatLength_; }
    QLineEdit* Text_heat_start_time() const { return Text_heat_start_time_; }
    QLineEdit* Text_dog_name(int i) const { return Text_dog_name_.at(size_t(i - 1)); }
    PictureBox* Picture_box(int i) const { return Picture_box_.at(size_t(i - 1)); }

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    Form_event_registration();
    void Form_Load();
    void Form_Activate();
    void Form_Deactivate();
    void Form_QueryUnload();
    void build_controls();
    void build_menu();
    // Stores a text into the document while a file is open; marks the document changed.
    void store(const std::string& xpath, const QString& text);
    // The heat box that loses the focus stores its text (its validation).
    void validate_box(QLineEdit* box);
    bool refuses_typing(QObject* box) const;
    void Print_Form();

    Event_Document m_Event_DOM;
    bool m_Event_Open = false;
    int16_t m_Reg_Heat = 1;
    bool m_Changed = false;         // the document differs from the file
    bool m_Save_Problem_Told = false;  // a failed write was told for this file and change
    bool m_Saving = false;             // a save is running (its message may deactivate the window)
    bool m_Loading = false;         // boxes are being filled from the document
    int m_Last_UpDown = 1;
    std::string m_Dialog_Title;     // the file dialog keeps the last title given to it

    QLabel* Label_event_filename_ = nullptr;
    QLineEdit* Text_event_name_ = nullptr;
    QLineEdit* Text_day_ = nullptr;
    QGroupBox* Frame_boxes_ = nullptr;
    QSpinBox* UpDown_heat_ = nullptr;
    QLineEdit* Text_heatName_ = nullptr;
    QLineEdit* Text_heatLength_ = nullptr;
    QLineEdit* Text_heat_start_time_ = nullptr;
    std::array<QLineEdit*, 6> Text_dog_name_{};
    std::array<PictureBox*, 6> Picture_box_{};
    QMenu* menu_form_ = nullptr;
};

// The settings say the printer dialog comes before every print ("show_printer_dialog").
bool Show_Printer_Dialog_Setting();

}  // namespace kestrune
