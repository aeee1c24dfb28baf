// The race window's frame: the layout regions every concern fills, the window's trap
// helper with its table of error locations, and the window-level events.
#include "race/form_kestrune.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <iterator>
#include <vector>
#include <cmath>

#include "core/busy_guard.h"
#include "core/form_registry.h"
#include "core/globals.h"
#include "core/hooks.h"
#include "core/trace.h"
#include "core/window_helpers.h"
#include "capture/capture_hdmi.h"
#include "imaging/picture_box.h"
#include "race/slider.h"
#include "platform/kit/interface_kit.h"
#include "recording/video_file_handler.h"

namespace kestrune {

namespace {

Form_Kestrune* g_race_window = nullptr;

// The virtual start box's panel, once the window has taken it as its tool window.
QWidget* virtual_panel_of(QWidget* w) {
    for (QObject* o : w->children())
        if (auto* t = qobject_cast<QWidget*>(o); t && t->isWindow() && t->objectName() == QLatin1String("Virtual start box"))
            return t;
    return nullptr;
}

// Every procedure of the race window that traps its errors, by name. The location text of
// each is "<name> of Form Form_Kestrune".
constexpr std::string_view kTrappingProcedures[] = {
    // start-up and shut-down
    "Form_Load", "Kestrune_end", "Form_Resize", "Load_Compensations",
    // start box
    "obj_Phidget_OnAttach", "obj_Phidget_OnDetach", "obj_Phidget_OnInputChange", "Update_LED",
    "draw_LED", "Check_Attached",
    // live camera
    "Command_start_camera_Click", "HDMI_event", "Do_Abort", "Update_Running_Fps",
    "Label_capture_folder_Click", "load_Capture_Folder",
    // heat recording
    "Command_initiate_file_Click", "Update_Dog_names", "Handle_Start", "Update_heat_time",
    "Do_Heat_Finish", "Validate_Folder",
    // capture start and end
    "Handle_Capture_Start", "Handle_Capture_End", "Stop_all_cams", "Update_File_Size",
    // heat panel
    "UpDown_heat_Change", "Display_Heat_Data",
    // opening and closing
    "item_open_file_Click", "item_last_heat_Click", "Handle_Open", "Do_Close",
    // scrubbing
    "Slider_play_Scroll", "Slider_play_KeyDown", "Handle_Goal_Offset", "IWindowsHook_HookProc",
    "Arrange_form",
    // lines
    "Draw_Goal_Line", "Draw_Goalline_Selection_Boxes", "Check_Within_Goal_Selection_Boxes",
    "Reset_Goal_Line", "Picture_out_MouseDown", "Picture_out_MouseMove", "Picture_out_MouseUp",
    "Save_Goal_line", "Read_Goal_Lines",
    // times
    "Set_Time", "Loose_Focus", "Check_Read_Only", "Goto_SplitTime",
    // ranking
    "Load_Result_Array", "Sort_Result_Array", "Display_Result_Array", "Clear_all_Results",
    "GoTo_Box", "GoTo_rank",
    // menus
    "Misbehave", "item_open_event_file_Click", "item_No_event_file_Click",
    "item_displace_goalline_Click", "item_Blink_LED_Click", "item_about_Click",
    "item_close_file_Click", "item_show_result_Click", "item_dog_name_Click",
    "item_DNF_Click", "item_disqualified_Click", "item_NoRank_Click",
    "item_dump_present_XML_Click", "item_timestamp_report_Click", "item_test_XML_Click",
    "item_validate_folder_Click", "item_event_registration_Click", "item_show_settings_Click",
    "item_Select_Video_Source_Click", "item_HDMI_performance_Click", "JPEG_bench_to_mess",
    "item_pic_size_Click", "item_file_properties_Click", "item_zk3_properties_Click", "item_timer_Click",
    // printing
    "Print_Frame", "print_BOX_Time", "item_print_frame_Click", "item_print_series_Click",
    "Print_Series", "Print_Result_Table", "item_printer_dialog_Click",
};

}  // namespace

bool Race_Window_Location_Known(std::string_view proc) {
    return std::find(std::begin(kTrappingProcedures), std::end(kTrappingProcedures), proc) !=
           std::end(kTrappingProcedures);
}

std::string Race_Window_Location(std::string_view proc) {
    if (!Race_Window_Location_Known(proc)) Trace("*Race window: no location text for", proc);
    return std::string(proc) + " of Form Form_Kestrune";
}

Form_Kestrune* Form_Kestrune::Instance() { return g_race_window; }

Form_Kestrune::Form_Kestrune(QWidget* parent) : QMainWindow(parent) {
    g_race_window = this;
    setObjectName(QStringLiteral("Form_Kestrune"));
    setWindowTitle(QStringLiteral("Kestrune HDMI"));
    Build_frame_controls();
    Build_startup_controls();
    Build_startbox_controls();
    Build_live_controls();
    Build_heat_controls();
    Build_capture_end_controls();
    Build_heat_panel_controls();
    Build_viewing_controls();
    Build_lines_controls();
    Build_times_controls();
    Build_ranking_controls();
    Build_menus_controls();
    Build_printing_controls();
    Follow_Shown_Recording();
    Order_Menus();
    Place_Regions();
    // Ctrl+X (Exit) and the other menu keys work from the heat number box too.
    Keep_Window_Shortcuts(this);
    Register_Window(this);
}

Form_Kestrune::~Form_Kestrune() {
    Remove_Hook();
    if (g_race_window == this) hooks::Stop_all_cams = nullptr;  // it calls into this window
    if (g_race_window == this) g_race_window = nullptr;
}

QWidget* Form_Kestrune::Control(const char* name) const {
    return findChild<QWidget*>(QString::fromLatin1(name));
}

void Form_Kestrune::Build_frame_controls() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Form_Kestrune_client"));
    setCentralWidget(central);

