// The start box: the interface kit's events, the display of its state and the box lamp.
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>
#include <string>

#include "core/file_helpers.h"
#include "core/globals.h"
#include "core/init.h"
#include "core/trace.h"
#include "imaging/device_context.h"
#include "imaging/drawing.h"
#include "imaging/picture_box.h"
#include "platform/clock.h"
#include "platform/kit/interface_kit.h"
#include "platform/prompter.h"
#include "race/form_kestrune.h"
#include "race/live_rules.h"
#include "race/phidget_check.h"
#include "race/shape.h"

namespace kestrune {

namespace {

// Colours in the program's packed form from Colour_RGB; colour_to_qcolor converts them where Qt
// draws.
constexpr int32_t kBlack = Colour_RGB(0, 0, 0);
constexpr int32_t kWhite = Colour_RGB(255, 255, 255);
constexpr int32_t kGreen = Colour_RGB(0, 255, 0);
constexpr int32_t kDarkGreen = Colour_RGB(0, 192, 0);
constexpr int32_t kRed = Colour_RGB(255, 0, 0);
constexpr int32_t kLightRed = Colour_RGB(255, 192, 192);
constexpr int32_t kYellow = Colour_RGB(255, 255, 0);
constexpr int32_t kOrange = Colour_RGB(255, 128, 0);
constexpr int32_t kAmber = Colour_RGB(197, 132, 0);
constexpr int32_t kBlue = Colour_RGB(0, 0, 255);
constexpr int32_t kGrey = Colour_RGB(100, 100, 100);

// Screen pixels of a length in twips (15 twips a pixel).
constexpr int px(int twips) { return twips / 15; }

// The LED picture: a picture box that reports the mouse button going down and up.
class LED_Picture : public PictureBox {
public:
    using PictureBox::PictureBox;
    // Called after the base class has handled the button; an unset callback is skipped.
    std::function<void()> on_down, on_up;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        PictureBox::mousePressEvent(e);
        if (on_down) on_down();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        PictureBox::mouseReleaseEvent(e);
        if (on_up) on_up();
    }
};

// Changes only the WindowText role of a copy of the label's palette, that is, its text colour.
void set_label_colour(QLabel* l, int32_t colour) {
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour_to_qcolor(colour));
    l->setPalette(pal);
}

// A square shape at the given place. The lamp markers are hidden later and serve only as
// coordinates.
Shape* marker(Shape::Kind kind, QWidget* parent, const char* name, int left, int top, int size) {
    auto* s = new Shape(kind, parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setGeometry(left, top, size, size);
    return s;
}

// Draws on the picture's device context and returns silently if the painter cannot begin. y is the
// top of the text, so the ascent is added to reach the baseline that drawText takes.
void write_text(PictureBox* pic, int x, int y, const QString& text, int points, int32_t colour) {
    const DeviceContext dc = pic->hDC();
    QPainter p;
    if (!dc.begin(p)) return;
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(points);
    p.setFont(f);
    p.setPen(colour_to_qcolor(colour));
    p.drawText(QPoint(x, y + QFontMetrics(f).ascent()), text);
}

}  // namespace

