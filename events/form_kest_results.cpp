// The results window.
#include "events/form_kest_results.h"
#include "events/form_heat_competitors.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include "core/errors.h"
#include "core/form_registry.h"
#include "core/globals.h"
#include "core/init.h"
#include "core/paint_box.h"
#include "core/printing.h"
#include "core/progress_form.h"
#include "core/settings.h"
#include "core/time_helpers.h"
#include "core/trace.h"
#include "core/window_print.h"
#include "imaging/picture_box.h"
#include "platform/prompter.h"
#include "recording/video_file_handler.h"
#include "core/window_helpers.h"
#include "header/xml_text.h"

namespace kestrune {

namespace {

// Names typed into the input box are cut to this many characters in Ask_Name.
constexpr size_t kMax_Name = 255;
// The point size a dog name is shown at when it fits its label.
constexpr int kName_Point_Size = 14;

// A null label is ignored.
void set_text(QLabel* l, const std::string& text) {
    if (l) l->setText(QString::fromStdString(text));
}

// Largest point size from `start` down in steps of 2, not below 8, at which the label's
// text is no wider than 0.9 of the label.
void fit_font(QLabel* l, int start) {
    // Worked example: start 14 on a label 200 pixels wide gives a limit of 180. Text 190 wide at
    // size 14 moves on to 12; text 170 wide there stops at 12. Size 8 is never measured: the loop
    // ends and 8 is set even if the text is still wider. An odd start such as 9 ends at 7 and is
    // raised to 8.
    QFont f = l->font();
    int size = start;
    for (; size > 8; size -= 2) {
        f.setPointSize(size);
        if (QFontMetrics(f).horizontalAdvance(l->text()) <= l->width() * 0.9) break;
    }
    f.setPointSize(std::max(size, 8));
    l->setFont(f);
}

// Keeps each field inside one TAB-separated cell and one CR LF line.
std::string blanks_for_breaks(std::string s) {
    for (char& c : s)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return s;
}

// A null label reads as an empty string.
std::string text_of(const QLabel* l) { return l ? l->text().toStdString() : std::string(); }


void trap(const char* proc, const std::function<void()>& body) {
    Trap(std::string(proc) + " of Form Form_Kest_Results", body);
}

}  // namespace

// Worked example: heat ID "3" and a row of "1", "Rex", "30,12", "00,00" give
// "Heat3\r\n1\tRex\t30,12\r\n". There is no blank after "Heat", and a row with an empty name is
// left out whole.
std::string Results_Export_Text(const std::string& heat_id, const std::array<Results_Export_Row, 6>& rows) {
    std::string out("Heat");
    out += blanks_for_breaks(heat_id);
    out += "\r\n";
    for (const auto& r : rows) {
        if (r.name.empty()) continue;
        // Comparing addresses picks out the rank, so a TAB goes before every field but the first.
        for (const std::string* field : {&r.rank, &r.name, &r.time}) {
            if (field != &r.rank) out += '\t';
            out += blanks_for_breaks(*field);
        }
        // "00,00" is what Clear_Results_Display puts in the split labels, so a cleared split is
        // not exported.
        if (!r.split.empty() && r.split != "00,00") {
            out += '\t';
            out += blanks_for_breaks(r.split);
        }
        out += "\r\n";
    }
    return out;
}

Form_Kest_Results::Form_Kest_Results(QWidget* owner, Results_Link& link)
    : QMainWindow(owner, Qt::Window), link_(link) {
    setObjectName(QStringLiteral("Form_Kest_Results"));
    Keep_On_Screen_When_Shown(this);  // opens with its title bar on the screen
    setWindowTitle(QStringLiteral("Kestrune HDMI Results"));
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* column = new QVBoxLayout(central);
    // Every label gets this window as its event filter, which is how eventFilter sees its mouse
    // presses and releases.
    auto label = [&](QWidget* parent, const char* name, const char* text = "") {
        auto* l = new QLabel(QString::fromUtf8(text), parent);
        l->setObjectName(QString::fromLatin1(name));
        l->installEventFilter(this);
        return l;
    };
    Label_Kestrune = label(central, "Label_Kestrune", "Kestrune dog race timing system");
    Label_Kestrune->setFont(QFont(QStringLiteral("Arial"), 14, QFont::Bold));
    column->addWidget(Label_Kestrune);
    Frame_event = new QGroupBox(QStringLiteral("Event"), central);
    Frame_event->setObjectName(QStringLiteral("Frame_event"));
    Frame_event->installEventFilter(this);
    auto* ev = new QVBoxLayout(Frame_event);
    Label_event_name = label(Frame_event, "Label_event_name", "Event name");
    Label_event_name->setMinimumWidth(360);
    ev->addWidget(Label_event_name);
    column->addWidget(Frame_event);
    Frame_heat = new QGroupBox(QStringLiteral("Heat"), central);
    Frame_heat->setObjectName(QStringLiteral("Frame_heat"));
    Frame_heat->installEventFilter(this);
    auto* hl = new QHBoxLayout(Frame_heat);
    Label_Heat_ID = label(Frame_heat, "Label_Heat_ID", "Heat ID");
    Label_Heat_name = label(Frame_heat, "Label_Heat_name", "Heat name");
    Label_Heat_name->setFont(QFont(QStringLiteral("Arial"), 12));
    hl->addWidget(Label_Heat_ID);
    hl->addWidget(Label_Heat_name, 1);
    column->addWidget(Frame_heat);
    Label_heat_started = label(central, "Label_heat_started", "Started at");
    column->addWidget(Label_heat_started);
    auto* line1 = new QFrame(central);
    line1->setObjectName(QStringLiteral("Line1"));
    line1->setFrameShape(QFrame::HLine);
    column->addWidget(line1);
    // The column headings: the header's caption holds them in one line; each of its words
    // stands in the rows' grid over its own column (rank, box, name, time, split), so it
    // stays over its column whatever size the names are fitted to.
    Label_header = label(central, "Label_header", "Rank Dog    Name                         Time      Split");
    Label_header->hide();
    auto* grid = new QGridLayout;
    // Splitting on blanks and dropping empty parts turns the caption's runs of spaces into five
    // words. The loop stops at whichever is smaller, the word count or Label_header_col's size.
    const QStringList headings = Label_header->text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int c = 0; c < int(Label_header_col.size()) && c < int(headings.size()); ++c) {
        QLabel* h = label(central, QStringLiteral("Label_header_%1").arg(c).toLatin1().constData());
        h->setText(headings[c]);
        h->setFont(QFont(QStringLiteral("Arial"), 10, QFont::Bold));
        h->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        grid->addWidget(h, 0, c);
        Label_header_col[size_t(c)] = h;
    }
    // Names, times and splits in one face at the names' design size, the times as readable
    // as the names; each time column wide enough for a time of minutes.
    const QFont row_font(QStringLiteral("Arial"), kName_Point_Size);
    // The width of "00:00,00" in the row font, plus 8 pixels.
    const int time_width = QFontMetrics(row_font).horizontalAdvance(QStringLiteral("00:00,00")) + 8;
    // Row i of the results is grid row i + 1, because row 0 holds the headings. Columns 0 to 5 are
    // rank, box picture, name, time, split and dead-heat circle.
    for (int i = 0; i < 6; ++i) {
        auto cell = [&](const char* name, int col, int min_width) {
            auto* l = label(central, QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i).toLatin1().constData());
            l->setMinimumWidth(min_width);
            grid->addWidget(l, i + 1, col);
            return l;
        };
        const size_t k = static_cast<size_t>(i);
        Label_rank[k] = cell("Label_rank", 0, 30);
        Picture_box[k] = new PictureBox(central);
        Picture_box[k]->setObjectName(QStringLiteral("Picture_box_%1").arg(i));
        Picture_box[k]->setInnerSize(28, 28);
        Picture_box[k]->installEventFilter(this);
        grid->addWidget(Picture_box[k], i + 1, 1);
        Label_name[k] = cell("Label_name", 2, 180);
        Label_name[k]->setFont(row_font);
        Label_time[k] = cell("Label_time", 3, time_width);
        Label_time[k]->setFont(row_font);
        Label_Split[k] = cell("Label_Split", 4, time_width);
        Label_Split[k]->setFont(row_font);
        Shape_dead_circle[k] = cell("Shape_dead_circle", 5, 20);
        Shape_dead_circle[k]->setText(QStringLiteral("\u25CF"));
        // Each row's circle stays hidden until Show_Results makes it visible from that row's flag.
        Shape_dead_circle[k]->hide();
    }
    column->addLayout(grid);
    auto* line2 = new QFrame(central);
    line2->setObjectName(QStringLiteral("Line2"));
    line2->setFrameShape(QFrame::HLine);
    column->addWidget(line2);
    Label_box_delay = label(central, "Label_box_delay");
    Label_box_delay->hide();
    column->addWidget(Label_box_delay);
    Label_printed = label(central, "Label_printed");
    Label_printed->setFont(QFont(QStringLiteral("Times New Roman"), 9));
    column->addWidget(Label_printed);

    menu_form = menuBar()->addMenu(QStringLiteral("Form"));
    menu_form->setObjectName(QStringLiteral("menu_form"));
    // Connects a menu action to a member function through a pointer to member.
    auto action = [&](const char* name, const char* caption, void (Form_Kest_Results::*fn)()) {
        auto* a = menu_form->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, fn] { (this->*fn)(); });
        return a;
    };
    item_print = action("item_print", "Print", &Form_Kest_Results::item_print_Click);
    item_hide = action("item_hide", "Hide", &Form_Kest_Results::item_hide_Click);
    item_clear_results = action("item_clear_results", "Clear all results", &Form_Kest_Results::item_clear_results_Click);
    item_export_to_clipboard =
        action("item_export_to_clipboard", "Export results to Clipboard", &Form_Kest_Results::Export_to_Clipboard);
    item_heat_competitors =
        action("item_heat_competitors", "Heat competitors", &Form_Kest_Results::item_heat_competitors_Click);
    // Runs only after every label exists, because Form_Load clears them.
    Form_Load();
    // In the list of loaded windows, so that the shut-down unloads it and its place is kept.
    Register_Window(this);
}