    Picture_out = new PictureBox(central);
    Picture_out->setObjectName(QStringLiteral("Picture_out"));
    Picture_out->setInnerSize(m_Frame.picture_width, 600);

    Slider_play = new Slider(Qt::Horizontal, central);
    Slider_play->setObjectName(QStringLiteral("Slider_play"));
    Slider_play->setMinimum(0);
    Slider_play->setMaximum(0);
    Slider_play->setTickPosition(QSlider::TicksBelow);

    Frame_settimes = new QGroupBox(QStringLiteral("Set times"), central);
    Frame_settimes->setObjectName(QStringLiteral("Frame_settimes"));
    new QVBoxLayout(Frame_settimes);
    Frame_settimes->hide();

    Frame_controls = new QGroupBox(central);
    Frame_controls->setObjectName(QStringLiteral("Frame_controls"));
    auto* columns = new QHBoxLayout(Frame_controls);
    controls_column_ = new QVBoxLayout;
    controls_column_->setSpacing(4);
    columns->addLayout(controls_column_);
    controls_column2_ = new QVBoxLayout;
    controls_column2_->setSpacing(4);
    columns->addLayout(controls_column2_);

    Frame_Control_status = new QGroupBox(QStringLiteral("Control status"), central);
    Frame_Control_status->setObjectName(QStringLiteral("Frame_Control_status"));
    auto* status_layout = new QVBoxLayout(Frame_Control_status);
    Command1 = new QPushButton(QStringLiteral("Hide"), Frame_Control_status);
    Command1->setObjectName(QStringLiteral("Command1"));
    status_layout->addWidget(Command1, 0, Qt::AlignRight);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });

    Frame_dogs_Heat = new QGroupBox(QStringLiteral("Heat data"), central);
    Frame_dogs_Heat->setObjectName(QStringLiteral("Frame_dogs_Heat"));
    Frame_dogs_Heat->setAutoFillBackground(true);  // it opens over the picture
    auto* heat_layout = new QVBoxLayout(Frame_dogs_Heat);
    Command_hide = new QPushButton(QStringLiteral("Hide"), Frame_dogs_Heat);
    Command_hide->setObjectName(QStringLiteral("Command_hide"));
    heat_layout->addWidget(Command_hide, 0, Qt::AlignRight);
    connect(Command_hide, &QPushButton::clicked, this, [this] { Command_hide_Click(); });
    Frame_dogs_Heat->hide();

    Status_row = new QWidget(central);
    Status_row->setObjectName(QStringLiteral("Status_row"));
    status_row_ = new QHBoxLayout(Status_row);
    status_row_->setContentsMargins(0, 0, 0, 0);
}

void Form_Kestrune::Place_Regions() { Lay_Out(); }

