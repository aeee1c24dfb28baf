#pragma once
// Reading a dog-name import file: heat by heat, the dogs of each box.
//
//     Start 7
//     Alpha          <- box 1
//                    <- box 2 stays as it is
//     Charlie        <- box 3
//
// A line holding "Start" (exact case, anywhere) begins a heat; its number is the digits
// after "Start", blanks skipped. Every other line is the next box of that heat; the line
// without its leading and trailing blanks is the dog's name, and an empty line leaves the
// box as it is. The file may be UTF-8 or Windows-1252, with CR LF, LF or CR line ends.
//
// The whole file is read before anything is stored, so a file with an error changes
// nothing. Errors name the line: a heat line without a number or with a number outside 1
// to 100, a name before any heat line, a name for a ninth box.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

struct Import_Step {
    enum class Kind { Heat, Name } kind = Kind::Heat;
    int32_t heat = 0;
    int32_t box = 0;      // names only: 1 to 8
    std::string name;     // names only: UTF-8, never empty
};

struct Import_Result {
    std::vector<Import_Step> steps;   // in file order
    std::optional<std::string> error; // the format error, naming its line
    int32_t error_line = 0;           // 1-based
    int32_t names() const;            // name steps
};

Import_Result Parse_Import(std::string_view bytes);

// The bytes as UTF-8: kept when they are UTF-8 already (a leading byte-order mark is
// dropped), else read as Windows-1252.
std::string Import_Text_To_Utf8(std::string_view bytes);

}  // namespace kestrune
