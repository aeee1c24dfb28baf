/*
 * Holds two start-up probes of the interface-kit library, each of which creates a kit object and
 * drops it again. Verify_Phidgets checks that the library's version text contains both required
 * texts and prompts the operator on a mismatch. Check_For_Phidget records in the shared flag
 * m_Phidget_Present whether creation succeeded. Both catch every exception, so a library that
 * cannot be loaded ends as false rather than as an exception.
 */
#include "race/phidget_check.h"

#include <exception>

#include "core/errors.h"
#include "core/trace.h"
#include "platform/kit/interface_kit.h"
#include "platform/prompter.h"

namespace kestrune {

bool m_Phidget_Present = false;

bool Verify_Phidgets() {
    Trace("Verify_Phidgets, begin");
    try {
        std::unique_ptr<kit::InterfaceKit> kit = kit::InterfaceKit::create();
        const std::string v = kit->LibraryVersion();
        if (v.find(kKitLibraryText) != std::string::npos &&
            v.find(kKitVersionText) != std::string::npos) {
            // The kit is released before the trace, and on the mismatch path before the message
            // box, so no kit object stays alive while the prompt waits.
            kit.reset();
            Trace("Verify_Phidgets, Verify_Phidgets = True");
            return true;
        }
        kit.reset();
        prompter().message("Wrong Phidget versions found!\r\nThis Kestrune version needs version "
                           "2.1.8!\r\nFound version:\r\n" + v,
                           MsgButtons::OK);
        return false;
    } catch (...) {
        // The exception's line, number and description are only traced; the caller sees just
        // false.
        const ErrorReportArgs a = describe_current_exception();
        Trace("Phidgets error at line ", a.line, " Error number = ", a.number, " " + a.description);
        Trace("Verify_Phidgets, Verify_Phidgets = False");
        return false;
    }
}

void Check_For_Phidget() {
    try {
        std::unique_ptr<kit::InterfaceKit> kit = kit::InterfaceKit::create();
        m_Phidget_Present = true;
        Trace("*Check_for_Phidget OK = ", m_Phidget_Present, " ,version = ", kit->LibraryVersion());
    } catch (...) {
        Trace("*Check_For_Phidget_Error");
        // Cleared explicitly, so a failed probe overrides an earlier success.
        m_Phidget_Present = false;
    }
}

}  // namespace kestrune
