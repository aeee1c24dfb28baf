// The debug report viewer.
#include "diagnostics/kestrune_debug_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>

#include "core/form_registry.h"
#include "core/globals.h"
#include "core/printing.h"
#include "core/time_helpers.h"
#include "core/window_helpers.h"

namespace kestrune {

namespace {
// The loaded report window, or nullptr. It is cleared as soon as a close is accepted, before Qt
// deletes the window, so the next report never reuses a window that is about to go.
Kestrune_debug_form* g_form = nullptr;
}

Kestrune_debug_form* Kestrune_debug_form::Loaded() { return g_form; }

Kestrune_debug_form* Kestrune_debug_form::Load() {
    if (!g_form) new Kestrune_debug_form();
    return g_form;
}

Kestrune_debug_form* Kestrune_debug_form::Show_Report(const std::string& report) {
    Kestrune_debug_form* f = Load();
    // The whole text is replaced, so edits made to the previous report are lost.
    f->Text_debug->setPlainText(QString::fromStdString(report));
    f->show();
    // Brings an already open window to the front.
    f->raise();
    return f;
}

Kestrune_debug_form::Kestrune_debug_form() {
    Keep_On_Screen_When_Shown(this);  // opens with its title bar on the screen
    g_form = this;
    setObjectName(QStringLiteral("Kestrune_debug_form"));
    setWindowTitle(QStringLiteral("Kestrune debug"));
    setAttribute(Qt::WA_DeleteOnClose);
    Text_debug = new QPlainTextEdit(this);
    Text_debug->setObjectName(QStringLiteral("Text_debug"));
    QFont f(QStringLiteral("Courier New"), 12);
    // The monospace hint lets a fixed-width font stand in when Courier New is absent. Together
    // with no wrapping, this keeps report columns aligned.
    f.setStyleHint(QFont::Monospace);
    Text_debug->setFont(f);
    Text_debug->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text_debug->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text_debug->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setCentralWidget(Text_debug);
    menu_form = menuBar()->addMenu(QStringLiteral("Form"));
    menu_form->setObjectName(QStringLiteral("menu_form"));
    item_print = menu_form->addAction(QStringLiteral("Print"));
    item_print->setObjectName(QStringLiteral("item_print"));
    item_hide = menu_form->addAction(QStringLiteral("Hide"));
    item_hide->setObjectName(QStringLiteral("item_hide"));
    connect(item_print, &QAction::triggered, this, [this] { item_print_Click(); });
    connect(item_hide, &QAction::triggered, this, [this] { item_hide_Click(); });
    resize(720, 480);
    Register_Window(this);
}

Kestrune_debug_form::~Kestrune_debug_form() {
    if (g_form == this) g_form = nullptr;
}

void Kestrune_debug_form::closeEvent(QCloseEvent* e) {
    QMainWindow::closeEvent(e);
    // A refused close keeps this window as the loaded one.
    if (e->isAccepted() && g_form == this) g_form = nullptr;
}

std::string Kestrune_debug_form::Text() const { return Text_debug->toPlainText().toStdString(); }

bool Kestrune_debug_form::item_print_Click() {
    if (!Settle_Printer(this, false)) return false;
    QPrinter& printer = Program_Printer();
    Line_Printer job(printer, "Kestrune file properties");
    std::string reason;
    if (!job.begin(reason)) {
        Report_Print_Failure(&job, reason);
        return false;
    }
    job.set_font_name("Courier New");
    job.set_font_size(14);
    // The printable height in points times 20 gives twips. Printing starts a tenth of the way
    // down: 770 points give 15400 twips, so the start is at 1540.
    const double printable_twips = printer.pageLayout().paintRectPoints().height() * 20.0;
    job.set_position(0, printable_twips / 10.0);
    job.print("Kestrune file properties at " + Now_String());
    job.print("Computer = " + g_Comp_Name + " Printer : " + Printer_Device_Name(printer));
    job.print("");
    job.print("");
    // The text box keeps its lines with LF; the report's CR LF are one break each.
    job.print(Text());
    if (!job.end()) {
        // A failure at end() is reported with the job's own failure text.
        Report_Print_Failure(nullptr, job.failure());
        return false;
    }
    return true;
}

void Kestrune_debug_form::item_hide_Click() { close(); }

}  // namespace kestrune
