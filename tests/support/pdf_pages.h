#pragma once
// Printed pages read back: the page count of a PDF file (pdfinfo) and a page rendered to a
// picture (pdftoppm), both from poppler-utils; the box around what was printed on a page.
#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kestrune::ktest {

inline std::string run_command(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

inline bool have_pdftoppm() { return std::system("pdftoppm -v >/dev/null 2>&1") == 0; }

// The number of pages of the file; -1 when it cannot be read.
inline int pdf_pages(const std::string& pdf) {
    const std::string info = run_command("pdfinfo '" + pdf + "' 2>/dev/null");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// The first page rendered at `dpi` dots per inch; `stem` names the picture file written.
inline QImage pdf_page(const std::string& pdf, const std::string& stem, int dpi = 72) {
    run_command("pdftoppm -r " + std::to_string(dpi) + " -f 1 -l 1 -singlefile -png '" + pdf + "' '" + stem +
                "' 2>/dev/null");
    return QImage(QString::fromStdString(stem + ".png"));
}

// The box around every pixel that is not paper white (any channel below `below`).
inline QRect ink_box(const QImage& page, int below = 250) {
    const QImage img = page.convertToFormat(QImage::Format_RGB32);
    int left = img.width(), right = -1, top = img.height(), bottom = -1;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = line[x];
            if (qRed(c) < below || qGreen(c) < below || qBlue(c) < below) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace kestrune::ktest