void Form_Kestrune::Fit_Controls_Column(int room_height) {
    // The controls in build order, whichever column holds them now.
    std::vector<QWidget*> items;
    for (QVBoxLayout* col : {controls_column_, controls_column2_})
        for (int i = 0; i < col->count(); ++i)
            if (QWidget* w = col->itemAt(i)->widget()) items.push_back(w);
    auto* columns = static_cast<QBoxLayout*>(Frame_controls->layout());
    auto fill = [&](size_t first_of_second, int spacing, int margin) {
        for (QWidget* w : items) {
            controls_column_->removeWidget(w);
            controls_column2_->removeWidget(w);
        }
        for (size_t i = 0; i < items.size(); ++i)
            (i < first_of_second ? controls_column_ : controls_column2_)->addWidget(items[i]);
        controls_column_->setSpacing(spacing);
        controls_column2_->setSpacing(spacing);
        columns->setContentsMargins(margin, margin, margin, margin);
        columns->setSpacing(2 * margin);
        columns->invalidate();
        Frame_controls->updateGeometry();
        return Frame_controls->sizeHint().height() <= room_height;
    };
    if (fill(items.size(), 4, 9)) return;  // one column as designed
    if (fill(items.size(), 1, 3)) return;  // one column, tighter
    // Two columns: the first takes what fits, the rest goes to the second.
    const int overhead = Frame_controls->sizeHint().height() - controls_column_->sizeHint().height();
    int used = 0;
    size_t split = 0;
    for (; split < items.size(); ++split) {
        if (items[split]->isHidden()) continue;
        const int h = items[split]->sizeHint().height() + (used ? 1 : 0);
        if (split > 0 && used + h + overhead > room_height) break;
        used += h;
    }
    fill(split, 1, 3);
}

