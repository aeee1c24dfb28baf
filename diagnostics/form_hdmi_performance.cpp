// The frame-rate performance window.
#include "diagnostics/form_hdmi_performance.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "capture/capture_hdmi.h"
#include "core/errors.h"
#include "core/form_registry.h"
#include "core/globals.h"
#include "core/printing.h"
#include "core/time_helpers.h"
#include "core/trace.h"
#include "core/window_helpers.h"
#include "core/window_print.h"
#include "imaging/picture_box.h"
#include "platform/clock.h"
#include "platform/number_text.h"
#include "platform/prompter.h"
#include "recording/reports.h"

namespace kestrune {

namespace {

// Points to the one loaded window, or is null. The constructor sets it and the destructor clears
// it, so Loaded and Load never make a second window.
Form_HDMI_performance* g_form = nullptr;

// The delta plot is 497 frames wide and 113 ms tall, at one pixel each. The scale strip beside it
// is 25 pixels wide and the same height, so the scale's labels line up with the grid rows.
constexpr int kPlot_W = 497, kPlot_H = 113, kScale_W = 25;
const QColor kBlue(0, 0, 255), kYellow(255, 255, 0), kCyan(0, 255, 255);

QLabel* label(QWidget* parent, const char* name, const QString& text = QString()) {
    auto* l = new QLabel(text, parent);
    if (name) l->setObjectName(QString::fromLatin1(name));
    return l;
}

QPushButton* button(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// A positive number read from a text, or 0 when the text is not one.
double positive_number(const std::string& text) {
    int64_t v = 0;
    // The range is 1 to 2^53, so any accepted value is exact as a double. Zero, negative and
    // unreadable texts all come back as 0, which Min_Max_Fps_Text treats as missing.
    if (Read_Number_Text(text, 1, INT64_C(1) << 53, v) != Number_Read::Ok) return 0;
    return double(v);
}

// The grid lines at 20, 40 and 80 ms across the plot, right of the scale's text.
void paint_grid(QPainter& p, int text_w, int W, int H) {
    p.setPen(QPen(kYellow, 2, Qt::SolidLine, Qt::FlatCap));
    // The rows are measured up from the bottom row, so 20 ms sits 20 pixels above the floor. The
    // lines start text_w + 2 pixels in, and text_w stays 0 until Plot_Lines has measured it.
    for (int y : {H - 20, H - 40, H - 80}) p.drawLine(text_w + 2, y, W, y);
}

}  // namespace

int32_t Frames_Expected(int64_t elapsed_ms, int32_t running_fps) {
    if (running_fps <= 0) return 0;
    const double nominal_interval = 1000.0 / running_fps;
    // At 25 fps the interval is 40 ms, so 1000 ms gives 25 frames. 20 ms gives 0.5, which rounds
    // to 0, and 60 ms gives 1.5, which rounds to 2.
    return static_cast<int32_t>(std::nearbyint(double(elapsed_ms) / nominal_interval));  // halves to even
}

std::string Min_Max_Fps_Text(const std::string& max_interval, const std::string& min_interval) {
    const double mx = positive_number(max_interval), mn = positive_number(min_interval);
    if (mx == 0 || mn == 0) return "";
    // The interval is in 100 ns units, so 1e7 / interval gives frames per second. This is scaled
    // by ten, rounded and scaled back to keep one decimal. 400000 gives 25, and 333333 gives
    // 30.00003, which comes out as 30.
    auto rate = [](double interval) { return Report_Number_Text(std::nearbyint(1e7 / interval * 10.0) / 10.0); };
    // The longest interval gives the lowest rate, so the minimum fps comes first and the maximum
    // second.
    return "min max fps: " + rate(mx) + "/" + rate(mn);
}

int32_t Rate_From_10_Frames(int32_t hdmi_10_mill) {
    if (hdmi_10_mill <= 0) return 0;
    // The ten-frame time becomes a per-frame time in ms and then a rate, rounded down. 400 ms
    // gives 25, and 333 ms gives 1000 / 33.3 = 30.03, which becomes 30.
    return static_cast<int32_t>(std::floor(1000.0 / (hdmi_10_mill / 10.0)));
}

Form_HDMI_performance* Form_HDMI_performance::Loaded() { return g_form; }

Form_HDMI_performance* Form_HDMI_performance::Load() {
    if (g_form) return g_form;
    if (g_Program_Ending) return nullptr;
    // The constructor registers itself in g_form, so the pointer returned by new is not needed
    // here.
    new Form_HDMI_performance();
    return g_form;
}

void Form_HDMI_performance::Open_Or_Close(cls_Capture_HDMI* engine, QAction* item) {
    // A missing engine and an engine that has not timed ten frames both count as no source.
    const int32_t ten = engine ? engine->HDMI_10_mill() : 0;
    if (ten == 0) {
        if (item) item->setChecked(false);
        prompter().message("No active HDMI source!");
        return;
    }
    Form_HDMI_performance* open = Loaded();
    // The window opens when none is loaded or the loaded one is hidden. A hidden window that is
    // still loaded is reused, and its On_Unload is replaced below.
    const bool now_open = !(open && open->isVisible());
    if (item) item->setChecked(now_open);
    if (!now_open) {
        // WA_DeleteOnClose makes this close delete the window. closeEvent then runs On_Unload, and
        // the destructor clears g_form.
        open->close();
        return;
    }
    Form_HDMI_performance* f = Load();
    if (!f) return;
    // The menu action may be destroyed before the window unloads. The guarded pointer then reads
    // null, and the callback does nothing.
    QPointer<QAction> mark(item);
    f->On_Unload = [mark] {
        if (mark) mark->setChecked(false);
    };
    f->Show_Properties(engine->Current_FriendlyName() + " / " + engine->Current_PropertyString());
    // The counters restart before the engine is connected, so the first frame counted falls inside
    // the new start tick.
    f->Reset_Counters();
    const int32_t rate = Rate_From_10_Frames(ten);
    f->set_Start_Rate(rate);
    // The start rate must be set before frames arrive, because HDMI_event falls back to it until
    // g_Running_Fps is positive.
    f->Listen_To(engine);
    f->show();
    // Form_Activate measures the font for the scale and fills the title and the PC lines. The show
    // alone may not bring an activation change at once.
    f->Form_Activate();  // as the window system does when it takes the focus
    f->HDMI_Dimensions(engine->HDMI_Sample_Dimensions() + ", " + std::to_string(rate) + " fps");
    f->Fill_min_max_fps(Min_Max_Fps_Text(engine->MaxInterval(), engine->MinInterval()));
    Set_TopMost(f);
}

Form_HDMI_performance::Form_HDMI_performance() {
    // This runs first, so it applies to every later show of this window.
    Keep_On_Screen_When_Shown(this);  // opens with its title bar on the screen
    // g_form is set before anything else can fail, so a window half built is still found and is
    // not built twice.
    g_form = this;
    setObjectName(QStringLiteral("Form_HDMI_performance"));
    // Closing deletes the window, so each open after a close builds a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* col = new QVBoxLayout(central);

    auto* plot_row = new QHBoxLayout();
    plot_row->setSpacing(0);
    Picture_Scale = new PictureBox(central);
    Picture_Scale->setObjectName(QStringLiteral("Picture_Scale"));
    Picture_Scale->setBackColor(0);
    Picture_Scale->setInnerSize(kScale_W, kPlot_H);
    // Fixing the outer size stops the layout from resizing the boxes, which would change the
    // backing images the plot and scale draw into.
    Picture_Scale->setFixedSize(Picture_Scale->size());
    Picture_Scale->hDC();  // the backing image at that size
    Picture_Scale->Cls();
    Picture_Delta_Scroll = new PictureBox(central);
    Picture_Delta_Scroll->setObjectName(QStringLiteral("Picture_Delta_Scroll"));
    Picture_Delta_Scroll->setBackColor(0);
    Picture_Delta_Scroll->setInnerSize(kPlot_W, kPlot_H);
    Picture_Delta_Scroll->setFixedSize(Picture_Delta_Scroll->size());
    Picture_Delta_Scroll->hDC();  // the backing image at that size
    Picture_Delta_Scroll->Cls();
    plot_row->addWidget(Picture_Scale);
    plot_row->addWidget(Picture_Delta_Scroll);
    plot_row->addStretch();
    col->addLayout(plot_row);

    auto* grid = new QGridLayout();
    Frame_performance = new QGroupBox(QStringLiteral("HDMI Performance"), central);
    Frame_performance->setObjectName(QStringLiteral("Frame_performance"));
    auto* counts = new QGridLayout(Frame_performance);
    Label_header = label(Frame_performance, "Label_header", QStringLiteral("Received    Calculated   Lost"));
    counts->addWidget(Label_header, 0, 0, 1, 3);
    Label_Frames_received = label(Frame_performance, "Label_Frames_received");
    Label_frames_Calculated = label(Frame_performance, "Label_frames_Calculated");
    Label_frames_lost = label(Frame_performance, "Label_frames_lost");
    Label_frames_lost->setStyleSheet(QStringLiteral("color: red;"));
    Label_frames_lost->setToolTip(QStringLiteral("Click to restart the count"));
    // The label is watched by this window's eventFilter, so a left click on it restarts the
    // counts.
    Label_frames_lost->installEventFilter(this);
    counts->addWidget(Label_Frames_received, 1, 0);
    counts->addWidget(Label_frames_Calculated, 1, 1);
    counts->addWidget(Label_frames_lost, 1, 2);
    grid->addWidget(Frame_performance, 0, 0, 2, 1);

    grid->addWidget(label(central, nullptr, QStringLiteral("Pc info")), 0, 1);
    Lbl_PC_info = label(central, "Lbl_PC_info");
    Lbl_PC_info->setWordWrap(true);
    grid->addWidget(Lbl_PC_info, 0, 2);
    grid->addWidget(label(central, nullptr, QStringLiteral("Operating system")), 1, 1);
    Label_Windows_version = label(central, "Label_Windows_version");
    grid->addWidget(Label_Windows_version, 1, 2);

    grid->addWidget(label(central, nullptr, QStringLiteral("Video Source/Property")), 2, 0);
    Label_prop = label(central, "Label_prop");
    Label_prop->setWordWrap(true);
    grid->addWidget(Label_prop, 3, 0);
    grid->addWidget(label(central, nullptr, QStringLiteral("Actual sample dimensions, fps")), 2, 1, 1, 2);
    Label_HDMI_dimensions = label(central, "Label_HDMI_dimensions");
    grid->addWidget(Label_HDMI_dimensions, 3, 1, 1, 2);
    Label_min_max_fps = label(central, "Label_min_max_fps");
    grid->addWidget(Label_min_max_fps, 4, 1, 1, 2);
    col->addLayout(grid);

    auto* buttons = new QHBoxLayout();
    Command_copy_to_clipboard = button(central, "Command_copy_to_clipboard", "Copy form to Clipboard");
    Command_Print_Form = button(central, "Command_Print_Form", "Print Form");
    Command_Hide_Me = button(central, "Command_Hide_Me", "Hide  Form");
    for (QPushButton* b : {Command_copy_to_clipboard, Command_Print_Form, Command_Hide_Me}) buttons->addWidget(b);
    col->addLayout(buttons);
    connect(Command_copy_to_clipboard, &QPushButton::clicked, this, [this] { Command_copy_to_clipboard_Click(); });
    connect(Command_Print_Form, &QPushButton::clicked, this, [this] { Command_Print_Form_Click(); });
    connect(Command_Hide_Me, &QPushButton::clicked, this, [this] { Command_Hide_Me_Click(); });

    menu_form = menuBar()->addMenu(QStringLiteral("Form"));
    menu_form->setObjectName(QStringLiteral("menu_form"));
    item_copy_to_clipboard = menu_form->addAction(QStringLiteral("Copy to Clipboard"));
    item_copy_to_clipboard->setObjectName(QStringLiteral("item_copy_to_clipboard"));
    item_copy_to_clipboard->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    item_print_form = menu_form->addAction(QStringLiteral("Print Form"));
    item_print_form->setObjectName(QStringLiteral("item_print_form"));
    item_print_form->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
    connect(item_copy_to_clipboard, &QAction::triggered, this, [this] { Command_copy_to_clipboard_Click(); });
    connect(item_print_form, &QAction::triggered, this, [this] { Command_Print_Form_Click(); });
    // The window is added to the program's window list once its controls all exist.
    Register_Window(this);
}

Form_HDMI_performance::~Form_HDMI_performance() {
    // The frame connection is cut first, so no frame signal can reach a window that is being
    // destroyed.
    disconnect(m_Frames);
    // A window destroyed without going through closeEvent still clears the menu mark once. After a
    // normal close m_Unloaded is set, so the mark is not cleared twice.
    if (!m_Unloaded && On_Unload) On_Unload();
    if (g_form == this) g_form = nullptr;
}

void Form_HDMI_performance::Listen_To(cls_Capture_HDMI* engine) {
    // Any earlier engine connection is cut first, so listening again never counts each frame
    // twice.
    disconnect(m_Frames);
    if (!engine) return;
    // The window is the connection's context, so Qt drops the connection when the window is
    // destroyed.
    m_Frames = connect(engine, &cls_Capture_HDMI::HDMIreceived, this, [this, engine] {
        // While the window is hidden, frames are not counted or plotted.
        if (isVisible()) HDMI_event(engine->last_Capture_mill(), engine->last_Capture_delta());
    });
}

void Form_HDMI_performance::Reset_Counters() {
    m_Start_Tick = clock().tick();
    m_Frames_Received = 0;
}

void Form_HDMI_performance::HDMI_event(int32_t last_mill, int32_t Delta) {
    (void)last_mill;
    ++m_Frames_Received;
    Plot_Delta(Delta);
    const int32_t rate = g_Running_Fps > 0 ? g_Running_Fps : m_Start_Rate;
    // Elapsed time runs from the tick of the last reset. For example, after 10000 ms at 25 fps,
    // 250 frames are expected, so 245 received shows -5 lost.
    const int32_t expected = Frames_Expected(tick_diff(clock().tick(), m_Start_Tick), rate);
    Label_Frames_received->setText(QString::number(m_Frames_Received));
    Label_frames_Calculated->setText(QString::number(expected));
    // Received less expected: negative when frames are missing.
    Label_frames_lost->setText(QString::number(m_Frames_Received - expected));
    Frame_performance->update();
}

void Form_HDMI_performance::Plot_Delta(int32_t Delta) {
    QImage& img = Picture_Delta_Scroll->image();
    const int W = img.width(), H = img.height();
    if (W < 2 || H < 1) return;
    // One pixel to the left, row by row in place (the backing image holds 32-bit pixels).
    if (img.format() != QImage::Format_RGB32) img.convertTo(QImage::Format_RGB32);
    const size_t row_bytes = size_t(W - 1) * sizeof(QRgb);
    for (int y = 0; y < H; ++y) {
        uchar* row = img.scanLine(y);
        // The source and destination overlap by all but one pixel, so memmove is needed here
        // rather than memcpy.
        std::memmove(row, row + sizeof(QRgb), row_bytes);
    }
    QPainter p(&img);
    // The newest column on the right is cleared to the back colour before the new bar is drawn.
    p.fillRect(W - 1, 0, 1, H, colour_to_qcolor(Picture_Delta_Scroll->BackColor()));
    // The bar rises Delta pixels from the bottom row. With H = 113 and Delta = 40 it runs from row
    // 112 up to row 72. Deltas of 112 or more reach the top, and a negative delta leaves only the
    // bottom pixel.
    const int top = std::max(0, H - 1 - std::max(0, Delta));
    p.setPen(QPen(kBlue, 1));
    p.drawLine(W - 1, H - 1, W - 1, top);
    p.end();
    // The grid is redrawn on every frame, so the new column gets its grid pixels over the bar.
    Draw_lines();
}

void Form_HDMI_performance::Draw_lines() {
    QImage& img = Picture_Delta_Scroll->image();
    QPainter p(&img);
    paint_grid(p, m_Text_W, img.width(), img.height());
    p.end();
    Picture_Delta_Scroll->Refresh();
}

void Form_HDMI_performance::Plot_Lines() {
    const QFontMetrics fm(font());
    // The width of "40" in the window's font sets where the plot's grid lines start. The height is
    // used to centre each label on its line.
    m_Text_W = fm.horizontalAdvance(QStringLiteral("40"));
    m_Text_H = fm.height();
    Picture_Scale->Cls();
    QImage& img = Picture_Scale->image();
    QPainter p(&img);
    p.setPen(kCyan);
    QFont f(QStringLiteral("Times"), 10);
    p.setFont(f);
    const QFontMetrics sm(f, &img);
    // The plot's height is used rather than the scale's, so the labels are placed against the rows
    // the grid lines are drawn on.
    const int H = Picture_Delta_Scroll->ScaleHeight();
    // Each number is centred on its grid row. Its baseline is the row, less half a text height,
    // plus the font's ascent.
    for (int n : {20, 40, 80}) p.drawText(1, H - n - m_Text_H / 2 + sm.ascent(), QString::number(n));
    p.end();
    Picture_Scale->Refresh();
}

void Form_HDMI_performance::Show_Properties(const std::string& s) { Label_prop->setText(QString::fromStdString(s)); }
void Form_HDMI_performance::HDMI_Dimensions(const std::string& s) {
    Label_HDMI_dimensions->setText(QString::fromStdString(s));
}
void Form_HDMI_performance::Fill_min_max_fps(const std::string& s) {
    Label_min_max_fps->setText(QString::fromStdString(s));
}

void Form_HDMI_performance::Form_Activate() {
    Plot_Lines();
    EnableCloseButton(this, false);
    // The title and the PC lines are refilled on every activation, so the time in the title is the
    // time of the latest activation.
    setWindowTitle(QString::fromStdString("HDMI performance " + g_Prog_ID + " " + g_Version + " " + Now_String()));
    Label_Windows_version->setText(
        QString::fromStdString(g_OS_Version + "\r\nCPU = " + g_Comp_CPUBitness + " OS = " + g_Comp_OSBitness));
    Lbl_PC_info->setText(QString::fromStdString(g_Comp_Name + " " + g_Comp_CPUInfo + "  " + g_Comp_PhysRAM));
}

void Form_HDMI_performance::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    // Gaining activation reruns Form_Activate, which redraws the scale and refreshes the labels.
    // This is skipped while the program is ending.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && !g_Program_Ending) Form_Activate();
}

void Form_HDMI_performance::closeEvent(QCloseEvent* e) {
    QMainWindow::closeEvent(e);
    // Only an accepted close unloads, and only the first one. m_Unloaded then stops the destructor
    // from running On_Unload again.
    if (e->isAccepted() && !m_Unloaded) {
        m_Unloaded = true;
        disconnect(m_Frames);
        if (On_Unload) On_Unload();
    }
}

bool Form_HDMI_performance::eventFilter(QObject* watched, QEvent* e) {
    if (watched == Label_frames_lost && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        Label_frames_lost_Click();
        // A handled click is swallowed so the label does not also see it.
        return true;
    }
    return QMainWindow::eventFilter(watched, e);
}

void Form_HDMI_performance::Label_frames_lost_Click() { Reset_Counters(); }

void Form_HDMI_performance::Command_copy_to_clipboard_Click() {
    QClipboard* cb = QGuiApplication::clipboard();
    // The clipboard is emptied first, so only the grab of the window is left on it.
    cb->clear();
    cb->setPixmap(grab());
}

bool Form_HDMI_performance::Command_Print_Form_Click() {
    bool printed = false;
    Trap(
        Of_Form("Command_Print_Form_Click", "Form_HDMI_performance"),
        [&] {
            // If no printer is ready, nothing is printed and the method returns false.
            if (!Settle_Printer(this, false)) return;
            Program_Printer().setDuplex(QPrinter::DuplexNone);
            // At its own size in the page's top-left corner.
            printed = Print_Picture_Page(grab().toImage(), QPoint(0, 0), "Kestrune frame rate", [](const std::string& why) {
                // A failed page is traced and reported to the user, and printed stays false.
                Trace("*Print failed", why);
                prompter().message("Sorry can't print this time....\r\nWindows reports Printer error!");
            });
        },
        TrapMode::Always);
    return printed;
}

// Closing deletes the window and, through On_Unload, clears the race window's check mark.
void Form_HDMI_performance::Command_Hide_Me_Click() { close(); }

}  // namespace kestrune
