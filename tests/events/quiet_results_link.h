#pragma once
// A race window's face to the results window that answers nothing: for tests of the
// results window on its own (its print, its page).
#include <string>

#include "events/form_kest_results.h"

namespace kestrune::ktest {

struct Quiet_Results_Link : Results_Link {
    cls_VideoFile_handler* Viewed_Recording() override { return nullptr; }
    void Display_Result_Array() override {}
    void Load_Result_Array() override {}
    void Sort_Result_Array() override {}
    void Clear_all_Results() override {}
    void GoTo_Box(int) override {}
    void GoTo_rank(int) override {}
    void Goto_SplitTime(int) override {}
    void Set_Print_Dog_Name(const std::string&) override {}
    int Result_Box(int r) override { return r; }
    void Focus_Slider() override {}
    bool Print_Dialog_Wanted() override { return false; }
};

}  // namespace kestrune::ktest
