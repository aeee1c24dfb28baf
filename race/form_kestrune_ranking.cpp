// Result array and ranking: loading the times of the recording on show, sorting them into
// rank order and writing them into the results window's labels; clearing all results; the
// jumps to a dog's goal or split image.
//
// The results window here is a plain frame of the labels the race window fills (title
// labels and one row of rank, box, name, time, split and dead-heat circle per box).
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include "core/globals.h"
#include "core/paint_box.h"
#include "core/trace.h"
#include "events/form_kest_results.h"
#include "race/form_kestrune_settings.h"
#include "imaging/drawing.h"
#include "imaging/picture_box.h"
#include "platform/prompter.h"
#include "race/form_kestrune.h"
#include "race/result_array.h"
#include "recording/video_file_handler.h"

namespace kestrune {

namespace {

QLabel* label_in(QWidget* w, const QString& name) { return w ? w->findChild<QLabel*>(name) : nullptr; }

void set_text(QLabel* l, const std::string& text) {
    if (l) l->setText(QString::fromStdString(text));
}

// Largest point size from `start` down in steps of 2, not below 8, at which the label's
// text is no wider than 0.9 of the label.
void fit_font(QLabel* l, int start) {
    QFont f = l->font();
    int size = start;
    for (; size > 8; size -= 2) {
        f.setPointSize(size);
        if (QFontMetrics(f).horizontalAdvance(l->text()) <= l->width() * 0.9) break;
    }
    f.setPointSize(std::max(size, 8));
    l->setFont(f);
}

}  // namespace

void Form_Kestrune::Build_ranking_controls() {}

namespace {

// The results window's way to the race window.
class Race_Results_Link : public QObject, public Results_Link {
public:
    explicit Race_Results_Link(Form_Kestrune& w) : QObject(&w), w_(w) {}
    cls_VideoFile_handler* Viewed_Recording() override {
        return w_.obj_ZK3_Handler && w_.obj_ZK3_Handler->File_open() ? w_.obj_ZK3_Handler.get() : nullptr;
    }
    void Display_Result_Array() override { w_.Display_Result_Array(); }
    void Load_Result_Array() override { w_.Load_Result_Array(); }
    void Sort_Result_Array() override { w_.Sort_Result_Array(); }
    void Clear_all_Results() override { w_.Clear_all_Results(); }
    void GoTo_Box(int rank) override { w_.GoTo_Box(rank); }
    void GoTo_rank(int rank) override { w_.GoTo_rank(rank); }
    void Goto_SplitTime(int rank) override { w_.Goto_SplitTime(rank); }
    void Set_Print_Dog_Name(const std::string& name) override { w_.m_Print_Dog_Name = name; }
    int Result_Box(int rank) override { return Result(rank).Box; }
    void Focus_Slider() override {
        if (w_.Slider_play) w_.Slider_play->setFocus();
    }
    bool Print_Dialog_Wanted() override { return Form_Kestrune_settings::Print_dialog_On(); }

private:
    Form_Kestrune& w_;
};

}  // namespace

QWidget* Form_Kestrune::Results_Window() {
    if (Form_Kest_Results) return Form_Kest_Results;
    auto* link = new Race_Results_Link(*this);
    Form_Kest_Results = new kestrune::Form_Kest_Results(this, *link);
    return Form_Kest_Results;
}

void Form_Kestrune::Clear_Results_Display() {
    // The results window empties its rows its own way (times and splits "00,00").
    if (Form_Kest_Results) static_cast<kestrune::Form_Kest_Results*>(Form_Kest_Results)->Clear_Results_Display();
}

void Form_Kestrune::Handle_results() {
    Load_Result_Array();
    Sort_Result_Array();
    Display_Result_Array();
    Set_Buttons();
}

void Form_Kestrune::Load_Result_Array() {
    Trap_Proc("Load_Result_Array", [&] {
        if (obj_ZK3_Handler->File_open()) kestrune::Load_Result_Array(Result_Rows(), *obj_ZK3_Handler);
    });
}

void Form_Kestrune::Sort_Result_Array() {
    Trap_Proc("Sort_Result_Array", [&] { kestrune::Sort_Result_Array(Result_Rows()); });
}

void Form_Kestrune::Display_Result_Array() {
    Trap_Proc("Display_Result_Array", [&] {
        if (!obj_ZK3_Handler->File_open()) return;
        cls_VideoFile_handler& file = *obj_ZK3_Handler;
        QWidget* w = Results_Window();
        if (auto* l = label_in(w, QStringLiteral("Label_event_name"))) {
            set_text(l, file.Kest_event());
            fit_font(l, 18);
        }
        set_text(label_in(w, QStringLiteral("Label_Heat_ID")), file.Kest_Heat_ID());
        if (auto* l = label_in(w, QStringLiteral("Label_Heat_name"))) {
            set_text(l, file.Kest_Heat_Name());
            fit_font(l, 16);
            l->setToolTip(l->text());
        }
        set_text(label_in(w, QStringLiteral("Label_heat_started")), "Started at: " + file.Kest_start_DateTime());

        const Result_Array& rows = Result_Rows();
        const auto texts = Result_Texts(rows, g_Box_Delay);
        for (int i = 0; i < 6; ++i) {
            const Result_Type& r = rows[static_cast<size_t>(i)];
            const auto& t = texts[static_cast<size_t>(i)];
            if (auto* c = label_in(w, QStringLiteral("Shape_dead_circle_%1").arg(i))) c->setVisible(t.circle);
            set_text(label_in(w, QStringLiteral("Label_rank_%1").arg(i)), t.rank);
            if (auto* p = w->findChild<PictureBox*>(QStringLiteral("Picture_box_%1").arg(i))) Paint_box(p, r.Box);
            if (auto* l = label_in(w, QStringLiteral("Label_name_%1").arg(i))) {
                set_text(l, r.Name);
                l->setToolTip(l->text());
                fit_font(l, 14);
            }
            set_text(label_in(w, QStringLiteral("Label_time_%1").arg(i)), t.time);
            set_text(label_in(w, QStringLiteral("Label_Split_%1").arg(i)), t.split);
        }
        if (auto* l = label_in(w, QStringLiteral("Label_box_delay"))) {
            const std::string delay = Box_Delay_Text(g_Box_Delay);
            l->setVisible(!delay.empty());
            if (!delay.empty()) set_text(l, delay);
        }
    });
}

void Form_Kestrune::Clear_all_Results() {
    Trap_Proc("Clear_all_Results", [&] {
        if (!obj_ZK3_Handler->File_open()) {
            prompter().beep();
            Trace("*Clear_all_Results: no recording open");
            return;
        }
        if (Check_Read_Only()) return;
        Clear_Stored_Results(*obj_ZK3_Handler);
        Handle_results();
        Slider_play->setFocus();
    });
}

void Form_Kestrune::Show_Goal_Image(int rank) {
    const int16_t frame = obj_ZK3_Handler->File_open() ? obj_ZK3_Handler->Kest_heat_frame(Result(rank).Box) : 0;
    if (frame == 0) {
        prompter().beep();
        return;
    }
    Slider_play->setValue(frame);
    Slider_play_Scroll();
}

void Form_Kestrune::GoTo_Box(int rank) {
    Trap_Proc("GoTo_Box", [&] { Show_Goal_Image(rank); });
}

void Form_Kestrune::GoTo_rank(int rank) {
    Trap_Proc("GoTo_rank", [&] { Show_Goal_Image(rank); });
}

void Form_Kestrune::Goto_SplitTime(int rank) {
    Trap_Proc("Goto_SplitTime", [&] {
        const Result_Type& r = Result(rank);
        if (!obj_ZK3_Handler->File_open() || r.Split == 0 || r.Split == kTime_Unset) {
            prompter().beep();
            return;
        }
        // The image the split time was set on.
        const int16_t frame = obj_ZK3_Handler->Kest_split_frame(r.Box);
        if (frame < Slider_play->minimum() || frame > Slider_play->maximum()) {
            prompter().beep();
            return;
        }
        Slider_play->setValue(frame);
        Slider_play_Scroll();
    });
}

}  // namespace kestrune
