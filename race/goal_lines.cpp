/*
 * Converts lines between Line_Ends and their comma text, places a reset line from the picture
 * size, and serves mouse handling. Grab_Box_At picks the end box under a point, and Dragged_End
 * moves that end by the mouse's travel. Parse_Line_Text hands each comma item to read_item, and
 * Line_From_Text turns a failed parse into a raised error.
 */
#include "race/goal_lines.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/errors.h"

namespace kestrune {

std::string Line_Text(const Line_Ends& l) {
    return std::to_string(l.top.x) + "," + std::to_string(l.top.y) + "," + std::to_string(l.bottom.x) + "," +
           std::to_string(l.bottom.y);
}

namespace {

// One whole number with blanks around it; nothing for anything else.
std::optional<int32_t> read_item(const std::string& s) {
    size_t i = 0, e = s.size();
    while (i < e && (s[i] == ' ' || s[i] == '\t')) ++i;
    while (e > i && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    if (i == e) return std::nullopt;
    bool neg = false;
    if (s[i] == '-' || s[i] == '+') {
        neg = s[i] == '-';
        ++i;
    }
    if (i == e) return std::nullopt;
    int64_t v = 0;
    for (; i < e; ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        v = v * 10 + (s[i] - '0');
        // Capping at max + 1 lets "-2147483648" through and keeps long digit runs from overflowing
        // int64; "+2147483648" is then refused by the range check below.
        if (v > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
    }
    if (neg) v = -v;
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(v);
}

}  // namespace

std::optional<Line_Ends> Parse_Line_Text(const std::string& text) {
    int32_t v[4];
    size_t start = 0;
    for (int k = 0; k < 4; ++k) {
        const size_t comma = text.find(',', start);
        const bool last = k == 3;
        // Items 1 to 3 must end at a comma and item 4 must not, so both "1,2,3" and "1,2,3,4,5"
        // give nothing.
        if (last != (comma == std::string::npos)) return std::nullopt;
        const std::string item = text.substr(start, last ? std::string::npos : comma - start);
        const auto n = read_item(item);
        if (!n) return std::nullopt;
        v[k] = *n;
        start = comma + 1;
    }
    return Line_Ends{{v[0], v[1]}, {v[2], v[3]}};
}

Line_Ends Line_From_Text(const std::string& text) {
    if (const auto l = Parse_Line_Text(text)) return *l;
    // Fewer than three commas, as in "1,2,3", means too few items; a bad item or a fifth one, as
    // in "1,x,3,4", falls through to the type error.
    if (std::count(text.begin(), text.end(), ',') < 3) Raise(err::SubscriptRange, "Subscript out of range");
    Raise(err::TypeMismatch, "Type mismatch");
}

// nearbyint under the default rounding mode rounds half to even: 2.5 gives 2 and 3.5 gives 4.
int32_t Line_Round_Even(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

Line_Ends Reset_Line_Ends(int32_t w, int32_t h) {
    const int32_t x = Line_Round_Even(w / 2.0);
    // With w = 640 and h = 25, x = 320, the top y is round(2.5) = 2 and the bottom y is
    // round(22.5) = 22.
    return {{x, Line_Round_Even(h / 10.0)}, {x, Line_Round_Even(h * 0.9)}};
}

namespace {
bool in_box(const Point_Type& p, double X, double Y) {
    // Integer 12 / 2 = 6, so an end at x = 100 takes X strictly between 94 and 106.
    const double half = kGrab_Box_Size / 2;
    return p.x - half < X && X < p.x + half && p.y - half < Y && Y < p.y + half;
}
}  // namespace

int16_t Grab_Box_At(const Line_Ends& l, double X, double Y) {
    if (in_box(l.top, X, Y)) return 1;
    if (in_box(l.bottom, X, Y)) return 2;
    return 0;
}

std::optional<Point_Type> Dragged_End(const Point_Type& saved, int32_t down_x, int32_t down_y, double X, double Y,
                                      int32_t w, int32_t h) {
    // With saved (100, 50), down (200, 80) and mouse (205.5, 78), x = round(105.5) = 106 and y =
    // 48.
    const int32_t nx = Line_Round_Even(saved.x - (down_x - X));
    const int32_t ny = Line_Round_Even(saved.y - (down_y - Y));
    if (nx < 1 || nx >= w || ny < 1 || ny >= h) return std::nullopt;
    return Point_Type{nx, ny};
}

}  // namespace kestrune
