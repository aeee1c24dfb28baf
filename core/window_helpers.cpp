#include "core/window_helpers.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>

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

// Refuses a box of its window the shortcut keys of that window's commands: the box would
// take the key for itself (a shortcut override), and the command would not run.
class Shortcut_Keeper : public QObject {
public:
    explicit Shortcut_Keeper(QWidget* window) : QObject(window), window_(window) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::ShortcutOverride || watched == window_) return false;
        auto* box = qobject_cast<QWidget*>(watched);
        if (!box || box->window() != window_) return false;
        auto* key = static_cast<QKeyEvent*>(e);
        const QKeySequence pressed(key->keyCombination());
        for (const QAction* a : window_->findChildren<QAction*>()) {
            if (!a->isEnabled() || a->shortcuts().isEmpty()) continue;
            if (a->shortcuts().contains(pressed)) {
                e->ignore();  // the shortcut map goes on to the command
                return true;
            }
        }
        return false;
    }

private:
    QWidget* window_;
};

}  // namespace

void Keep_Window_Shortcuts(QWidget* window) {
    if (!window || !QCoreApplication::instance()) return;
    QCoreApplication::instance()->installEventFilter(new Shortcut_Keeper(window->window()));
}

int Twips_To_Px(double twips) { return static_cast<int>(std::lround(twips / 15.0)); }
double Px_To_Twips(int px) { return px * 15.0; }

bool Close_Button_Greyed(const QWidget* w) { return w && guard_of(w) != nullptr; }

Window_Watch::Window_Watch(QWidget* window) : window_(window), watched_(window != nullptr) {
    if (!window) return;
    window->installEventFilter(this);
    // A close while the watch lives hides the window; the deletion it would ask for is asked
    // for when the watch ends. (An outer watch on the same window does it already.)
    if (window->testAttribute(Qt::WA_DeleteOnClose)) {
        delete_on_close_ = true;
        window->setAttribute(Qt::WA_DeleteOnClose, false);
    }
}

Window_Watch::~Window_Watch() {
    if (!window_) return;
    window_->removeEventFilter(this);
    if (!delete_on_close_) return;
    // Asked for from here, the deletion runs when events are next processed at a shallower
    // level than this, that is once the command's caller has returned.
    if (gone())
        window_->deleteLater();
    else
        window_->setAttribute(Qt::WA_DeleteOnClose, true);
}

bool Window_Watch::gone() const {
    if (!watched_) return false;
    return !window_ || (close_seen_ && !window_->isVisible());
}

bool Window_Watch::eventFilter(QObject* watched, QEvent* e) {
    // Whether the close is accepted shows afterwards: an accepted one hides the window.
    if (watched == window_ && e->type() == QEvent::Close) close_seen_ = true;
    return QObject::eventFilter(watched, e);
}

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

// ---- Keeping windows on the screen -------------------------------------------------------

