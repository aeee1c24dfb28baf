#pragma once
// Printing a window as a page. The windows that print themselves as a picture (results,
// event registration, speaker card, about box, frame-rate window) all come here: the picture
// is put on the page at the window's own size, 15 twips (1/96 inch) to a screen pixel, from
// the corner in twips each window gives, measured from the top-left corner of the printable
// area; a picture that would run past the printable area from there is made smaller to fit,
// keeping its proportions. The print command's steps around the page (printer dialog,
// progress window, waits) are shared too.
#include <QImage>
#include <QPoint>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <string>

class QPrinter;
class QWidget;

namespace kestrune {

// Where a picture of the size `picture` (on paper) lands in a printable area of the size
// `printable` when its top-left corner is put at `corner` (all in one unit, origin at the
// area's top-left corner): at its size; when it would run past the area's right or bottom
// edge, made smaller, keeping its proportions, until it ends at that edge. Empty for an
// empty picture or area, and when the corner leaves no room inside the area.
QRectF Picture_Page_Rect(const QSizeF& printable, const QPointF& corner, const QSizeF& picture);

// Prints the picture as one page on the printer, placed by Picture_Page_Rect with its
// top-left corner `corner_twips` from the top-left corner of the printable area. One pixel
// of the picture's own size (a logical pixel when the picture was grabbed on a scaled
// screen) is 15 twips; the picture keeps all its pixels. `title` names the print job. False,
// with the reason, when there is nothing to print on, the picture is empty or has no room on
// the page, the page cannot be started or finished, or the print server did not take the
// job (Print_Job); a PDF file left unfinished is removed.
bool Print_Picture_Page(QPrinter& printer, const QImage& picture, QPoint corner_twips, const std::string& title,
                        std::string& reason);

// How a failed page is told to the operator: by default Report_Print_Failure ("Printing
// failed: " and the reason; the progress window is hidden).
using Print_Failure_Report = std::function<void(const std::string& reason)>;

// Prints the picture as one page on the program printer, its corner as above. False when
// nothing was printed, after the failure was reported.
bool Print_Picture_Page(const QImage& picture, QPoint corner_twips, const std::string& title,
                        const Print_Failure_Report& report = {});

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
    // After the page has gone out: the progress bar at `percent_after_page` and a wait of
    // `wait_after_page_ms` (none by default), `after_page` (when set), progress 100 %, wait,
    // then the progress window is hidden.
    int16_t percent_after_page = -1;
    int wait_after_page_ms = 0;
    std::function<void()> after_page;
    int wait_after_ms = 1000;
};

// A print command of a window: the printer dialog when wanted, the progress window with the
// caption, `print_page` (which prints the page and reports its own failure), then the closing
// steps. False when the dialog was cancelled or the page failed; the progress window is
// hidden in every case.
//
// Any window may close while the command waits. When `owner` goes (Window_Watch) before its
// page, the command ends there: no page is started, nothing is said, the progress window is
// hidden, false. When it goes after its page went out, the page stays (it is whole) and the
// command ends without its closing steps: true. A progress window the operator closed is
// no longer updated, and no new one is opened; the print goes on.
bool Print_Window_Page(QWidget* owner, const Window_Print_Steps& steps, const std::function<bool()>& print_page);

}  // namespace kestrune
