/*
 * Stores one box click's goal or split values into the recording's header document, and clears all
 * stored results. Each change runs inside all_or_nothing, which saves the header's XML text and
 * puts it back if any setter throws. Write_Header_Or_Restore then rewrites the header in the file.
 * Two switches map each no-time kind to its stored code and its caption.
 */
#include "race/time_setting.h"

#include "core/errors.h"
#include "recording/video_file_handler.h"

namespace kestrune {

// No_Rank shares 888888 with No_Time; only DNF and DSQ get codes of their own.
int32_t No_Time_Code(No_Time_Kind kind) {
    switch (kind) {
        case No_Time_Kind::DNF: return 888886;
        case No_Time_Kind::DSQ: return 888887;
        case No_Time_Kind::No_Rank:
        case No_Time_Kind::No_Time: break;
    }
    return 888888;
}

const char* No_Time_Caption(No_Time_Kind kind) {
    switch (kind) {
        case No_Time_Kind::DNF: return "DNF";
        case No_Time_Kind::DSQ: return "DSQ";
        case No_Time_Kind::No_Rank: return "No Rnk";
        case No_Time_Kind::No_Time: break;
    }
    return "No Time";
}

namespace {

// Runs the changes of the header document; on any error puts the document back as it was
// and passes the error on.
template <class F>
void all_or_nothing(cls_VideoFile_handler& file, F&& change) {
    Cls_XML_header& doc = file.Header();
    // The whole document is kept as text, so a setter failing midway cannot leave some boxes or
    // values changed.
    const std::string before = doc.XML_string();
    try {
        change();
    } catch (...) {
        doc.XML_string(before);
        // The error is passed on after the restore, so the caller still sees it and the file is
        // never written.
        throw;
    }
}

}  // namespace

bool Store_Time_Click(cls_VideoFile_handler& file, const Time_Click& c) {
    // The box is checked before any change, so a bad box touches neither the document nor the
    // file.
    if (c.box < 1 || c.box > 6) Raise(err::SubscriptRange, "Subscript out of range");
    all_or_nothing(file, [&] {
        // A split click sets only the split time and split frame; the goal values stay.
        if (c.split) {
            file.Kest_Heat_time(c.box, true, c.time);
            file.Kest_split_frame(c.box, c.image);
            return;
        }
        file.Kest_Heat_time(c.box, false, c.no_time ? No_Time_Code(*c.no_time) : c.time);
        file.Kest_heat_frame(c.box, c.image);
        file.Kest_Heat_Click_Time(c.box, c.click_tick);
        file.Kest_dead_heat(c.box, c.dead_heat);
    });
    return Write_Header_Or_Restore(file);
}

bool Clear_Stored_Results(cls_VideoFile_handler& file) {
    all_or_nothing(file, [&] {
        // All eight box records are reset, while the click check allows only 1 to 6; split frames
        // are not touched.
        for (int16_t box = 1; box <= 8; ++box) {
            file.Kest_heat_frame(box, 0);
            file.Kest_Heat_time(box, false, 0);
            file.Kest_Heat_time(box, true, 0);
            file.Kest_Heat_Click_Time(box, 0);
            file.Kest_dead_heat(box, false);
        }
    });
    return Write_Header_Or_Restore(file);
}

}  // namespace kestrune
