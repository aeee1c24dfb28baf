#pragma once
// Window-free rules of the goal and split lines drawn over the picture: their text form
// (in the settings and in every recording), the reset position, the end-box hit test and
// the drag of an end.
#include <cstdint>
#include <optional>
#include <string>

namespace kestrune {

// A point of the picture, in its pixels.
struct Point_Type {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const Point_Type&) const = default;
};

// The two ends of a line.
struct Line_Ends {
    Point_Type top;
    Point_Type bottom;
    bool operator==(const Line_Ends&) const = default;
};

// The colours the lines are drawn in over a recording (colour values, red in the low byte):
// the goal line light green, the split line yellow.
inline constexpr int32_t kGoal_Line_Colour = 0x80FF80;
inline constexpr int32_t kSplit_Line_Colour = 0x00FFFF;

// Side of the square end boxes, in pixels.
inline constexpr int32_t kGrab_Box_Size = 12;

// The text form "x1,y1,x2,y2" (upper end, lower end; decimal, no blanks).
std::string Line_Text(const Line_Ends& line);
// Reads the text form: exactly four whole numbers of 32 bits separated by ",", blanks
// around a number allowed. Anything else gives nothing, so the caller keeps its line.
std::optional<Line_Ends> Parse_Line_Text(const std::string& text);
// Reads the text form where a text that is not a line is an error: raises "Subscript out
// of range" when it has fewer than four items, "Type mismatch" otherwise.
Line_Ends Line_From_Text(const std::string& text);

// The line put back in the middle of a picture of the inner size w x h: both ends at x =
// w / 2, the upper end at h / 10, the lower at h * 0.9, each rounded half to even.
Line_Ends Reset_Line_Ends(int32_t w, int32_t h);

// Which end box of the line holds the point: 1 the upper, 2 the lower (the upper wins
// where they overlap), 0 none. The box of an end (x, y) holds the points strictly inside
// x - 6 .. x + 6 and y - 6 .. y + 6.
int16_t Grab_Box_At(const Line_Ends& line, double X, double Y);

// Where a dragged end goes: the end as it was at the mouse-down, moved by the mouse's
// travel since then, rounded to whole pixels. Nothing when the new place is not inside
// 1 <= x < w, 1 <= y < h (the end then stays where it is).
std::optional<Point_Type> Dragged_End(const Point_Type& saved, int32_t down_x, int32_t down_y, double X, double Y,
                                      int32_t w, int32_t h);

// Rounds half to even, as the line code converts coordinates.
int32_t Line_Round_Even(double v);

}  // namespace kestrune
