#pragma once
// Busy_Guard: keeps a handler from running inside itself. A handler that may pump events
// (a message box, a sleep, a long save) can be entered again from the loop it pumps; the
// guard lets the inner call see that and return:
//
//     void Form::Timer_tick() {
//         kestrune::Busy_Guard g(m_In_Timer);
//         if (!g.entered()) return;   // already running further up the stack
//         ...
//     }
//
// The flag is set while the guard lives and given back its earlier value on every way out,
// exceptions included. A guard that did not enter leaves the flag alone.
namespace kestrune {

class Busy_Guard {
public:
    explicit Busy_Guard(bool& flag) : flag_(flag), entered_(!flag) {
        if (entered_) flag_ = true;
    }
    ~Busy_Guard() {
        if (entered_) flag_ = false;
    }
    Busy_Guard(const Busy_Guard&) = delete;
    Busy_Guard& operator=(const Busy_Guard&) = delete;

    // True when the flag was clear at construction (this call owns it).
    bool entered() const { return entered_; }

private:
    bool& flag_;
    bool entered_;
};

}  // namespace kestrune
