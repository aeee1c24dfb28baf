#pragma once
// What the results window shows of a heat: its titles and one row per rank. The race window
// composes it from the result array (race/result_array.h) and hands it over whole.
#include <array>
#include <cstdint>
#include <string>

namespace kestrune {

struct Results_Shown {
    std::string event_name;
    std::string heat_id;
    std::string heat_name;
    std::string started;    // "Started at: <date and time>"
    struct Row {
        std::string rank;   // "1" .. "6", or "---"
        int16_t box = 0;    // the box painted beside the rank (0: none)
        std::string name;
        std::string time;
        std::string split;
        bool dead_heat_circle = false;
        bool operator==(const Row&) const = default;
    };
    std::array<Row, 6> rows{};
    std::string box_delay;  // the box-delay line; empty: hidden
    bool operator==(const Results_Shown&) const = default;
};

}  // namespace kestrune
