// The clock window.
#include "diagnostics/form_timer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>

#include "core/form_registry.h"
#include "core/globals.h"
#include "core/time_helpers.h"
#include "imaging/device_context.h"
#include "imaging/picture_box.h"
#include "platform/clock.h"
#include "race/form_kestrune.h"
#include "core/window_helpers.h"

namespace kestrune {

namespace {
// Points to the one clock window. Closing only hides it, so it stays set for the run until the
// window is destroyed.
Form_timer* g_form = nullptr;
// The arm and the digits are redrawn every 40 ms, which is 25 times a second.
constexpr uint32_t kTimer1_Ms = 40;
constexpr int32_t kBlue = 0xFF0000;  // red in the low byte
}  // namespace

Arm_Line Running_Arm(int hundredths, double inner_w, double inner_h) {
    Arm_Line a;
    // The hundredths are spread over 99 steps of a full turn, offset by a quarter turn. At 0 the
    // angle is -pi/2, which gives (cx, 0) at the top edge. As the angle grows, screen y points
    // down, so the arm turns clockwise.
    const float angle = (float(hundredths) / 99.0f) * 2.0f * 3.14159f - 1.570795f;
    a.cx = int(std::nearbyint(inner_w)) / 2;
    a.cy = int(std::nearbyint(inner_h)) / 2;
    // In a 300 by 300 box the centre is (150, 150), and the width is min(4, 38) = 4.
    a.width = std::min(4, int(std::nearbyint(inner_w / 8.0)));
    // The x reach uses cx and the y reach uses cy, so in a box that is not square the tip moves on
    // an ellipse.
    a.x1 = float(a.cx) + float(a.cx) * std::cos(angle);
    a.y1 = float(a.cy) + float(a.cy) * std::sin(angle);
    return a;
}

int Hundredths_Of(const std::string& t) {
    const size_t comma = t.rfind(',');
    // The last comma is used, and two characters must follow it. For example, "12:05,7" gives 0.
    if (comma == std::string::npos || comma + 3 > t.size()) return 0;
    const char a = t[comma + 1], b = t[comma + 2];
    if (a < '0' || a > '9' || b < '0' || b > '9') return 0;
    return (a - '0') * 10 + (b - '0');
}

Form_timer* Form_timer::Loaded() { return g_form; }

Form_timer* Form_timer::Load() {
    // Unlike the performance window, the clock is still created while the program is ending.
    if (!g_form) new Form_timer();
    return g_form;
}

void Form_timer::Toggle() {
    Form_timer* f = Load();
    if (f->isVisible()) {
        f->hide();
    } else {
        f->show();
        // Bringing the window forward lets its activation start the timer through changeEvent.
        f->activateWindow();
    }
}

Form_timer::Form_timer() {
    Keep_On_Screen_When_Shown(this);  // opens with its title bar on the screen
    g_form = this;
    setObjectName(QStringLiteral("Form_timer"));
    setWindowTitle(QStringLiteral("Timer"));
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* col = new QVBoxLayout(central);
    Picture_arm = new PictureBox(central);
    Picture_arm->setObjectName(QStringLiteral("Picture_arm"));
    Picture_arm->setBackColor(0xFFFFFF);
    Picture_arm->setInnerSize(300, 300);
    Picture_arm->setFixedSize(Picture_arm->size());
    Picture_arm->hDC();  // the backing image at that size
    Picture_arm->Cls();
    col->addWidget(Picture_arm, 0, Qt::AlignHCenter);
    QFont f(QStringLiteral("Arial"), 48, QFont::Bold);
    Label_time = new QLabel(central);
    Label_time->setObjectName(QStringLiteral("Label_time"));
    Label_elapsed = new QLabel(central);
    Label_elapsed->setObjectName(QStringLiteral("Label_elapsed"));
    for (QLabel* l : {Label_time, Label_elapsed}) {
        l->setFont(f);
        l->setAlignment(Qt::AlignCenter);
        l->setForegroundRole(QPalette::Highlight);
        col->addWidget(l);
    }
    Label_time->setText(QStringLiteral(" 00:00,00"));
    // The application-wide focus signal lets the clock stop when another of the program's windows
    // takes the focus.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* w) { Focus_Window_Changed(w); });
    Register_Window(this);
}

Form_timer::~Form_timer() {
    clock().stop_timer(m_Timer1);
    if (g_form == this) g_form = nullptr;
}

void Form_timer::Form_Activate() {
    // Both changeEvent and the focus signal call this method. The guard keeps a single timer
    // running.
    if (m_Timer1) return;
    QPointer<Form_timer> self(this);
    // The guarded pointer turns a tick that arrives after the window is destroyed into nothing.
    m_Timer1 = clock().start_timer(kTimer1_Ms, false, [self] {
        if (self) self->Timer1_Timer();
    });
}

void Form_timer::Form_Deactivate() {
    clock().stop_timer(m_Timer1);
    // The id is reset to zero, so the next activation starts a new timer.
    m_Timer1 = 0;
}

void Form_timer::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) Form_Activate();
}

void Form_timer::Focus_Window_Changed(QWindow* focus) {
    // Only the program's own windows count: another application taking the focus reports
    // no window of ours, and the clock runs on.
    if (!focus) return;
    // windowHandle is null until the window is first shown. Such a window is not the focus, so the
    // clock stops.
    if (windowHandle() && focus == windowHandle())
        Form_Activate();
    else
        Form_Deactivate();
}

void Form_timer::closeEvent(QCloseEvent* e) {
    // The clock stays loaded for the run: closing hides it.
    Form_Deactivate();
    // While the program is ending the close is accepted, so the window really goes. At other times
    // it is ignored and the window hidden, so Toggle finds it again.
    if (g_Program_Ending) {
        QMainWindow::closeEvent(e);
        return;
    }
    e->ignore();
    hide();
}

void Form_timer::Timer1_Timer() {
    const std::string t = Display_Mill_Time(Get_Local_Mill(), false);
    Label_time->setText(QString::fromStdString(t));
    const int h = Hundredths_Of(t);
    // The two digits always include a leading zero. For example, 7 gives "07".
    m_Hundredths = std::to_string(h / 10) + std::to_string(h % 10);
    Draw_Running_Arm(Picture_arm, kBlue, h);
    // The heat-time text is copied only while the race window and its label exist. Otherwise the
    // last text stays.
    if (Form_Kestrune* w = Form_Kestrune::Instance(); w && w->Label_heat_time)
        Label_elapsed->setText(w->Label_heat_time->text());
}

void Form_timer::Draw_Running_Arm(PictureBox* pBox, int32_t Arm_Color, int hundredths) {
    // The box is cleared to its white back colour, so only the current arm is shown.
    pBox->Cls();
    const Arm_Line a = Running_Arm(hundredths, pBox->ScaleWidth(), pBox->ScaleHeight());
    QPainter p(&pBox->image());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour_to_qcolor(Arm_Color), a.width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(a.x1, a.y1), QPointF(a.cx, a.cy));
    p.end();
    pBox->Refresh();
}

}  // namespace kestrune
