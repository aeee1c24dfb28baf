/*
 * Shows error reports in one lazily created top-level window, ZKX_error_form, reached through
 * instance(). The sink installed by Install_Error_Report_Window sends each report there. Without a
 * QApplication, the sink instead fills a static report and writes its lines to the trace.
 * Show_Report refills report_ and shows the window, parenting it under any active modal dialog so
 * it can be used. An event filter turns it back into a top-level window when that dialog hides. A
 * close clears g_form so the next report builds a new window, and the buttons act on report_ and
 * the typed comments.
 */
#include "core/error_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

#include "core/form_registry.h"
#include "core/globals.h"
#include "core/trace.h"
#include "core/window_helpers.h"
#include "platform/clock.h"
#include "platform/prompter.h"

namespace kestrune {

namespace {

// The loaded report window, or nullptr once it has closed or been destroyed.
ZKX_error_form* g_form = nullptr;

// Last report when there is no window system to show it in.
Error_Report& headless_report() {
    // Reused by every headless report; nothing shows it except the trace lines.
    static Error_Report r;
    return r;
}

// Converts a designed rectangle in twips to pixels, side by side.
QRect twips(int left, int top, int width, int height) {
    return QRect(Twips_To_Px(left), Twips_To_Px(top), Twips_To_Px(width), Twips_To_Px(height));
}

template <class W>
W* place(W* w, QWidget* parent, const char* name, const QRect& r) {
    w->setParent(parent);
    w->setObjectName(name);
    w->setGeometry(r);
    return w;
}

QPushButton* button(QWidget* parent, const char* name, const char* caption, const QRect& r) {
    return place(new QPushButton(QString::fromUtf8(caption)), parent, name, r);
}

}  // namespace

ZKX_error_form& ZKX_error_form::instance() {
    // Built on first use but not shown; Show_Report shows it.
    if (!g_form) g_form = new ZKX_error_form();
    return *g_form;
}

bool ZKX_error_form::loaded() { return g_form != nullptr; }

ZKX_error_form::ZKX_error_form() : QWidget(nullptr, Qt::Window) {
    setObjectName("ZKX_error_form");
    // A closed window is deleted; closeEvent clears g_form before that.
    setAttribute(Qt::WA_DeleteOnClose);
    // The width may still grow below if the button captions need more room.
    setFixedSize(Twips_To_Px(9015), Twips_To_Px(7935));
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(9.75);
    f.setBold(true);
    setFont(f);

    Label1 = place(new QLabel("Error report"), this, "Label1", twips(120, 120, 5172, 372));
    QFont heading(QStringLiteral("Arial"));
    heading.setPointSizeF(13.5);
    Label1->setFont(heading);
    err_lbl = place(new QLabel(), this, "err_lbl", twips(120, 600, 8775, 2892));
    err_lbl->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    err_lbl->setWordWrap(true);
    err_lbl->setTextFormat(Qt::PlainText);
    // The label holds the report's text; a read-only view over it shows that text, broken
    // between words and, where one word (a long path) is wider than the label, inside the
    // word, so nothing runs off the window. It looks like the label and can be selected.
    err_lbl_view = new QPlainTextEdit(err_lbl);
    err_lbl_view->setObjectName(QStringLiteral("err_lbl_view"));
    err_lbl_view->setReadOnly(true);
    err_lbl_view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    err_lbl_view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    err_lbl_view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    err_lbl_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    err_lbl_view->setFrameShape(QFrame::NoFrame);
    err_lbl_view->document()->setDocumentMargin(0);
    err_lbl_view->setFocusPolicy(Qt::ClickFocus);
    QPalette plain = err_lbl_view->palette();
    // Base and text take the window's colours, so the view looks like a plain label.
    plain.setColor(QPalette::Base, plain.color(QPalette::Window));
    plain.setColor(QPalette::Text, plain.color(QPalette::WindowText));
    err_lbl_view->setPalette(plain);
    // The view covers the label exactly, so the view's text is what is seen.
    err_lbl_view->setGeometry(err_lbl->rect());

    Frame_Comments = place(new QGroupBox("Enter your comments here"), this, "Frame_Comments",
                           twips(120, 3600, 7695, 1455));
    Text_error_comments = place(new QPlainTextEdit(), Frame_Comments, "Text_error_comments",
                                twips(120, 240, 7455, 1095));

    Frame_PC_techs = place(new QGroupBox("PC tech data"), this, "Frame_PC_techs", twips(120, 5160, 7695, 1575));
    place(new QLabel("PC info:"), Frame_PC_techs, "Lbll_PC_info", twips(120, 360, 855, 255));
    Label_PC_info = place(new QLabel(), Frame_PC_techs, "Label_PC_info", twips(1440, 360, 5535, 375));
    place(new QLabel("Operating system:"), Frame_PC_techs, "Lbl_Windows_Version", twips(120, 840, 1095, 495))
        ->setWordWrap(true);
    Label_Windows_Version = place(new QLabel(), Frame_PC_techs, "Label_Windows_Version", twips(1440, 840, 3735, 495));

    auto* print = button(this, "Cmd_print_error", "Print report", twips(120, 7080, 975, 615));
    auto* save = button(this, "Cmd_save_log", "Save in log file", twips(1200, 7080, 1215, 615));
    auto* mail = button(this, "Cmd_mailto", "Send mail", twips(2520, 7080, 1335, 615));
    auto* cont = button(this, "Cmd_continue", "Continue", twips(3960, 7080, 1095, 615));
    button(this, "Command_copy_clipboard", "Copy form to clipboard", twips(5160, 7080, 1572, 615));
    auto* exit = button(this, "Cmd_exit", "Exit program", twips(6840, 7080, 1215, 615));
    // The row of buttons, left to right at their designed places, each at least as wide as
    // its caption; where the captions need more than the window's width, the window widens.
    int x = Twips_To_Px(120);
    // The copy button is found by its object name because no variable keeps it.
    for (QPushButton* b : {print, save, mail, cont, findChild<QPushButton*>("Command_copy_clipboard"), exit}) {
        b->setAutoDefault(false);
        QFont bf = b->font();
        bf.setPointSizeF(8);
        b->setFont(bf);
        QRect r = b->geometry();
        // A button never starts left of the previous one's right edge plus a 105-twip gap. If
        // "Print report" needs 10 px more than designed, every later button moves 10 px right
        // unless its designed place is already further right.
        r.moveLeft(std::max(r.left(), x));
        r.setWidth(std::max(r.width(), b->sizeHint().width()));
        b->setGeometry(r);
        x = r.right() + 1 + Twips_To_Px(105);
    }
    // x is now the right edge of the last button plus one gap; the window widens only when that
    // passes its width.
    if (x > width()) setFixedWidth(x);
    connect(print, &QPushButton::clicked, this, [this] { Cmd_print_error_Click(); });
    connect(save, &QPushButton::clicked, this, [this] { Cmd_save_log_Click(); });
    connect(mail, &QPushButton::clicked, this, [this] { Cmd_mailto_Click(); });
    connect(cont, &QPushButton::clicked, this, [this] { Cmd_continue_Click(); });
    connect(exit, &QPushButton::clicked, this, [this] { Cmd_exit_Click(); });

    // Load.
    ProgressBar1 = place(new QProgressBar(), this, "ProgressBar1", twips(600, 2400, 6495, 495));
    // Starts at 1, the value at which the print callback shows the bar.
    ProgressBar1->setRange(1, 100);
    ProgressBar1->hide();
    // Fills the title and computer labels from the globals, which Show_Report does again before
    // each report.
    ZKX_Error_Initialize();
    MakeTopMost();
    Register_Window(this);
}

ZKX_error_form::~ZKX_error_form() {
    if (g_form == this) g_form = nullptr;
}

void ZKX_error_form::ZKX_Error_Initialize() {
    setWindowTitle(QString::fromStdString(g_Prog_ID + " error"));
    Label1->setText(QString::fromStdString(g_Prog_ID + " error report"));
    Label_PC_info->setText(QString::fromStdString(g_Comp_Name + " " + g_Comp_CPUInfo + " Ram: " + g_Comp_PhysRAM));
    Label_Windows_Version->setText(
        QString::fromStdString(g_OS_Version + "\n" + "CPU = " + g_Comp_CPUBitness + " OS = " + g_Comp_OSBitness));
}

void ZKX_error_form::MakeTopMost() { Set_TopMost(this); }

// Only pumps pending events.
void ZKX_error_form::ZKX_Error_Trap() { clock().pump(); }

std::string ZKX_error_form::comments() const { return Text_error_comments->toPlainText().toStdString(); }

void ZKX_error_form::show_over_modal() {
    // A window shown while a modal dialog runs is usable only as that dialog's child.
    QWidget* modal = QApplication::activeModalWidget();
    // A window cannot be parented under itself or its own child, so then it stays top-level.
    if (modal == this || (modal && modal->window() == this)) modal = nullptr;
    QWidget* current = parentWidget();
    // Reparenting happens only on change; the event filter moves from the old parent to the new
    // one.
    if (modal != current) {
        if (current) current->removeEventFilter(this);
        const Qt::WindowFlags flags = windowFlags();
        // Flags are kept because setParent otherwise changes them. setParent also hides the
        // widget, so it is shown again below.
        setParent(modal, flags);
        if (modal) modal->installEventFilter(this);
    }
    show();
    raise();
    activateWindow();
}

bool ZKX_error_form::eventFilter(QObject* watched, QEvent* e) {
    // The dialog the window was shown over goes away: stand on its own again.
    if (watched == parentWidget() && e->type() == QEvent::Hide) {
        watched->removeEventFilter(this);
        setParent(nullptr, windowFlags());
        // The reparenting hid it, so it comes back only when a report is still meant to be on
        // screen.
        if (report_shown_) show();
    }
    return QWidget::eventFilter(watched, e);
}

void ZKX_error_form::Show_Report(const ErrorReportArgs& a) {
    // The previous report's lines are dropped and the labels refreshed before the window is shown.
    report_.Clear_Text_Array();
    ZKX_Error_Initialize();
    // Set before showing, so the event filter knows to re-show the window if its dialog hides.
    report_shown_ = true;
    show_over_modal();
    // Events are not pumped here: another handler must not run in the middle of a report.
    Trace("*ZKX_error_handler2");
    Fill_Report_Lines(report_, a);
    QString text;
    // Each report line becomes one text line.
    for (const auto& l : report_.Lines()) text += QString::fromStdString(l) + "\n";
    err_lbl->setText(text);
    err_lbl_view->setPlainText(text);
    // Painted at once because no events are pumped while the report is built.
    repaint();
    Trace("*ZKX_error_handler5");
}

void ZKX_error_form::Cmd_continue_Click() {
    // Cleared so a later hide of the dialog does not bring the window back.
    report_shown_ = false;
    hide();
}

void ZKX_error_form::Cmd_exit_Click() { Exit_Program(); }

void ZKX_error_form::Cmd_mailto_Click() { Send_Error_Mail(report_, comments()); }

bool ZKX_error_form::Save_Error_Log() { return kestrune::Save_Error_Log(report_, comments()); }

void ZKX_error_form::Cmd_save_log_Click() { Save_Error_Log(); }

void ZKX_error_form::Cmd_print_error_Click() {
    // The printer step's dialog runs events: the window is kept until its button is done.
    const Window_Watch self(this);
    Print_Error_Report(report_, comments(), [this](int v) {
        // A negative value means "hide the bar".
        if (v < 0) {
            ProgressBar1->hide();
            return;
        }
        // The bar appears at 1 and is repainted on each value, since no events run between steps.
        if (v == 1) ProgressBar1->show();
        ProgressBar1->setValue(v);
        ProgressBar1->repaint();
    }, this);
    // Hidden after printing in every case, including when the callback never sent a negative
    // value.
    ProgressBar1->hide();
}

void ZKX_error_form::closeEvent(QCloseEvent* e) {
    Trace("*ZKX_error_form Form_QueryUnload,end");
    // Cleared, and the parent's filter removed, so a closed window is never re-shown by
    // eventFilter.
    report_shown_ = false;
    if (QWidget* p = parentWidget()) p->removeEventFilter(this);
    QWidget::closeEvent(e);
    // Unloaded: the next report loads a new window (this one is deleted shortly).
    if (e->isAccepted() && g_form == this) g_form = nullptr;
}

void Error_Report_Window_Sink(const ErrorReportArgs& a) {
    try {
        Trace("*ZKX_error_handler1, " + std::to_string(a.number) + "," + std::to_string(a.line) + "," + a.location);
        // Without a widget application there is no window to show, so the report goes to the trace
        // only.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            Fill_Report_Lines(headless_report(), a);
            for (const auto& l : headless_report().Lines()) Trace(l);
            return;
        }
        ZKX_error_form::instance().Show_Report(a);
    } catch (...) {
        // An error while reporting is shown as a plain message rather than thrown from the report
        // path.
        ErrorReportArgs e = describe_current_exception();
        prompter().message("*Error in Error_form " + e.description + " " + "err nbr = " + std::to_string(e.number) +
                           " erl =" + std::to_string(e.line));
    }
}

// From now on, each reported error goes through Error_Report_Window_Sink.
void Install_Error_Report_Window() { set_error_report_sink(Error_Report_Window_Sink); }

}  // namespace kestrune