// Builds the Control Box group and inserts the lamp panel, the armed switch and the serial label
// at the top of Frame_Control_status's vertical layout. Without that layout the four widgets are
// made but never placed.
void Form_Kestrune::Build_startbox_controls() {
    Frame_Control_box = new QGroupBox(QStringLiteral("Control Box"));
    Frame_Control_box->setObjectName(QStringLiteral("Frame_Control_box"));
    auto* grid = new QGridLayout(Frame_Control_box);
    grid->setContentsMargins(6, 6, 6, 6);
    Label_attached = new QLabel(QStringLiteral("Not attached"));
    Label_attached->setObjectName(QStringLiteral("Label_attached"));
    grid->addWidget(Label_attached, 0, 0, 1, 4);

    auto* led = new LED_Picture;
    led->setObjectName(QStringLiteral("Picture_LED"));
    led->setInnerSize(36, 36);
    // The fixed size is taken after setInnerSize, so the size hint already holds the 36 by 36
    // inner area.
    led->setFixedSize(led->sizeHint());
    // A press sets led_test and a release clears it; each repaints through Check_Attached.
    led->on_down = [this] { Picture_LED_MouseDown(); };
    led->on_up = [this] { Picture_LED_MouseUp(); };
    Picture_LED = led;
    grid->addWidget(Picture_LED, 1, 0, 2, 1);

    Shape_start = new Shape(Shape::Circle, nullptr);
    Shape_start->setObjectName(QStringLiteral("Shape_start"));
    Shape_start->setFixedSize(16, 16);
    grid->addWidget(Shape_start, 1, 1);
    Label_GS[0] = new QLabel(QStringLiteral("Start"));
    Label_GS[0]->setObjectName(QStringLiteral("Label_GS_0"));
    grid->addWidget(Label_GS[0], 1, 2);
    Label_remote_start = new QLabel(QStringLiteral("Remote start"));
    Label_remote_start->setObjectName(QStringLiteral("Label_remote_start"));
    grid->addWidget(Label_remote_start, 1, 3);

    Shape_capture = new Shape(Shape::Circle, nullptr);
    Shape_capture->setObjectName(QStringLiteral("Shape_capture"));
    Shape_capture->setFixedSize(16, 16);
    grid->addWidget(Shape_capture, 2, 1);
    Label_GS[2] = new QLabel(QStringLiteral("Capture"));
    Label_GS[2]->setObjectName(QStringLiteral("Label_GS_2"));
    grid->addWidget(Label_GS[2], 2, 2);
    Label_RM = new QLabel(QStringLiteral("RM open"));
    Label_RM->setObjectName(QStringLiteral("Label_RM"));
    grid->addWidget(Label_RM, 2, 3);
    Controls_Column()->addWidget(Frame_Control_box);

    // "Control status": the lamp panel and the armed switch.
    auto* status = qobject_cast<QVBoxLayout*>(Frame_Control_status->layout());
    auto* caption = new QLabel(QStringLiteral("Remote           Goal                 Split"));
    caption->setObjectName(QStringLiteral("Label_lamps"));
    Picture_lamps = new PictureBox;
    // A panel picture on the window's face, as the frame around it: the black of the video
    // pictures would hide the switch's black caption.
    Picture_lamps->setBackColor(Button_Face_Colour());
    Picture_lamps->setObjectName(QStringLiteral("Picture_lamps"));
    // Twips to pixels: the width covers the third lamp's right edge plus a margin, 3120 + 795 +
    // 240 = 4155, giving px 277. The height is 300 + 795 + 300 = 1395, giving px 93.
    Picture_lamps->setInnerSize(px(3120 + 795 + 240), px(300 + 795 + 300));
    // The lamp markers give the lamps' places; the lamps themselves are drawn.
    Shape_RM_open = marker(Shape::Circle, Picture_lamps, "Shape_RM_open", px(240), px(300), px(795));
    Shape_camera[2] = marker(Shape::Circle, Picture_lamps, "Shape_camera_2", px(1680), px(300), px(795));
    Shape_camera[3] = marker(Shape::Circle, Picture_lamps, "Shape_camera_3", px(3120), px(300), px(795));
    // Hidden shapes keep their geometry; Check_Attached reads their x, y and width to place the
    // drawn lamps and the text.
    for (Shape* s : {Shape_RM_open, Shape_camera[2], Shape_camera[3]}) s->hide();

    Picture_armed_switch = new PictureBox;
    Picture_armed_switch->setBackColor(Button_Face_Colour());
    Picture_armed_switch->setObjectName(QStringLiteral("Picture_armed_switch"));
    Picture_armed_switch->setInnerSize(90, 96);
    Shape_lever = marker(Shape::Rectangle, Picture_armed_switch, "Shape_lever", 40, 0, 10);
    // The lever is 10 wide and 36 tall at x 40; Draw_Start_Switch moves it up or down about the
    // pivot.
    Shape_lever->resize(10, 36);
    Shape_switchcenter = marker(Shape::Circle, Picture_armed_switch, "Shape_switchcenter", 35, 0, 20);
    // Pivot height 96 / 1.6 = 60; the 20-pixel centre circle at top 50 sits centred on it.
    // Draw_Start_Switch uses the same 1.6 ratio of ScaleHeight.
    Shape_switchcenter->move(35, int(std::nearbyint(96 / 1.6)) - 10);
    Shape_switchcenter->setFillColor(kGrey);
    Label_Phidget_attached = new QLabel(QStringLiteral("Attached, serial = "));
    Label_Phidget_attached->setObjectName(QStringLiteral("Label_Phidget_attached"));
    if (status) {
        int at = 0;
        // Inserting at 0 to 3 puts these four above whatever the status layout already holds, in
        // this order.
        for (QWidget* w : std::initializer_list<QWidget*>{caption, Picture_lamps, Picture_armed_switch,
                                                          Label_Phidget_attached})
            status->insertWidget(at++, w);
    }
}

