#pragma once
// Form_Kest_Results, "Kestrune HDMI Results": the result of the heat whose recording is
// open in the race window. The race window writes its labels (rank, box picture, name, time,
// split and dead-heat circle of six rows in rank order); the window itself changes the event,
// heat and dog names of the recording, makes the race window jump to a dog's image, prints
// itself, exports the table to the clipboard, clears all results and opens the
// heat-competitor editor.
//
// The race window lies above this library: the window reaches it through Results_Link.
#include "events/results_shown.h"
#include <QMainWindow>
#include <array>
#include <string>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;

namespace kestrune {

class PictureBox;
class cls_VideoFile_handler;

// What the results window needs of the race window.
class Results_Link {
public:
    virtual ~Results_Link() = default;
    // The recording open for viewing, or nullptr.
    virtual cls_VideoFile_handler* Viewed_Recording() = 0;
    virtual void Display_Result_Array() = 0;
    virtual void Load_Result_Array() = 0;
    virtual void Sort_Result_Array() = 0;
    virtual void Clear_all_Results() = 0;
    virtual void GoTo_Box(int rank) = 0;
    virtual void GoTo_rank(int rank) = 0;
    virtual void Goto_SplitTime(int rank) = 0;
    virtual void Set_Print_Dog_Name(const std::string& name) = 0;
    // The box of result entry `rank` (1 to 6) of the sorted result array.
    virtual int Result_Box(int rank) = 0;
    // Keyboard focus to the race window's frame slider.
    virtual void Focus_Slider() = 0;
    // The settings ask for the printer dialog on print commands.
    virtual bool Print_Dialog_Wanted() = 0;
};

// The export text of the rows shown: "Heat" and the heat ID, then one line per named row:
// rank, name, time and (unless "00,00" or empty) split, separated by TAB, each line ending
// in CR LF. Tabs and line breaks inside the texts become blanks.
struct Results_Export_Row {
    std::string rank, name, time, split;
};
std::string Results_Export_Text(const std::string& heat_id, const std::array<Results_Export_Row, 6>& rows);

class Form_Kest_Results : public QMainWindow {
    // (no signals of its own)
public:
    // Made owned by the race window (stays in front of it); Form_Load runs at once.
    Form_Kest_Results(QWidget* owner, Results_Link& link);
    ~Form_Kest_Results() override;

    void Form_Load();
    // With no place stored: beside the race window, clear of the program's other windows there.
    void Place_Beside_Race_Window();
    void Form_QueryUnload();
    void Clear_Results_Display();
    // Fills the titles and the six rows (the long texts shrunk to fit their labels).
    void Show_Results(const Results_Shown& shown);
    void Export_to_Clipboard();
    void item_print_Click();
    // Prints the window's client area as a page, at its own size, 800 twips from the left and
    // 1200 from the top; false when nothing was printed (the failure is reported).
    bool Doprintform();
    void item_hide_Click();
    void item_clear_results_Click();
    // "Heat competitors": the heat-competitor editor for the recording on show.
    void item_heat_competitors_Click();

    // Name changes (button as Qt reports it).
    void Label_event_name_MouseDown(int button);
    void Label_Heat_name_MouseDown(int button);
    void Label_name_MouseDown(int i, int button);
    // Jumps; each moves the focus to the race window's slider.
    void Picture_box_MouseUp(int i);
    void Label_name_MouseUp(int i);
    void Label_rank_Click(int i);
    void Label_Split_MouseUp(int i);

    QLabel* Label_event_name = nullptr;
    QLabel* Label_Heat_ID = nullptr;
    QLabel* Label_Heat_name = nullptr;
    QLabel* Label_heat_started = nullptr;
    QLabel* Label_box_delay = nullptr;
    QLabel* Label_Kestrune = nullptr;
    QLabel* Label_header = nullptr;  // the headings' caption; hidden, each heading is shown over its column
    std::array<QLabel*, 5> Label_header_col{};  // "Rank", "Dog", "Name", "Time", "Split"
    QLabel* Label_printed = nullptr;
    QGroupBox* Frame_event = nullptr;
    QGroupBox* Frame_heat = nullptr;
    std::array<QLabel*, 6> Label_rank{};
    std::array<PictureBox*, 6> Picture_box{};
    std::array<QLabel*, 6> Label_name{};
    std::array<QLabel*, 6> Label_time{};
    std::array<QLabel*, 6> Label_Split{};
    std::array<QLabel*, 6> Shape_dead_circle{};
    QMenu* menu_form = nullptr;
    QAction* item_print = nullptr;
    QAction* item_hide = nullptr;
    QAction* item_clear_results = nullptr;
    QAction* item_export_to_clipboard = nullptr;
    QAction* item_heat_competitors = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    // Asks for a new name (nothing without a viewed recording or on a read-only one);
    // "" when nothing is to change.
    std::string Ask_Name(const std::string& prompt, const QLabel* label);
    Results_Link& link_;
};

}  // namespace kestrune