namespace {

std::vector<QRect>& screen_override() {
    static std::vector<QRect> screens;
    return screens;
}

// Frame allowance for a window the window system has not framed yet.
const QMargins kFrame_Allowance(4, 30, 4, 4);

bool platform_draws_frames() {
    const QString p = QGuiApplication::platformName();
    return p != QLatin1String("offscreen") && p != QLatin1String("minimal");
}

// Distance from a point to a rectangle (0 inside).
int64_t distance2(const QRect& r, const QPoint& p) {
    const int64_t dx = p.x() < r.left() ? r.left() - p.x() : (p.x() > r.right() ? p.x() - r.right() : 0);
    const int64_t dy = p.y() < r.top() ? r.top() - p.y() : (p.y() > r.bottom() ? p.y() - r.bottom() : 0);
    return dx * dx + dy * dy;
}

// The screen for a frame whose top left is at: the one holding the title bar's middle, else
// the nearest.
QRect screen_for_frame(const QPoint& at, int frame_width) {
    const std::vector<QRect> screens = Available_Screens();
    if (screens.empty()) return QRect(0, 0, 1280, 800);
    const QPoint title(at.x() + std::max(1, std::min(frame_width, 400)) / 2, at.y() + 8);
    const QRect* best = &screens.front();
    int64_t best_d = std::numeric_limits<int64_t>::max();
    for (const QRect& r : screens) {
        const int64_t d = distance2(r, title);
        if (d < best_d) {
            best_d = d;
            best = &r;
        }
    }
    return *best;
}

// The frame around a top-level window as the window system reports it; none before it has
// framed the window (and none where it draws no frames).
QMargins measured_frame(const QWidget* win) {
    const QRect frame = win->frameGeometry(), client = win->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

int clamp_into(int pos, int size, int lo, int room) {
    if (size >= room) return lo;
    return std::clamp(pos, lo, lo + room - size);
}

// Once the window system frames a window that was placed before it was framed, the frame it
// was given is looked at until it settles: a window manager that took the place asked for as
// the client area's (one that framed the window where it stood, or a request still on its way
// while it framed the window) puts the title bar above the screen's top edge, and such a frame
// is brought back onto the screen.
class Frame_Watch : public QObject {
public:
    explicit Frame_Watch(QWidget* w) : QObject(w), window_(w) {
        setObjectName(QStringLiteral("kestrune_frame_watch"));
        timer_.setInterval(kLook_Ms);
        connect(&timer_, &QTimer::timeout, this, &Frame_Watch::look);
        w->installEventFilter(this);
    }
    // Looks now when the window is shown, else from when it is shown next.
    void start() {
        armed_ = !window_->isVisible();
        if (armed_) {
            timer_.stop();
            return;
        }
        looks_ = 0;
        still_ = 0;
        last_ = QRect();
        timer_.start();
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show && armed_) start();
        return false;
    }

private:
    // How often the frame is looked at, for how many looks at most, and for how many looks in
    // a row it must stay where it is to count as settled.
    static constexpr int kLook_Ms = 50, kMost_Looks = 200, kSettled_Looks = 10;

    void look() {
        QWidget* w = window_;
        if (++looks_ > kMost_Looks) {
            timer_.stop();
            return;
        }
        if (!w->isVisible() || measured_frame(w).isNull()) return;  // not framed yet
        const QRect f = w->frameGeometry();
        if (!screen_for_frame(f.topLeft(), f.width()).contains(f)) {
            Keep_On_Screen(w);
            still_ = 0;
        } else if (f == last_) {
            if (++still_ >= kSettled_Looks) timer_.stop();
        } else {
            still_ = 0;
        }
        last_ = f;
    }

    QWidget* window_;
    QTimer timer_;
    bool armed_ = false;
    int looks_ = 0, still_ = 0;
    QRect last_;
};

void watch_framing(QWidget* win) {
    auto* watch = win->findChild<Frame_Watch*>(QStringLiteral("kestrune_frame_watch"), Qt::FindDirectChildrenOnly);
    if (!watch) watch = new Frame_Watch(win);
    watch->start();
}

class On_Screen_Keeper : public QObject {
public:
    explicit On_Screen_Keeper(QWidget* w) : QObject(w) { setObjectName(QStringLiteral("kestrune_on_screen")); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show) {
            auto* w = static_cast<QWidget*>(o);
            if (w->isWindow()) {
                if (w->testAttribute(Qt::WA_Moved)) {
                    Keep_On_Screen(w);
                } else {
                    const QRect room = Primary_Screen_Rect();
                    const QMargins m = Window_Frame_Margins(w);
                    const QSize frame = w->size().grownBy(m);
                    Place_On_Screen(w, QPoint(room.x() + (room.width() - frame.width()) / 2,
                                              room.y() + (room.height() - frame.height()) / 2));
                }
            }
        } else if (e->type() == QEvent::Resize) {
            // Shown, then resized before the window system framed it (its content grew as it
            // was filled): a resize gives the window system the place for the client area,
            // which would put the title bar above it, so the frame is placed again.
            auto* w = static_cast<QWidget*>(o);
            if (w->isWindow() && w->isVisible() && platform_draws_frames() && measured_frame(w).isNull())
                Keep_On_Screen(w);
        }
        return false;
    }
};

}  // namespace

std::vector<QRect> Available_Screens() {
    if (!screen_override().empty()) return screen_override();
    std::vector<QRect> screens;
    if (QScreen* p = QGuiApplication::primaryScreen()) screens.push_back(p->availableGeometry());
    for (QScreen* s : QGuiApplication::screens())
        if (s != QGuiApplication::primaryScreen()) screens.push_back(s->availableGeometry());
    return screens;
}

void Override_Screens(std::vector<QRect> available) { screen_override() = std::move(available); }

QRect Primary_Screen_Rect() {
    const std::vector<QRect> screens = Available_Screens();
    return screens.empty() ? QRect(0, 0, 1280, 800) : screens.front();
}

QRect Available_Screen_Rect(const QPoint& at) {
    const std::vector<QRect> screens = Available_Screens();
    if (screens.empty()) return QRect(0, 0, 1280, 800);
    for (const QRect& r : screens)
        if (r.contains(at)) return r;
    return screens.front();
}

QRect Available_Screen_Rect(const QWidget* w) {
    if (!w) return Available_Screen_Rect(QPoint());
    const QWidget* win = w->window();
    return screen_for_frame(win->pos(), win->frameGeometry().width());
}

