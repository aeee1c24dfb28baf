#pragma once
// The interface kit the start box is wired to: eight digital inputs, eight digital outputs,
// a serial number and a library version text. The backend is chosen by KESTRUNE_KIT at
// every create():
//   "virtual" (default)  the kit attaches at Open to the program's virtual start box, which
//                        tests drive through virtual_start_box() (and the operator through
//                        the small "Virtual start box" panel when KESTRUNE_KIT_PANEL=1);
//                        serial number from KESTRUNE_KIT_SERIAL (default 112233), read when
//                        the box is first used and at every reset()
//   "unplugged"          the library is present but no kit ever attaches
//   "absent"             the library is missing: create() throws KitError
//   "wrong-version"      like "virtual" but with the version text of another release
// Any other value of KESTRUNE_KIT, or a serial that is not a whole number, makes create()
// throw KitError with the reason.
//
// Events are Qt signals of the kit object, always delivered by a queued call on the GUI
// thread (so they arrive when the event loop runs, e.g. while the program pumps messages):
// attached(), detached(), inputChanged(index, state). After every attach, one
// inputChanged(i, true) follows for each input i that is on.
#include <QObject>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrune::kit {

class KitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int kInputCount = 8;
inline constexpr int kOutputCount = 8;

enum class Backend { Virtual, Unplugged, Absent, WrongVersion };
// The backend named by KESTRUNE_KIT; throws KitError on an unknown name.
Backend backend_from_environment();

class InterfaceKit : public QObject {
    Q_OBJECT
public:
    // Creates a kit object of the configured backend; throws KitError when the library is
    // absent or the configuration is wrong.
    static std::unique_ptr<InterfaceKit> create(QObject* parent = nullptr);
    ~InterfaceKit() override;

    Backend backend() const { return backend_; }
    // The library version text. Present backends of the right release contain both
    // "Phidget COM Library 2.1.8" and "Phidget21 - Version 2.1.8".
    std::string LibraryVersion() const;
    // Identification texts of the kit (for traces).
    std::string DeviceName() const;
    std::string DeviceType() const;

    // Starts looking for the kit (the argument is the serial wanted, 0 = any). The attach
    // event and the inputs that are on follow as queued events. A second Open does nothing.
    void Open(int serial = 0);
    bool IsOpen() const { return open_; }
    bool IsAttached() const;
    // Serial number of the attached kit (of the last attached one when detached; 0 before).
    int32_t SerialNumber() const;
    // Present state of an input / output. While detached the inputs read false and the
    // outputs their last state. An index outside 0..7 throws KitError.
    bool InputState(int index) const;
    bool OutputState(int index) const;
    // Sets an output; ignored while detached (the output keeps its last state).
    void SetOutputState(int index, bool on);

signals:
    void attached();
    void detached();
    void inputChanged(int index, bool state);

private:
    explicit InterfaceKit(Backend b, QObject* parent);
    friend class VirtualStartBox;
    void post_attach();
    void post_detach();
    void post_input(int index, bool state);

    bool wants_box() const;

    Backend backend_;
    bool open_ = false;
    int wanted_serial_ = 0;
    int32_t last_serial_ = 0;
};

// The one virtual start box every virtual kit attaches to. Changes are seen at once by
// IsAttached / InputState, and reach each open kit as queued events.
class VirtualStartBox {
public:
    bool plugged() const { return plugged_; }
    void plug();    // attach events (then the inputs that are on) to every open kit
    void unplug();  // detach events
    int32_t serial() const { return serial_; }
    void set_serial(int32_t s) { serial_ = s; }
    bool input(int index) const;
    // Changes an input; an input-change event reaches every attached kit when the state
    // really changes.
    void set_input(int index, bool on);
    bool output(int index) const;
    void set_output(int index, bool on);  // used by the kits
    // Plugged, all inputs and outputs off, serial from KESTRUNE_KIT_SERIAL; the panel, if
    // shown, follows.
    void reset();

    // Kits register while they live.
    void add_kit(InterfaceKit* k);
    void remove_kit(InterfaceKit* k);

    // Called after every change (the panel listens here).
    void set_observer(std::function<void()> f) { observer_ = std::move(f); }

private:
    void changed();
    bool plugged_ = true;
    int32_t serial_ = 112233;
    std::array<bool, kInputCount> inputs_{};
    std::array<bool, kOutputCount> outputs_{};
    std::vector<InterfaceKit*> kits_;
    std::function<void()> observer_;
};

VirtualStartBox& virtual_start_box();

// Shows the "Virtual start box" panel (done by the first Open of a virtual kit when
// KESTRUNE_KIT_PANEL=1).
void show_virtual_panel();

}  // namespace kestrune::kit