Form_Kest_Results::~Form_Kest_Results() = default;

void Form_Kest_Results::Form_Load() {
    trap("Form_Load", [&] {
        Trace("*Form_Load, begin Form_Kest_Results");
        if (!g_Init_Done) Init_Globals();
        int32_t left = -1, top = -1, e1 = 0, e2 = 0;
        Get_Form_Pos("Form_Kest_Results", left, top, e1, e2, false);
        // left and top start at -1. If both are still negative after Get_Form_Pos and there is a
        // parent, the window goes beside the race window. Otherwise each stored value is clamped
        // at 0 and turned from twips into pixels by dividing by kTwipsPerPixel.
        if (left < 0 && top < 0 && parentWidget())
            Place_Beside_Race_Window();
        else  // the stored position where it lies on a screen now, brought back onto one otherwise
            Place_On_Screen(this, QPoint(std::max(0, left) / kTwipsPerPixel, std::max(0, top) / kTwipsPerPixel));
        Clear_Results_Display();
        Trace("*Form_Load, end Form_Kest_Results");
    });
}

void Form_Kest_Results::Place_Beside_Race_Window() {
    // Opened by itself with a recording, it covers none of the race window's menus and
    // controls: beside it, and past the program's other windows there (the start-box panel)
    // where the screen has room.
    const QWidget* race = parentWidget()->window();
    Place_Beside(this, race);
    const QRect room = Available_Screen_Rect(race);
    // Each visible top-level window that overlaps this one pushes it to just right of that window,
    // if its right edge then stays inside the room. For example, other.right 799 and width 400
    // with room.right 1919 gives 800 + 400 ≤ 1920, so x becomes 800. frameGeometry is read again
    // each pass, so later windows are tested against the new place.
    for (QWidget* t : QApplication::topLevelWidgets()) {
        if (t == this || t == race || !t->isVisible()) continue;
        const QRect f = frameGeometry(), other = t->frameGeometry();
        if (!f.intersects(other) || other.right() + 1 + f.width() > room.right() + 1) continue;
        Place_On_Screen(this, QPoint(other.right() + 1, f.top()));
    }
}

