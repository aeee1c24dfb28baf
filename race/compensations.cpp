/*
 * Reads the three race delays from the settings file into the program-wide values, catching a bad
 * text of each delay on its own so that one fault cannot stop the others from being set.
 */
#include "race/compensations.h"

#include <exception>

#include "core/errors.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/trace.h"
#include "header/xml_text.h"

namespace kestrune {

int32_t Delay_From_Text(const std::string& text) {
    return int32_t(xmltext::parse_number(text, INT32_MIN, INT32_MAX));
}

void Load_Compensations_From_Settings() {
    std::exception_ptr first_fault;
    // Each delay on its own: a bad text gives that delay its default, never 0 and never the
    // value of another key.
    auto load = [&](int32_t& value, const char* key, const char* fallback) {
        // A missing key gives the fallback text itself.
        const std::string text = Read_INI("Settings", key, g_ini_File_Path, fallback);
        try {
            value = Delay_From_Text(text);
        } catch (const RuntimeError& e) {
            value = Delay_From_Text(fallback);
            Trace("*Load_Compensations: " + std::string(key) + " \"" + text + "\" is not a delay (" +
                  e.description() + "); its default " + fallback + " ms is used");
            // Only the first fault is kept and raised after all three assignments, so every delay
            // holds a value when the caller sees the error.
            if (!first_fault) first_fault = std::current_exception();
        }
    };
    load(g_Split_Compensation, "split_compensation", kDefaultSplitCompensation);
    load(g_Goal_Compensation, "goal_compensation", kDefaultGoalCompensation);
    load(g_Box_Delay, "box_delay", kDefaultBoxDelay);
    if (first_fault) std::rethrow_exception(first_fault);
}

}  // namespace kestrune
