#pragma once
// Frm_progress: the small window shown while printing and while a capture is appended to
// its recording. One instance, created on first use (Frm_progress::instance()); callers
// show and hide it. It is a loaded window of the form registry while it exists.
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <string>

class QLabel;
class QProgressBar;

namespace kestrune {

class Frm_progress : public QWidget {
    Q_OBJECT
public:
    // The one progress window, created (hidden) on first use.
    static Frm_progress& instance();
    // True when the window exists now (without creating it).
    static bool exists();

    // Shows the text (which may hold a line break) in Text_caption and redraws at once.
    void Set_Caption(const std::string& capt);
    // Sets the bar when perc lies within its range (0 to 100); other values change nothing.
    void Set_Percent(int16_t perc);
    // Shrinks the caption's font from 14 points until the text fits 0.9 of its width.
    void Adapt_Font();

    QLabel* Text_caption() const { return caption_; }
    QProgressBar* ProgressBar1() const { return bar_; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    Frm_progress();
    ~Frm_progress() override;
    QLabel* caption_ = nullptr;
    QProgressBar* bar_ = nullptr;
};

// The progress window one command shows, for that command's later steps. Events run during
// the command's waits, and the operator may close the window then: from that moment on the
// steps change nothing, and none of them opens a new progress window.
class Progress_Shown {
public:
    // Takes the progress window (created on first use).
    Progress_Shown();
    // The window while it is still the open progress window, else nullptr.
    Frm_progress* window() const;
    void Set_Caption(const std::string& capt);
    void Set_Percent(int16_t perc);
    void show();
    void hide();

private:
    QPointer<Frm_progress> window_;
};

}  // namespace kestrune