void Form_Kest_Results::Form_QueryUnload() {
    // Stored in twips, pixels times kTwipsPerPixel, which matches the division in Form_Load. The
    // two extra values are stored as 0.
    trap("Form_QueryUnload", [&] { Store_Form_Pos("Form_Kest_Results", x() * kTwipsPerPixel, y() * kTwipsPerPixel, 0, 0); });
}

void Form_Kest_Results::closeEvent(QCloseEvent* e) {
    // Storing the position comes before Qt handles the close.
    Form_QueryUnload();
    QMainWindow::closeEvent(e);
}

void Form_Kest_Results::Clear_Results_Display() {
    Label_event_name->setText({});
    Label_Heat_ID->setText({});
    Label_Heat_name->setText({});
    // The start label, the box-delay label, the box pictures and the dead-heat circles stay
    // as they are.
    for (size_t i = 0; i < 6; ++i) {
        Label_name[i]->setText({});
        Label_name[i]->setToolTip({});
        // Times and splits go back to "00,00", the value Results_Export_Text leaves out as a
        // split.
        Label_time[i]->setText(QStringLiteral("00,00"));
        Label_Split[i]->setText(QStringLiteral("00,00"));
        Label_rank[i]->setText({});
    }
}

void Form_Kest_Results::Show_Results(const Results_Shown& shown) {
    set_text(Label_event_name, shown.event_name);
    fit_font(Label_event_name, 18);
    set_text(Label_Heat_ID, shown.heat_id);
    set_text(Label_Heat_name, shown.heat_name);
    fit_font(Label_Heat_name, 16);
    // The tooltip keeps the whole heat name readable after fit_font has shrunk it.
    Label_Heat_name->setToolTip(Label_Heat_name->text());
    set_text(Label_heat_started, shown.started);
    // Painting a box can let events run, and the window go with them.
    const QPointer<Form_Kest_Results> self(this);
    for (size_t i = 0; i < 6; ++i) {
        const Results_Shown::Row& r = shown.rows[i];
        Shape_dead_circle[i]->setVisible(r.dead_heat_circle);
        set_text(Label_rank[i], r.rank);
        Paint_box(Picture_box[i], r.box);
        // Returns before any label of a deleted window is touched.
        if (!self) return;
        set_text(Label_name[i], r.name);
        Label_name[i]->setToolTip(Label_name[i]->text());
        fit_font(Label_name[i], kName_Point_Size);
        set_text(Label_time[i], r.time);
        set_text(Label_Split[i], r.split);
    }
    // An empty box delay hides the label and leaves its old text in place.
    Label_box_delay->setVisible(!shown.box_delay.empty());
    if (!shown.box_delay.empty()) set_text(Label_box_delay, shown.box_delay);
}