void Form_Kestrune::Lay_Out() {
    if (Desktop_Sizes_Windows() && isVisible() && (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        Lay_Out_In(size(), false);
    else
        Lay_Out_In(Client_Room(this), true);
}

void Form_Kestrune::Lay_Out_In(const QSize& room, bool size_window) {
    const Busy_Guard laying_out(m_Frame.laying_out);
    const int gap = 20 / 15 + 1;  // 20 twips
    const int margin = 8;
    const int menu_h = menuBar() ? menuBar()->sizeHint().height() : 0;
    const int client_h = room.height() - menu_h;
    Status_row->adjustSize();
    const int status_h = Status_row->sizeHint().height();
    // The picture side and the controls side share the height above the status row.
    const int block_h = std::max(1, client_h - 2 * margin - gap - status_h);
    // "Control status", while it is shown, goes under the controls column where the column
    // keeps one column above it; otherwise under the slider, in the place "Set times" takes
    // with a recording open (an open hides "Control status", so the two are never shown
    // together), and the picture gives it the height.
    const bool control_status_shown = !Frame_Control_status->isHidden();
    Frame_Control_status->adjustSize();
    const QSize control_status = control_status_shown ? Frame_Control_status->size() : QSize(0, 0);
    bool control_status_under_controls = false;
    if (control_status_shown) {
        Fit_Controls_Column(std::max(1, block_h - control_status.height() - gap));
        control_status_under_controls = controls_column2_->count() == 0;
    }
    if (!control_status_under_controls) Fit_Controls_Column(block_h);
    const bool control_status_under_slider = control_status_shown && !control_status_under_controls;
    Frame_controls->adjustSize();
    if (control_status_under_controls) {  // the column and the frame under it as wide as each other
        const int w = std::max(Frame_controls->width(), control_status.width());
        Frame_controls->resize(w, Frame_controls->height());
        Frame_Control_status->resize(w, control_status.height());
    }
    const int controls_w = Frame_controls->width();
    const int controls_h =
        Frame_controls->height() + (control_status_under_controls ? gap + control_status.height() : 0);
    Frame_settimes->adjustSize();
    const int slider_h = Slider_play->sizeHint().height();
    const int under_slider_h =
        std::max(Frame_settimes->height(), control_status_under_slider ? control_status.height() : 0);
    const int under_slider_w = control_status_under_slider ? control_status.width() : 0;
    // The picture at the scale the room leaves it, never larger than it is.
    int pic_room_h = block_h - 4 - slider_h - gap - under_slider_h;
    if (m_Frame.max_picture_height > 0) pic_room_h = std::min(pic_room_h, m_Frame.max_picture_height);
    const int pic_room_w = room.width() - 2 * margin - gap - controls_w;
    const int frame_w = Picture_out->width() - Picture_out->contentsRect().width();
    const int frame_h = Picture_out->height() - Picture_out->contentsRect().height();
    const int W = std::max(1, Picture_out->ScaleWidth()), H = std::max(1, Picture_out->ScaleHeight());
    const double scale = std::min({1.0, double(std::max(1, pic_room_h - frame_h)) / H,
                                   double(std::max(1, pic_room_w - frame_w)) / W});
    Picture_out->setDisplayScale(scale);
    Picture_out->move(margin, margin);
    const QRect pic = Picture_out->geometry();
    Slider_play->setGeometry(pic.left(), pic.bottom() + 4, pic.width(), slider_h);
    Frame_settimes->move(pic.left(), Slider_play->geometry().bottom() + gap);
    // The controls right of the picture when it is the taller, else right of "Set times"
    // while that is shown; right of a picture wider than "Set times" in any case; right of
    // "Control status" under the slider.
    int left = Picture_out->height() > controls_h || Frame_settimes->isHidden()
                   ? pic.right() + gap
                   : Frame_settimes->geometry().right() + gap;
    if (Picture_out->width() > Frame_settimes->width()) left = pic.right() + gap;
    left = std::max(left, pic.left() + under_slider_w + gap);
    Frame_controls->move(left, pic.top());
    if (control_status_under_controls)
        Frame_Control_status->move(Frame_controls->x(), Frame_controls->geometry().bottom() + gap);
    else
        Frame_Control_status->move(pic.left(), Slider_play->geometry().bottom() + gap);
    Frame_dogs_Heat->adjustSize();
    Frame_dogs_Heat->move(pic.left() + 8, pic.top() + 8);  // over the picture, inside the window
    Frame_dogs_Heat->raise();
    int bottom = std::max(Frame_controls->geometry().bottom(), Slider_play->geometry().bottom());
    if (!Frame_settimes->isHidden()) bottom = std::max(bottom, Frame_settimes->geometry().bottom());
    if (control_status_shown) bottom = std::max(bottom, Frame_Control_status->geometry().bottom());
    const int content_right = std::max({Frame_controls->geometry().right(), Frame_settimes->geometry().right(),
                                        control_status_shown ? Frame_Control_status->geometry().right() : 0});
    // The status row spans the picture and the controls; it is wider only where its fixed
    // parts need it. Its texts (folder, fault, source) are cut to that width rather
    // than widening the window over the start-box panel beside it.
    const int status_room = std::min(room.width() - 2 * margin,
                                     std::max(content_right - pic.left(), Status_row->minimumSizeHint().width()));
    const int status_w = status_room;
    Status_row->setGeometry(pic.left(), bottom + gap, status_w, status_h);
    const int width = std::max(content_right, Status_row->geometry().right()) + margin;
    const int height = Status_row->geometry().bottom() + margin;
    // Never a minimum larger than the screen; none where the window system sizes the window
    // from a room it does not tell (the regions follow the size it gives instead).
    if (Desktop_Sizes_Windows())
        centralWidget()->setMinimumSize(0, 0);
    else
        centralWidget()->setMinimumSize(std::min(width, room.width()), std::min(height, std::max(1, client_h)));
    // The window's own minimum follows now, so that it can also grow smaller.
    if (layout()) layout()->activate();
    if (!size_window) {
        m_Frame.laid_out_for = room;
        return;
    }
    m_Frame.laid_out_for = QSize(std::min(width, room.width()), std::min(height + menu_h, room.height()));
    resize(m_Frame.laid_out_for);
    if (isVisible()) Keep_On_Screen(this);
}

void Form_Kestrune::Hide_Control_Status() {
    if (Frame_Control_status->isHidden()) return;
    Frame_Control_status->hide();
    Lay_Out();
}

// ---- The picture's size ----------------------------------------------------------------

void Form_Kestrune::Set_Picture_Size(int32_t width, int32_t height) {
    m_Frame.picture_width = width;
    m_Frame.picture_height = height;
    const double stretch = m_Frame.x_stretch == 0 ? 1.0 : m_Frame.x_stretch;
    Picture_out->setInnerSize(int32_t(std::lround(stretch * width)), height);
}

void Form_Kestrune::Set_X_Stretch(double stretch) { m_Frame.x_stretch = stretch; }

void Form_Kestrune::While_Arranging(const std::function<void()>& body) {
    const Busy_Guard arranging(m_Frame.arranging);
    body();
}

void Form_Kestrune::Set_Max_Picture_Height(int32_t height) { m_Frame.max_picture_height = height; }

void Form_Kestrune::Measure_Max_Picture_Height() {
    // Room for the picture: the screen height less the window's frame and the "Set times"
    // frame.
    const QMargins frame = Window_Frame_Margins(this);
    const int non_client = frame.top() + frame.bottom();
    Set_Max_Picture_Height(Available_Screen_Rect(this).height() - non_client - Frame_settimes->height());
}

void Form_Kestrune::Screen_Changed() {
    // Laid out as the start-up lays it out: the picture's room measured on this screen, then
    // the regions arranged and the window sized to it. Otherwise a window moved from a larger
    // screen (or one of a smaller scale factor) keeps its size and reaches past this one's
    // right and bottom edges.
    Measure_Max_Picture_Height();
    Arrange_form();
}

// ---- Window events ---------------------------------------------------------------------

void Form_Kestrune::Form_Resize() {
    if (m_Frame.arranging) return;
    Trap_Proc("Form_Resize", [&] {
        QWidget* results = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("Form_Kest_Results")) results = w;
        if (results && results->isVisible()) {
            if (isMinimized())
                results->showMinimized();
            else if (!isMaximized())
                results->showNormal();
        }
        if (m_Frame.x_stretch == 0) m_Frame.x_stretch = 1;
        const int width = int(std::lround(m_Frame.x_stretch * m_Frame.picture_width));
        if (Picture_out->ScaleWidth() != width)
            Picture_out->setInnerSize(width, Picture_out->ScaleHeight());
    });
}

void Form_Kestrune::Form_Click() {
    if (QWidget* w = Control("Command_start_heat"); w && w->isEnabled() && w->isVisible())
        w->setFocus();
}

void Form_Kestrune::Form_MouseDown() { Slider_Take_Focus(); }

void Form_Kestrune::Form_KeyDown(int key_code) {
    if (key_code == 37 || key_code == 39) Slider_Take_Focus();
}

void Form_Kestrune::Command1_Click() { Hide_Control_Status(); }

void Form_Kestrune::Command_hide_Click() { Frame_dogs_Heat->hide(); }

void Form_Kestrune::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    Form_Resize();
    // A size the window system gave (maximized, tiled, its edges dragged) where it sizes the
    // window itself: the regions are laid out for that room, as the start-up lays them out
    // for a small screen, and the window keeps the size.
    if (Desktop_Sizes_Windows() && !m_Frame.laying_out && isVisible() && size() != m_Frame.laid_out_for)
        Lay_Out_In(size(), false);
    // The window grows after the panel was placed (the window system's frame proves smaller
    // than allowed for, a recording needs more room): the panel moves on to stay beside it.
    if (QWidget* panel = virtual_panel_of(this); panel && panel->isVisible() && panel->frameGeometry().intersects(frameGeometry()))
        Place_Beside(panel, this);
}

