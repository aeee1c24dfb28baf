// Opening, closing and scrubbing a recording: the open commands, the slider's redraw with
// the heat time of the shown image, the slider's keys and mouse, the keyboard hook, the jump
// to a heat time, the window layout around the picture, the crop size and the X-stretch.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/busy_guard.h"
#include "core/crop_text.h"
#include "core/file_helpers.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/time_helpers.h"
#include "core/trace.h"
#include "imaging/device_context.h"
#include "imaging/picture_box.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "race/form_kestrune.h"
#include "race/goal_photos.h"
#include "race/image_time.h"
#include "race/open_plan.h"
#include "recording/video_file_handler.h"

namespace kestrune {

namespace {

// The slider's own key and mouse events.
class Slider_Events : public QObject {
public:
    explicit Slider_Events(Form_Kestrune* w) : QObject(w), w_(w) {}
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
            case QEvent::KeyPress: {
                const int code = Form_Kestrune::Virtual_Key_Code(*static_cast<QKeyEvent*>(e));
                // One press moves the goal line once: when the keyboard hook already did it
                // for this press, the slider's handler does not do it again.
                w_->Slider_Key_Press(e, code);
                // The keypad's 4 and 6 of the displace mode move the line only; with Num Lock
                // off they come as arrow keys, which the slider would take as a step too.
                if ((code == 100 || code == 102) && w_->item_displace_goalline &&
                    w_->item_displace_goalline->isChecked())
                    return true;
                break;
            }
            case QEvent::MouseButtonPress: {
                auto* m = static_cast<QMouseEvent*>(e);
                w_->Slider_play_MouseDown(int(m->button()), int(m->position().x()));
                break;
            }
            case QEvent::MouseButtonRelease:
                w_->Slider_play_MouseUp();
                break;
            default:
                break;
        }
        return false;  // the slider still handles the event itself
    }

private:
    Form_Kestrune* w_;
};

// Screen twips per pixel (96 dots per inch).
constexpr int kTwips_Per_Pixel = 15;

const char* const kCrop_Captions[3] = {"400*880", "600*1080", "576*720"};
const char* const kStretch_Captions[3] = {"1/1", "1/1,5", "1/2"};

QAction* make_action(QMenu* menu, Form_Kestrune* w, const char* name, const char* caption) {
    auto* a = new QAction(QString::fromLatin1(caption), w);
    a->setObjectName(QString::fromLatin1(name));
    menu->addAction(a);
    w->addAction(a);  // shortcuts work while the menu is closed
    return a;
}

void set_slider(QSlider* s, int value) {
    const QSignalBlocker block(s);
    s->setValue(value);
}

}  // namespace

std::function<std::string(const std::string& folder)>& Form_Kestrune::Open_Dialog() {
    static std::function<std::string(const std::string&)> dialog = [](const std::string& folder) {
        const QString f = QFileDialog::getOpenFileName(Form_Kestrune::Instance(), QStringLiteral("Open"),
                                                       QString::fromStdString(folder),
                                                       QStringLiteral("Kestrune Files (*.zk3)"));
        return f.toStdString();
    };
    return dialog;
}

QMenu* Form_Kestrune::Menu_For(const char* name, const char* caption) {
    for (QMenu* m : menuBar()->findChildren<QMenu*>())
        if (m->objectName() == QLatin1String(name)) return m;
    QMenu* m = menuBar()->addMenu(QString::fromLatin1(caption));
    m->setObjectName(QString::fromLatin1(name));
    return m;
}

