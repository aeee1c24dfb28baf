#pragma once
// Kestrune_debug_form, "Kestrune debug": a plain text window showing one report (the file
// properties or the picture sizes) that the operator can scroll, edit and print.
#include <QMainWindow>
#include <string>

class QAction;
class QMenu;
class QPlainTextEdit;

namespace kestrune {

class Kestrune_debug_form : public QMainWindow {
    Q_OBJECT
public:
    ~Kestrune_debug_form() override;
    // The loaded window, or nullptr.
    static Kestrune_debug_form* Loaded();
    // Loads the window when it is not loaded and returns it.
    static Kestrune_debug_form* Load();
    // Replaces the whole text with the report and shows the window.
    static Kestrune_debug_form* Show_Report(const std::string& report);

    // "Print": the heading, the computer and printer, two empty lines and the whole text
    // (with the operator's edits) on the current printer, without a printer dialog unless no
    // printer is installed (Settle_Printer). False when nothing was printed (after a
    // message, when the page failed).
    bool item_print_Click();
    // "Hide": unloads the window; its text is lost.
    void item_hide_Click();
    std::string Text() const;

    QPlainTextEdit* Text_debug = nullptr;
    QMenu* menu_form = nullptr;
    QAction* item_print = nullptr;
    QAction* item_hide = nullptr;

protected:
    // A closed window is deleted (later, by Qt); from the close on, the next report makes
    // a new one.
    void closeEvent(QCloseEvent* e) override;

private:
    Kestrune_debug_form();
};

}  // namespace kestrune