void Form_Kest_Results::Export_to_Clipboard() {
    trap("Export_to_Clipboard", [&] {
        std::array<Results_Export_Row, 6> rows;
        for (size_t i = 0; i < 6; ++i)
            rows[i] = {text_of(Label_rank[i]), text_of(Label_name[i]), text_of(Label_time[i]), text_of(Label_Split[i])};
        QClipboard* cb = QApplication::clipboard();
        cb->clear();
        cb->setText(QString::fromStdString(Results_Export_Text(text_of(Label_Heat_ID), rows)));
        // The message shows what the clipboard holds after setText.
        prompter().message(cb->text().toStdString(), MsgButtons::OK, MsgIcon::None, "Kestrune results export");
    });
}

void Form_Kest_Results::item_print_Click() {
    trap("item_print_Click", [&] {
        // The printed stamp is set before the progress display and cleared after the page. The
        // progress runs at 30 then 70 percent, with 300 ms waits before and after.
        Window_Print_Steps steps;
        steps.caption = "Printing results on";
        steps.dialog_wanted = link_.Print_Dialog_Wanted();
        steps.before_progress = [this] {
            Label_printed->setText(QString::fromStdString("Printed by " + g_Prog_ID + " version " + g_Version +
                                                          " at: " + Now_General_Date()));
        };
        steps.wait_before_ms = 300;
        steps.percent_before = 30;
        steps.percent_after_page = 70;
        steps.wait_after_page_ms = 300;
        steps.after_page = [this] { Label_printed->setText({}); };
        steps.wait_after_ms = 300;
        // The race window's shut-down, among others, may take this window in a wait.
        const QPointer<Form_Kest_Results> self(this);
        Print_Window_Page(this, steps, [this] { return Doprintform(); });
        if (self) Label_printed->setText({});  // also when the page failed or the print stopped
    });
}

