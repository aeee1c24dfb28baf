#pragma once
// frmAbout, "About Kestrune_HDMI": the program's identity and the versions of the pieces it
// depends on (capture component, graphics kernels, interface-kit library), the
// compatibility layers, and the app data folder, which a click opens in the desktop's
// file manager. Modeless and topmost; "Ok" unloads it.
#include <QMainWindow>
#include <string>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;

namespace kestrune {

class PictureBox;

// The program's compile date and time as "yyyy-mm-dd hh:nn", fixed when it was built.
std::string Compile_Date_Text();
// The text of the program-version label: "Version " version ", Compile date: " date.
std::string Version_Label_Text(const std::string& version, const std::string& compile_date);

class frmAbout : public QMainWindow {
    Q_OBJECT
public:
    ~frmAbout() override;
    static frmAbout* Loaded();
    // Loads the window (its Form_Load runs) when it is not loaded and returns it.
    static frmAbout* Load();

    // The race window's About command, in its order: folder, show, the three component
    // labels, the picture, topmost.
    static frmAbout* Show_About(const std::string& appdata);

    void appdata(const std::string& ad);
    void Display_TolvCap();
    void Display_TolvGraphics();
    void Display_Phidgets();
    void Load_Product_Picture(const std::string& id);
    // A click on the folder: opens it with the desktop's file manager (QDesktopServices).
    void Label_userapp_Click();
    // Opening the Form menu: with Ctrl held the Debug menu is shown or hidden.
    void Menu_Form_Click();
    bool Debug_Menu_Visible() const;
    // "Date formats": the date and time texts in one message box.
    void item_date_formats_Click();
    static std::string Date_Formats_Text();
    // "Print": a picture of the window on the current printer, no dialog unless no printer
    // is installed (Settle_Printer). False when nothing was printed.
    bool item_print_Click();
    void Command_OK_Click();

    PictureBox* Picture_product = nullptr;
    QLabel* Lbldescription = nullptr;
    QGroupBox* Frame_version = nullptr;
    QLabel* Lblversion = nullptr;
    QLabel* Lbl_filedate = nullptr;
    QLabel* Lbldisclaimer = nullptr;
    QGroupBox* Frame_technical = nullptr;
    QGroupBox* Frame_TolvCap = nullptr;
    QLabel* Lbl_tolvcap = nullptr;
    QGroupBox* Frame_Phidget_version = nullptr;
    QLabel* Label_phidget_version = nullptr;
    QGroupBox* Frame_TolvGraphics = nullptr;
    QLabel* Lbl_TolvGraphics = nullptr;
    QGroupBox* Frame_compat = nullptr;
    QLabel* Lbl_AppFlags = nullptr;
    QGroupBox* Frame_user_Appdata = nullptr;
    QLabel* Label_userapp = nullptr;
    QPushButton* Command_OK = nullptr;
    QMenu* Menu_Form = nullptr;
    QMenu* menu_debug = nullptr;
    QAction* item_print = nullptr;
    QAction* item_date_formats = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    frmAbout();
    void Form_Load();
};

}  // namespace kestrune