void Form_Kestrune::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange) Form_Resize();
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) Form_Activate();
}

void Form_Kestrune::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // Queued: the layout finds the screen from the window's place, which the window system
    // reports with the new screen, so both have arrived when it runs.
    if (QWindow* handle = windowHandle())
        connect(handle, &QWindow::screenChanged, this, &Form_Kestrune::Screen_Changed,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    Keep_On_Screen(this);
    // The virtual start box's panel opens beside the window and stays above it.
    for (QWidget* t : QApplication::topLevelWidgets()) {
        if (t->objectName() != QLatin1String("Virtual start box") || t->parentWidget()) continue;
        const bool shown = t->isVisible();
        t->setParent(this, Qt::Tool);
        Place_Beside(t, this);
        if (shown) t->show();
    }
    Form_Activate();
}

bool Form_Kestrune::On_Background(const QPoint& at) const {
    // A press the picture or a frame leaves unhandled comes up to the window as well; only
    // the window's own surface (and the status row's gaps, which hold no control) is its
    // background.
    const QWidget* hit = childAt(at);
    return !hit || hit == centralWidget() || hit == Status_row;
}

void Form_Kestrune::mousePressEvent(QMouseEvent* e) {
    QMainWindow::mousePressEvent(e);
    m_Frame.background_press = On_Background(e->position().toPoint());
    if (m_Frame.background_press) Form_MouseDown();
}

void Form_Kestrune::mouseReleaseEvent(QMouseEvent* e) {
    QMainWindow::mouseReleaseEvent(e);
    const bool click = m_Frame.background_press && On_Background(e->position().toPoint());
    m_Frame.background_press = false;
    if (click && e->button() == Qt::LeftButton) Form_Click();
}

void Form_Kestrune::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Left)
        Form_KeyDown(37);
    else if (e->key() == Qt::Key_Right)
        Form_KeyDown(39);
    QMainWindow::keyPressEvent(e);
}

void Form_Kestrune::closeEvent(QCloseEvent* e) {
    if (Close_Waits_For_Capture_End()) {
        e->ignore();
        return;
    }
    bool cancel = false;
    Form_QueryUnload(cancel, 0);
    if (cancel) {
        e->ignore();
        return;
    }
    e->accept();
}

}  // namespace kestrune
