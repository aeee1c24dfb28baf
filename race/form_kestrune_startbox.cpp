// The start box: the interface kit's events and the display of its state.
#include <string>

#include "core/globals.h"
#include "platform/clock.h"
#include "platform/kit/interface_kit.h"
#include "race/form_kestrune.h"

namespace kestrune {

void Form_Kestrune::Build_startbox_controls() {}

void Form_Kestrune::Connect_Phidget_Events() {
    if (!obj_Phidget) return;
    connect(obj_Phidget.get(), &kit::InterfaceKit::attached, this, [this] { obj_Phidget_OnAttach(); });
    connect(obj_Phidget.get(), &kit::InterfaceKit::detached, this, [this] { obj_Phidget_OnDetach(); });
    connect(obj_Phidget.get(), &kit::InterfaceKit::inputChanged, this,
            [this](int index, bool state) { obj_Phidget_OnInputChange(index, state); });
}

void Form_Kestrune::obj_Phidget_OnAttach() {
    Trap_Proc("obj_Phidget_OnAttach", [&] {
        g_Phidget_Serial = std::to_string(obj_Phidget->SerialNumber());
        m_Phidget_Attached = true;
        Check_Attached();
    });
}

void Form_Kestrune::obj_Phidget_OnDetach() {
    Trap_Proc("obj_Phidget_OnDetach", [&] {
        m_Phidget_Attached = false;
        Check_Attached();
    });
}

void Form_Kestrune::obj_Phidget_OnInputChange(int, bool) {
    if (tick_diff(clock().tick(), uint32_t(g_Checks_Done_Mill)) < 1000) return;
}

void Form_Kestrune::Check_Attached() {}

}  // namespace kestrune