void Form_Kestrune::Build_viewing_controls() {
    Label_heat_time = new QLabel(QStringLiteral(" 00:00,00"), Frame_controls);
    Label_heat_time->setObjectName(QStringLiteral("Label_heat_time"));
    QFont f = Label_heat_time->font();
    f.setPointSize(20);
    f.setBold(true);
    Label_heat_time->setFont(f);
    Controls_Column()->addWidget(Label_heat_time);
    Label_field = new QLabel(Frame_controls);
    Label_field->setObjectName(QStringLiteral("Label_field"));
    Controls_Column()->addWidget(Label_field);

    Text_filename = new QLineEdit(Status_row);
    Text_filename->setObjectName(QStringLiteral("Text_filename"));
    Text_filename->setReadOnly(true);
    // The path shares what the status row leaves beside the capture folder with the texts
    // that are cut there (fault, source, capture loss), never less than a few words of it
    // and never past the row's end.
    Text_filename->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    Text_filename->setMinimumWidth(100);
    Status_Row()->addWidget(Text_filename, 1);
    Label_read_framesize = new QLabel(Status_row);
    Label_read_framesize->setObjectName(QStringLiteral("Label_read_framesize"));
    Status_Row()->addWidget(Label_read_framesize);

    Menu_Form = Menu_For("Menu_Form", "Form");
    item_open_file = make_action(Menu_Form, this, "item_open_file", "Open Kestrune file");
    connect(item_open_file, &QAction::triggered, this, [this] { item_open_file_Click(); });
    item_last_heat = make_action(Menu_Form, this, "item_last_heat", "Open last heat");
    item_last_heat->setShortcut(QKeySequence(QStringLiteral("Ctrl+L")));
    connect(item_last_heat, &QAction::triggered, this, [this] { item_last_heat_Click(); });
    item_close_file = make_action(Menu_Form, this, "item_close_file", "Close Kestrune file");
    connect(item_close_file, &QAction::triggered, this, [this] { Do_Close(); });
    item_displace_goalline = make_action(Menu_Form, this, "item_displace_goalline", "Displace goalline");
    item_displace_goalline->setCheckable(true);
    item_displace_goalline->setShortcut(QKeySequence(QStringLiteral("Ctrl+G")));
    connect(item_displace_goalline, &QAction::triggered, this, [this] { item_displace_goalline_Click(); });
    Menu_x_extension = Menu_Form->addMenu(QStringLiteral("X-stretch"));
    Menu_x_extension->setObjectName(QStringLiteral("Menu_x_extension"));
    for (int i = 0; i < 3; ++i) {
        item_extension[i] = make_action(Menu_x_extension, this, "item_extension", kStretch_Captions[i]);
        item_extension[i]->setObjectName(QStringLiteral("item_extension_%1").arg(i));
        item_extension[i]->setCheckable(true);
        connect(item_extension[i], &QAction::triggered, this, [this, i] { item_extension_Click(i); });
    }

    if (!menu_debug) {
        menu_debug = Menu_For("menu_debug", "Debug");
        menu_debug->menuAction()->setVisible(false);
    }
    item_display_sample_data = make_action(menu_debug, this, "item_display_sample_data", "Display sample data");
    item_display_sample_data->setCheckable(true);
    connect(item_display_sample_data, &QAction::triggered, this, [this] { item_display_sample_data_Click(); });

    menu_crop_size = Menu_For("menu_crop_size", "Crop size");
    for (int i = 0; i < 3; ++i) {
        item_crop_size[i] = make_action(menu_crop_size, this, "item_crop_size", kCrop_Captions[i]);
        item_crop_size[i]->setObjectName(QStringLiteral("item_crop_size_%1").arg(i));
        item_crop_size[i]->setCheckable(true);
        connect(item_crop_size[i], &QAction::triggered, this, [this, i] { item_crop_size_Click(i); });
    }

    Slider_play->installEventFilter(new Slider_Events(this));
    connect(Slider_play, &QSlider::valueChanged, this, [this] { Slider_play_Scroll(); });
}

// ---- Opening and closing ---------------------------------------------------------------

void Form_Kestrune::item_open_file_Click() {
    Trap_Proc("item_open_file_Click", [&] {
        Hide_Control_Status();
        m_Viewing.last_folder = Read_INI("Settings", "last_folder", g_ini_File_Path, "");
        Recording_Object().Set_Screen_HDC(Picture_out->hDC());
        m_Viewing.file_name = Open_Dialog()(m_Viewing.last_folder);
        if (!m_Viewing.file_name.empty()) {
            Recording_Object().Close_File();
            Handle_Open(m_Viewing.file_name);
        }
    });
}