void Form_Kestrune::Connect_Phidget_Events() {
    // Without a kit nothing is connected, so no attach, detach or input event ever arrives.
    if (!Start_Box_Kit()) return;
    connect(Start_Box_Kit(), &kit::InterfaceKit::attached, this, [this] { obj_Phidget_OnAttach(); });
    connect(Start_Box_Kit(), &kit::InterfaceKit::detached, this, [this] { obj_Phidget_OnDetach(); });
    connect(Start_Box_Kit(), &kit::InterfaceKit::inputChanged, this,
            [this](int index, bool state) { obj_Phidget_OnInputChange(index, state); });
}

void Form_Kestrune::obj_Phidget_OnAttach() {
    Trap_Proc("obj_Phidget_OnAttach", [&] {
        Trace("*obj_Phidget_OnAttach");
        // The serial is kept as text in g_Phidget_Serial before the panel is redrawn.
        g_Phidget_Serial = std::to_string(Start_Box_Kit()->SerialNumber());
        m_Start_Box.attached = true;
        Check_Attached();
    });
}

void Form_Kestrune::obj_Phidget_OnDetach() {
    Trap_Proc("obj_Phidget_OnDetach", [&] {
        Trace("*obj_Phidget_OnDetach");
        // The flag is cleared before the held capture ends and the panel redraws.
        m_Start_Box.attached = false;
        // A capture held through the box keeps its frames: they are appended now, since
        // no release can come from a box that is gone.
        if (Capture_Held()) End_Held_Capture();
        Check_Attached();
    });
}

void Form_Kestrune::obj_Phidget_OnInputChange(int Index, bool NewState) {
    // When live::Input_Change_Ignored says so for this tick and g_Checks_Done_Mill, the change is
    // dropped entirely: no start, no capture, no redraw.
    if (live::Input_Change_Ignored(clock().tick(), uint32_t(g_Checks_Done_Mill))) return;
    // A start signal's moment is when it comes, also when a step of the live road makes it
    // wait.
    const live::Start_Signal signal = Start_Signal_Now();
    // Inputs 3, 4 and 5 pass the capture switch gate; every other input passes the start box gate.
    const bool capture_switch = Index == 3 || Index == 4 || Index == 5;
    Pass_Live_Road(capture_switch ? live::Step_Gate::Kind::Capture_Switch : live::Step_Gate::Kind::Start_Box,
                   "start box input change", [this, Index, NewState, signal] {
                       Handle_Input_Change(Index, NewState, signal);
                   });
}

void Form_Kestrune::Handle_Input_Change(int Index, bool NewState, const live::Start_Signal& signal) {
    Trap_With(
        TrapMode::Compiled,
        [&] {
            Trace("*obj_Phidget_OnInputChange, Index = ", Index, " NewState = ", NewState);
            switch (Index) {
                case 0:
                    // Input 0 starts the heat on either edge, but only while input 1 (armed) is
                    // on; the box output then mirrors input 0.
                    if (Start_Box_Kit() && Start_Box_Kit()->InputState(1)) Handle_Start(signal);
                    Update_LED();
                    break;
                case 1:
                    // Input 1 only redraws the panel, through the Check_Attached below.
                    break;
                case 2:
                    // Input 2 starts on its rising edge and paints the start marker yellow; its
                    // falling edge paints it black.
                    if (NewState) {
                        Handle_Start(signal);
                        Shape_start->setFillColor(kYellow);
                    } else {
                        Shape_start->setFillColor(kBlack);
                    }
                    break;
                case 3:
                // Inputs 3 and 5 start capture on the rise and end it on the fall, and also paint
                // the capture marker. Input 4 does the same without the marker.
                case 5:
                    if (NewState) {
                        Handle_Capture_Start();
                        Shape_capture->setFillColor(kRed);
                    } else {
                        Handle_Capture_End();
                        Shape_capture->setFillColor(kBlack);
                    }
                    break;
                case 4:
                    if (NewState)
                        Handle_Capture_Start();
                    else
                        Handle_Capture_End();
                    break;
                default:
                    break;
            }
            Trace("obj_Phidget_OnInputChange, before Check_Attached");
            // Every change that is handled here ends by redrawing the panel.
            Check_Attached();
            Trace("obj_Phidget_OnInputChange, after Check_Attached");
        },
        [&](const ErrorReportArgs& a) {
            // Stops the camera and sets its button back as well.
            Show_Capture_Fault("start box input " + std::to_string(Index) + ": " + a.description);
            // After the capture fault, the error also goes to the general handler under the race
            // window's location.
            ZKX_Error_Handler(a.description, a.number, a.line, Race_Window_Location("obj_Phidget_OnInputChange"),
                              a.extra);
        });
}

