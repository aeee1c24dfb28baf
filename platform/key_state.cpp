/*
 * Keeps a record of which virtual keys and mouse buttons are down by watching every event the
 * application delivers. instance() makes one tracker, parents it to the QCoreApplication and
 * installs it as an application-wide event filter. eventFilter maps each Qt key through vkey_of
 * into a 256-bit set and takes mouse buttons and modifiers from mouse events. It forgets every
 * held key when the application is deactivated. Num Lock starts from the keyboard LED in sysfs and
 * then flips on each fresh press the filter sees.
 */
#include "platform/key_state.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

namespace kestrune {

namespace {
// A QPointer turns null when the tracker is destroyed along with its application, so instance()
// then makes a new one instead of returning a dangling pointer.
QPointer<KeyTracker> g_tracker;
}

KeyTracker::KeyTracker() : num_lock_(read_num_lock_led()) {}

KeyTracker* KeyTracker::instance() {
    if (!g_tracker) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return nullptr;
        g_tracker = new KeyTracker();
        // The parent ties the tracker's lifetime to the application, so nothing else deletes it.
        g_tracker->setParent(app);
        app->installEventFilter(g_tracker);
    }
    return g_tracker;
}

// Codes outside 1..255 read as up instead of indexing past the bitset; 0, vkey_of's "no code",
// never counts as down.
bool KeyTracker::is_down(int vkey) const { return vkey > 0 && vkey < 256 && down_.test(size_t(vkey)); }

// Only 1..128 is scanned, so F1 (112) can be reported but NumLock (144) and Scroll (145) never
// are; with Shift (16) and A (65) down the result is 16.
int KeyTracker::first_down() const {
    for (int k = 1; k <= 128; ++k)
        if (down_.test(size_t(k))) return k;
    return 0;
}

void KeyTracker::release_all() { down_.reset(); }

void KeyTracker::set(int vkey, bool down) {
    // Out-of-range codes, including the 0 of unmapped keys, are ignored, so callers can pass any
    // vkey_of result unchecked.
    if (vkey > 0 && vkey < 256) down_.set(size_t(vkey), down);
}

// Mouse events carry the modifier state, so Shift, Control and Menu are brought back in step at
// each mouse event even when a modifier's key event was not seen.
void KeyTracker::sync_modifiers(Qt::KeyboardModifiers m) {
    set(vk::Shift, m.testFlag(Qt::ShiftModifier));
    set(vk::Control, m.testFlag(Qt::ControlModifier));
    set(vk::Menu, m.testFlag(Qt::AltModifier));
}

int KeyTracker::vkey_of(int k, bool keypad) {
    // Keypad digits arrive with the same Key_0..Key_9 codes as the main row, so they are tested
    // before the shared mapping; keypad 7 gives 96 + 7 = 103.
    if (keypad && k >= Qt::Key_0 && k <= Qt::Key_9) return vk::Numpad0 + (k - Qt::Key_0);
    if (keypad) {
        switch (k) {
        case Qt::Key_Asterisk: return vk::Multiply;
        case Qt::Key_Plus: return vk::Add;
        case Qt::Key_Minus: return vk::Subtract;
        case Qt::Key_Period:
        case Qt::Key_Comma: return vk::Decimal;
        case Qt::Key_Slash: return vk::Divide;
        default: break;
        }
    }
    // Key_A is 65 in both schemes, and digits likewise, so these pass through unchanged.
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return k;  // same codes
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return k;
    // Both F-key ranges are contiguous: Key_F5 gives 112 + 4 = 116.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return vk::F1 + (k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Backspace: return vk::Back;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return vk::Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return vk::Return;
    case Qt::Key_Shift: return vk::Shift;
    case Qt::Key_Control: return vk::Control;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return vk::Menu;
    case Qt::Key_Pause: return vk::Pause;
    case Qt::Key_CapsLock: return vk::Capital;
    case Qt::Key_Escape: return vk::Escape;
    case Qt::Key_Space: return vk::Space;
    case Qt::Key_PageUp: return vk::Prior;
    case Qt::Key_PageDown: return vk::Next;
    case Qt::Key_End: return vk::End;
    case Qt::Key_Home: return vk::Home;
    case Qt::Key_Left: return vk::Left;
    case Qt::Key_Up: return vk::Up;
    case Qt::Key_Right: return vk::Right;
    case Qt::Key_Down: return vk::Down;
    case Qt::Key_Insert: return vk::Insert;
    case Qt::Key_Delete: return vk::Delete;
    case Qt::Key_NumLock: return vk::NumLock;
    case Qt::Key_ScrollLock: return vk::Scroll;
    default: return 0;
    }
}

bool KeyTracker::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* ke = static_cast<QKeyEvent*>(event);
        const bool press = event->type() == QEvent::KeyPress;
        // Auto-repeat releases are skipped so a held key stays down between repeats; repeat
        // presses only set the bit again.
        if (!press && ke->isAutoRepeat()) break;
        const int code = vkey_of(ke->key(), ke->modifiers().testFlag(Qt::KeypadModifier));
        // One key event reaches the filter once per object it is offered to; only the
        // first change counts (a held Num Lock must toggle once).
        if (code == vk::NumLock && press && !is_down(vk::NumLock)) num_lock_ = !num_lock_;
        set(code, press);
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(event);
        // buttons() is the set held after the event, so a release clears its own bit and a press
        // sets it; each event restates all five buttons.
        const Qt::MouseButtons b = me->buttons();
        set(vk::LButton, b.testFlag(Qt::LeftButton));
        set(vk::RButton, b.testFlag(Qt::RightButton));
        set(vk::MButton, b.testFlag(Qt::MiddleButton));
        set(vk::XButton1, b.testFlag(Qt::XButton1));
        set(vk::XButton2, b.testFlag(Qt::XButton2));
        sync_modifiers(me->modifiers());
        break;
    }
    case QEvent::ApplicationDeactivate:
        // Releases that happen while another application has the focus never arrive here, so held
        // keys would otherwise stay down.
        release_all();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// Any LED under /sys/class/leds whose name contains "numlock" with a brightness above zero means
// on; no such LED or no readable file gives false.
bool read_num_lock_led() {
    QDir leds(QStringLiteral("/sys/class/leds"));
    const QStringList names = leds.entryList({QStringLiteral("*numlock*")}, QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QString& n : names) {
        QFile f(leds.filePath(n) + QStringLiteral("/brightness"));
        if (f.open(QIODevice::ReadOnly) && f.readAll().trimmed().toInt() > 0) return true;
    }
    return false;
}

}  // namespace kestrune