void Form_Kestrune::item_last_heat_Click() {
    Trap_Proc("item_last_heat_Click", [&] {
        Trace("item_last_heat_Click");
        // A running heat is finished first; its recording becomes the last file.
        if (Heat_Start() != 0) Do_Heat_Finish();
        const std::string path = Read_INI("Settings", "last_file", g_ini_File_Path, "");
        if (FileExists(path))
            Handle_Open(path);
        else
            prompter().message("No last file found! Try using normal file open.");
    });
}

void Form_Kestrune::Handle_Open(const std::string& FileName) {
    // Its messages and the append of a held capture let start-box events in: a start
    // signal or a capture begun then would go into a heat the open turns away from.
    const Busy_Guard opening(m_Viewing.opening);
    bool completed = false;
    try {
        Trap_Proc("Handle_Open", [&] {
            Trace("Handle_Open " + FileName);
            Clear_Running_arm();
            // A held capture keeps its frames; an initiated recording ends here, so nothing
            // later can write into the file being viewed.
            if (Capture_Held()) End_Held_Capture();
            End_Initiation();
            m_Viewing.show_fields = true;
            Do_Stop_Cams();
            Hide_Control_Status();
            Recording_Object().Set_Screen_HDC(Picture_out->hDC());
            m_Viewing.file_name = FileName;
            m_Viewing.last_folder = ParsePath(m_Viewing.file_name, kPathFolder);
            Write_INI("Settings", "last_folder", m_Viewing.last_folder, g_ini_File_Path);

            if (!Recording_Object().Open_File(m_Viewing.file_name, false)) {
                prompter().message("File open failed");
                return;
            }
            // What the recording shows is decided from it alone, then applied here.
            const Open_Plan plan = Plan_Open(Recording_Object(), FileName, g_Prog_ID);
            m_Viewing.start_pc_mill = plan.start_pc_mill;
            m_Viewing.show_fields = plan.show_fields;

            // The picture keeps the recording's pixels (the lines are stored in them); the
            // window's layout shows it smaller where the room for it is smaller.
            Set_Picture_Size(plan.picture_width, plan.picture_height);

            if (plan.slider_images < 1) {
                prompter().message("No video in this file!");
                return;
            }
            Label_read_framesize->setText(QString::fromStdString(plan.frame_size_text));
            {
                const QSignalBlocker block(Slider_play);
                Slider_play->setMaximum(plan.slider_images);
                Slider_play->setMinimum(1);
                Slider_play->setValue(1);
            }
            Update_File_Size(FileName);

            // A stored text that is not a line ends the open here.
            for (const auto& [k, line] : {std::pair{1, plan.goal_line}, std::pair{2, plan.split_line}}) {
                if (!line) continue;
                Set_Line(k, Line_From_Text(*line));
            }

            Set_Timing_Line(1);
            m_Viewing.goal_displacement = 0;
            Slider_play_Scroll();
            Arrange_form();

            Text_filename->setText(QString::fromStdString(FileName));
            if (Label_heat_num) Label_heat_num->setText(QString::fromStdString(plan.heat_id));
            if (Label_heat_name) Label_heat_name->setText(QString::fromStdString(plan.heat_name));
            if (Label_event) {
                Label_event->setText(QString::fromStdString(plan.event));
                Label_event->setToolTip(Label_event->text());
            }
            if (!plan.heat_length_text.empty() && Label_heat_length)
                Label_heat_length->setText(QString::fromStdString(plan.heat_length_text));
            setWindowTitle(QString::fromStdString(plan.window_caption));

            Results_Window()->show();
            Handle_results();
            Frame_settimes->show();
            item_displace_goalline->setChecked(false);
            Display_Goal_times();
            Slider_Take_Focus();
            completed = true;
        });
    } catch (...) {
        Do_Close();
        throw;
    }
    // An open that stopped at any step leaves nothing half-open.
    if (!completed) Do_Close();
}

