#pragma once
// The goal photos of the photo series, made from the recording itself: each ranked dog's
// goal image (its frame, or its field in field mode) stretched over a picture of the race
// window's picture size, with the line on show drawn over it, as the slider's redraw draws
// it. The picture on show and the slider are not touched. Window-free: the race window
// gives the recording, the result rows and how its picture shows an image
// (form_kestrune_printing.cpp); tests drive it with a recording and rows of their own.
#include <QImage>
#include <QSize>
#include <cstdint>
#include <optional>
#include <vector>

#include "race/goal_lines.h"
#include "race/result_array.h"

namespace kestrune {

class cls_VideoFile_handler;
struct DeviceContext;

// How the race window's picture shows an image of the recording.
struct Goal_Photo_View {
    QSize picture;                  // the picture's inner size in its pixels; the image is stretched over it
    QSize shown;                    // the picture's size on the screen; a photo is scaled to it (empty: kept)
    bool fields = false;            // field mode: image numbers are field numbers
    std::optional<Line_Ends> line;  // the line drawn over the image (already displaced), if any
    int32_t line_colour = kGoal_Line_Colour;
    int32_t back_colour = 0;        // the picture's back colour, left where no image is made
    bool sample_data = false;       // the recording's values of the image written over it
};

// Image `image` of the recording (a frame number, a field number in field mode) as the
// picture shows it: stretched over `view.picture`, the line and the sample data drawn over
// it, then scaled to `view.shown`. A null image when the picture size is empty. The
// recording's values of the image shown (capture tick, field shown ...) become this
// image's; nothing is drawn on the screen.
QImage Compose_Goal_Photo(cls_VideoFile_handler& file, int32_t image, const Goal_Photo_View& view);

// One photo of the series.
struct Goal_Photo {
    int rank = 0;  // the row of the result array, from 1
    int16_t box = 0;
    QImage picture;
};

// The goal photos of the rows in rank order: for row i, the image at the goal frame the
// recording holds for the row's box. The series ends at the first row whose box is not 1
// to 6 or whose box has no goal time in the recording (0); a coded time (no time,
// disqualified, did not finish) is a time, so its row is photographed at the frame stored
// with the code. A stored frame outside the recording's images is taken as the nearest end.
std::vector<Goal_Photo> Compose_Goal_Photos(cls_VideoFile_handler& file, const Result_Array& rows,
                                            const Goal_Photo_View& view);

// Writes the recording's values of the image made last (the debug "Display sample data")
// over the surface's top left: blue box, yellow "Times" text, 16 points (12 on a surface
// narrower than 400).
void Draw_Sample_Data(const DeviceContext& dc, cls_VideoFile_handler& file, bool fields);

}  // namespace kestrune
