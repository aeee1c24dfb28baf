#pragma once
// A small, independent writer of the older multi-stream recording files, byte by byte from
// their published layouts, for tests:
//   - ".zk1" / ".zk2": the 20-byte record ("ZKX1", header length at 4, text length at 12),
//     the header text, zero bytes up to the header length, then the frame groups (one
//     144000-byte DV frame per stream, stream 1 first);
//   - ".sdv": the 23356-byte DV header record ("XQDV", data offset at 4, streams at 28,
//     frames at 32, model flag at 80, selection start and end at 3630 and 3632), zero bytes
//     up to the data offset, then the frame groups.
// Every field can be made to lie. The header text is typed here, not built by the program.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrune::ktest {

using Frame_Bytes = std::vector<uint8_t>;
// groups[i][s]: frame i + 1 of stream s + 1.
using Frame_Groups = std::vector<std::vector<Frame_Bytes>>;

// A header text with num_frames, num_streams and one stream record per stream (active,
// rotated as given, camera position s, selection rectangle 0,0 - 720,576).
std::string Multi_Stream_Header_Text(int frames, int streams, bool rotated = false);

struct Zkx_File {
    std::string header_text;
    int32_t header_len = 100005;              // where the frames begin
    std::optional<int32_t> stated_text_len;   // default: the text's length
    std::string tag = "ZKX1";
    Frame_Groups groups;
};
std::vector<uint8_t> Build_Zkx(const Zkx_File& f);

struct Sdv_File {
    int32_t data_offset = 23356;
    int32_t streams = 1;
    int32_t frames = -1;  // -1: the number of groups
    int16_t selection_start = 0, selection_end = 0;
    int16_t model_flag = 0;
    std::string tag = "XQDV";
    Frame_Groups groups;
};
std::vector<uint8_t> Build_Sdv(const Sdv_File& f);

}  // namespace kestrune::ktest
