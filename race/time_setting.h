#pragma once
// Storing a dog's time into the header of the recording on show: the goal or split time of
// one box click with its frame, click tick, dead-heat mark or no-time code, and the clearing
// of every stored result. Each change sets all of its header values or none, then rewrites
// the header in the file.
#include <cstdint>
#include <optional>
#include <string>

namespace kestrune {

class cls_VideoFile_handler;

// The no-time modifier's choice, as its button caption shows it.
enum class No_Time_Kind { No_Time, DNF, DSQ, No_Rank };
// The code stored for it: 888888 no time and no rank, 888886 DNF, 888887 DSQ.
int32_t No_Time_Code(No_Time_Kind kind);
// Its caption: "No Time", "DNF", "DSQ", "No Rnk".
const char* No_Time_Caption(No_Time_Kind kind);

// One click of a box button.
struct Time_Click {
    int16_t box = 0;           // 1 to 6
    int32_t time = 0;          // the heat time to store (ms)
    bool split = false;        // store the split time and frame instead of the goal values
    int32_t image = 0;         // slider value (frame or field) of the image shown
    int32_t click_tick = 0;    // goal: the tick of the click
    bool dead_heat = false;    // goal: mark the box as tying with the dog above
    std::optional<No_Time_Kind> no_time;  // goal: store this code in place of the time
};

// The values a click stores: goal time (or the code), frame, click tick and dead-heat mark;
// or split time and split frame. Raises "Subscript out of range" for a box outside 1 to 6,
// and passes on any error of the header; on an error the header document is as it was and
// the file is not written. Then the header is rewritten in the file: true when it was; when
// the rewrite fails (the write reports it) the document is put back to what the file holds
// and the result is false.
bool Store_Time_Click(cls_VideoFile_handler& file, const Time_Click& click);

// Every box record (1 to 8): goal and split time, goal frame and click tick 0, dead-heat
// mark False; the split frames stay. All or nothing as above, then the header is rewritten
// (false, with the document as the file holds it, when that fails).
bool Clear_Stored_Results(cls_VideoFile_handler& file);

}  // namespace kestrune
