// Goal and split lines: drawing them antialiased over the picture, the end boxes, dragging
// an end with the mouse, saving, reading and resetting them, and choosing the edited line.
#include <QAction>
#include <QGroupBox>
#include <QMenu>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <limits>
#include <optional>

#include "core/globals.h"
#include "core/settings.h"
#include "core/time_helpers.h"
#include "core/trace.h"
#include "imaging/device_context.h"
#include "imaging/drawing.h"
#include "imaging/picture_box.h"
#include "platform/prompter.h"
#include "race/form_kestrune.h"
#include "recording/video_file_handler.h"

namespace kestrune {

namespace {

// The goal and split colours are chosen by the edited line in Option_selected_camera_Click, or by
// Timing_Line while a recording file is open.
constexpr int32_t kGoal_Colour = kGoal_Line_Colour;
constexpr int32_t kSplit_Colour = kSplit_Line_Colour;

// The mouse events of Picture_out, in the pixels of its inner area.
class Picture_Mouse : public QObject {
public:
    // The filter is parented to the form, so it is deleted with it.
    explicit Picture_Mouse(Form_Kestrune* w) : QObject(w), w_(w) {}
    // Only press, move and release are handled, and false is returned every time, so Picture_out
    // still receives every event.
    bool eventFilter(QObject*, QEvent* e) override {
        const auto t = e->type();
        if (t != QEvent::MouseButtonPress && t != QEvent::MouseMove && t != QEvent::MouseButtonRelease)
            return false;
        auto* m = static_cast<QMouseEvent*>(e);
        // The picture may be shown smaller than it is: positions are taken in its pixels.
        const QPointF at = w_->Picture_out->To_Picture(m->position());
        const double X = at.x(), Y = at.y();
        // Press and release pass the one button that changed; move passes all buttons held, which
        // MouseMove compares with the left button alone.
        if (t == QEvent::MouseButtonPress) w_->Picture_out_MouseDown(int(m->button()), X, Y);
        if (t == QEvent::MouseMove) w_->Picture_out_MouseMove(int(m->buttons()), X, Y);
        if (t == QEvent::MouseButtonRelease) w_->Picture_out_MouseUp(int(m->button()), X, Y);
        return false;
    }

private:
    Form_Kestrune* w_;
};

// Values outside -32768..32767 raise Overflow instead of wrapping: 40000 raises, -5 returns -5.
int16_t to_16(int32_t v) {
    if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max())
        Raise(err::Overflow, "Overflow");
    return static_cast<int16_t>(v);
}

}  // namespace

void Form_Kestrune::Build_lines_controls() {
    Frame_select_camera = new QGroupBox(QStringLiteral("Active camera"), Frame_controls);
    Frame_select_camera->setObjectName(QStringLiteral("Frame_select_camera"));
    auto* row = new QHBoxLayout(Frame_select_camera);
    // The buttons are stored at indices 1 and 2 (1 Goal, 2 Split), matching m_Lines.edit.
    for (int i = 1; i <= 2; ++i) {
        auto* b = new QRadioButton(i == 1 ? QStringLiteral("Goal") : QStringLiteral("Split"), Frame_select_camera);
        b->setObjectName(QStringLiteral("Option_selected_camera_%1").arg(i));
        row->addWidget(b);
        Option_selected_camera[i] = b;
        connect(b, &QRadioButton::clicked, this, [this, i] { Option_selected_camera_Click(i); });
    }
    Controls_Column()->addWidget(Frame_select_camera);

    item_reset_line = new QAction(QStringLiteral("Reset Goal line"), this);
    item_reset_line->setObjectName(QStringLiteral("item_reset_line"));
    Menu_For("Menu_Form", "Form")->addAction(item_reset_line);
    addAction(item_reset_line);
    connect(item_reset_line, &QAction::triggered, this, [this] { item_reset_line_Click(); });

    Picture_out->setMouseTracking(true);
    Picture_out->installEventFilter(new Picture_Mouse(this));
}

// The ends are narrowed to 16 bits, so an out-of-range coordinate raises Overflow; the line is
// drawn 2 pixels wide.
void Form_Kestrune::Draw_Goal_Line(int32_t pt1x, int32_t pt1y, int32_t pt2x, int32_t pt2y) {
    Trap_Proc("Draw_Goal_Line", [&] {
        if (Has_Recording_Object() && Recording_Object().File_open())
            m_Lines.colour = Timing_Line() == 1 ? kGoal_Colour : kSplit_Colour;
        const PointInt p1{to_16(pt1x), to_16(pt1y)}, p2{to_16(pt2x), to_16(pt2y)};
        DrawWuLine(Picture_out->hDC(), p1, p2, Long_To_RGBQuad(m_Lines.colour), 2, false);
    });
}

