// Photo-finish printing: the frame on show with its heat time, or the goal photo series of
// the ranked dogs with the result table. The page is composed offscreen from the decoded
// frames (race/photo_print.h); the slider and the picture on show are put back afterwards.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QSignalBlocker>
#include <QSlider>

#include "core/file_helpers.h"
#include "core/globals.h"
#include "core/printing.h"
#include "core/progress_form.h"
#include "core/settings.h"
#include "core/time_helpers.h"
#include "core/trace.h"
#include "imaging/picture_box.h"
#include "platform/prompter.h"
#include "race/form_kestrune.h"
#include "race/form_kestrune_settings.h"
#include "race/photo_print.h"
#include "race/result_array.h"
#include "recording/video_file_handler.h"

namespace kestrune {

namespace {

std::string device_name(const QPrinter& printer) {
    const QString name = printer.printerName();
    return (name.isEmpty() ? printer.outputFileName() : name).toStdString();
}

}  // namespace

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
        if ((Form_Kestrune_settings::Print_dialog_On() || Alt_Pressed()) && !Select_Printer(this)) return;
        Print_Frame(false);
    });
}

void Form_Kestrune::item_print_series_Click() {
    Trap_Proc("item_print_series_Click", [&] {
        if (!Viewed_Recording()) {
            prompter().beep();
            return;
        }
        if ((Form_Kestrune_settings::Print_dialog_On() || Alt_Pressed()) && !Select_Printer(this)) return;
        Print_Frame(true);
    });
}

void Form_Kestrune::item_printer_dialog_Click() {
    Trap_Proc("item_printer_dialog_Click", [&] {
        Select_Printer(this);
        Trace("Printer.DeviceName = " + device_name(Program_Printer()));
    });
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
        Frm_progress& progress = Frm_progress::instance();
        progress.Set_Caption("Printing frame on\r\n" + device_name(printer));
        progress.show();
        progress.Set_Percent(10);
        Trace("Devicename = " + device_name(printer));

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
            // The heat time on show, with the box delay added as to every printed time.
            page.elapsed = Display_Mill_Time(int64_t{Heat_Time_On_Show()} + g_Box_Delay, false);
        } else {
            // The goal image of every ranked dog, drawn as the slider draws it, then the
            // slider and the picture on show put back.
            const int old_value = Slider_play->value();
            const Result_Array& rows = Result_Rows();
            for (int i = 1; i <= kResult_Rows; ++i) {
                const int16_t box = rows[static_cast<size_t>(i - 1)].Box;
                if (box < 1 || box > 6 || file.Kest_Heat_time(box, false) == 0) break;
                {
                    const QSignalBlocker block(Slider_play);
                    Slider_play->setValue(file.Kest_heat_frame(box));
                }
                Slider_play_Scroll();
                QImage picture = shown_picture();
                Draw_Print_Overlay(picture, std::to_string(i) + "     Dog:" + std::to_string(box),
                                   file.Kest_Dog_name(box), mono);
                page.pictures.push_back(std::move(picture));
            }
            {
                const QSignalBlocker block(Slider_play);
                Slider_play->setValue(old_value);
            }
            Slider_play_Scroll();
            page.table = Print_Table(rows, g_Box_Delay);
        }
        page.file_name = ParsePath(file.File_name(), kPathName);
        page.printed_by = "Printed by " + g_Prog_ID + " version " + g_Version + " at: " + Now_String() +
                          " printer: " + device_name(printer);
        page.footer = Read_INI("Settings", "print_footer", g_ini_File_Path, "Photo finish by Kestrune");
        progress.Set_Percent(70);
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