void Form_Kestrune::Do_Close() {
    Trap_Proc("Do_Close", [&] {
        Recording_Object().Close_File();
        Label_read_framesize->setText(QString());
        Text_filename->setText(QString());
        Clear_Picture(Picture_out);
        Frame_settimes->hide();
        Set_Buttons();  // no recording: no box holds a time
        if (Cmd_Split) Cmd_Split->setText(QStringLiteral("Split"));
        setWindowTitle(QString::fromStdString(g_Prog_ID));
        Label_field->setText(QString());
        if (auto* l = findChild<QLabel*>(QStringLiteral("Label_filesize"))) l->setText(QString());
        Clear_Results_Display();
    });
}

// ---- Redraw ----------------------------------------------------------------------------

void Form_Kestrune::Slider_play_Scroll() {
    if (!Has_Recording_Object() || !Recording_Object().File_open()) return;
    Frame_dogs_Heat->hide();
    const Busy_Guard busy(m_Viewing.slider_busy);
    if (!busy.entered()) return;
    Trap_Proc("Slider_play_Scroll", [&] {
        cls_VideoFile_handler& file = Recording_Object();
        const int value = Slider_play->value();
        if (m_Viewing.show_fields)
            file.Draw_RGB_Field(value, *Picture_out);
        else
            file.Draw_RGB_frame(value, *Picture_out);
        const int t = Timing_Line() == 2 ? 2 : 1;
        // "Displace goalline" moves the drawn line sideways by the count, in pixels; the
        // line itself (settings and recording) stays where it is.
        const int32_t dx = item_displace_goalline->isChecked() ? m_Viewing.goal_displacement : 0;
        Draw_Line(t, dx);
        if (item_display_sample_data && item_display_sample_data->isChecked())
            Draw_Sample_Data(Picture_out->hDC(), file, m_Viewing.show_fields);
        Picture_out->Refresh();
        m_Viewing.heat_time = Image_Heat_Time(static_cast<uint32_t>(file.Timestamp_long()),
                                            static_cast<uint32_t>(m_Viewing.start_pc_mill), file.Field_To_Show(),
                                            g_Goal_Compensation);
        Label_heat_time->setText(QString::fromStdString(Display_Mill_Time(m_Viewing.heat_time, false)));
        Label_heat_time->repaint();
        Label_field->setText(QString::number(value));
        Label_field->repaint();
    });
}

// ---- Keys and mouse ----------------------------------------------------------------------

int Form_Kestrune::Virtual_Key_Code(const QKeyEvent& e) {
    const int key = e.key();
    if (e.modifiers() & Qt::KeypadModifier) {
        if (key == Qt::Key_4 || key == Qt::Key_Left) return 100;
        if (key == Qt::Key_6 || key == Qt::Key_Right) return 102;
    }
    switch (key) {
        case Qt::Key_Left: return 37;
        case Qt::Key_Up: return 38;
        case Qt::Key_Right: return 39;
        case Qt::Key_Down: return 40;
        case Qt::Key_Escape: return 27;
        case Qt::Key_Return:
        case Qt::Key_Enter: return 13;
        case Qt::Key_Space: return 32;
        case Qt::Key_Shift: return 16;
        case Qt::Key_Control: return 17;
        case Qt::Key_Alt: return 18;
        default: break;
    }
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) return key;
    return key & 0xFF;
}

void Form_Kestrune::Slider_play_KeyDown(int key_code) {
    Trap_Proc("Slider_play_KeyDown", [&] {
        Trace("*Slider_play_KeyDown , KeyCode = ", key_code);
        if (!item_displace_goalline->isChecked()) return;
        if ((key_code == 100 || key_code == 102) && !m_Viewing.displace_key_taken) Handle_Goal_Offset(key_code);
        if (Alt_Pressed() && (key_code == 37 || key_code == 39)) Handle_Goal_Offset(key_code);
    });
}

void Form_Kestrune::Slider_play_MouseDown(int /*button*/, int x) {
    if (x * kTwips_Per_Pixel < 170) {
        set_slider(Slider_play, Slider_play->minimum());
        Slider_play_Scroll();
    }
}

void Form_Kestrune::Slider_play_MouseUp() { Set_Print_Dog_Name(""); }

