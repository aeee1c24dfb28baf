#include "core/window_print.h"

#include <QPainter>
#include <QPrinter>
#include <QWidget>
#include <algorithm>

#include "core/printing.h"
#include "core/progress_form.h"
#include "core/settings.h"
#include "core/time_helpers.h"
#include "core/trace.h"
#include "core/window_helpers.h"

namespace kestrune {

QRectF Picture_Page_Rect(const QSizeF& printable, const QPointF& corner, const QSizeF& picture) {
    const QSizeF room(printable.width() - corner.x(), printable.height() - corner.y());
    if (printable.isEmpty() || picture.isEmpty() || room.isEmpty()) return {};
    const double scale = std::min({1.0, room.width() / picture.width(), room.height() / picture.height()});
    return {corner, picture * scale};
}

bool Print_Picture_Page(QPrinter& printer, const QImage& picture, QPoint corner_twips, const std::string& title,
                        std::string& reason) {
    if (picture.isNull()) {
        reason = "there is no picture of the window to print";
        return false;
    }
    // A queue named earlier is asked even when no printer is listed now: the print server
    // says why it takes no job.
    if (!Prints_To_File(printer) && !Prints_To_Queue(printer) && Installed_Printers().isEmpty()) {
        reason = "no printer is installed";
        return false;
    }
    Print_Job job(printer, title);
    QPrinter& device = job.device();
    // The painter's origin is the top-left corner of the printable area, inside the margins.
    const double dots_per_twip = device.resolution() / 1440.0;
    const QRectF printable = device.pageLayout().paintRectPixels(device.resolution());
    const QRectF place = Picture_Page_Rect(printable.size(), QPointF(corner_twips) * dots_per_twip,
                                           picture.deviceIndependentSize() * kTwipsPerPixel * dots_per_twip);
    if (place.isEmpty()) {
        reason = "the page has no room for the picture";
        return false;
    }
    QPainter painter;
    if (!painter.begin(&device)) {
        reason = Printer_Open_Failure(printer);
        return false;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(place, picture);
    if (!painter.end()) {
        job.abort();
        reason = "the page could not be finished";
        return false;
    }
    return job.send(reason);
}

bool Print_Picture_Page(const QImage& picture, QPoint corner_twips, const std::string& title,
                        const Print_Failure_Report& report) {
    std::string reason;
    if (Print_Picture_Page(Program_Printer(), picture, corner_twips, title, reason)) return true;
    if (report) {
        if (Frm_progress::exists()) Frm_progress::instance().hide();
        report(reason);
    } else {
        Report_Print_Failure(nullptr, reason);
    }
    return false;
}

bool Print_Window_Page(QWidget* owner, const Window_Print_Steps& steps, const std::function<bool()>& print_page) {
    // The dialogs and the waits run events: the window may go in any of them, and the
    // progress window with it.
    const Window_Watch window(owner);
    if (!Settle_Printer(owner, steps.dialog_wanted || Alt_Pressed())) return false;
    if (steps.before_progress) steps.before_progress();
    Progress_Shown progress;
    progress.Set_Caption(steps.caption + "\r\n" + Printer_Device_Name(Program_Printer()));
    progress.show();
    Do_Sleep(steps.wait_before_ms, true);
    if (window.gone()) {
        Trace("*Print stopped: the window was closed");
        progress.hide();
        return false;
    }
    progress.Set_Percent(steps.percent_before);
    if (!print_page()) {
        progress.hide();
        return false;
    }
    // The page has gone out whole: from here a window that goes only cuts the closing steps.
    progress.Set_Percent(steps.percent_after_page);
    Do_Sleep(steps.wait_after_page_ms, true);
    if (!window.gone()) {
        if (steps.after_page) steps.after_page();
        progress.Set_Percent(100);
        Do_Sleep(steps.wait_after_ms, true);
    }
    progress.hide();
    return true;
}

}  // namespace kestrune
