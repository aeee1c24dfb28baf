#pragma once
// Printing: the one printer of the program, the printer-selection step, and a small line
// printer that prints texts down the page the way the reports print.
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace kestrune {

// The program-wide printer, created on first use (the system's default printer).
QPrinter& Program_Printer();

// Until the operator is shown the printer dialog (Select_Printer), the program printer
// follows the system's default print queue: every print takes the queue that is the default
// then. Whenever the printer so takes a queue (the first time, or a new default), it takes
// that queue's own default paper and orientation, so a page is laid out on the paper the
// queue holds. A printer that writes a PDF file, no default named, or a print server that
// does not answer leave the printer as it is.
void Follow_Default_Printer();
// For tests: a fresh program printer that follows the default again.
void reset_program_printer();

// Where a page goes: the file a PDF printer writes, or the printer's name.
std::string Printer_Device_Name(const QPrinter& printer);

// Why a printer would not open: "the file X cannot be written" for a PDF printer, "the printer
// X cannot be opened" for another.
std::string Printer_Open_Failure(const QPrinter& printer);

// True when the printer writes a PDF file (it has a file name) rather than feeding a printer.
bool Prints_To_File(const QPrinter& printer);

// A PDF cut short is of no use to anyone: removes the file a PDF printer was writing.
void Remove_Unfinished_Pdf(const QPrinter& printer);

// True when the system has a printer installed. A PDF file chosen earlier in a printer
// dialog is not one: a print that asks nothing never writes into it.
bool Printer_Available();

// The names of the installed printers: the system's, unless a test set a list of its own
// (std::nullopt gives the system's back).
QStringList Installed_Printers();
void set_installed_printers(std::optional<QStringList> names);

// What the operator chose in the printer-selection dialog.
struct Printer_Choice {
    std::string printer_name;   // "" when printing to a file
    std::string output_file;    // set when printing to a PDF file
    int copies = 1;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QPrinter::ColorMode color_mode = QPrinter::Color;
    QPrinter::DuplexMode duplex = QPrinter::DuplexNone;
    QPrinter::PaperSource paper_source = QPrinter::Auto;
    QPageSize page_size = QPageSize(QPageSize::A4);
    int resolution = 0;         // print quality in dots per inch, 0 = leave it
};

// Shows a printer-selection dialog owned by `owner`, seeded from `current`; true when the
// operator confirmed, with the choice filled in.
using Printer_Dialog = std::function<bool(QWidget* owner, const QPrinter& current, Printer_Choice& choice)>;
// The dialog in use: QPrintDialog unless a test installed another; nullptr restores it.
void set_printer_dialog(Printer_Dialog dialog);

// Lets the operator choose a printer and its settings, then makes that printer current:
// when the name differs from the current one, the installed printer whose upper-case name
// equals it becomes current (the last of several); then copies, orientation, colour mode,
// duplex, the paper bin (not for a printer whose name holds "PDF"), paper size and quality
// are taken over. A cancelled dialog changes nothing. Trapped in the built program
// ("Select_Printer of Module Module_PrinterDialog"). True when the operator confirmed.
bool Select_Printer(QWidget* frm);
// The step after the dialog: applies the choice to the printer.
void Apply_Printer_Choice(QPrinter& printer, const Printer_Choice& choice);

// Asks for the PDF file a print goes to, offered the last one; returns the chosen path, or
// std::nullopt when the operator cancelled.
using Print_File_Dialog = std::function<std::optional<std::string>(QWidget* owner, const std::string& last_file)>;
// The dialog in use: a save dialog unless a test installed another; nullptr restores it.
void set_print_file_dialog(Print_File_Dialog dialog);

// The step of a print that shows no printer dialog. A real printer needs nothing. When the
// program's printer is a PDF file, the file is asked for first (a save dialog on the last
// name; a file that exists is replaced only when the operator says so), as no print may
// replace a file unasked. False when the operator cancelled: the command prints nothing.
bool Confirm_Print_File(QWidget* owner);

// The printer step of every print command, before its page: the printer-selection dialog
// comes first when the command asks for it (`dialog_wanted`: its setting, or Alt held), and
// always while no printer is installed, where the dialog is the way to paper (it offers
// printing to a PDF file); otherwise Confirm_Print_File. False when the operator cancelled,
// or when `owner` went (closed or deleted, Window_Watch) while the step asked: its dialogs
// run events. The command prints nothing then.
bool Settle_Printer(QWidget* owner, bool dialog_wanted);

// A print job's title: what is printed, then what it is of (the parts that are not empty,
// trimmed, joined by " "), e.g. "Kestrune results - Spring Cup heat 3".
std::string Print_Job_Title(const std::string& what, const std::vector<std::string>& of);

// True when the printer is a queue of the print server (not a PDF file).
bool Prints_To_Queue(const QPrinter& printer);

// One print on a printer: the device its pages are painted on, and the step that sends them.
// A printer that writes a PDF file is painted on itself; the title is the document's name.
// A queue of the print server is painted on through a PDF spool file laid out as the printer
// is (paper, margins, orientation, resolution, colour mode, full page); send() hands that
// file to the print server as one job with the title and the printer's copies, collation,
// sides, paper and orientation, and what the server answered is the print's result: a job
// it did not take is a failed print, a job it took (also into a stopped queue) is printed.
class Print_Job {
public:
    Print_Job(QPrinter& printer, std::string title);
    ~Print_Job();
    Print_Job(const Print_Job&) = delete;
    Print_Job& operator=(const Print_Job&) = delete;
    // What the pages are painted on.
    QPrinter& device() { return spool_ ? *spool_ : printer_; }
    // After the painter has ended: a queue's pages go to the print server. False, with the
    // reason, when the server did not take them.
    bool send(std::string& reason);
    // Nothing is sent; a PDF file left unfinished is removed.
    void abort();
    const std::string& title() const { return title_; }

private:
    QPrinter& printer_;
    std::string title_;
    QTemporaryDir spool_dir_;
    std::unique_ptr<QPrinter> spool_;
};

// Prints lines of text down the page from a print position, in twips from the top-left of
// the printable area; each printed line moves the position to the left edge of the next. A
// line wider than the room left on the page's printable width goes on over further lines,
// broken after a word where it can be, so no text is lost at the paper's edge.
class Line_Printer {
public:
    // `title` names the print job (what is printed, and of what).
    Line_Printer(QPrinter& printer, std::string title);
    ~Line_Printer();
    // Starts the document; false (with the reason) when the printer cannot be opened.
    bool begin(std::string& reason);
    void set_position(double x_twips, double y_twips);
    void set_font_size(double points);
    void set_font_name(const std::string& face);
    void set_bold(bool bold);
    // Prints the text (a text with line breaks prints as several lines).
    void print(const std::string& text);
    // Ends the document (it goes to the printer); false when that failed, the reason in
    // failure().
    bool end();
    const std::string& failure() const { return failure_; }
    // Ends the document without printing it.
    void abort();
    bool active() const;

private:
    void print_one(const QString& line);
    void put_line(const QString& text);
    QPrinter& printer_;
    Print_Job job_;
    std::string failure_;
    std::unique_ptr<QPainter> painter_;
    QFont font_;
    double x_ = 0;  // device pixels
    double y_ = 0;
};

// Ends a print that failed: the job is aborted (when one was started), the progress window
// is hidden and the operator is told "Printing failed: " and the reason.
void Report_Print_Failure(Line_Printer* job, const std::string& reason);

}  // namespace kestrune