QMargins Window_Frame_Margins(const QWidget* w) {
    if (!w) return {};
    const QWidget* win = w->window();
    const QMargins measured = measured_frame(win);
    if (!measured.isNull() || !platform_draws_frames()) return measured;
    if (win->windowFlags() & Qt::FramelessWindowHint) return {};
    return kFrame_Allowance;
}

QSize Client_Room(const QWidget* w) {
    const QRect room = Available_Screen_Rect(w);
    const QMargins m = Window_Frame_Margins(w);
    return QSize(std::max(1, room.width() - m.left() - m.right()), std::max(1, room.height() - m.top() - m.bottom()));
}

bool Desktop_Sizes_Windows() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

QPoint Place_On_Screen(QWidget* w, const QPoint& wanted) {
    if (!w) return wanted;
    QWidget* win = w->window();
    // A window not given a size yet takes the size showing it would give it, now: placed at
    // its real size, and not resized once made, which would make the window system take the
    // place for the client area and put the title bar above it, off a screen's top edge.
    if (!win->testAttribute(Qt::WA_WState_Created) && !win->testAttribute(Qt::WA_Resized)) win->adjustSize();
    const QMargins m = Window_Frame_Margins(win);
    const QRect room = screen_for_frame(wanted, win->width() + m.left() + m.right());
    // Larger than the screen: smaller where the window allows it.
    const int max_w = room.width() - m.left() - m.right(), max_h = room.height() - m.top() - m.bottom();
    if (win->width() > max_w || win->height() > max_h)
        win->resize(std::max(std::min(win->width(), max_w), win->minimumWidth()),
                    std::max(std::min(win->height(), max_h), win->minimumHeight()));
    const int frame_w = win->width() + m.left() + m.right();
    const int frame_h = win->height() + m.top() + m.bottom();
    const QPoint at(clamp_into(wanted.x(), frame_w, room.left(), room.width()),
                    clamp_into(wanted.y(), frame_h, room.top(), room.height()));
    win->move(at);
    // A window made that the window system has not framed yet (a window resized from its own
    // show event, before it reaches the screen) is given the place of its frame: a resize once
    // made gives the window system the place for the client area, which puts the title bar
    // above it, off a screen's top edge.
    if (measured_frame(win).isNull()) {
        if (win->testAttribute(Qt::WA_WState_Created) && win->windowHandle()) win->windowHandle()->setFramePosition(at);
        if (platform_draws_frames()) watch_framing(win);
    }
    // Where the window system reports the frame already, it is checked where it went.
    const QRect f = win->frameGeometry();
    if (f.width() <= room.width() && f.height() <= room.height()) {
        const int dx = f.left() < room.left() ? room.left() - f.left() : std::min(0, room.right() - f.right());
        const int dy = f.top() < room.top() ? room.top() - f.top() : std::min(0, room.bottom() - f.bottom());
        if (dx != 0 || dy != 0) win->move(win->pos() + QPoint(dx, dy));
    }
    return win->pos();
}

void Keep_On_Screen(QWidget* w) {
    if (!w) return;
    Place_On_Screen(w, w->window()->pos());
}

void Keep_On_Screen_When_Shown(QWidget* w) {
    if (!w) return;
    QWidget* win = w->window();
    if (win->findChild<On_Screen_Keeper*>(QStringLiteral("kestrune_on_screen"), Qt::FindDirectChildrenOnly)) return;
    win->installEventFilter(new On_Screen_Keeper(win));
}

void Place_Beside(QWidget* other, const QWidget* w) {
    if (!other || !w) return;
    QWidget* o = other->window();
    const QWidget* win = w->window();
    const QRect room = Available_Screen_Rect(win);
    const QRect frame = win->frameGeometry();
    const QMargins m = Window_Frame_Margins(o);
    const int ow = o->width() + m.left() + m.right();
    int x = frame.right() + 1;
    if (x + ow > room.right() + 1) x = frame.left() - ow;
    if (x < room.left()) x = room.right() + 1 - ow;
    Place_On_Screen(o, QPoint(x, frame.top()));
    o->raise();
}

void Limit_Characters(QLineEdit* box, int max_chars) {
    // Room for max_chars characters of two units each; the cut below keeps the count.
    box->setMaxLength(2 * max_chars);
    QObject::connect(box, &QLineEdit::textChanged, box, [box, max_chars](const QString& text) {
        if (text.size() <= max_chars) return;
        qsizetype at = 0;
        for (int n = 0; n < max_chars && at < text.size(); ++n)
            at += text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate() ? 2 : 1;
        if (at < text.size()) box->setText(text.left(at));
    });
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
