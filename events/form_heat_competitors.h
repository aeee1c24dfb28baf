#pragma once
// Form_heat_competitors, "Heat competitors": edits the heat name and the six dog names of
// the recording open in the race window, reached from the results window's Form menu.
// Each change of a name changes the recording's header document only; the header is
// written once, when the editor is confirmed ("OK") or closed, so nothing typed is lost
// between keystrokes and the file is not rewritten for each of them. A read-only
// recording is refused before the editor opens, as the results window's renames are.
#include <QWidget>
#include <array>
#include <string>

class QCloseEvent;
class QLineEdit;
class QPushButton;

namespace kestrune {

class Results_Link;
class cls_VideoFile_handler;

class Form_heat_competitors : public QWidget {
public:
    // Opens the editor (modal) for the recording open for viewing: without one, a beep and
    // nullptr; a read-only one, "File is Read Only!" and nullptr. An editor already open
    // is brought to the front.
    static Form_heat_competitors* Open(QWidget* owner, Results_Link& link);
    // The open editor, or nullptr.
    static Form_heat_competitors* Loaded();
    ~Form_heat_competitors() override;

    // The heat name and the names of boxes 1 to 6 of the recording into the text boxes.
    void load_Dog_Names();
    // A text box changed: its name into the header document (the header is not written).
    void Text_heat_name_Change();
    void Text_dog_name_Change(int index);
    // "OK": writes the edit and closes; when the write fails the editor stays open with
    // what was typed.
    void Command_OK_Click();
    // Writes the edit into the file, once, when something changed: true when the file
    // holds it. On a failed write (reported once) the document goes back to what the file
    // holds; the results window shows the file's names either way.
    bool Write_Edit();
    bool Changed() const { return changed_; }

    QLineEdit* Text_heat_name = nullptr;
    std::array<QLineEdit*, 6> Text_dog_name{};
    QPushButton* Command_OK = nullptr;

protected:
    // Closing writes the edit.
    void closeEvent(QCloseEvent* e) override;

private:
    Form_heat_competitors(QWidget* owner, Results_Link& link);
    // The recording edited, when it is still the one open for viewing; nullptr otherwise.
    cls_VideoFile_handler* Edited();
    void Show_Results();

    Results_Link& link_;
    std::string file_name_;  // the recording the editor was opened for
    bool changed_ = false;
    bool loading_ = false;
};

}  // namespace kestrune