bool Form_Kest_Results::Doprintform() {
    // The job title is made of the event name, "heat" with the heat ID, and the heat name.
    const std::string title = Print_Job_Title(
        "Kestrune results", {Label_event_name->text().toStdString(), "heat " + Label_Heat_ID->text().toStdString(),
                             Label_Heat_name->text().toStdString()});
    // Prints a grab of the central widget only, which leaves out the menu bar.
    return Print_Picture_Page(centralWidget()->grab().toImage(), QPoint(800, 1200), title);
}

void Form_Kest_Results::item_hide_Click() { hide(); }

void Form_Kest_Results::item_heat_competitors_Click() {
    // Open returns nullptr on refusal, and that result is ignored here.
    trap("item_heat_competitors_Click", [&] { Form_heat_competitors::Open(this, link_); });
}

void Form_Kest_Results::item_clear_results_Click() {
    trap("item_clear_results_Click", [&] {
        // Return keeps the times: Cancel is the default.
        if (prompter().message("Clearing all results, are you sure?", MsgButtons::OKCancel, MsgIcon::Question,
                               "Kestrune clearing results", MsgDefault::Button2) != MsgResult::OK)
            return;
        // The recording is checked only after the question has been answered OK.
        if (!link_.Viewed_Recording()) {  // nothing to clear
            prompter().beep();
            return;
        }
        link_.Clear_all_Results();
    });
}

std::string Form_Kest_Results::Ask_Name(const std::string& prompt, const QLabel* label) {
    // Checks run in order: no recording gives a beep, a read-only recording gives a message, and
    // only then is the input box shown, pre-filled with the label's current text.
    cls_VideoFile_handler* file = link_.Viewed_Recording();
    if (!file) {
        prompter().beep();
        return "";
    }
    if (file->Read_only()) {
        prompter().message("File is Read Only!\r\nThis file can't be changed", MsgButtons::OK);
        return "";
    }
    const std::string answer = prompter().input_box(prompt, "Kestrune results", text_of(label));
    return xmltext::cut_chars(answer, kMax_Name);
}

void Form_Kest_Results::Label_event_name_MouseDown(int button) {
    // Any press other than the left button opens the rename.
    if (button == Qt::LeftButton) return;
    trap("Label_event_name_MouseDown", [&] {
        const std::string name = Ask_Name("Change Event name", Label_event_name);
        if (name.empty()) return;
        // The window shows what the file holds: the new name, or the old one when the
        // header could not be written.
        link_.Viewed_Recording()->Kest_event(name);
        Write_Header_Or_Restore(*link_.Viewed_Recording());
        link_.Display_Result_Array();
    });
}

