#include "core/window_helpers.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "core/time_helpers.h"

namespace kestrune {

namespace {

const char* const kGuardName = "kestrune_close_guard";

// Refuses the close events that come from the window system while the close command is
// greyed.
class CloseGuard : public QObject {
public:
    explicit CloseGuard(QObject* parent) : QObject(parent) { setObjectName(kGuardName); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Close && e->spontaneous()) {
            e->ignore();
            return true;
        }
        return false;
    }
};

CloseGuard* guard_of(const QWidget* w) {
    return w->findChild<CloseGuard*>(kGuardName, Qt::FindDirectChildrenOnly);
}

// Changes window flags without moving, sizing or hiding the window for good.
void change_flags(QWidget* w, Qt::WindowFlags flags) {
    if (w->windowFlags() == flags) return;
    const bool visible = w->isVisible();
    const QRect geometry = w->geometry();
    w->setWindowFlags(flags);
    if (visible) {
        w->setGeometry(geometry);
        w->show();
    }
}

}  // namespace

int Twips_To_Px(double twips) { return static_cast<int>(std::lround(twips / 15.0)); }
double Px_To_Twips(int px) { return px * 15.0; }

bool Close_Button_Greyed(const QWidget* w) { return w && guard_of(w) != nullptr; }

int16_t EnableCloseButton(QWidget* w, bool enable) {
    if (!w) return -1;
    QWidget* win = w->window();
    CloseGuard* g = guard_of(win);
    if (!enable) {
        if (g) return 0;  // already greyed: nothing to change
        win->installEventFilter(new CloseGuard(win));
        change_flags(win, (win->windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                              ~Qt::WindowCloseButtonHint);
    } else {
        if (!g) return 0;  // not greyed: nothing to change
        win->removeEventFilter(g);
        delete g;
        change_flags(win, win->windowFlags() | Qt::WindowCloseButtonHint);
    }
    return 0;
}

void Set_TopMost(QWidget* w) {
    if (!w) return;
    QWidget* win = w->window();
    change_flags(win, win->windowFlags() | Qt::WindowStaysOnTopHint);
    if (win->isVisible()) win->raise();
}

double Get_Right_Edge(const QWidget* ctrl) { return ctrl ? ctrl->x() + ctrl->width() : 0.0; }
double Get_Bottom_Edge(const QWidget* ctrl) { return ctrl ? ctrl->y() + ctrl->height() : 0.0; }

int32_t Screen_Width_Px() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 0;
}

int32_t Screen_Height_Px() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 0;
}

void Print_Screen() {
    QPixmap picture;
    if (QWidget* w = QApplication::activeWindow())
        picture = w->grab();
    else if (QScreen* s = QGuiApplication::primaryScreen())
        picture = s->grabWindow(0);
    if (!picture.isNull()) QGuiApplication::clipboard()->setPixmap(picture);
    Do_Sleep(500, true);
}

Created_Font Create_Font(int16_t points, int16_t italic, int32_t angle, int32_t weight,
                         const std::string& face) {
    int dpi = 96;
    if (QScreen* s = QGuiApplication::primaryScreen()) dpi = static_cast<int>(std::lround(s->logicalDotsPerInchY()));
    // A multiply-divide that rounds half away from zero.
    const int64_t num = static_cast<int64_t>(points) * dpi;
    const int64_t height = (num >= 0 ? num + 36 : num - 36) / 72;
    Created_Font f;
    f.pixel_height = static_cast<int32_t>(-height);
    f.escapement = angle * 10;
    f.font = QFont(QString::fromStdString(face));
    f.font.setPixelSize(std::max<int>(1, static_cast<int>(std::llabs(height))));
    f.font.setItalic(italic != 0);
    f.font.setWeight(weight <= 0 ? QFont::Normal : static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    f.font.setUnderline(false);
    f.font.setStrikeOut(false);
    f.font.setStyleStrategy(QFont::PreferQuality);
    return f;
}

}  // namespace kestrune
