// Setting times: the box buttons of "Set times" and their modifiers (+1/100, dead heat and
// the no-time codes), goal and split mode, and the highlighting of boxes that hold a time.
#include <QAction>
#include <QCursor>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "core/trace.h"
#include "imaging/device_context.h"
#include "imaging/picture_box.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "race/form_kestrune.h"
#include "recording/video_file_handler.h"

namespace kestrune {

namespace {

// Yellow marks an armed modifier, light cyan a box that already holds a time on the shown line,
// and light grey is the resting look given to three modifiers at build time; their first repaint
// clears it to the default look.
const QString kYellow = QStringLiteral("background-color: rgb(255, 255, 0);");
const QString kLight_Cyan = QStringLiteral("background-color: rgb(192, 255, 255);");
const QString kLight_Grey = QStringLiteral("background-color: rgb(224, 224, 224);");

// The button is owned by the parent widget and placed in the given row; strong focus lets it take
// focus by both Tab and click.
QPushButton* make_button(QWidget* parent, QLayout* row, const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(b);
    return b;
}

}  // namespace

// Expects Frame_settimes to have a vertical layout already: the row of six box buttons and then
// the row of modifiers are appended under whatever it holds.
void Form_Kestrune::Build_times_controls() {
    auto* column = qobject_cast<QVBoxLayout*>(Frame_settimes->layout());
    auto* boxes = new QHBoxLayout;
    for (int i = 0; i < 6; ++i) {
        // Button i (0 to 5) shows i + 1, and its click passes the 0-based index, which
        // Command_BOX_set_time_Click turns back into box number i + 1.
        Command_BOX_set_time[i] = make_button(Frame_settimes, boxes, QStringLiteral("Command_BOX_set_time_%1").arg(i),
                                              QString::number(i + 1));
        connect(Command_BOX_set_time[i], &QPushButton::clicked, this, [this, i] { Command_BOX_set_time_Click(i); });
    }
    column->addLayout(boxes);
    auto* mods = new QHBoxLayout;
    Cmd_add_hundredth = make_button(Frame_settimes, mods, QStringLiteral("Cmd_add_hundredth"), QStringLiteral("+ 1/100"));
    Cmd_Split = make_button(Frame_settimes, mods, QStringLiteral("Cmd_Split"), QStringLiteral("Split"));
    Cmd_Notime = make_button(Frame_settimes, mods, QStringLiteral("Cmd_Notime"), QStringLiteral("No Time"));
    Cmd_DeadHeat = make_button(Frame_settimes, mods, QStringLiteral("Cmd_DeadHeat"), QStringLiteral("Dead heat"));
    column->addLayout(mods);
    for (QPushButton* b : {Cmd_add_hundredth, Cmd_Notime, Cmd_DeadHeat}) b->setStyleSheet(kLight_Grey);
    connect(Cmd_add_hundredth, &QPushButton::clicked, this, [this] { Cmd_add_hundredth_Click(); });
    connect(Cmd_Split, &QPushButton::clicked, this, [this] { Cmd_Split_Click(); });
    connect(Cmd_Notime, &QPushButton::clicked, this, [this] { Cmd_Notime_Click(); });
    connect(Cmd_DeadHeat, &QPushButton::clicked, this, [this] { Cmd_DeadHeat_Click(); });
    // A right click on No Time opens the kind menu instead of toggling; MouseDown is called with
    // 2, the only button it reacts to.
    Cmd_Notime->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Cmd_Notime, &QPushButton::customContextMenuRequested, this, [this] { Cmd_Notime_MouseDown(2); });