void Form_Kest_Results::Label_Heat_name_MouseDown(int button) {
    if (button == Qt::LeftButton) return;
    trap("Label_Heat_name_MouseDown", [&] {
        const std::string name = Ask_Name("Change heat name", Label_Heat_name);
        if (name.empty()) return;
        link_.Viewed_Recording()->Kest_Heat_Name(name);
        Write_Header_Or_Restore(*link_.Viewed_Recording());
        link_.Display_Result_Array();
    });
}

void Form_Kest_Results::Label_name_MouseDown(int i, int button) {
    // Only the right button renames a dog, unlike the event and heat names, which take any button
    // but the left.
    if (button != Qt::RightButton || i < 0 || i > 5) return;
    trap("Label_name_MouseDown", [&] {
        const std::string name = Ask_Name("Change dog name", Label_name[size_t(i)]);
        if (name.empty()) return;
        cls_VideoFile_handler* file = link_.Viewed_Recording();
        // Row i shows rank i + 1, and Result_Box maps that rank to the box whose name is shown.
        // For example, row 0 may show box 4, so box 4's name changes.
        const int16_t box = static_cast<int16_t>(link_.Result_Box(i + 1));
        if (box < 1 || box > 6) return;
        file->Kest_Dog_name(box, name);
        Write_Header_Or_Restore(*file);
        // The result array is reloaded, so the names come from the header as written or as
        // restored.
        link_.Load_Result_Array();
        link_.Sort_Result_Array();
        link_.Display_Result_Array();
    });
}

void Form_Kest_Results::Picture_box_MouseUp(int i) {
    // Every row handler passes rank i + 1, so row 0 is rank 1.
    link_.GoTo_Box(i + 1);
    link_.Focus_Slider();
}
void Form_Kest_Results::Label_name_MouseUp(int i) {
    link_.GoTo_rank(i + 1);
    link_.Focus_Slider();
}
void Form_Kest_Results::Label_rank_Click(int i) {
    // The name shown in that row goes to the race window before the jump.
    link_.Set_Print_Dog_Name(text_of(Label_name[size_t(i)]));
    link_.GoTo_rank(i + 1);
    link_.Focus_Slider();
}
void Form_Kest_Results::Label_Split_MouseUp(int i) {
    link_.Goto_SplitTime(i + 1);
    link_.Focus_Slider();
}

void Form_Kest_Results::mouseReleaseEvent(QMouseEvent* e) {
    // A click on the window's own background also returns keyboard focus to the slider.
    link_.Focus_Slider();
    QMainWindow::mouseReleaseEvent(e);
}

bool Form_Kest_Results::eventFilter(QObject* watched, QEvent* e) {
    // Only mouse presses and releases are handled here; any other event goes to QMainWindow.
    const bool down = e->type() == QEvent::MouseButtonPress;
    const bool up = e->type() == QEvent::MouseButtonRelease;
    if (!down && !up) return QMainWindow::eventFilter(watched, e);
    const int button = static_cast<QMouseEvent*>(e)->button();
    if (down) {
        if (watched == Label_event_name) Label_event_name_MouseDown(button);
        if (watched == Label_Heat_name) Label_Heat_name_MouseDown(button);
        for (int i = 0; i < 6; ++i)
            if (watched == Label_name[size_t(i)]) Label_name_MouseDown(i, button);
        // Presses return false, so the watched label still receives them.
        return false;
    }
    for (int i = 0; i < 6; ++i) {
        const size_t k = size_t(i);
        // The comma expression calls the handler and then consumes the release.
        if (watched == Picture_box[k]) return Picture_box_MouseUp(i), true;
        if (watched == Label_name[k]) return Label_name_MouseUp(i), true;
        if (watched == Label_rank[k]) {
            // A rank acts on a click: the left button only.
            if (button == Qt::LeftButton) Label_rank_Click(i);
            return true;
        }
        if (watched == Label_Split[k]) return Label_Split_MouseUp(i), true;
    }
    // A release on any other watched widget, such as the headings, frames or time labels, only
    // moves the focus and is consumed.
    link_.Focus_Slider();
    return true;
}

}  // namespace kestrune
