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

void Form_Kestrune::Build_ranking_controls() {}

namespace {

// The results window's way to the race window.
class Race_Results_Link : public QObject, public Results_Link {
public:
    explicit Race_Results_Link(Form_Kestrune& w) : QObject(&w), w_(w) {}
    cls_VideoFile_handler* Viewed_Recording() override { return w_.Viewed_Recording(); }
    void Display_Result_Array() override { w_.Display_Result_Array(); }
    void Load_Result_Array() override { w_.Load_Result_Array(); }
    void Sort_Result_Array() override { w_.Sort_Result_Array(); }
    void Clear_all_Results() override { w_.Clear_all_Results(); }
    void GoTo_Box(int rank) override { w_.GoTo_Box(rank); }
    void GoTo_rank(int rank) override { w_.GoTo_rank(rank); }
    void Goto_SplitTime(int rank) override { w_.Goto_SplitTime(rank); }
    void Set_Print_Dog_Name(const std::string& name) override { w_.Set_Print_Dog_Name(name); }
    int Result_Box(int rank) override { return Result(rank).Box; }
    void Focus_Slider() override {
        if (w_.Slider_play) w_.Slider_Take_Focus();
    }
    bool Print_Dialog_Wanted() override { return Form_Kestrune_settings::Print_dialog_On(); }

private:
    Form_Kestrune& w_;
};

}  // namespace

cls_VideoFile_handler* Form_Kestrune::Viewed_Recording() const {
    return Has_Recording_Object() && Recording_Object().File_open() ? &Recording_Object() : nullptr;
}

kestrune::Form_Kest_Results* Form_Kestrune::Results_Window() {
    if (Form_Kest_Results) return Form_Kest_Results;
    auto* link = new Race_Results_Link(*this);
    Form_Kest_Results = new kestrune::Form_Kest_Results(this, *link);
    return Form_Kest_Results;
}

void Form_Kestrune::Clear_Results_Display() {
    // The results window empties its rows its own way (times and splits "00,00").
    if (Form_Kest_Results) Form_Kest_Results->Clear_Results_Display();
}

void Form_Kestrune::Handle_results() {
    Load_Result_Array();
    Sort_Result_Array();
    Display_Result_Array();
    Set_Buttons();
}

void Form_Kestrune::Load_Result_Array() {
    Trap_Proc("Load_Result_Array", [&] {
        if (Recording_Object().File_open()) kestrune::Load_Result_Array(Result_Rows(), Recording_Object());
    });
}

void Form_Kestrune::Sort_Result_Array() {
    Trap_Proc("Sort_Result_Array", [&] { kestrune::Sort_Result_Array(Result_Rows()); });
}

void Form_Kestrune::Display_Result_Array() {
    Trap_Proc("Display_Result_Array", [&] {
        if (!Recording_Object().File_open()) return;
        cls_VideoFile_handler& file = Recording_Object();
        const Heat_Titles titles{file.Kest_event(), file.Kest_Heat_ID(), file.Kest_Heat_Name(),
                                 file.Kest_start_DateTime()};
        Results_Window()->Show_Results(Results_To_Show(Result_Rows(), titles, g_Box_Delay));
    });
}

void Form_Kestrune::Clear_all_Results() {
    Trap_Proc("Clear_all_Results", [&] {
        if (!Recording_Object().File_open()) return;
        if (Check_Read_Only()) return;
        Clear_Stored_Results(Recording_Object());
        Handle_results();
        Slider_Take_Focus();
    });
}

void Form_Kestrune::Show_Goal_Image(int rank) {
    const int32_t frame = Recording_Object().File_open() ? Recording_Object().Kest_heat_frame(Result(rank).Box) : 0;
    if (frame == 0) {
        prompter().beep();
        return;
    }
    // A stored image the recording does not have is never shown as its nearest end.
    if (frame < Slider_play->minimum() || frame > Slider_play->maximum()) {
        prompter().beep();
        Trace("*Show_Goal_Image: box ", Result(rank).Box, " holds image ", frame, ", the recording has ",
              Slider_play->maximum());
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
        if (!Recording_Object().File_open() || r.Split == 0 || r.Split == kTime_Unset) {
            prompter().beep();
            return;
        }
        // The image the split time was set on.
        const int32_t frame = Recording_Object().Kest_split_frame(r.Box);
        if (frame < Slider_play->minimum() || frame > Slider_play->maximum()) {
            prompter().beep();
            return;
        }
        Slider_play->setValue(frame);
        Slider_play_Scroll();
    });
}

}  // namespace kestrune
