#pragma once
// Printing: the one printer of the program, the printer-selection step, and a small line
// printer that prints texts down the page the way the reports print.
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace kestrune {

// The program-wide printer, created on first use (the system's default printer).
QPrinter& Program_Printer();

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

// Prints lines of text down the page from a print position, in twips from the top-left of
// the printable area; each printed line moves the position to the left edge of the next.
class Line_Printer {
public:
    explicit Line_Printer(QPrinter& printer);
    ~Line_Printer();
    // Starts the document; false (with the reason) when the printer cannot be opened.
    bool begin(std::string& reason);
    void set_position(double x_twips, double y_twips);
    void set_font_size(double points);
    void set_font_name(const std::string& face);
    void set_bold(bool bold);
    // Prints the text (a text with line breaks prints as several lines).
    void print(const std::string& text);
    // Ends the document (it goes to the printer); false when that failed.
    bool end();
    // Ends the document without printing it.
    void abort();
    bool active() const;

private:
    void print_one(const QString& line);
    QPrinter& printer_;
    std::unique_ptr<QPainter> painter_;
    QFont font_;
    double x_ = 0;  // device pixels
    double y_ = 0;
};

// Ends a print that failed: the job is aborted (when one was started), the progress window
// is hidden and the operator is told "Printing failed: " and the reason.
void Report_Print_Failure(Line_Printer* job, const std::string& reason);

}  // namespace kestrune
