#include "race/compensations.h"

#include "core/globals.h"
#include "core/settings.h"
#include "header/xml_text.h"

namespace kestrune {

int32_t Delay_From_Text(const std::string& text) {
    return int32_t(xmltext::parse_number(text, INT32_MIN, INT32_MAX));
}

void Load_Compensations_From_Settings() {
    g_Split_Compensation = Delay_From_Text(
        Read_INI("Settings", "split_compensation", g_ini_File_Path, kDefaultSplitCompensation));
    g_Goal_Compensation = Delay_From_Text(
        Read_INI("Settings", "goal_compensation", g_ini_File_Path, kDefaultGoalCompensation));
    g_Box_Delay = Delay_From_Text(Read_INI("Settings", "box_delay", g_ini_File_Path, kDefaultBoxDelay));
}

}  // namespace kestrune
