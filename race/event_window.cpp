// The race window's way to the event registration window: loaded hidden at start-up (its
// load reopens the remembered event file), then asked each time (it may have been unloaded
// and loaded again meanwhile).
#include "race/event_window.h"

#include <QLineEdit>

#include "events/form_event_registration.h"
#include "race/form_kestrune.h"

namespace kestrune {

void Load_Event_Window_Hidden() {
    Form_event_registration::set_Display_Heat_Data([] {
        if (Form_Kestrune* w = Form_Kestrune::Instance()) w->Display_Heat_Data();
    });
    if (Form_event_registration* f = Form_event_registration::Load()) f->hide();
}

namespace {
Form_event_registration* form() { return Form_event_registration::Loaded(); }
}  // namespace

std::string Event_name() { return form() ? form()->Event_name() : std::string(); }
std::string Heat_Name(int heat) { return form() ? form()->Heat_Name(heat) : std::string(); }
std::string Heat_Length(int heat) { return form() ? form()->Heat_Length(heat) : std::string(); }
std::string Reg_Dog_Name(int heat, int box) {
    return form() ? form()->Reg_Dog_Name(heat, box) : std::string();
}
std::string Event_Day_Text() {
    return form() && form()->Text_day() ? form()->Text_day()->text().toStdString() : std::string();
}

}  // namespace kestrune