    // An existing menu is reused, and the three kinds are appended to it.
    if (!Menu_notime) {
        Menu_notime = new QMenu(QStringLiteral("Notime"), this);
        Menu_notime->setObjectName(QStringLiteral("Menu_notime"));
    }
    auto item = [this](const char* name, const char* caption) {
        auto* a = new QAction(QString::fromLatin1(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        Menu_notime->addAction(a);
        return a;
    };
    item_disqualified = item("item_disqualified", "Disqualified");
    item_DNF = item("item_DNF", "Did Not Finish");
    item_NoRank = item("item_NoRank", "No Rank");
    connect(item_disqualified, &QAction::triggered, this, [this] { item_disqualified_Click(); });
    connect(item_DNF, &QAction::triggered, this, [this] { item_DNF_Click(); });
    connect(item_NoRank, &QAction::triggered, this, [this] { item_NoRank_Click(); });
}

// ---- Box click -------------------------------------------------------------------------

void Form_Kestrune::Command_BOX_set_time_Click(int Index) {
    // Indexes outside the six boxes are ignored without a message.
    if (Index < 0 || Index > 5) return;
    // Times go only into a recording open for viewing, whose heat was started.
    if (!Recording_Object().File_open()) {
        prompter().beep();
        Trace("*Command_BOX_set_time_Click: no recording open");
        return;
    }
    if (Check_Read_Only()) return;
    // A start time of zero means the heat of this recording never started, so no heat time exists
    // to store.
    if (Viewed_Start_Mill() == 0) {
        prompter().message("The heat of this recording was never started: no times can be set.");
        return;
    }
    // Example: Index 2 is box 3; a shown time of 12340 with +1/100 armed is stored as 12350.
    const auto box = static_cast<int16_t>(Index + 1);
    int32_t time = Heat_Time_On_Show();
    if (m_Times.add_hundredth) time += 10;
    // A time that did not reach the file leaves the modifiers armed for the next click;
    // the results show what the file holds either way.
    const bool stored = Set_Time(box, time, m_Times.timing_line == 2);
    Loose_Focus();
    // Only +1/100 is cleared here; Set_Time clears dead heat and no time itself, and only after a
    // goal time was stored.
    if (stored) m_Times.add_hundredth = false;
    Paint_cmd_100();
    Handle_results();
    Slider_Take_Focus();
}

// Returns true only when Store_Time_Click wrote the whole click; an error caught by Trap_Proc
// before that point also returns false.
bool Form_Kestrune::Set_Time(int16_t box, int32_t Heat_time, bool do_Split) {
    bool stored = false;
    Trap_Proc("Set_Time", [&] {
        Time_Click c;
        c.box = box;
        c.time = Heat_time;
        c.split = do_Split;
        c.image = Slider_play->value();
        c.click_tick = static_cast<int32_t>(clock().tick());
        // Split clicks never carry dead heat or a no-time code, so those modifiers stay armed
        // through a split click for the next goal click.
        if (!do_Split) {
            c.dead_heat = m_Times.dead_heat;
            // The chosen kind is stored only while No Time is armed; choosing a kind alone marks
            // nothing.
            if (m_Times.no_time) c.no_time = m_Times.no_time_kind;
        }
        // Every value of the click, or none, then the header is rewritten.
        if (!Store_Time_Click(Recording_Object(), c)) {
            Trace("*Set_Time: box ", box, " not stored, the header could not be written");
            return;
        }
        stored = true;
        if (!do_Split) {
            m_Times.dead_heat = false;
            Paint_Deadheat();
            if (m_Times.no_time) {
                m_Times.no_time = false;
                Paint_Notime();
            }
        }
    });
    return stored;
}

// True only when a recording is open and read-only, after the operator has been told; with no file
// open it is false.
bool Form_Kestrune::Check_Read_Only() {
    bool ro = false;
    Trap_Proc("Check_Read_Only", [&] {
        if (Recording_Object().File_open() && Recording_Object().Read_only()) {
            prompter().message("File is read only!");
            ro = true;
        }
    });
    return ro;
}

// ---- Modifiers ---------------------------------------------------------------------------

void Form_Kestrune::Cmd_add_hundredth_Click() {
    // Each click flips the state; the yellow tint follows through Paint_cmd_100.
    m_Times.add_hundredth = !m_Times.add_hundredth;
    Paint_cmd_100();
}

void Form_Kestrune::Cmd_Notime_Click() {
    m_Times.no_time = !m_Times.no_time;
    Paint_Notime();
}

void Form_Kestrune::Cmd_DeadHeat_Click() {
    m_Times.dead_heat = !m_Times.dead_heat;
    Paint_Deadheat();
}

void Form_Kestrune::Paint_cmd_100() {
    Cmd_add_hundredth->setStyleSheet(m_Times.add_hundredth ? kYellow : QString());
    Loose_Focus();
}

void Form_Kestrune::Paint_Notime() {
    Cmd_Notime->setStyleSheet(m_Times.no_time ? kYellow : QString());
    Loose_Focus();
}

void Form_Kestrune::Paint_Deadheat() {
    Cmd_DeadHeat->setStyleSheet(m_Times.dead_heat ? kYellow : QString());
    Loose_Focus();
}

// Moves the focus off the button just used onto the picture, which needs click focus to accept it,
// so Enter or Space cannot press that button again.
void Form_Kestrune::Loose_Focus() {
    Trap_Proc("Loose_Focus", [&] {
        Picture_out->setFocusPolicy(Qt::ClickFocus);
        Picture_out->setFocus();
    });
}

void Form_Kestrune::Cmd_Notime_MouseDown(int button) {
    // Only button 2 opens the menu, at the mouse pointer.
    if (button == 2) Menu_notime->popup(QCursor::pos());
}

void Form_Kestrune::item_disqualified_Click() {
    // Picking a kind renames the No Time button to that kind's caption but does not arm it.
    m_Times.no_time_kind = No_Time_Kind::DSQ;
    Cmd_Notime->setText(QString::fromLatin1(No_Time_Caption(m_Times.no_time_kind)));
}

void Form_Kestrune::item_DNF_Click() {
    m_Times.no_time_kind = No_Time_Kind::DNF;
    Cmd_Notime->setText(QString::fromLatin1(No_Time_Caption(m_Times.no_time_kind)));
}

void Form_Kestrune::item_NoRank_Click() {
    m_Times.no_time_kind = No_Time_Kind::No_Rank;
    Cmd_Notime->setText(QString::fromLatin1(No_Time_Caption(m_Times.no_time_kind)));
}

// ---- Goal and split mode -----------------------------------------------------------------

void Form_Kestrune::Cmd_Split_Click() {
    // A click that split_click turns down for its tick is dropped before anything changes.
    if (!m_Times.split_click.accept(clock().tick())) return;
    // The mode flips even with no recording open; only the display and the beep depend on the
    // file.
    m_Times.timing_line = m_Times.timing_line == 1 ? 2 : 1;
    if (!Recording_Object().File_open()) {
        prompter().beep();
        return;
    }
    // The Display functions set the timing line too, so they can also be called directly to force
    // a mode.
    if (m_Times.timing_line == 2)
        Display_Split_times();
    else
        Display_Goal_times();
    Slider_play_Scroll();
    Write_On_Picture(QString::fromStdString(m_Times.mode_name), 16, 0.1, 0.9);
    Picture_out->Refresh();
    Set_Buttons();
    Slider_Take_Focus();
}

void Form_Kestrune::Display_Goal_times() {
    Set_Line_Colour(0x80FF80);
    m_Times.mode_name = "Goal";
    Cmd_Split->setText(QStringLiteral("Split"));
    Frame_settimes->setTitle(QStringLiteral("Set Goal times"));
    Cmd_DeadHeat->setVisible(true);
    Cmd_Notime->setVisible(true);
    Set_Edit_Line(1);
    m_Times.timing_line = 1;
}

void Form_Kestrune::Display_Split_times() {
    Set_Line_Colour(0x00FFFF);
    m_Times.mode_name = "Split";
    Cmd_Split->setText(QStringLiteral("Goal"));
    Frame_settimes->setTitle(QStringLiteral("Set Split times"));
    // Dead heat and no time are hidden in split mode because Set_Time never stores them for
    // splits.
    Cmd_DeadHeat->setVisible(false);
    Cmd_Notime->setVisible(false);
    Set_Edit_Line(2);
    m_Times.timing_line = 2;
}

void Form_Kestrune::Set_Buttons() {
    // Has_Recording_Object is checked first, so this also works before a recording object exists
    // and after Do_Close, leaving every box untinted.
    const bool open = Has_Recording_Object() && Recording_Object().File_open();
    const bool split = m_Times.timing_line == 2;
    for (int i = 0; i < 6; ++i) {
        // A box counts as holding a time only when its stored heat time on the current line is
        // above zero.
        const bool held = open && Recording_Object().Kest_Heat_time(static_cast<int16_t>(i + 1), split) > 0;
        Command_BOX_set_time[i]->setStyleSheet(held ? kLight_Cyan : QString());
    }
}

}  // namespace kestrune
