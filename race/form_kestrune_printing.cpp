// Photo-finish printing: the frame on show with its heat time, or the goal photo series of
// the ranked dogs with the result table. The page is composed offscreen (race/photo_print.h);
// the series' photos are made from the recording (race/goal_photos.h), so the slider and the
// picture on show are not touched.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>

#include "core/file_helpers.h"
#include "core/globals.h"
#include "core/printing.h"
#include "core/progress_form.h"
#include "core/settings.h"
#include "core/time_helpers.h"
#include "core/trace.h"
#include "core/window_helpers.h"
#include "imaging/picture_box.h"
#include "platform/prompter.h"
#include "race/form_kestrune.h"
#include "race/form_kestrune_settings.h"
#include "race/goal_photos.h"
#include "race/photo_print.h"
#include "race/result_array.h"
#include "recording/video_file_handler.h"

namespace kestrune {

void Form_Kestrune::Build_printing_controls() {
    menu_print = Menu_For("menu_print", "Print");
    auto action = [&](QMenu* menu, const char* name, const char* caption) {
        auto* a = menu->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    item_print_frame = action(menu_print, "item_print_frame", "Print this frame");
    item_print_series = action(menu_print, "item_print_series", "Print Goal photo series");
    connect(item_print_frame, &QAction::triggered, this, [this] { item_print_frame_Click(); });
    connect(item_print_series, &QAction::triggered, this, [this] { item_print_series_Click(); });
    if (menu_debug) {
        item_printer_dialog = action(menu_debug, "item_printer_dialog", "Printer dialog");
        connect(item_printer_dialog, &QAction::triggered, this, [this] { item_printer_dialog_Click(); });
    }
}

void Form_Kestrune::item_print_frame_Click() {
    Trap_Proc("item_print_frame_Click", [&] {
        if (!Viewed_Recording()) {
            prompter().beep();
            return;
        }
        if (!Settle_Printer(this, Form_Kestrune_settings::Print_dialog_On() || Alt_Pressed())) return;
        Print_Frame(false);
    });
}

void Form_Kestrune::item_print_series_Click() {
    Trap_Proc("item_print_series_Click", [&] {
        if (!Viewed_Recording()) {
            prompter().beep();
            return;
        }
        if (!Settle_Printer(this, Form_Kestrune_settings::Print_dialog_On() || Alt_Pressed())) return;
        Print_Frame(true);
    });
}

void Form_Kestrune::item_printer_dialog_Click() {
    Trap_Proc("item_printer_dialog_Click", [&] {
        Select_Printer(this);
        Trace("Printer.DeviceName = " + Printer_Device_Name(Program_Printer()));
    });
}

Goal_Photo_View Form_Kestrune::Goal_Photo_View_On_Show() const {
    Goal_Photo_View view;
    const PictureBox& picture = Picture_On_Show();
    view.picture = QSize(picture.ScaleWidth(), picture.ScaleHeight());
    view.shown = picture.DisplaySize();
    view.fields = Showing_Fields();
    view.back_colour = picture.BackColor();
    const int line = Timing_Line() == 2 ? 2 : 1;
    // "Displace goalline" moves the drawn line sideways, as on the screen.
    const int32_t dx = item_displace_goalline->isChecked() ? Goal_Displacement() : 0;
    Line_Ends ends = Line(line);
    ends.top.x += dx;
    ends.bottom.x += dx;
    view.line = ends;
    view.line_colour = line == 1 ? kGoal_Line_Colour : kSplit_Line_Colour;
    view.sample_data = item_display_sample_data && item_display_sample_data->isChecked();
    return view;
}

bool Form_Kestrune::Print_Frame(bool series) {
    bool printed = false;
    bool failed = false;
    Trap_Proc("Print_Frame", [&] {
        cls_VideoFile_handler* viewed = Viewed_Recording();
        if (!viewed) return;
        cls_VideoFile_handler& file = *viewed;
        QPrinter& printer = Program_Printer();
        const bool mono = printer.colorMode() == QPrinter::GrayScale;
        // A message box on the way (a frame that cannot be read) runs events: the progress
        // window, or this window, may be closed in it.
        const Window_Watch race_window(this);
        Progress_Shown progress;
        progress.Set_Caption("Printing frame on\r\n" + Printer_Device_Name(printer));
        progress.show();
        progress.Set_Percent(10);
        Trace("Devicename = " + Printer_Device_Name(printer));

        // The picture as the picture box shows it: printed at the size it has on the screen.
        auto shown_picture = [&] {
            const PictureBox& picture = Picture_On_Show();
            const QImage& image = picture.image();
            const QSize shown = picture.DisplaySize();
            if (image.isNull() || shown == image.size() || shown.isEmpty()) return image.copy();
            return image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        };
        Photo_Page page;
        page.series = series;
        page.event_name = file.Kest_event();
        page.heat_line =
            "Heat: " + file.Kest_Heat_ID() + " " + file.Kest_Heat_Name() + " at: " + file.Kest_start_DateTime();
        page.box_delay = g_Box_Delay;
        if (!series) {
            progress.Set_Percent(30);
            page.frame = shown_picture();
            if (!m_Printing.dog_name.empty()) {
                Draw_Print_Overlay(page.frame, "", m_Printing.dog_name, mono);
                m_Printing.dog_name.clear();
            }
            // The heat time as the heat clock shows it for the frame on show; the box delay
            // is its own line below the picture.
            page.elapsed = Label_heat_time->text().toStdString();
        } else {
            // The goal image of every ranked dog, made from the recording as the picture
            // shows an image; the slider and the picture on show stay as they are.
            const Result_Array& rows = Result_Rows();
            for (Goal_Photo& photo : Compose_Goal_Photos(file, rows, Goal_Photo_View_On_Show())) {
                Draw_Print_Overlay(photo.picture, std::to_string(photo.rank) + "     Dog:" + std::to_string(photo.box),
                                   file.Kest_Dog_name(photo.box), mono);
                page.pictures.push_back(std::move(photo.picture));
            }
            page.table = Print_Table(rows, g_Box_Delay);
        }
        page.file_name = ParsePath(file.File_name(), kPathName);
        page.printed_by = "Printed by " + g_Prog_ID + " version " + g_Version + " at: " + Now_General_Date() +
                          " printer: " + Printer_Device_Name(printer);
        page.footer = Read_INI("Settings", "print_footer", g_ini_File_Path, "Photo finish by Kestrune");
        progress.Set_Percent(70);
        if (race_window.gone()) {
            Trace("*Print stopped: the window was closed");
            return;
        }
        std::string reason;
        if (!Compose_Photo_Page(printer, page, reason)) {
            failed = true;
            Report_Print_Failure(nullptr, reason);
            return;
        }
        progress.Set_Percent(100);
        progress.hide();
        printed = true;
    });
    if (!printed && !failed && Frm_progress::exists()) Frm_progress::instance().hide();
    return printed;
}

}  // namespace kestrune
