#pragma once
// The application-wide key tracker: an event filter on the application that follows key
// presses and releases, modifier states and mouse buttons, so the key-state tests work on
// every window platform (offscreen included) without asking the window system.
#include <QObject>
#include <bitset>
#include <cstdint>

namespace kestrune {

// Virtual-key codes of the key-state tests.
namespace vk {
constexpr int LButton = 1, RButton = 2, Cancel = 3, MButton = 4, XButton1 = 5, XButton2 = 6;
constexpr int Back = 8, Tab = 9, Return = 13, Shift = 16, Control = 17, Menu = 18, Pause = 19,
              Capital = 20, Escape = 27, Space = 32, Prior = 33, Next = 34, End = 35, Home = 36,
              Left = 37, Up = 38, Right = 39, Down = 40, Insert = 45, Delete = 46,
              Numpad0 = 96, Multiply = 106, Add = 107, Subtract = 109, Decimal = 110,
              Divide = 111, F1 = 112, NumLock = 144, Scroll = 145;
}  // namespace vk

class KeyTracker : public QObject {
    Q_OBJECT
public:
    // The tracker of the running application, installed on first use (needs a
    // QCoreApplication; without one every key reads as up).
    static KeyTracker* instance();

    bool is_down(int vkey) const;
    // Lowest code from 1 to 128 that is down, 0 when none.
    int first_down() const;
    bool num_lock_on() const { return num_lock_; }
    void set_num_lock(bool on) { num_lock_ = on; }
    // Forgets every held key (the application lost the focus).
    void release_all();

    // The virtual-key code of a Qt key (0 when it has none); keypad keys map to the
    // numeric-pad codes when `keypad` is set.
    static int vkey_of(int qt_key, bool keypad);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyTracker();
    void set(int vkey, bool down);
    void sync_modifiers(Qt::KeyboardModifiers m);
    std::bitset<256> down_;
    bool num_lock_ = false;
};

// Num Lock's state as the keyboard LEDs show it (sysfs), false when unknown.
bool read_num_lock_led();

}  // namespace kestrune