void Form_Kestrune::Draw_Goalline_Selection_Boxes() {
    Trap_Proc("Draw_Goalline_Selection_Boxes", [&] {
        if (m_Lines.edit < 1 || m_Lines.edit > 2) return;
        // The box is centred on each end by integer halving: with a size of 9, half is 4, and an
        // end at (100,50) gives corners (96,46) and (105,55).
        const int32_t half = kGrab_Box_Size / 2;
        for (const Point_Type& p : {m_Lines.top[m_Lines.edit], m_Lines.bottom[m_Lines.edit]}) {
            const PointAPI c1{p.x - half, p.y - half};
            const PointAPI c2{c1.x + kGrab_Box_Size, c1.y + kGrab_Box_Size};
            Draw_Rectangle(Picture_out->hDC(), c1, c2, 0, 0, BS_HOLLOW, PS_SOLID, 1, 0xFF0000);
        }
    });
}

void Form_Kestrune::Check_Within_Goal_Selection_Boxes(double X, double Y) {
    Trap_Proc("Check_Within_Goal_Selection_Boxes", [&] {
        if (m_Lines.edit < 1 || m_Lines.edit > 2) return;
        // A positive result becomes the dragged end in MouseDown, where MouseMove treats 1 as the
        // top end and 2 as the bottom end.
        m_Lines.grab = Grab_Box_At({m_Lines.top[m_Lines.edit], m_Lines.bottom[m_Lines.edit]}, X, Y);
    });
}

void Form_Kestrune::Picture_out_MouseDown(int /*button*/, double X, double Y) {
    Trap_Proc("Picture_out_MouseDown", [&] {
        // The position in whole pixels of the picture, however small it is shown.
        if (Shift_Pressed())
            setWindowTitle(QStringLiteral("X = %1 Y= %2").arg(Line_Round_Even(X)).arg(Line_Round_Even(Y)));
        if (m_Lines.edit < 1 || m_Lines.edit > 2) {
            prompter().beep();
            return;
        }
        // The down point and both saved ends are kept, so each move is measured from the press
        // rather than added step by step.
        m_Lines.down_x = static_cast<int16_t>(Line_Round_Even(X));
        m_Lines.down_y = static_cast<int16_t>(Line_Round_Even(Y));
        m_Lines.saved_top = m_Lines.top[m_Lines.edit];
        m_Lines.saved_bottom = m_Lines.bottom[m_Lines.edit];
        Check_Within_Goal_Selection_Boxes(X, Y);
        // A miss leaves drag_end unchanged; MouseUp is what sets it back to 0.
        if (m_Lines.grab > 0) m_Lines.drag_end = m_Lines.grab;
        m_Lines.moved = false;
    });
}

void Form_Kestrune::Picture_out_MouseMove(int buttons, double X, double Y) {
    Trap_Proc("Picture_out_MouseMove", [&] {
        if (m_Lines.edit < 1 || m_Lines.edit > 2) {
            Picture_out->unsetCursor();
            return;
        }
        Check_Within_Goal_Selection_Boxes(X, Y);
        // The cursor becomes a cross while it is over an end box of the edited line.
        if (m_Lines.grab > 0)
            Picture_out->setCursor(Qt::CrossCursor);
        else
            Picture_out->unsetCursor();
        // Dragging needs the left button alone and an end grabbed at the press.
        if (buttons != int(Qt::LeftButton) || (m_Lines.drag_end != 1 && m_Lines.drag_end != 2)) return;
        const Point_Type& saved = m_Lines.drag_end == 1 ? m_Lines.saved_top : m_Lines.saved_bottom;
        // The new end comes from the saved end, the press point and the current point, with the
        // picture's scale size; an empty result leaves the line as it is.
        const auto moved =
            Dragged_End(saved, m_Lines.down_x, m_Lines.down_y, X, Y, Picture_out->ScaleWidth(), Picture_out->ScaleHeight());
        if (!moved) return;
        (m_Lines.drag_end == 1 ? m_Lines.top : m_Lines.bottom)[m_Lines.edit] = *moved;
        m_Lines.moved = true;
    });
}

// A click without a move writes nothing; the line is saved only after a drag changed it.
void Form_Kestrune::Picture_out_MouseUp(int /*button*/, double /*X*/, double /*Y*/) {
    Trap_Proc("Picture_out_MouseUp", [&] {
        if (m_Lines.edit == 0) return;
        m_Lines.drag_end = 0;
        m_Lines.grab = 0;
        if (m_Lines.moved) {
            Save_Goal_line();
            m_Lines.moved = false;
        }
    });
}

void Form_Kestrune::Save_Goal_line() {
    Trap_Proc("Save_Goal_line", [&] {
        Trace("Save_Goal_line ", m_Lines.edit);
        // This raises when no line, or an out-of-range line, is being edited.
        if (m_Lines.edit < 1 || m_Lines.edit > 2) Raise(err::SubscriptRange, "Subscript out of range");
        Write_INI("Goal_lines", "Goal_line" + std::to_string(m_Lines.edit),
                  Line_Text({m_Lines.top[m_Lines.edit], m_Lines.bottom[m_Lines.edit]}), g_ini_File_Path);
    });
}

