// The photo-finish sheet, composed with QPainter on the program's printer.
#include "race/photo_print.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <algorithm>
#include <cmath>

#include "core/printing.h"
#include "core/time_helpers.h"
#include "header/xml_text.h"

namespace kestrune {

namespace {

// Column width, in characters, of the name field in each table line.
constexpr int kName_Field = 27;
constexpr int kTable_Chars = 55;  // the table's font lets this many characters fit the width
constexpr double kMin_Points = 8;

// The three markers print as words; any other value is a time with the box delay added, widened to
// 64 bits first so the sum cannot overflow.
std::string goal_text(int32_t t, int32_t box_delay) {
    switch (t) {
        case kTime_No_Time: return "Notime";
        case kTime_DSQ: return "DSQ";
        case kTime_DNF: return "DNF";
        default: return Display_Mill_Time(int64_t{t} + box_delay, true);
    }
}

QString q(const std::string& s) { return QString::fromStdString(s); }

// Writes lines down the page in paper pixels, keeping the font between steps.
class Page_Writer {
public:
    Page_Writer(QPainter& p, double dpi) : p_(p), dpi_(dpi) {}
    // 1440 twips make an inch, so at 600 dpi 100 twips are about 41.7 pixels.
    double twips(double tw) const { return tw * dpi_ / 1440.0; }
    QFont font;
    double x = 0;
    double y = 0;
    double line_height() const { return QFontMetricsF(font, p_.device()).lineSpacing(); }
    double width_of(const QString& s) const { return QFontMetricsF(font, p_.device()).horizontalAdvance(s); }
    // Lowers the size by one point while the text is wider than `room`; stops at 8 points
    // and elides what still does not fit.
    QString fit(const QString& text, double room) {
        // The reduced size stays in font, so every later print call keeps it until the caller sets
        // a size again.
        while (width_of(text) > room && font.pointSizeF() > kMin_Points)
            font.setPointSizeF(std::max(kMin_Points, font.pointSizeF() - 1));
        if (width_of(text) <= room) return text;
        return QFontMetricsF(font, p_.device()).elidedText(text, Qt::ElideRight, room);
    }
    void print(const QString& text) {
        p_.setFont(font);
        const QFontMetricsF m(font, p_.device());
        // An empty text still advances one line, which the sheet uses as a blank spacer, and x
        // returns to 0, so callers set x again before each line.
        if (!text.isEmpty()) p_.drawText(QPointF(x, y + m.ascent()), text);
        y += m.lineSpacing();
        x = 0;
    }

private:
    QPainter& p_;
    double dpi_;
};

// The largest rectangle of the picture's aspect no larger than w x h.
QSizeF fit_size(const QSize& picture, double w, double h) {
    // Example: a 720x576 picture in 360x400 gives scale min(0.5, 0.694) = 0.5, so the result is
    // 360x288.
    if (picture.isEmpty() || w <= 0 || h <= 0) return {0, 0};
    const double s = std::min(w / picture.width(), h / picture.height());
    return {picture.width() * s, picture.height() * s};
}

}  // namespace

std::string Print_Table_Header() { return "  Dog Name                        Split Time"; }

std::vector<Print_Table_Line> Print_Table(const Result_Array& rows, int32_t box_delay) {
    std::vector<Print_Table_Line> out;
    // ranks is read with the same index as rows, so it must hold one entry per row.
    const auto ranks = Competition_Ranks(rows);
    for (size_t i = 0; i < rows.size(); ++i) {
        const Result_Type& r = rows[i];
        // The first row with an unset time ends the table, and no row after it is printed.
        if (r.Time == kTime_Unset) break;
        // Characters, not bytes: every letter takes one column of the table's font.
        std::string name = xmltext::cut_chars(r.Name, kName_Field);
        // Padding counts characters again after the cut, so a name of 30 characters becomes 27 and
        // a name of 5 characters gets 22 spaces.
        name.append(kName_Field - xmltext::char_count(name), ' ');
        const std::string split = r.Split == kTime_Unset ? "00,00" : Display_Mill_Time(int64_t{r.Split} + box_delay, true);
        // A rank of 0 or below prints as "-".
        std::string line = (ranks[i] > 0 ? std::to_string(ranks[i]) : std::string("-")) + "  " + std::to_string(r.Box) +
                           "  " + name + " " + split + " " + goal_text(r.Time, box_delay);
        if (r.Dead_heat) line += " Dead heat";
        out.push_back({line, r.Dead_heat});
    }
    return out;
}

std::string Print_Box_Delay_Line(int32_t box_delay) {
    if (box_delay <= 0) return "";
    return "Box delay = " + std::to_string(box_delay) + " ms";
}

void Draw_Print_Overlay(QImage& picture, const std::string& first_line, const std::string& name, bool mono) {
    if (picture.isNull()) return;
    QPainter p(&picture);
    p.setPen(mono ? QColor(0, 0, 0) : QColor(255, 255, 0));
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(52);
    // Scale the points to the picture so a small picture keeps the proportions of the
    // window's picture box (880 pixels high).
    const double scale = picture.height() / 880.0;
    // Points become pixels at 96 per inch and are then scaled; for example, 52 points on a
    // 440-pixel-high picture give 52 x 1.333 x 0.5, about 34.7, cut to 34, and never less than 1.
    auto px = [&](double points) { return std::max(1.0, points * 96.0 / 72.0 * scale); };
    f.setPixelSize(static_cast<int>(px(52)));
    // The first line starts at 2% of the width and 80% of the height, and the name goes directly
    // below it at x 0.
    double x = 0.02 * picture.width();
    double y = 0.8 * picture.height();
    if (!first_line.empty()) {
        p.setFont(f);
        const QFontMetricsF m(f);
        p.drawText(QPointF(x, y + m.ascent()), q(first_line));
        y += m.lineSpacing();
        x = 0;
    }
    // The name: the largest even size from 110 down to 8 at which it fits, at most 52.
    QFont nf = f;
    const QString text = q(name);
    int size = 110;
    // Stepping down by 2 from 110, and when no size fits the loop stops at 8; the cap below then
    // prints any fitting size above 52 at 52.
    for (; size > 8; size -= 2) {
        nf.setPixelSize(static_cast<int>(px(size)));
        const QFontMetricsF m(nf);
        if (m.horizontalAdvance(text) < picture.width() - x && m.height() < picture.height()) break;
    }
    size = std::min(size, 52);
    nf.setPixelSize(static_cast<int>(px(size)));
    const QFontMetricsF m(nf);
    p.setFont(nf);
    // Elision still guards the width, because at size 8 the name may not fit.
    p.drawText(QPointF(x, y + m.ascent()), m.elidedText(text, Qt::ElideRight, picture.width() - x));
}

std::string Photo_Page_Title(const Photo_Page& page) {
    return Print_Job_Title(page.series ? "Kestrune goal photo series" : "Kestrune photo finish", {page.file_name});
}

bool Compose_Photo_Page(QPrinter& target, const Photo_Page& page, std::string& reason) {
    // The caller's full-page setting is restored on every failure path and before sending.
    const bool was_full = target.fullPage();
    target.setFullPage(true);  // paint in paper coordinates
    Print_Job job(target, Photo_Page_Title(page));
    QPrinter& printer = job.device();
    QPainter painter;
    auto fail = [&](const std::string& why) {
        reason = why;
        if (painter.isActive()) painter.end();
        target.setFullPage(was_full);
        job.abort();
        return false;
    };
    // Every failure goes through fail, which ends the painter, restores the full-page setting and
    // aborts the job, so nothing half-drawn is sent.
    if (!painter.begin(&printer)) return fail("the printer could not be opened");

    const double dpi = printer.resolution();
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const QRectF printable = printer.pageRect(QPrinter::DevicePixel);
    const double W = paper.width();
    const double H = paper.height();
    // The margin is 10% of the paper width on both sides, and the right edge also stays inside the
    // printable area; for example, 4960-pixel-wide paper gives M = 496.
    const double M = std::round(W * 0.1);
    const double right = std::min(printable.right(), W - M);
    const double room = right - M;

    Page_Writer pw(painter, dpi);
    const double gap = pw.twips(100);

    // Heading.
    pw.font = QFont(QStringLiteral("Arial"));
    pw.font.setItalic(false);
    pw.font.setBold(true);
    pw.font.setPointSizeF(36);
    pw.y = H * 0.05;
    pw.x = M;
    pw.print(pw.fit(q(page.event_name), room));
    pw.font.setPointSizeF(10);
    pw.print({});
    pw.font.setBold(false);
    pw.font.setPointSizeF(18);
    pw.x = M;
    pw.print(pw.fit(q(page.heat_line), room));
    // The heading's fitted size is kept so that the elapsed-time line later prints at the same
    // size.
    const double heat_size = pw.font.pointSizeF();

    QFont delay_font = pw.font;
    delay_font.setItalic(true);
    const std::string delay_line = Print_Box_Delay_Line(page.box_delay);
    // The delay line's height is reserved before drawing, so that the picture or the photo grid
    // stops above it.
    const double delay_height = delay_line.empty() ? 0 : QFontMetricsF(delay_font, &printer).lineSpacing();

    if (!page.series) {
        pw.print({});
        const double top = pw.y;
        const double bottom = H * 0.74 - delay_height - gap;
        // The picture at 0.9 of the picture box's size in twips (15 twips a pixel, times
        // 15 x 0.06), made smaller to fit.
        const double want_w = pw.twips(page.frame.width() * 15.0 * 15.0 * 0.06);
        const double want_h = pw.twips(page.frame.height() * 15.0 * 15.0 * 0.06);
        const QSizeF s = fit_size(page.frame.size(), std::min(want_w, right - (M + gap)), std::min(want_h, bottom - top));
        if (!s.isEmpty()) painter.drawImage(QRectF(QPointF(M + gap, top), s), page.frame);
        // The text continues right under the picture, at its fitted height rather than the wanted
        // one.
        pw.y = top + s.height();
    } else {
        pw.x = M;
        pw.font.setPointSizeF(24);
        pw.print(QStringLiteral("Goal photos"));
        pw.font.setPointSizeF(18);
        const double top = pw.y;
        QFont table_font(QStringLiteral("Courier New"));
        table_font.setStyleHint(QFont::TypeWriter);
        table_font.setBold(true);
        table_font.setPointSizeF(18);
        // The monospace table font shrinks one point at a time until kTable_Chars wide letters fit
        // across room, stopping at 8 points.
        while (QFontMetricsF(table_font, &printer).horizontalAdvance(QString(kTable_Chars, QChar('M'))) > room &&
               table_font.pointSizeF() > kMin_Points)
            table_font.setPointSizeF(std::max(kMin_Points, table_font.pointSizeF() - 1));
        const double table_height =
            QFontMetricsF(table_font, &printer).lineSpacing() * double(page.table.size() + 1);
        // The table starts at 73% of the height, or higher if it would otherwise run past 90% of
        // the height less a gap, but never above the top of the grid.
        const double table_y = std::max(top, std::min(H * 0.73, H * 0.9 - table_height - gap));
        // At most six photos are drawn, three to a row, so more than three photos means two rows.
        const int count = std::min<int>(6, static_cast<int>(page.pictures.size()));
        const int grid_rows = count > 3 ? 2 : 1;
        double bottom = table_y - delay_height - gap;
        double cell_h = 0;
        if (count > 0) {
            const QSize ps = page.pictures.front().size();
            // 0.375 of the picture box's size in twips (15 twips a pixel, times 15 x 0.025).
            const double want_w = pw.twips(ps.width() * 15.0 * 15.0 * 0.025);
            const double want_h = pw.twips(ps.height() * 15.0 * 15.0 * 0.025);
            // Every cell is sized from the first picture, within a third of the width less two
            // gaps, and within the height left above the table shared among the rows.
            const QSizeF cell = fit_size(ps, std::min(want_w, (right - M - 2 * gap) / 3),
                                         std::min(want_h, (bottom - top - (grid_rows - 1) * gap) / grid_rows));
            cell_h = cell.height();
            for (int i = 0; i < count; ++i) {
                const int c = i % 3;
                const int r = i / 3;
                const QPointF at(M + c * (cell.width() + gap), top + r * (cell.height() + gap));
                // Each picture is fitted inside the cell by its own aspect, so a picture of
                // another size keeps its proportions.
                const QSizeF s = fit_size(page.pictures[static_cast<size_t>(i)].size(), cell.width(), cell.height());
                if (!s.isEmpty()) painter.drawImage(QRectF(at, s), page.pictures[static_cast<size_t>(i)]);
            }
        }
        // With no photos, the text continues at the grid's top.
        pw.y = top + (count > 0 ? grid_rows * cell_h + (grid_rows - 1) * gap : 0);
        if (!delay_line.empty()) {
            pw.x = M;
            pw.font = delay_font;
            pw.print(q(delay_line));
        }
        pw.font = table_font;
        // The table never starts above table_y, even when the grid and the delay line end earlier.
        pw.y = std::max(pw.y + gap, table_y);
        pw.font.setUnderline(true);
        pw.x = M;
        pw.print(q(Print_Table_Header()));
        pw.font.setUnderline(false);
        for (const auto& line : page.table) {
            pw.font.setItalic(line.italic);
            pw.x = M;
            // A line fitted smaller leaves that size in pw.font, so the lines after it print at it
            // as well.
            pw.print(pw.fit(q(line.text), room));
        }
    }
    pw.font.setUnderline(false);
    // Without a series, the delay line follows the picture in the font still set from the heat
    // line, made italic.
    if (!page.series && !delay_line.empty()) {
        pw.x = M;
        pw.font.setItalic(true);
        pw.print(q(delay_line));
    }
    if (!page.series) {
        pw.x = M;
        pw.font.setPointSizeF(heat_size);
        // Elapsed time prints no higher than 74% of the height, which is the limit the picture's
        // bottom was computed against.
        pw.y = std::max(pw.y, H * 0.74);
        pw.print(pw.fit(q("Elapsed time : " + page.elapsed), room));
    }
    pw.x = M;
    pw.font.setPointSizeF(12);
    // The file-name block starts at 90% of the height, or lower if the text above already reached
    // further down.
    pw.y = std::max(pw.y, H * 0.9);
    pw.print(pw.fit(q("File name: " + page.file_name), room));
    painter.setPen(QPen(Qt::black, pw.twips(10)));
    // The rule is drawn at the y reached after the file-name line, across the paper between both
    // margins.
    painter.drawLine(QPointF(M, pw.y), QPointF(W - M, pw.y));
    pw.x = M;
    pw.font.setPointSizeF(16);
    pw.print(pw.fit(QStringLiteral("Kestrune dog race timing system"), room));
    pw.x = M;
    pw.font.setPointSizeF(10);
    pw.font.setItalic(true);
    pw.print(pw.fit(q(page.printed_by), room));
    pw.x = M;
    pw.font.setBold(true);
    // Bold is added to the italic 10-point font, so the footer prints in bold italic.
    pw.print(pw.fit(q(page.footer), room));

    // The end of painting is checked on its own, because the page can fail only when finished;
    // after it, send decides the result and fills reason.
    if (!painter.end()) return fail("the page could not be finished");
    target.setFullPage(was_full);
    return job.send(reason);
}

}  // namespace kestrune
