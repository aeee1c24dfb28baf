#pragma once
// The result array of a heat: six rows, one per start box, loaded from the header of the
// recording on show, sorted into rank order and turned into the texts the results window
// shows. One ranking rule serves the window and the printed table.
#include <array>
#include <cstdint>
#include <string>

#include "events/results_shown.h"

namespace kestrune {

class cls_VideoFile_handler;

// Codes stored in place of a goal time, and the mark of a time not set.
inline constexpr int32_t kTime_DNF = 888886;     // did not finish
inline constexpr int32_t kTime_DSQ = 888887;     // disqualified
inline constexpr int32_t kTime_No_Time = 888888;  // no time, no rank
inline constexpr int32_t kTime_Unset = 999999;   // no time set (the recording holds 0)

// True for a time that is one of the codes or the unset mark (not a real time).
inline bool Is_Coded_Time(int32_t t) { return t >= kTime_DNF; }

// One row.
struct Result_Type {
    int16_t Box = 0;         // box number 1 to 6
    int32_t Time = 0;        // goal time in ms as stored (without the box delay), or a code
    int32_t Split = 0;       // split time in ms as stored, or kTime_Unset
    int32_t Click_Time = 0;  // tick of the click that set the goal time
    std::string Name;        // dog name
    bool Dead_heat = false;  // the goal time ties with the dog ranked above
    bool operator==(const Result_Type&) const = default;
};

inline constexpr int kResult_Rows = 6;
using Result_Array = std::array<Result_Type, kResult_Rows>;

// The program's result array; rows are numbered 1 to 6.
Result_Array& Result_Rows();
// Row i (1 to 6) of the program's result array; a row outside raises "Subscript out of range".
Result_Type& Result(int i);

// Row i holds box i, read from the header of the file object; a time or split of 0 becomes
// kTime_Unset.
void Load_Result_Array(Result_Array& rows, cls_VideoFile_handler& file);

// Rank order: ascending time (a negative time first); equal times by the earlier click (the
// click ticks compared as ticks, modulo 2^32); rows equal in both keep their order. The
// codes sort after every real time: DNF, DSQ, no time, unset. The dead-heat mark takes no
// part. Always ends, whatever the click ticks.
void Sort_Result_Array(Result_Array& rows);

// Competition ranks of sorted rows: a row shows its row number, a dead-heat row the rank of
// the nearest row above it without the mark (1 when there is none), so a tie of two at the
// top ranks 1, 1, 3. A coded row has no rank (0).
std::array<int, kResult_Rows> Competition_Ranks(const Result_Array& rows);

// What the results window shows in one row.
struct Result_Row_Texts {
    std::string rank;   // "1" .. "6", or "---" for a coded row
    std::string time;   // compact time + box delay, "DNF", "DSQ" or "---,---"
    std::string split;  // compact split + box delay, "00,00" with no split, "---,---" for a coded row
    bool circle = false;  // the dead-heat circle
    bool operator==(const Result_Row_Texts&) const = default;
};
std::array<Result_Row_Texts, kResult_Rows> Result_Texts(const Result_Array& rows, int32_t box_delay);

// "Box delay = 200ms"; empty when the delay is below 1 (the label is hidden).
std::string Box_Delay_Text(int32_t box_delay);

// What the results window shows: the heat's titles as the recording holds them, and the
// sorted rows' texts (Result_Texts) with each row's box and dog name.
struct Heat_Titles {
    std::string event_name, heat_id, heat_name, start_date_time;
};
Results_Shown Results_To_Show(const Result_Array& rows, const Heat_Titles& titles, int32_t box_delay);

}  // namespace kestrune