// Both lines are tried before any error is raised, and only the first error is rethrown.
void Form_Kestrune::Read_Goal_Lines() {
    Trace("Read_Goal_Lines");
    std::optional<RuntimeError> bad;
    for (int k = 1; k <= 2; ++k) {
        const std::string text = Read_INI("Goal_Lines", "goal_Line" + std::to_string(k), g_ini_File_Path, "N/A");
        // Text of 6 characters or fewer, including the "N/A" default, counts as no stored line.
        if (text.size() <= 6) {
            // No line stored yet (a first start): the line "Reset Goal line" puts in the middle
            // of the picture, so the operator never times against a line that is not drawn.
            const Line_Ends l = Reset_Line_Ends(Picture_out->ScaleWidth(), Picture_out->ScaleHeight());
            m_Lines.top[k] = l.top;
            m_Lines.bottom[k] = l.bottom;
            continue;
        }
        try {
            const Line_Ends l = Line_From_Text(text);
            m_Lines.top[k] = l.top;
            m_Lines.bottom[k] = l.bottom;
        } catch (const RuntimeError& e) {
            if (!bad) bad = e;  // the other line is still read
        }
    }
    if (bad) throw *bad;
}

void Form_Kestrune::Reset_Goal_Line(int Position) {
    Trap_Proc("Reset_Goal_Line", [&] {
        // Position 0, where no line is being edited, is ignored without an error.
        if (Position == 0) return;
        if (Position < 1 || Position > 2) Raise(err::SubscriptRange, "Subscript out of range");
        const Line_Ends l = Reset_Line_Ends(Picture_out->ScaleWidth(), Picture_out->ScaleHeight());
        m_Lines.top[Position] = l.top;
        m_Lines.bottom[Position] = l.bottom;
        // The reset line is kept, so the next camera start and the next recording have it.
        Write_INI("Goal_lines", "Goal_line" + std::to_string(Position), Line_Text(l), g_ini_File_Path);
    });
}

// The line reset is the one being edited, so the menu item does nothing while none is chosen.
void Form_Kestrune::item_reset_line_Click() { Reset_Goal_Line(m_Lines.edit); }

void Form_Kestrune::Option_selected_camera_Click(int index) {
    if (index < 1 || index > 2) Raise(err::SubscriptRange, "Subscript out of range");
    {
        // The button is checked with its signals blocked, so this change cannot trigger the
        // button's handlers again.
        const QSignalBlocker block(Option_selected_camera[index]);
        Option_selected_camera[index]->setChecked(true);
    }
    // The edited line is set before Slider_play_Scroll, so that call sees the newly chosen line.
    m_Lines.edit = static_cast<int16_t>(index);
    Slider_play_Scroll();
    m_Lines.colour = index == 1 ? kGoal_Colour : kSplit_Colour;
}

Line_Ends Form_Kestrune::Line(int k) const {
    // Lines are numbered 1 and 2; any other k raises SubscriptRange.
    if (k < 1 || k > 2) Raise(err::SubscriptRange, "Subscript out of range");
    return {m_Lines.top[k], m_Lines.bottom[k]};
}

void Form_Kestrune::Set_Line(int k, const Line_Ends& l) {
    if (k < 1 || k > 2) Raise(err::SubscriptRange, "Subscript out of range");
    m_Lines.top[k] = l.top;
    m_Lines.bottom[k] = l.bottom;
}

// The text position is a share of the picture's scale size: 0.35 and 0.9 on an 800×600 picture
// give (280, 540); nothing is drawn if painting cannot begin.
void Form_Kestrune::Write_On_Picture(const QString& text, int points, double x_share, double y_share) {
    const DeviceContext dc = Picture_out->hDC();
    QPainter p;
    if (!dc.begin(p)) return;
    QFont font(QStringLiteral("Times"));
    font.setPointSize(points);
    p.setFont(font);
    p.setPen(colour_to_qcolor(Line_Colour()));
    p.drawText(QPointF(x_share * Picture_out->ScaleWidth(), y_share * Picture_out->ScaleHeight()), text);
    p.end();
}

// dx moves both ends sideways by the same amount; the heights stay as stored.
void Form_Kestrune::Draw_Line(int k, int32_t dx) {
    const Line_Ends l = Line(k);
    Draw_Goal_Line(l.top.x + dx, l.top.y, l.bottom.x + dx, l.bottom.y);
}

void Form_Kestrune::Clear_Picture(PictureBox* PB) {
    // A null picture is ignored.
    if (!PB) return;
    PB->Cls();
    PB->Refresh();
}

}  // namespace kestrune
