/*
 * Picks a kit backend from the environment and ties every live InterfaceKit to the single
 * process-wide VirtualStartBox. Each kit registers with the box in its constructor and leaves it
 * in its destructor. The box calls back into the kits' private post_* methods when it is plugged,
 * unplugged or an input flips. Reads such as IsAttached and InputState look at the box directly,
 * but every signal goes through a queued call, so state is current at once while events arrive on
 * a later pass of the event loop. A kit sees the box only after Open, and an observer on the box
 * lets a panel follow each change.
 */
#include "platform/kit/interface_kit.h"

#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/number_text.h"

namespace kestrune::kit {

namespace {

constexpr int32_t kDefaultSerial = 112233;

constexpr const char* kVersionText =
    "Phidget COM Library 2.1.8 - Phidget21 - Version 2.1.8 - Kestrune virtual interface kit";
constexpr const char* kWrongVersionText =
    "Phidget COM Library 2.1.6 - Phidget21 - Version 2.1.6 - Kestrune virtual interface kit";

// Throws KitError for an index outside [0, count); with index 8 and count 8 the message reads
// "input index 8 is outside 0..7".
void check_index(int index, int count, const char* what) {
    if (index < 0 || index >= count)
        throw KitError(std::string(what) + " index " + std::to_string(index) + " is outside 0.." +
                       std::to_string(count - 1));
}

// Accepts only a whole number in 0..INT32_MAX, so a fraction such as "5.5" or a negative value
// throws and the cast on return cannot truncate.
int32_t serial_from_environment() {
    const char* s = std::getenv("KESTRUNE_KIT_SERIAL");
    if (!s || !*s) return kDefaultSerial;
    int64_t v = 0;
    if (Read_Number_Text(s, 0, INT32_MAX, v, Fraction::Refuse) != Number_Read::Ok)
        throw KitError(std::string("KESTRUNE_KIT_SERIAL \"") + s + "\" is not a serial number");
    return int32_t(v);
}

}  // namespace

// An unset or empty KESTRUNE_KIT means the virtual backend; names must match exactly, so a
// different case or surrounding blanks make it throw.
Backend backend_from_environment() {
    const char* e = std::getenv("KESTRUNE_KIT");
    const std::string v = e ? e : "";
    if (v.empty() || v == "virtual") return Backend::Virtual;
    if (v == "unplugged") return Backend::Unplugged;
    if (v == "absent") return Backend::Absent;
    if (v == "wrong-version") return Backend::WrongVersion;
    throw KitError("KESTRUNE_KIT \"" + v + "\" is not one of virtual, unplugged, absent, wrong-version");
}

// Absent is refused before the serial is checked, so when both settings are wrong the missing
// library is what gets reported.
std::unique_ptr<InterfaceKit> InterfaceKit::create(QObject* parent) {
    const Backend b = backend_from_environment();
    if (b == Backend::Absent) throw KitError("the interface-kit library is not installed");
    serial_from_environment();  // a wrong serial is refused here, not at attach
    return std::unique_ptr<InterfaceKit>(new InterfaceKit(b, parent));
}

// Registering here lets the box reach the kit from plug, unplug and set_input even before Open;
// wants_box keeps an unopened kit from getting events.
InterfaceKit::InterfaceKit(Backend b, QObject* parent) : QObject(parent), backend_(b) {
    virtual_start_box().add_kit(this);
}

InterfaceKit::~InterfaceKit() { virtual_start_box().remove_kit(this); }

// WrongVersion reports the other release's text here and otherwise attaches like Virtual, though
// Open shows the panel only for Virtual.
std::string InterfaceKit::LibraryVersion() const {
    return backend_ == Backend::WrongVersion ? kWrongVersionText : kVersionText;
}

std::string InterfaceKit::DeviceName() const { return "Phidget InterfaceKit 8/8/8 (virtual start box)"; }

std::string InterfaceKit::DeviceType() const { return "PhidgetInterfaceKit"; }

void InterfaceKit::Open(int serial) {
    // Only the first call records the wanted serial; a later Open with another serial is ignored.
    if (open_) return;
    open_ = true;
    wanted_serial_ = serial;
    // An unplugged backend is marked open but never attaches, because wants_box stays false for
    // it.
    if (backend_ == Backend::Unplugged) return;
    if (backend_ == Backend::Virtual && std::getenv("KESTRUNE_KIT_PANEL") &&
        std::strcmp(std::getenv("KESTRUNE_KIT_PANEL"), "1") == 0)
        show_virtual_panel();
    // If the box is unplugged or has another serial, nothing is posted now; a later plug() posts
    // the attach once the kit wants the box.
    if (virtual_start_box().plugged() && wants_box()) post_attach();
}

// An open kit of a present library that looks for any kit or for the box's serial.
bool InterfaceKit::wants_box() const {
    return open_ && backend_ != Backend::Unplugged &&
           (wanted_serial_ == 0 || wanted_serial_ == virtual_start_box().serial());
}

// Worked out on each call, so it follows plug and unplug at once, before the queued attached or
// detached signal arrives.
bool InterfaceKit::IsAttached() const { return wants_box() && virtual_start_box().plugged(); }

int32_t InterfaceKit::SerialNumber() const {
    // last_serial_ is written only by post_attach, so it stays 0 until the first attach and keeps
    // that serial after a detach.
    return IsAttached() ? virtual_start_box().serial() : last_serial_;
}

bool InterfaceKit::InputState(int index) const {
    check_index(index, kInputCount, "input");
    // While detached this reads false even when the box's input is on.
    return IsAttached() && virtual_start_box().input(index);
}

bool InterfaceKit::OutputState(int index) const {
    check_index(index, kOutputCount, "output");
    // Not gated on attach: outputs live in the shared box, so any kit reads the last state any kit
    // set.
    return virtual_start_box().output(index);
}

void InterfaceKit::SetOutputState(int index, bool on) {
    check_index(index, kOutputCount, "output");
    // Dropped without error while detached, leaving the box's output as it was.
    if (!IsAttached()) return;
    virtual_start_box().set_output(index, on);
}

void InterfaceKit::post_attach() {
    last_serial_ = virtual_start_box().serial();
    // The inputs as they are at the attach: a change after it is queued as its own event.
    std::array<bool, kInputCount> on{};
    for (int i = 0; i < kInputCount; ++i) on[size_t(i)] = virtual_start_box().input(i);
    // The call is queued even when made on the GUI thread, so attached() is emitted only when the
    // event loop next runs; with this as the context, the call is dropped if the kit is deleted
    // first.
    QMetaObject::invokeMethod(
        this,
        [this, on] {
            if (!IsAttached()) return;  // pulled again before the event ran
            emit attached();
            // Only inputs that were on at the snapshot are replayed, each as a change to true;
            // inputs that were off send nothing.
            for (int i = 0; i < kInputCount; ++i)
                if (on[size_t(i)]) emit inputChanged(i, true);
        },
        Qt::QueuedConnection);
}

void InterfaceKit::post_detach() {
    // Emitted without an attach check, so after an unplug and a quick replug the kit gets
    // detached() and then the attach events, in that order.
    QMetaObject::invokeMethod(this, [this] { emit detached(); }, Qt::QueuedConnection);
}

void InterfaceKit::post_input(int index, bool state) {
    // The state is captured at the moment of the change, so each flip is delivered in order even
    // if the input has changed again since.
    QMetaObject::invokeMethod(this, [this, index, state] { emit inputChanged(index, state); },
                              Qt::QueuedConnection);
}

// ---- The virtual start box --------------------------------------------------------------

VirtualStartBox& virtual_start_box() {
    // Built once, on first use; reset() then reads the serial from the environment instead of
    // keeping the field's default.
    static VirtualStartBox box = [] {
        VirtualStartBox b;
        b.reset();
        return b;
    }();
    return box;
}

void VirtualStartBox::reset() {
    plugged_ = true;
    inputs_.fill(false);
    outputs_.fill(false);
    try {
        serial_ = serial_from_environment();
    } catch (const KitError&) {
        serial_ = kDefaultSerial;  // create() reports the bad setting
    }
    // reset posts no attach, detach or input events to the kits; only the observer hears of it.
    changed();
}

void VirtualStartBox::plug() {
    // A repeated plug does nothing, so no kit gets a second attach.
    if (plugged_) return;
    plugged_ = true;
    for (InterfaceKit* k : kits_)
        if (k->wants_box()) k->post_attach();
    changed();
}

void VirtualStartBox::unplug() {
    // A repeated unplug does nothing, and a kit that never attached, such as one wanting another
    // serial, gets no detach.
    if (!plugged_) return;
    plugged_ = false;
    for (InterfaceKit* k : kits_)
        if (k->wants_box()) k->post_detach();
    changed();
}

bool VirtualStartBox::input(int index) const {
    check_index(index, kInputCount, "input");
    return inputs_[size_t(index)];
}

void VirtualStartBox::set_input(int index, bool on) {
    check_index(index, kInputCount, "input");
    // Setting an input to its present state posts nothing and does not call the observer.
    if (inputs_[size_t(index)] == on) return;
    inputs_[size_t(index)] = on;
    // While unplugged, the new state is only stored; if it is on, a later plug replays it through
    // post_attach.
    if (plugged_)
        for (InterfaceKit* k : kits_)
            if (k->IsAttached()) k->post_input(index, on);
    changed();
}

bool VirtualStartBox::output(int index) const {
    check_index(index, kOutputCount, "output");
    return outputs_[size_t(index)];
}

void VirtualStartBox::set_output(int index, bool on) {
    check_index(index, kOutputCount, "output");
    // Outputs post no kit events; only the observer sees the change, for example the panel lamp
    // for output 0.
    if (outputs_[size_t(index)] == on) return;
    outputs_[size_t(index)] = on;
    changed();
}

void VirtualStartBox::add_kit(InterfaceKit* k) { kits_.push_back(k); }

void VirtualStartBox::remove_kit(InterfaceKit* k) {
    // Erase-remove drops every copy of the pointer, and removing a kit that is not listed does
    // nothing.
    kits_.erase(std::remove(kits_.begin(), kits_.end(), k), kits_.end());
}

void VirtualStartBox::changed() {
    // observer_ stays empty until a panel sets one, so changes made before that go unreported.
    if (observer_) observer_();
}

}  // namespace kestrune::kit