void Form_Kestrune::Handle_Goal_Offset(int keycode) {
    if (!Recording_Object().File_open() || !item_displace_goalline->isChecked()) return;
    Trap_Proc("Handle_Goal_Offset", [&] {
        Trace("*Handle_Goal_Offset, keycode = ", keycode);
        // One pixel a key, never further than the picture is wide.
        const int32_t limit = std::max(Picture_out->ScaleWidth(), 1);
        if ((keycode == 37 || keycode == 100) && m_Viewing.goal_displacement > -limit) --m_Viewing.goal_displacement;
        if ((keycode == 39 || keycode == 102) && m_Viewing.goal_displacement < limit) ++m_Viewing.goal_displacement;
        Slider_play_Scroll();
    });
}

void Form_Kestrune::NumLock_on() {
    // The keypad's 4 and 6 reach the hook as the displace keys whatever the Num Lock state
    // (Virtual_Key_Code), so nothing needs switching here.
    if (!NumLock_On()) Trace("*NumLock_on: Num Lock is off; keypad 4 and 6 act as displace keys anyway");
}

bool Form_Kestrune::Hook_Key_Press(QWidget* target, const QKeyEvent& press) {
    // The press handed on below comes past the hook again: it is the slider's already.
    if (m_Viewing.hook_passing_key) return false;
    m_Viewing.hook_displaced_key = nullptr;
    m_Viewing.hook_target = target;
    m_Viewing.hook_moved_focus = false;
    const bool displaced = IWindowsHook_HookProc(Virtual_Key_Code(press));
    m_Viewing.hook_target = nullptr;
    if (displaced) m_Viewing.hook_displaced_key = &press;
    if (!m_Viewing.hook_moved_focus) return false;
    m_Viewing.hook_moved_focus = false;
    // The arrow key that moved the focus is the slider's first step: it goes to the slider
    // now, and the widget that had the focus (a button Right would move the focus on from)
    // never sees it.
    const std::unique_ptr<QKeyEvent> step(press.clone());
    const Busy_Guard passing(m_Viewing.hook_passing_key);
    QCoreApplication::sendEvent(Slider_play, step.get());
    return true;
}

bool Form_Kestrune::Slider_Take_Focus() {
    if (!Slider_play->isVisible() || !Slider_play->isEnabled()) return false;
    Slider_play->setFocus(Qt::OtherFocusReason);
    // A focus given in a window that is not active waits there until the window is
    // activated: the race window comes forward (not past an open modal box). Asked for
    // even while it is active still, as a window just shown (the results window) may be
    // about to take the activation from it.
    if (isVisible() && !isMinimized() && !QApplication::activeModalWidget()) activateWindow();
    return true;
}

void Form_Kestrune::Slider_Key_Press(const QEvent* press, int key_code) {
    m_Viewing.displace_key_taken = m_Viewing.hook_displaced_key == press;
    m_Viewing.hook_displaced_key = nullptr;
    Slider_play_KeyDown(key_code);
    m_Viewing.displace_key_taken = false;
}

bool Form_Kestrune::IWindowsHook_HookProc(int key_code) {
    if (!m_Viewing.key_hook_click.accept(clock().tick())) return false;
    bool displaced = false;
    Trap_Proc("IWindowsHook_HookProc", [&] {
        Trace("*IWindowsHook_HookProc, wParam = ", key_code);
        if (key_code == 100 || key_code == 102) {
            displaced = true;
            Handle_Goal_Offset(key_code);
        }
        if (key_code == 37 || (key_code == 39 && !Ctrl_Pressed())) {
            QWidget* target = m_Viewing.hook_target;
            QWidget* key_window = target ? target->window() : this;
            if (key_window == this || (Form_Kest_Results && key_window == Form_Kest_Results)) {
                // A key in the race window or in its results window: the slider takes it.
                m_Viewing.hook_moved_focus = Slider_Take_Focus() && target != Slider_play;
            } else {
                // The other windows (event registration, dialogs, message boxes) keep their
                // arrow keys and their focus; the slider has the race window's focus when the
                // operator comes back to it.
                Slider_play->setFocus(Qt::OtherFocusReason);
            }
        }
    });
    return displaced;
}

