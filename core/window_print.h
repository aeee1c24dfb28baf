#pragma once
// Printing a window as a page. The windows that print themselves as a picture (results,
// event registration, speaker card, about box, frame-rate window) all come here: the picture
// fills the printable width of the page inside its margins, keeping its proportions, and is
// made smaller to the printable height when it is taller than the page allows. The print
// command's steps around the page (printer dialog, progress window, waits) are shared too.
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <string>

class QPrinter;
class QWidget;

namespace kestrune {

// Where a picture of the size `picture` lands in a printable area of the size `printable`
// (same unit, origin at the area's top-left corner): as wide as the area, its height in
// proportion; when that is higher than the area, as high as the area, its width in
// proportion and centred across the area. Empty for an empty picture or area.
QRectF Picture_Page_Rect(const QSizeF& printable, const QSizeF& picture);

// Prints the picture as one page on the printer, placed by Picture_Page_Rect inside the
// page's margins. False, with the reason, when there is nothing to print on, the picture is
// empty, or the page cannot be started or finished; a PDF file left unfinished is removed.
bool Print_Picture_Page(QPrinter& printer, const QImage& picture, std::string& reason);

// How a failed page is told to the operator: by default Report_Print_Failure ("Printing
// failed: " and the reason; the progress window is hidden).
using Print_Failure_Report = std::function<void(const std::string& reason)>;

// Prints the picture as one page on the program printer. False when nothing was printed,
// after the failure was reported.
bool Print_Picture_Page(const QImage& picture, const Print_Failure_Report& report = {});

// The steps of a window's print command around its page.
struct Window_Print_Steps {
    // The progress window's caption; a line break and the printer's name follow it.
    std::string caption;
    // The window's setting "Show printer dialog on Print commands": when it is on, or Alt is
    // held, the printer dialog comes first (as it does while no printer is installed,
    // Settle_Printer). A cancelled dialog ends the command unprinted.
    bool dialog_wanted = false;
    // Runs once the printer is settled, before the progress window shows (a line the window
    // shows only on paper, say).
    std::function<void()> before_progress;
    // Before the page: wait (messages run), then the progress bar at this value.
    int wait_before_ms = 600;
    int16_t percent_before = 10;
    // After the page has gone out: `after_page` (when set), progress 100 %, wait, then the
    // progress window is hidden.
    std::function<void()> after_page;
    int wait_after_ms = 1000;
};

// A print command of a window: the printer dialog when wanted, the progress window with the
// caption, `print_page` (which prints the page and reports its own failure), then the closing
// steps. False when the dialog was cancelled or the page failed; the progress window is
// hidden in every case.
bool Print_Window_Page(QWidget* owner, const Window_Print_Steps& steps, const std::function<bool()>& print_page);

}  // namespace kestrune
