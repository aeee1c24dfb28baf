/*
 * Holds the six-row result array of a heat and turns it into ranks and texts. Load_Result_Array
 * fills the rows from the recording's header in box order, and Sort_Result_Array puts them into
 * rank order. Competition_Ranks and Result_Texts must then get the sorted rows, because ranks come
 * from row positions. Results_To_Show joins those texts with the heat's titles for the results
 * window. Result_Rows is one static array shared by every caller of Result.
 */
#include "race/result_array.h"

#include <utility>

#include "core/errors.h"
#include "core/time_helpers.h"
#include "platform/clock.h"
#include "recording/video_file_handler.h"

namespace kestrune {

Result_Array& Result_Rows() {
    // Made on first use and shared by every caller.
    static Result_Array rows;
    return rows;
}

Result_Type& Result(int i) {
    if (i < 1 || i > kResult_Rows) Raise(err::SubscriptRange, "Subscript out of range");
    return Result_Rows()[static_cast<size_t>(i - 1)];
}

void Load_Result_Array(Result_Array& rows, cls_VideoFile_handler& file) {
    for (int i = 1; i <= kResult_Rows; ++i) {
        const auto box = static_cast<int16_t>(i);
        Result_Type r;
        r.Box = box;
        r.Time = file.Kest_Heat_time(box, false);
        r.Split = file.Kest_Heat_time(box, true);
        r.Name = file.Kest_Dog_name(box);
        r.Click_Time = file.Kest_Heat_Click_Time(box);
        r.Dead_heat = file.Kest_dead_heat(box);
        // A stored 0 becomes 999999, above every code, so unset rows sort last.
        if (r.Time == 0) r.Time = kTime_Unset;
        if (r.Split == 0) r.Split = kTime_Unset;
        rows[static_cast<size_t>(i - 1)] = std::move(r);
    }
}

namespace {
// Row a goes after row b.
bool after(const Result_Type& a, const Result_Type& b) {
    // The larger time goes later; codes are larger than any real time, so they follow in the order
    // DNF, DSQ, no time, unset.
    if (a.Time != b.Time) return a.Time > b.Time;
    // On equal times, a goes after b when tick_diff of a's click over b's is positive; equal
    // clicks give no swap, so such rows keep their order.
    return tick_diff(static_cast<uint32_t>(a.Click_Time), static_cast<uint32_t>(b.Click_Time)) > 0;
}
}  // namespace

void Sort_Result_Array(Result_Array& rows) {
    // Passes of neighbour swaps until one swaps nothing. Click ticks compared round the
    // 2^32 circle need not form an order, so the passes are bounded: as many as there are
    // rows always suffice for ticks of one heat.
    for (int pass = 0; pass < kResult_Rows; ++pass) {
        bool swapped = false;
        for (size_t j = 0; j + 1 < rows.size(); ++j) {
            if (after(rows[j], rows[j + 1])) {
                std::swap(rows[j], rows[j + 1]);
                swapped = true;
            }
        }
        if (!swapped) break;
    }
}

std::array<int, kResult_Rows> Competition_Ranks(const Result_Array& rows) {
    std::array<int, kResult_Rows> ranks{};
    // The rank of the last row without the dead-heat mark. It starts at 1, so a marked first row
    // ranks 1; marks false, true, false give 1, 1, 3.
    int shared = 1;
    for (int i = 1; i <= kResult_Rows; ++i) {
        const Result_Type& r = rows[static_cast<size_t>(i - 1)];
        int rank = i;
        if (r.Dead_heat)
            rank = shared;
        else
            shared = i;
        ranks[static_cast<size_t>(i - 1)] = Is_Coded_Time(r.Time) ? 0 : rank;
    }
    return ranks;
}

std::array<Result_Row_Texts, kResult_Rows> Result_Texts(const Result_Array& rows, int32_t box_delay) {
    std::array<Result_Row_Texts, kResult_Rows> out;
    const auto ranks = Competition_Ranks(rows);
    for (size_t i = 0; i < rows.size(); ++i) {
        const Result_Type& r = rows[i];
        Result_Row_Texts& t = out[i];
        t.circle = r.Dead_heat;
        t.rank = std::to_string(ranks[i]);
        // The box delay is added in 64 bits, so a time near the int32 limit cannot overflow.
        t.split = Is_Coded_Time(r.Split) ? "00,00" : Display_Mill_Time(int64_t{r.Split} + box_delay, true);
        if (!Is_Coded_Time(r.Time)) {
            t.time = Display_Mill_Time(int64_t{r.Time} + box_delay, true);
        } else {
            // A coded row shows dashes for time, split and rank; DSQ and DNF then overwrite only
            // the time.
            t.time = "---,---";
            t.split = "---,---";
            t.rank = "---";
        }
        if (r.Time == kTime_DSQ) t.time = "DSQ";
        if (r.Time == kTime_DNF) t.time = "DNF";
    }
    return out;
}

std::string Box_Delay_Text(int32_t box_delay) {
    // Zero and negative delays give an empty text, so the label is hidden.
    if (box_delay < 1) return "";
    return "Box delay = " + std::to_string(box_delay) + "ms";
}

Results_Shown Results_To_Show(const Result_Array& rows, const Heat_Titles& titles, int32_t box_delay) {
    Results_Shown shown;
    shown.event_name = titles.event_name;
    shown.heat_id = titles.heat_id;
    shown.heat_name = titles.heat_name;
    shown.started = "Started at: " + titles.start_date_time;
    const auto texts = Result_Texts(rows, box_delay);
    for (size_t i = 0; i < rows.size(); ++i) {
        Results_Shown::Row& r = shown.rows[i];
        r.rank = texts[i].rank;
        r.box = rows[i].Box;
        r.name = rows[i].Name;
        r.time = texts[i].time;
        r.split = texts[i].split;
        r.dead_heat_circle = texts[i].circle;
    }
    shown.box_delay = Box_Delay_Text(box_delay);
    return shown;
}

}  // namespace kestrune