void Form_Kestrune::Update_LED() {
    Trap_Proc("Update_LED", [&] {
        // Output 0 copies input 0; draw_LED sets the same output from led_test or input 0.
        if (Start_Box_Kit()) Start_Box_Kit()->SetOutputState(0, Start_Box_Kit()->InputState(0));
    });
}

void Form_Kestrune::Check_Attached() {
    // Nothing is drawn or changed when no kit is present.
    if (!m_Phidget_Present || !Start_Box_Kit()) {
        Trace("*Check_Attached m_Phidget_Present = False");
        return;
    }
    Trap_With(
        TrapMode::Compiled,
        [&] {
            // The panel is cleared first, so every lamp is drawn again on each call.
            Picture_lamps->Cls();
            const int text_x = Shape_RM_open->x();
            const int text_y = Shape_RM_open->y() + Shape_RM_open->height() / 3;
            const QString serial_text = QStringLiteral("Attached, serial = ") +
                                        QString::number(Start_Box_Kit()->SerialNumber());
            // Detached: the status controls are hidden and Start heat is disabled. The method
            // returns before the lamps and draw_LED, leaving the panel cleared.
            if (!Start_Box_Kit()->IsAttached()) {
                Frame_Control_box->setEnabled(false);
                Label_attached->setText(QStringLiteral("Not attached"));
                set_label_colour(Label_attached, kBlack);
                Label_Phidget_attached->setText(QStringLiteral("Not attached"));
                Trace("Check_Attached obj_Phidget.IsAttached = false");
                for (QWidget* w : std::initializer_list<QWidget*>{Label_GS[0], Label_GS[2], Shape_start, Shape_capture,
                                                                  Label_RM, Label_remote_start, Picture_LED})
                    w->hide();
                Shape_RM_open->setBackColor(Button_Face_Colour());
                if (Command_start_heat) Command_start_heat->setEnabled(false);
                Picture_lamps->Refresh();
                return;
            }
            Trace("*Check_Attached obj_Phidget.IsAttached = True");
            Frame_Control_box->setEnabled(true);
            Label_attached->setText(serial_text);
            Label_Phidget_attached->setText(serial_text);
            set_label_colour(Label_attached, kGreen);
            // Initiate file is only enabled here, never disabled.
            if (Command_initiate_file && !Camera_Unusable()) Command_initiate_file->setEnabled(true);
            for (QWidget* w : std::initializer_list<QWidget*>{Label_RM, Label_remote_start, Label_GS[0], Label_GS[2],
                                                              Shape_start, Shape_capture, Picture_LED})
                w->show();
            if (Command_start_heat) Command_start_heat->setEnabled(true);

            auto centre = [](const Shape* s) {
                return QPointF(s->x() + s->width() / 2.0, s->y() + s->height() / 2.0);
            };
            // The "Remote" lamp follows input 0.
            const QPointF rc = centre(Shape_RM_open);
            // Half the marker width: 53 pixels gives a radius of 26.5.
            const float rr = float(Shape_RM_open->width()) / 2.0f;
            // Closed draws an amber gradient with blue text; open draws the button face colour
            // with white text.
            if (Start_Box_Kit()->InputState(0)) {
                Label_RM->setText(QStringLiteral("RM closed"));
                set_label_colour(Label_RM, kOrange);
                Draw_Gradient_Circle(float(rc.x()), float(rc.y()), rr, kWhite, kAmber, *Picture_lamps);
                write_text(Picture_lamps, text_x, text_y, QStringLiteral("Closed"), 12, kBlue);
            } else {
                Label_RM->setText(QStringLiteral("RM open"));
                set_label_colour(Label_RM, kBlack);
                Draw_Gradient_Circle(float(rc.x()), float(rc.y()), rr, kWhite, Button_Face_Colour(), *Picture_lamps);
                write_text(Picture_lamps, text_x, text_y, QStringLiteral("Open"), 12, kWhite);
            }
            // The armed switch.
            if (Start_Box_Kit()->InputState(1)) {
                Label_remote_start->setText(QStringLiteral("Start armed!"));
                set_label_colour(Label_remote_start, kDarkGreen);
                Draw_Start_Switch(true);
            } else {
                Label_remote_start->setText(QStringLiteral("Start not armed!"));
                set_label_colour(Label_remote_start, kRed);
                Draw_Start_Switch(false);
            }
            // "Goal" (input 3) and "Split" (input 4) lamps.
            for (int input : {3, 4}) {
                // input - 1 picks Shape_camera[2] for input 3 and Shape_camera[3] for input 4.
                Shape* lamp = Shape_camera[input - 1];
                const QPointF c = centre(lamp);
                const float r = float(lamp->width()) / 2.0f;
                if (Start_Box_Kit()->InputState(input)) {
                    // The capture marker is turned red while goal or split is on; this loop never
                    // sets it back to black.
                    Shape_capture->setFillColor(kRed);
                    lamp->setFillColor(kRed);
                    Draw_Gradient_Circle(float(c.x()), float(c.y()), r, kWhite, kRed, *Picture_lamps);
                } else {
                    lamp->setFillColor(kGreen);
                    Draw_Gradient_Circle(float(c.x()), float(c.y()), r, kWhite, kGreen, *Picture_lamps);
                }
                if (!Start_Box_Kit()->IsAttached()) lamp->setFillColor(Button_Face_Colour());
            }
            Picture_lamps->Refresh();
            // Drawn last, and it also sets output 0 from led_test or input 0.
            draw_LED();
            Trace("Check_Attached, End");
        },
        [&](const ErrorReportArgs& a) {
            prompter().message("Check_attached error" + std::to_string(a.line) + " " + a.description + " " +
                                   std::to_string(a.number),
                               MsgButtons::OK);
            ZKX_Error_Handler(a.description, a.number, a.line, Race_Window_Location("Check_Attached"), a.extra);
        });
}

