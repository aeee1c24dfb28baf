#pragma once
// The photo-finish sheet: the page composed offscreen from texts and decoded pictures,
// then painted onto the program's printer (or a PDF file). Window-free, so tests drive it
// with plain values; the race window gathers the values (form_kestrune_printing.cpp).
#include <QImage>
#include <string>
#include <vector>

#include "race/result_array.h"

class QPrinter;

namespace kestrune {

// One line of the printed result table.
struct Print_Table_Line {
    std::string text;
    bool italic = false;  // a dead-heat row
    bool operator==(const Print_Table_Line&) const = default;
};

// The heading of the result table.
std::string Print_Table_Header();

// The rows of the result table from sorted rows: rank (the window's rank rule; "-" for a
// coded row), box, the name cut or padded to 27 characters, split and goal time, both with
// the box delay added. The table ends at the first row without a time.
std::vector<Print_Table_Line> Print_Table(const Result_Array& rows, int32_t box_delay);

// "Box delay = 50 ms"; empty when the delay is not above 0.
std::string Print_Box_Delay_Line(int32_t box_delay);

// Writes the overlay into a picture: with a first line, that line over the lower part and
// the name below it; without, only the name. Arial, at most 52 points, the name shrunk to
// fit the picture's width (down to 8 points, then elided). Yellow, black when mono.
void Draw_Print_Overlay(QImage& picture, const std::string& first_line, const std::string& name, bool mono);

// What one page shows.
struct Photo_Page {
    bool series = false;
    std::string event_name;
    std::string heat_line;           // "Heat: 3 Final at: ..."
    QImage frame;                    // the frame page's picture
    std::vector<QImage> pictures;    // the series page's pictures, in rank order (up to 6)
    std::vector<Print_Table_Line> table;
    int32_t box_delay = 0;
    std::string elapsed;             // the heat clock's caption for the frame page's picture
    std::string file_name;
    std::string printed_by;
    std::string footer;
};

// The print job's title: the page's kind and the recording's file name.
std::string Photo_Page_Title(const Photo_Page& page);

// Paints the page onto the printer and ends the document, as one print job titled by
// Photo_Page_Title (Print_Job). False with the reason when the printer could not be opened,
// the document not be finished, or the print server did not take the job; a PDF file left
// behind by a failed job is removed.
bool Compose_Photo_Page(QPrinter& printer, const Photo_Page& page, std::string& reason);

}  // namespace kestrune
