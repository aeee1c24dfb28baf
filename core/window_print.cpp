#include "core/window_print.h"

#include <QPainter>
#include <QPrinter>
#include <QWidget>

#include "core/printing.h"
#include "core/progress_form.h"
#include "core/time_helpers.h"

namespace kestrune {

QRectF Picture_Page_Rect(const QSizeF& printable, const QSizeF& picture) {
    if (printable.isEmpty() || picture.isEmpty()) return {};
    const double width_bound = printable.width() / picture.width();
    const double height_bound = printable.height() / picture.height();
    if (picture.height() * width_bound <= printable.height())
        return {0, 0, printable.width(), picture.height() * width_bound};
    const double width = picture.width() * height_bound;
    return {(printable.width() - width) / 2, 0, width, printable.height()};
}

bool Print_Picture_Page(QPrinter& printer, const QImage& picture, std::string& reason) {
    if (picture.isNull()) {
        reason = "there is no picture of the window to print";
        return false;
    }
    if (!Prints_To_File(printer) && Installed_Printers().isEmpty()) {
        reason = "no printer is installed";
        return false;
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        reason = Printer_Open_Failure(printer);
        return false;
    }
    // The painter's origin is the top-left corner of the printable area, inside the margins.
    const QRectF printable = printer.pageLayout().paintRectPixels(printer.resolution());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(Picture_Page_Rect(printable.size(), picture.size()), picture);
    if (!painter.end()) {
        Remove_Unfinished_Pdf(printer);
        reason = "the page could not be finished";
        return false;
    }
    return true;
}

bool Print_Picture_Page(const QImage& picture, const Print_Failure_Report& report) {
    std::string reason;
    if (Print_Picture_Page(Program_Printer(), picture, reason)) return true;
    if (report) {
        if (Frm_progress::exists()) Frm_progress::instance().hide();
        report(reason);
    } else {
        Report_Print_Failure(nullptr, reason);
    }
    return false;
}

bool Print_Window_Page(QWidget* owner, const Window_Print_Steps& steps, const std::function<bool()>& print_page) {
    if (!Settle_Printer(owner, steps.dialog_wanted || Alt_Pressed())) return false;
    if (steps.before_progress) steps.before_progress();
    Frm_progress& progress = Frm_progress::instance();
    progress.Set_Caption(steps.caption + "\r\n" + Printer_Device_Name(Program_Printer()));
    progress.show();
    Do_Sleep(steps.wait_before_ms, true);
    progress.Set_Percent(steps.percent_before);
    if (!print_page()) {
        progress.hide();
        return false;
    }
    if (steps.after_page) steps.after_page();
    progress.Set_Percent(100);
    Do_Sleep(steps.wait_after_ms, true);
    progress.hide();
    return true;
}

}  // namespace kestrune
