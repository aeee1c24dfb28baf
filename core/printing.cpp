/*
 * Keeps one program printer for the run, which takes the system's default queue and its paper
 * until Select_Printer lets the user choose; from then on the choice stands. Settle_Printer runs
 * before a print: the printer dialog when asked for or when no printer is installed, otherwise
 * Confirm_Print_File, which asks for a PDF name only when the printer prints to a file. Print_Job
 * wraps one print: for a queue it sets up a spool PDF in its own folder and send submits that file
 * with options taken from the printer. Line_Printer draws lines of text on the job's device,
 * wrapping them at the page width and breaking pages, and end finishes the page and sends the job.
 * The dialogs and the installed-printer list can be replaced through the setters.
 */
#include "core/printing.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPrintDialog>
#include <QPointer>
#include <QPrinterInfo>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <vector>

#include "core/errors.h"
#include "core/progress_form.h"
#include "core/trace.h"
#include "core/window_helpers.h"
#include "platform/print_server.h"
#include "platform/prompter.h"

namespace kestrune {

namespace {

// Made by Program_Printer on first use and dropped by reset_program_printer.
std::unique_ptr<QPrinter>& printer_slot() {
    static std::unique_ptr<QPrinter> p;
    return p;
}

// Whether the program printer still follows the system's default queue, and the queue it
// took last (whose paper it took).
struct Following {
    // Only Select_Printer turns this off, and only reset_program_printer turns it back on.
    bool on = true;
    // Lets Follow_Default_Printer skip a queue it has already set, so that queue's default paper
    // is not applied again over later changes.
    QString taken;
};

Following& following() {
    static Following f;
    return f;
}

// While empty, the Qt print dialog is used; the same holds for the file dialog below.
Printer_Dialog& dialog_slot() {
    static Printer_Dialog d;
    return d;
}

Print_File_Dialog& file_dialog_slot() {
    static Print_File_Dialog d;
    return d;
}

// While empty, the system's list is asked on every call; a set list stands in for it.
std::optional<QStringList>& installed_slot() {
    static std::optional<QStringList> names;
    return names;
}

// ASCII letters only; other bytes stay as they are.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Shows a dialog made on the heap with a window as its owner, so that a dialog whose window
// is deleted while it asks goes with it. The dialog once answered (nullptr when it went
// meanwhile); `accepted` tells the answer.
template <class Dialog>
std::unique_ptr<Dialog> ask_owned(Dialog* made, bool& accepted) {
    // The guard turns null when the owner deletes the dialog during exec, so data() then gives
    // nullptr and nothing is owned; otherwise the returned pointer deletes the dialog when it goes
    // out of scope.
    const QPointer<Dialog> dialog(made);
    accepted = dialog->exec() == QDialog::Accepted;
    return std::unique_ptr<Dialog>(dialog.data());
}

bool qt_printer_dialog(QWidget* owner, const QPrinter& current, Printer_Choice& choice) {
    // The dialog edits this copy, so the program printer changes only through Apply_Printer_Choice
    // after the user accepts.
    QPrinter seed(QPrinter::HighResolution);
    // A PDF printer seeds its output file name; otherwise the queue name is seeded, when there is
    // one.
    if (current.outputFormat() == QPrinter::PdfFormat) {
        seed.setOutputFormat(QPrinter::PdfFormat);
        seed.setOutputFileName(current.outputFileName());
    } else if (!current.printerName().isEmpty()) {
        seed.setPrinterName(current.printerName());
    }
    seed.setPaperSource(current.paperSource());
    seed.setCopyCount(current.copyCount());
    seed.setPageLayout(current.pageLayout());
    seed.setColorMode(current.colorMode());
    seed.setDuplex(current.duplex());

    auto* dialog = new QPrintDialog(&seed, owner);
    dialog->setOption(QAbstractPrintDialog::PrintToFile, true);
    bool accepted = false;
    const std::unique_ptr<QPrintDialog> asked = ask_owned(dialog, accepted);
    // Cancelled, or the dialog went with its owner: the choice stays untouched.
    if (!asked || !accepted) return false;

    // Exactly one of printer_name and output_file is set, and Apply_Printer_Choice uses a
    // non-empty output_file to tell file output.
    if (seed.outputFormat() == QPrinter::PdfFormat) {
        choice.printer_name.clear();
        choice.output_file = seed.outputFileName().toStdString();
    } else {
        choice.printer_name = seed.printerName().toStdString();
        choice.output_file.clear();
    }
    choice.copies = seed.copyCount();
    choice.orientation = seed.pageLayout().orientation();
    choice.color_mode = seed.colorMode();
    choice.duplex = seed.duplex();
    choice.paper_source = seed.paperSource();
    choice.page_size = seed.pageLayout().pageSize();
    choice.resolution = seed.resolution();
    return true;
}

std::optional<std::string> qt_print_file_dialog(QWidget* owner, const std::string& last_file) {
    auto* dialog = new QFileDialog(owner, QStringLiteral("Print to File (PDF)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("PDF files (*.pdf)"));
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    // The question before a file is replaced is asked by Confirm_Print_File.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    // Opens in the folder of the last file with its name already selected.
    const QFileInfo last(QString::fromStdString(last_file));
    dialog->setDirectory(last.absolutePath());
    dialog->selectFile(last.fileName());
    bool accepted = false;
    const std::unique_ptr<QFileDialog> asked = ask_owned(dialog, accepted);
    if (!asked || !accepted || asked->selectedFiles().isEmpty()) return std::nullopt;
    return asked->selectedFiles().constFirst().toStdString();
}

}  // namespace

QPrinter& Program_Printer() {
    auto& p = printer_slot();
    // Created at high resolution; its page settings start as Qt's defaults.
    if (!p) p = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *p;
}

void Follow_Default_Printer() {
    Following& f = following();
    QPrinter& printer = Program_Printer();
    // No following after the user's own choice, nor while the printer writes a PDF file.
    if (!f.on || Prints_To_File(printer)) return;
    const QString queue = QString::fromStdString(print_server::Default_Queue());
    // No default queue: the printer is left as it stands.
    if (queue.isEmpty()) return;
    if (f.taken == queue && printer.outputFormat() == QPrinter::NativeFormat && printer.printerName() == queue) return;
    printer.setPrinterName(queue);
    // The name is read back, because a name Qt does not know may not be taken; then taken stays as
    // it was, and the next call tries again.
    if (printer.outputFormat() != QPrinter::NativeFormat || printer.printerName() != queue) {
        Trace("*Default printer not taken", queue.toStdString());
        return;
    }
    f.taken = queue;
    const std::optional<print_server::Queue_Paper> paper = print_server::Queue_Default_Paper(queue.toStdString());
    if (paper) {
        const QSizeF mm(paper->width_mm, paper->length_mm);
        // The queue's paper is matched loosely to a standard size, e.g. 210 by 297 mm becomes A4;
        // a size that matches none is set as a custom size in millimetres.
        const QPageSize::PageSizeId id = QPageSize::id(mm, QPageSize::Millimeter, QPageSize::FuzzyMatch);
        printer.setPageSize(id != QPageSize::Custom ? QPageSize(id) : QPageSize(mm, QPageSize::Millimeter));
        printer.setPageOrientation(paper->landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    }
    Trace("Printer follows the default queue " + queue.toStdString() + ", paper " +
          printer.pageLayout().pageSize().key().toStdString());
}

void reset_program_printer() {
    // The next Program_Printer call makes a fresh printer, which follows the default queue again
    // with nothing taken.
    printer_slot().reset();
    following() = Following{};
}

bool Printer_Available() { return !Installed_Printers().isEmpty(); }

QStringList Installed_Printers() {
    const auto& set = installed_slot();
    return set ? *set : QPrinterInfo::availablePrinterNames();
}

void set_installed_printers(std::optional<QStringList> names) { installed_slot() = std::move(names); }

void set_printer_dialog(Printer_Dialog dialog) { dialog_slot() = std::move(dialog); }

void set_print_file_dialog(Print_File_Dialog dialog) { file_dialog_slot() = std::move(dialog); }

// A file target, or a printer whose name holds "PDF" in any ASCII case, counts as PDF, and for
// these the paper source is left alone.
void Apply_Printer_Choice(QPrinter& printer, const Printer_Choice& choice) {
    const std::string name = upper(choice.printer_name);
    const bool to_file = !choice.output_file.empty();
    const bool is_pdf = to_file || name.find("PDF") != std::string::npos;
    if (to_file) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(choice.output_file));
    } else if (choice.printer_name != printer.printerName().toStdString()) {
        // The last installed printer whose name matches wins.
        for (const QString& installed : Installed_Printers())
            if (upper(installed.toStdString()) == name) printer.setPrinterName(installed);
    }
    printer.setCopyCount(choice.copies);
    printer.setPageOrientation(choice.orientation);
    printer.setColorMode(choice.color_mode);
    printer.setDuplex(choice.duplex);
    if (!is_pdf) printer.setPaperSource(choice.paper_source);
    printer.setPageSize(choice.page_size);
    // A resolution of zero or less leaves the printer's own resolution.
    if (choice.resolution > 0) printer.setResolution(choice.resolution);
}

bool Select_Printer(QWidget* frm) {
    bool confirmed = false;
    Trap("Select_Printer of Module Module_PrinterDialog", [&] {
        // The dialog is seeded with the printer as it now stands; from here on the printer
        // no longer follows the system's default.
        Follow_Default_Printer();
        // Set even when the dialog is then cancelled: the printer stops following once the dialog
        // has been offered.
        following().on = false;
        QPrinter& printer = Program_Printer();
        Printer_Choice choice;
        const Printer_Dialog& dialog = dialog_slot();
        confirmed = dialog ? dialog(frm, printer, choice) : qt_printer_dialog(frm, printer, choice);
        // Cancelled: the printer keeps its settings.
        if (!confirmed) return;
        Apply_Printer_Choice(printer, choice);
    });
    return confirmed;
}

bool Confirm_Print_File(QWidget* owner) {
    Follow_Default_Printer();
    QPrinter& printer = Program_Printer();
    // Not printing to a file: there is nothing to ask, and the print may go on.
    if (!Prints_To_File(printer)) return true;
    const Print_File_Dialog& dialog = file_dialog_slot();
    // The dialog starts at the printer's present file; after a No it starts at the refused name.
    std::string last = printer.outputFileName().toStdString();
    // The dialog and the question run events: the window that prints may close meanwhile,
    // and a print of a window that went stops.
    const Window_Watch window(owner);
    auto window_gone = [&] {
        if (!window.gone()) return false;
        Trace("*Print to file stopped: the window was closed");
        return true;
    };
    for (;;) {
        const std::optional<std::string> chosen = dialog ? dialog(owner, last) : qt_print_file_dialog(owner, last);
        // Checked after every step that runs events, before anything else is done.
        if (window_gone()) return false;
        // Cancelled or empty: the printer's file name is not changed.
        if (!chosen || chosen->empty()) {
            Trace("*Print to file cancelled");
            return false;
        }
        const QFileInfo file(QString::fromStdString(*chosen));
        // The question shows over the window that prints (the file dialog just closed).
        const Prompter_Owner_Scope over(owner);
        // No: the file is asked for again.
        if (!file.exists() ||
            prompter().question(file.fileName().toStdString() + " already exists.\r\nDo you want to replace it?")) {
            printer.setOutputFileName(QString::fromStdString(*chosen));
            return true;
        }
        if (window_gone()) return false;
        // The answer was No: the loop asks for a file again.
        last = *chosen;
    }
}

bool Settle_Printer(QWidget* owner, bool dialog_wanted) {
    const Window_Watch window(owner);
    const bool settled =
        dialog_wanted || Installed_Printers().isEmpty() ? Select_Printer(owner) : Confirm_Print_File(owner);
    if (!settled) return false;
    // Checked again, because the dialogs may have let the window close.
    if (window.gone()) {
        Trace("*Print stopped: the window was closed");
        return false;
    }
    return true;
}

// ---- Line_Printer -----------------------------------------------------------------------

Line_Printer::Line_Printer(QPrinter& printer, std::string title)
    : printer_(printer), job_(printer, std::move(title)), font_(QStringLiteral("Arial")) {
    // Every new document starts in 10-point Arial.
    font_.setPointSizeF(10);
}

Line_Printer::~Line_Printer() {
    // A document still being drawn when this goes out of scope is discarded, not sent.
    if (active()) abort();
}

std::string Printer_Device_Name(const QPrinter& printer) {
    // The device is the file path for PDF output, the queue name otherwise.
    return (printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : printer.printerName())
        .toStdString();
}

std::string Printer_Open_Failure(const QPrinter& printer) {
    return printer.outputFormat() == QPrinter::PdfFormat
               ? "the file " + printer.outputFileName().toStdString() + " cannot be written"
               : "the printer " + printer.printerName().toStdString() + " cannot be opened";
}

bool Prints_To_File(const QPrinter& printer) {
    // PDF output without a file name does not count as printing to a file.
    return printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
}

void Remove_Unfinished_Pdf(const QPrinter& printer) {
    // Only file output is removed; a queue job's spool is not touched here.
    if (Prints_To_File(printer)) QFile::remove(printer.outputFileName());
}

// Each part has its blanks collapsed and empty parts are dropped: "Results" with {" Race  5 ", ""}
// gives "Results - Race 5", and with no parts left just "Results".
std::string Print_Job_Title(const std::string& what, const std::vector<std::string>& of) {
    QStringList parts;
    for (const std::string& p : of) {
        const QString t = QString::fromStdString(p).simplified();
        if (!t.isEmpty()) parts << t;
    }
    return parts.isEmpty() ? what : what + " - " + parts.join(QLatin1Char(' ')).toStdString();
}

bool Prints_To_Queue(const QPrinter& printer) {
    // A queue print is native output to a named printer; PDF output never counts.
    return printer.outputFormat() == QPrinter::NativeFormat && !printer.printerName().isEmpty();
}

// ---- Print_Job --------------------------------------------------------------------------

Print_Job::Print_Job(QPrinter& printer, std::string title) : printer_(printer), title_(std::move(title)) {
    const QString doc = QString::fromStdString(title_);
    // Not a queue: no spool is made, and only the document name is set on the printer.
    if (!Prints_To_Queue(printer)) {
        printer.setDocName(doc);
        return;
    }
    // The spool copies the printer's resolution, page setup and colour mode, so its pages are laid
    // out as on the printer.
    spool_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    spool_->setOutputFormat(QPrinter::PdfFormat);
    // Without a spool folder the spool has no file: the page cannot be started, and the
    // print fails as a printer that cannot be opened.
    if (spool_dir_.isValid()) spool_->setOutputFileName(spool_dir_.filePath(QStringLiteral("job.pdf")));
    spool_->setDocName(doc);
    spool_->setCreator(printer.creator());
    spool_->setResolution(printer.resolution());
    spool_->setFullPage(printer.fullPage());
    spool_->setColorMode(printer.colorMode());
    spool_->setPageLayout(printer.pageLayout());
}

Print_Job::~Print_Job() = default;

bool Print_Job::send(std::string& reason) {
    // Without a spool there is nothing to submit, and the job counts as sent.
    if (!spool_) return true;
    const std::string queue = printer_.printerName().toStdString();
    // Sent with the job as a print server expects them of a PDF job.
    std::vector<print_server::Job_Option> options;
    const QPageLayout layout = spool_->pageLayout();
    // The page size key, e.g. "A4", goes as the media option.
    options.push_back({"media", layout.pageSize().key().toStdString()});
    const int copies = printer_.copyCount();
    // Copies, and collation with them, are sent only when above one.
    if (copies > 1) {
        options.push_back({"copies", std::to_string(copies)});
        if (printer_.collateCopies()) options.push_back({"Collate", "True"});
    }
    const bool portrait = layout.orientation() == QPageLayout::Portrait;
    switch (printer_.duplex()) {
        case QPrinter::DuplexNone: options.push_back({"sides", "one-sided"}); break;
        // Automatic duplex turns about the long edge in portrait and the short edge in landscape.
        case QPrinter::DuplexAuto:
            options.push_back({"sides", portrait ? "two-sided-long-edge" : "two-sided-short-edge"});
            break;
        case QPrinter::DuplexLongSide: options.push_back({"sides", "two-sided-long-edge"}); break;
        case QPrinter::DuplexShortSide: options.push_back({"sides", "two-sided-short-edge"}); break;
    }
    // The landscape option carries no value.
    if (!portrait) options.push_back({"landscape", ""});
    std::string why;
    const int id = print_server::Submit_Pdf(queue, spool_->outputFileName().toStdString(), title_, options, why);
    // An id of zero or less means the queue refused the job; the reason names the queue.
    if (id <= 0) {
        reason = "the printer " + queue + " did not take the job: " + why;
        Trace("*Print job refused", reason);
        return false;
    }
    Trace("Print job " + queue + "-" + std::to_string(id) + " \"" + title_ + "\"");
    return true;
}

void Print_Job::abort() {
    if (spool_) return;  // the spool folder goes with the job
    Remove_Unfinished_Pdf(printer_);
}

bool Line_Printer::active() const { return painter_ && painter_->isActive(); }

bool Line_Printer::begin(std::string& reason) {
    painter_ = std::make_unique<QPainter>();
    // On failure the painter is dropped, so active() stays false and print() draws nothing.
    if (!painter_->begin(&job_.device())) {
        painter_.reset();
        reason = Printer_Open_Failure(printer_);
        return false;
    }
    painter_->setFont(font_);
    painter_->setPen(Qt::black);
    // Each document starts drawing at the top-left of the page.
    x_ = y_ = 0;
    return true;
}

void Line_Printer::set_position(double x_twips, double y_twips) {
    const double dpi = job_.device().resolution();
    // 1440 twips make an inch: 720 twips at 1200 dpi are 600 pixels.
    x_ = x_twips * dpi / 1440.0;
    y_ = y_twips * dpi / 1440.0;
}

void Line_Printer::set_font_name(const std::string& face) {
    font_.setFamily(QString::fromStdString(face));
    // With a document open the change applies at once; otherwise begin applies it.
    if (painter_) painter_->setFont(font_);
}

void Line_Printer::set_font_size(double points) {
    font_.setPointSizeF(points);
    if (painter_) painter_->setFont(font_);
}

void Line_Printer::set_bold(bool bold) {
    font_.setBold(bold);
    if (painter_) painter_->setFont(font_);
}

void Line_Printer::put_line(const QString& text) {
    QPrinter& device = job_.device();
    const QFontMetricsF fm(font_, &device);
    const double page_height = device.pageLayout().paintRectPixels(device.resolution()).height();
    // A page breaks only when something is already on it, so a line taller than the page is
    // printed on it rather than preceded by a blank page.
    if (y_ > 0 && y_ + fm.height() > page_height) {
        device.newPage();
        y_ = 0;
    }
    // The baseline lies one ascent below the line's top.
    painter_->drawText(QPointF(x_, y_ + fm.ascent()), text);
    // Only the first line after set_position starts at its x; every following line starts at the
    // left edge.
    x_ = 0;
    y_ += fm.height();
}

void Line_Printer::print_one(const QString& line) {
    if (!active()) return;
    QPrinter& device = job_.device();
    const QFontMetricsF fm(font_, &device);
    const double width = device.pageLayout().paintRectPixels(device.resolution()).width();
    QString rest = line;
    for (;;) {
        // The room is counted from x_, so the first piece after set_position gets less.
        const double room = width - x_;
        if (fm.horizontalAdvance(rest) <= room) break;
        // The most characters that fit the room (at least one, so every piece moves on).
        int lo = 0;
        int hi = static_cast<int>(rest.size());
        // Binary search: rest.left(lo) always fits and rest.left(hi) does not, e.g. 10 characters
        // of which 6 fit end with lo 6 and hi 7.
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            (fm.horizontalAdvance(rest.left(mid)) <= room ? lo : hi) = mid;
        }
        int fit = std::max(1, lo);
        // A cut must not split a surrogate pair: it moves back one character, or forward when only
        // one would be left.
        if (fit < rest.size() && rest.at(fit).isLowSurrogate()) fit = fit > 1 ? fit - 1 : fit + 1;
        // After the last word that fits; a word longer than the room is broken inside.
        const qsizetype blank = rest.lastIndexOf(QLatin1Char(' '), fit);
        if (blank > 0) {
            put_line(rest.left(blank));
            rest = rest.mid(blank + 1);
        } else {
            put_line(rest.left(fit));
            rest = rest.mid(fit);
        }
        // A piece ending in its blank leaves nothing, and no empty line is printed.
        if (rest.isEmpty()) return;
    }
    // The rest fits on the line.
    put_line(rest);
}

void Line_Printer::print(const std::string& text) {
    QString t = QString::fromStdString(text);
    // CR LF becomes LF and each line prints on its own; an empty text still prints one empty line.
    t.replace("\r\n", "\n");
    for (const QString& line : t.split('\n')) print_one(line);
}

bool Line_Printer::end() {
    if (!painter_) {
        // end without a successful begin.
        failure_ = "the document was not started";
        return false;
    }
    // When finishing fails, the job is aborted, so an unfinished PDF file is removed.
    const bool ok = painter_->end();
    painter_.reset();
    if (!ok) {
        job_.abort();
        failure_ = "the document could not be finished";
        return false;
    }
    // Queue jobs are submitted here; a refusal's reason goes to failure_.
    return job_.send(failure_);
}

void Line_Printer::abort() {
    if (!painter_) return;
    // The device is aborted before the painter ends, so the page is not finished as a good one.
    job_.device().abort();
    if (painter_->isActive()) painter_->end();
    painter_.reset();
    job_.abort();
}

void Report_Print_Failure(Line_Printer* job, const std::string& reason) {
    Trace("*Print failed", reason);
    // The job, when given, is aborted, the progress form is hidden when it exists, and the user is
    // told the reason.
    if (job) job->abort();
    if (Frm_progress::exists()) Frm_progress::instance().hide();
    prompter().message("Printing failed: " + reason, MsgButtons::OK, MsgIcon::Exclamation);
}

}  // namespace kestrune
