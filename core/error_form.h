#pragma once
// ZKX_error_form: the error report window. One instance, created by the first report and
// kept hidden between reports; closing it with its close box unloads it and the next
// report loads it again. The window always shows the most recent error.
//
// Install_Error_Report_Window() makes it the error report of the program: every
// ZKX_Error_Handler call then fills the report and shows the window (modeless, on top;
// while a modal dialog is open the window is shown over that dialog and can be used).
#include <QWidget>
#include <string>

#include "core/error_report.h"

class QLabel;
class QGroupBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace kestrune {

class ZKX_error_form : public QWidget {
    Q_OBJECT
public:
    // The window, loaded (hidden) when needed.
    static ZKX_error_form& instance();
    static bool loaded();

    // The handler's work on the window: clears, shows, fills and displays the report.
    void Show_Report(const ErrorReportArgs& args);

    void ZKX_Error_Initialize();
    void MakeTopMost();
    void Clear_Text_Array() { report_.Clear_Text_Array(); }
    // Lets pending events run.
    void ZKX_Error_Trap();
    bool Save_Error_Log();

    const Error_Report& report() const { return report_; }
    std::string comments() const;

    // Buttons.
    void Cmd_continue_Click();
    void Cmd_exit_Click();
    void Cmd_mailto_Click();
    void Cmd_save_log_Click();
    void Cmd_print_error_Click();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    ZKX_error_form();
    ~ZKX_error_form() override;
    void show_over_modal();

    Error_Report report_;
    bool report_shown_ = false;
    QLabel* Label1 = nullptr;
    QLabel* err_lbl = nullptr;
    QPlainTextEdit* err_lbl_view = nullptr;  // shows err_lbl's text, long words broken
    QGroupBox* Frame_Comments = nullptr;
    QPlainTextEdit* Text_error_comments = nullptr;
    QGroupBox* Frame_PC_techs = nullptr;
    QLabel* Label_PC_info = nullptr;
    QLabel* Label_Windows_Version = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
};

// The sink behind ZKX_Error_Handler in the program: traces, then shows the report in the
// window (or, without a window system, only fills and traces it). An error inside shows
// "*Error in Error_form ..." and ends.
void Error_Report_Window_Sink(const ErrorReportArgs& args);

// Makes the error report window the program's error report (start-up calls this).
void Install_Error_Report_Window();

}  // namespace kestrune
