#pragma once
// Form_select_Video, "Select HDMI Video Source": lists every capture source and its
// formats through a capture-component instance of its own, lets the operator pick a row
// (written at once to the settings, "capturesettings": "friendlyname" and "videoproperty"),
// and holds the check box "Limit capture to 25 fps", which edits the engine's option
// (capture/capture_options.h) that the engine reads when it finds its source. The choice takes effect the next time the engine searches its source.
//
// The window is loaded once (hidden) and the buttons only hide it; the system's close
// command unloads it, and the next use loads it again with an empty list and the check box
// ticked. The selection-made flag lives for the whole run.
#include <QMainWindow>
#include <string>
#include <vector>

#include "platform/capture/capture_component.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kestrune {

class Form_select_Video : public QMainWindow {
    Q_OBJECT
public:
    // One row of the list.
    struct Row {
        int32_t source_num = 0;
        std::string friendly;
        int32_t prop_num = 0;
        std::string prop_text;
    };

    // The loaded window, or nullptr when it is not loaded.
    ~Form_select_Video() override;

    static Form_select_Video* Loaded();
    // Loads the window hidden when it is not loaded (nothing while the program is ending:
    // then nullptr) and returns it.
    static Form_select_Video* Load();
    // Unloads it (as the system's close command does).
    static void Unload();
    // The selection-made flag of the run (set by a row click, never cleared).
    static bool Selection_Made();
    static void Reset_Selection_Made_For_Test();

    // Lists every source and its formats (duplicate consecutive format texts merged). A
    // component failure is reported and the rows added before it stay.
    void Do_Enum();
    // Marks the row that matches the engine's remembered source and format.
    void Do_Select();
    // The format text of format v_prop of ocap (Process_AMT); friendly receives the
    // source's name.
    void Get_Prop(capture::CaptureComponent& ocap, int32_t v_prop, std::string& friendly,
                  std::string& v_p_String);
    // The list as text on the clipboard.
    void Iter2();
    std::string Iter2_Text() const;

    // A click on row `index` (from 0): labels, settings, selection-made flag.
    void Row_Click(int index);
    // "Select Done": hides when a row was chosen in this run, else "No video source selected!".
    void Command_select_done_Click();
    void Command_Cancel_Click();
    void Command_enum2_Click();
    // Opening the "Form" menu: with Alt held the Debug menu is shown or hidden.
    void menu_form_Click();

    const std::vector<Row>& Rows() const { return rows_; }
    // Index of the row marked by Do_Select (-1 when none).
    int Marked_Row() const { return marked_row_; }
    bool Limit_fps_Checked() const;
    bool Debug_Menu_Visible() const;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    explicit Form_select_Video(QWidget* parent = nullptr);
    void add_row(const Row& r);

    std::vector<Row> rows_;
    int marked_row_ = -1;

    QGroupBox* frame_Capture_rate_ = nullptr;
    QCheckBox* Check_limit_fps_ = nullptr;
    QTreeWidget* ListView_prop_ = nullptr;
    QPushButton* Command_enum2_ = nullptr;
    QPushButton* Command_select_done_ = nullptr;
    QPushButton* Command_Cancel_ = nullptr;
    QGroupBox* Frame_selection_ = nullptr;
    QLabel* Label_video_source_ = nullptr;
    QLabel* Label_selected_friendly_ = nullptr;
    QLabel* Label_property_string_ = nullptr;
    QLabel* Label_property_num_ = nullptr;
    QMenu* menu_form_ = nullptr;
    QMenu* menu_debug_ = nullptr;
};

// The option "Limit capture to 25 fps" as the check box last set it (capture_options();
// ticked at every start and after the window was closed). Never loads the window.
bool Limit_Capture_To_25_Fps();

}  // namespace kestrune
