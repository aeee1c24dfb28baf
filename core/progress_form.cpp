/*
 * Keeps a single progress window, created hidden on first use and deleted when it is closed
 * (WA_DeleteOnClose). g_instance points at the live window; closeEvent and the destructor clear
 * it, so the next instance() builds a fresh window. Progress_Shown holds a QPointer and forwards
 * calls only while g_instance still equals that pointer, so a closed window is never shown again
 * and no new one is created. resizeEvent keeps the bar at 70% of the width and the caption across
 * the width. Adapt_Font shrinks the caption's font until its widest line fits.
 */
#include "core/progress_form.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QProgressBar>
#include <QCloseEvent>
#include <QResizeEvent>
#include <cmath>

#include "core/form_registry.h"
#include "core/window_helpers.h"

namespace kestrune {

namespace {
Frm_progress* g_instance = nullptr;
}

Frm_progress& Frm_progress::instance() {
    // Construction does not show the window; callers show it.
    if (!g_instance) g_instance = new Frm_progress();
    return *g_instance;
}

bool Frm_progress::exists() { return g_instance != nullptr; }

Frm_progress::Frm_progress() : QWidget(nullptr, Qt::Dialog) {
    setObjectName("Frm_progress");
    setWindowTitle("Form1");
    // Closing deletes the window, which is why closeEvent and the destructor must reset
    // g_instance.
    setAttribute(Qt::WA_DeleteOnClose);
    // The window starts at 4035 by 1530 twips.
    resize(Twips_To_Px(4035), Twips_To_Px(1530));

    caption_ = new QLabel("Text_caption", this);
    caption_->setObjectName("Text_caption");
    caption_->setAlignment(Qt::AlignCenter);
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(13.5);
    f.setBold(true);
    caption_->setFont(f);
    caption_->setGeometry(Twips_To_Px(360), Twips_To_Px(240), Twips_To_Px(3492), Twips_To_Px(495));

    bar_ = new QProgressBar(this);
    bar_->setObjectName("ProgressBar1");
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    // Placed by the load.
    bar_->setGeometry(Twips_To_Px(240), Twips_To_Px(840), Twips_To_Px(2615), Twips_To_Px(375));

    Register_Window(this);
}

Frm_progress::~Frm_progress() {
    // Cleared only when it still points here, so a newer window created after this one was closed
    // keeps its entry.
    if (g_instance == this) g_instance = nullptr;
}

Progress_Shown::Progress_Shown() : window_(&Frm_progress::instance()) {}

Frm_progress* Progress_Shown::window() const {
    // Closed (even before its deletion) it is no longer the program's progress window.
    return window_ && g_instance == window_.data() ? window_.data() : nullptr;
}

void Progress_Shown::Set_Caption(const std::string& capt) {
    if (Frm_progress* w = window()) w->Set_Caption(capt);
}

void Progress_Shown::Set_Percent(int16_t perc) {
    if (Frm_progress* w = window()) w->Set_Percent(perc);
}

void Progress_Shown::show() {
    if (Frm_progress* w = window()) w->show();
}

void Progress_Shown::hide() {
    if (Frm_progress* w = window()) w->hide();
}

void Frm_progress::closeEvent(QCloseEvent* e) {
    QWidget::closeEvent(e);
    // Unloaded: the next use loads a new window (this one is deleted shortly).
    if (e->isAccepted() && g_instance == this) g_instance = nullptr;
}

void Frm_progress::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (!bar_ || !caption_) return;
    const int w = width();
    // Example: with a width of 300 px, the bar is 210 px wide and its x is 90 / 3 = 30.
    const int bar_w = static_cast<int>(std::lround(0.7 * w));
    bar_->setGeometry(static_cast<int>(std::lround(static_cast<double>(w - bar_w)) / 3), bar_->y(), bar_w,
                      bar_->height());
    // The caption sits 20 twips in from each side; its width never goes below 0.
    caption_->setGeometry(Twips_To_Px(20), caption_->y(), std::max(0, w - Twips_To_Px(40)), caption_->height());
}

void Frm_progress::Set_Caption(const std::string& capt) {
    caption_->setText(QString::fromStdString(capt));
    // Repaints at once rather than waiting for the event loop, so the text is visible while long
    // work blocks events.
    caption_->repaint();
    repaint();
}

void Frm_progress::Set_Percent(int16_t perc) {
    // For example, 150 or -1 is ignored, and the bar keeps its last value.
    if (perc < bar_->minimum() || perc > bar_->maximum()) return;
    bar_->setValue(perc);
    repaint();
}

void Frm_progress::Adapt_Font() {
    // Example: a caption 300 px wide gives a limit of 270 px.
    const double w = std::round(0.9 * caption_->width());
    QFont f = font();
    f.setBold(caption_->font().bold());
    f.setFamily(caption_->font().family());
    int size = 14;
    f.setPointSize(size);
    setFont(f);
    // An empty caption returns here, after the window's font has been set to 14 points but before
    // the caption's font is changed.
    const QString text = caption_->text();
    if (text.isEmpty()) return;
    auto text_width = [&] {
        QFontMetricsF fm(f, this);
        double widest = 0;
        // Each line of a multi-line caption is measured separately, and the widest one counts.
        for (const QString& line : text.split('\n')) widest = std::max(widest, fm.horizontalAdvance(line));
        return widest;
    };
    // The font stops shrinking at 1 point, even if the text still does not fit.
    while (text_width() > w && size > 1) {
        --size;
        f.setPointSize(size);
    }
    setFont(f);
    QFont cf = caption_->font();
    cf.setPointSize(size);
    caption_->setFont(cf);
}

}  // namespace kestrune