void Form_Kestrune::Draw_Start_Switch(bool Armed) {
    PictureBox* pic = Picture_armed_switch;
    pic->Cls();
    // pivot = ScaleHeight / 1.6, rounded half to even; for a height of 96 that is 60. When armed,
    // the lever's bottom sits on the pivot; when not armed, its top does.
    const int pivot = int(Round_Half_Even(pic->ScaleHeight() / 1.6));
    if (Armed) {
        Shape_lever->move(Shape_lever->x(), pivot - Shape_lever->height());
        Shape_lever->setBackColor(kGreen);
        write_text(pic, 2, 2, QStringLiteral("Armed"), 12, kBlack);
    } else {
        Shape_lever->move(Shape_lever->x(), pivot);
        Shape_lever->setBackColor(kLightRed);
        write_text(pic, 2, 2, QStringLiteral("Not Armed"), 8, kBlack);
    }
    pic->Refresh();
}

void Form_Kestrune::draw_LED() {
    Trap_Proc("draw_LED", [&] {
        PictureBox* pic = Picture_LED;
        pic->Cls();
        // Lit while the LED is held down for a test or while input 0 is on.
        const bool on = m_Start_Box.led_test || (Start_Box_Kit() && Start_Box_Kit()->InputState(0));
        const DeviceContext dc = pic->hDC();
        QPainter p;
        if (dc.begin(p)) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(Qt::black, 2));
            p.setBrush(colour_to_qcolor(on ? kYellow : kGrey));
            // A third of the width: a scale 36 wide gives radius 12, a 24-pixel circle.
            const double r = pic->ScaleWidth() / 3.0;
            p.drawEllipse(QPointF(pic->ScaleWidth() / 2.0, pic->ScaleHeight() / 2.0), r, r);
            p.end();
        }
        pic->Refresh();
        // The box output follows the drawn state, so holding the picture lights the box lamp too.
        if (Start_Box_Kit()) Start_Box_Kit()->SetOutputState(0, on);
    });
}

// The repaint happens only while the kit is attached, since Check_Attached returns before draw_LED
// otherwise.
void Form_Kestrune::Picture_LED_MouseDown() {
    m_Start_Box.led_test = true;
    Check_Attached();
}

void Form_Kestrune::Picture_LED_MouseUp() {
    m_Start_Box.led_test = false;
    Check_Attached();
}

}  // namespace kestrune
