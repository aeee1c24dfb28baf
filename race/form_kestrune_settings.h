#pragma once
// Form_Kestrune_settings, "Kestrune HDMI Settings": three switches and three delays of the
// race window. Every change is written to the settings file at once; the delays are then
// reloaded into the program-wide values. The check boxes are the program's only way of
// reading the three switches: Auto_init_On() and the others load the dialog hidden first
// when it is not loaded.
#include <QDialog>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrune {

class Form_Kestrune_settings : public QDialog {
    Q_OBJECT

public:
    ~Form_Kestrune_settings() override;

    // The loaded dialog, or nullptr.
    static Form_Kestrune_settings* Loaded();
    // Loads the dialog hidden when it is not loaded, and returns it.
    static Form_Kestrune_settings* Load();
    // "Show settings": loads the dialog when needed and shows it without blocking.
    static void Show_Settings(QWidget* owner);

    // The three switches, read from the (loaded) dialog's check boxes.
    static bool Auto_init_On();
    static bool Open_after_finish_On();
    static bool Print_dialog_On();

    // Handlers.
    void Check_Auto_init_Click();
    void Check_open_after_finish_Click();
    void Check_print_dialog_Click();
    void Command_hide_Click();
    void Text_Box_delay_Change();
    void Text_goalcam_delay_Change();
    void Text_splitcam_delay_Change();

    QGroupBox* Frame_various = nullptr;
    QCheckBox* Check_Auto_init = nullptr;
    QCheckBox* Check_print_dialog = nullptr;
    QCheckBox* Check_open_after_finish = nullptr;
    QPushButton* Command_hide = nullptr;
    QGroupBox* Frame_Box_delay = nullptr;
    QLineEdit* Text_Box_delay = nullptr;
    QGroupBox* Frame_video_pipe = nullptr;
    QLabel* Label_cameras = nullptr;
    QLineEdit* Text_goalcam_delay = nullptr;
    QLineEdit* Text_splitcam_delay = nullptr;

    // The most digits a delay box holds.
    static constexpr int kMaxDelayDigits = 6;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    explicit Form_Kestrune_settings(QWidget* parent);
    void Form_Load();
    // The change of a delay box: keeps only digits (at most six; anything else is dropped
    // with a beep), writes the key, reloads the delays.
    void Delay_Changed(QLineEdit* box, const char* key, const char* proc);
    void Check_Clicked(QCheckBox* box, const char* key);
};

}  // namespace kestrune