void Form_Kestrune::item_displace_goalline_Click() {
    Trap_Proc("item_displace_goalline_Click", [&] {
        // The action has already inverted its own check mark.
        if (item_displace_goalline->isChecked()) {
            NumLock_on();
        } else {
            m_Viewing.goal_displacement = 0;
            Slider_play_Scroll();
        }
    });
}

void Form_Kestrune::item_display_sample_data_Click() { Slider_play_Scroll(); }

// ---- Jumping to a heat time ------------------------------------------------------------

void Form_Kestrune::Goto_Time(int32_t Target_time) {
    if (!Recording_Object().File_open()) return;
    // The first image whose heat time reaches the target, found in the index of slot ticks.
    // When none does, the recording ends before the target: the last image is shown with
    // its own heat time, and a beep says it is not the time asked for.
    int32_t image = Recording_Object().Tick_Index().Image_For_Heat_Time(Target_time, m_Viewing.start_pc_mill,
                                                                      g_Goal_Compensation, m_Viewing.show_fields);
    const bool reached = image >= Slider_play->minimum() && image <= Slider_play->maximum();
    if (!reached) image = Slider_play->maximum();
    set_slider(Slider_play, image);
    Slider_play_Scroll();
    if (!reached) {
        prompter().beep();
        Trace("*Goto_Time: no image reaches ", Target_time, " ms; the last image (", image, ") shows ",
              m_Viewing.heat_time, " ms");
    }
}

// ---- Layout ----------------------------------------------------------------------------

void Form_Kestrune::Arrange_form() {
    Trap_Proc("Arrange_form", [&] {
        // "Set times" belongs to a recording open for viewing only; its place is kept.
        Frame_settimes->setVisible(Has_Recording_Object() && Recording_Object().File_open());
        Lay_Out();
    });
}

void Form_Kestrune::Set_Cropping(int X_crop, int Y_crop) {
    Set_Picture_Size(X_crop + 4, Y_crop + 4);
    Arrange_form();
}

std::vector<std::string> Form_Kestrune::Crop_Captions() const {
    std::vector<std::string> captions;
    for (QAction* a : item_crop_size)
        if (a) captions.push_back(a->text().toStdString());
    return captions;
}

Crop_Size Form_Kestrune::Chosen_Crop() const {
    if (const auto chosen = Crop_From_Text(g_Selected_Crop)) return *chosen;
    if (!g_Selected_Crop.empty())
        Trace("*Chosen_Crop: crop \"" + g_Selected_Crop + "\" is no crop size; 400*880 taken");
    return Crop_Size{400, 880};
}

void Form_Kestrune::Read_Last_Crop() {
    const std::string text = Read_INI("Settings", "lastcrop", g_ini_File_Path, "400*880");
    for (int i = 0; i < 3; ++i)
        if (item_crop_size[i]->text().toStdString() == text) item_crop_size_Click(i);
}

void Form_Kestrune::item_crop_size_Click(int Index) {
    if (Index < 0 || Index > 2) Raise(err::SubscriptRange, "Subscript out of range");
    for (QAction* a : item_crop_size) a->setChecked(false);
    item_crop_size[Index]->setChecked(true);
    const std::string caption = item_crop_size[Index]->text().toStdString();
    g_Selected_Crop = caption;
    const Crop_Size crop = Crop_From_Text_Or_Raise(caption);
    Set_Cropping(crop.x, crop.y);
    Write_INI("Settings", "lastcrop", caption, g_ini_File_Path);
}

void Form_Kestrune::item_extension_Click(int Index) {
    if (Index < 0 || Index > 2) Raise(err::SubscriptRange, "Subscript out of range");
    for (QAction* a : item_extension) a->setChecked(false);
    item_extension[Index]->setChecked(true);
    Set_X_Stretch(X_Stretch_For_Index(Index));
    Form_Resize();
    While_Arranging([&] { Arrange_form(); });
    Slider_play_Scroll();
}

}  // namespace kestrune
