// Older multi-stream recording files for tests: see multi_stream_writer.h.
#include "tests/support/multi_stream_writer.h"

#include <algorithm>
#include <cstring>

namespace kestrune::ktest {

namespace {

// Writes v least significant byte first into the four bytes already present at `at`; for example
// 100005 (0x000186A5) is written as A5 86 01 00.
void put32_at(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = static_cast<uint8_t>(v >> (8 * i));
}
void put16_at(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Copies at most four characters: a shorter tag leaves the remaining bytes as they were (zero
// here), and a longer one is cut to four.
void put_tag(std::vector<uint8_t>& b, size_t at, const std::string& tag) {
    for (size_t i = 0; i < 4 && i < tag.size(); ++i) b[at + i] = static_cast<uint8_t>(tag[i]);
}
// Appends every frame group after group and stream after stream, with no length or padding between
// them, so the frames begin at the buffer's current end.
void append_groups(std::vector<uint8_t>& b, const Frame_Groups& groups) {
    for (const auto& g : groups)
        for (const auto& fr : g) b.insert(b.end(), fr.begin(), fr.end());
}

}  // namespace

std::string Multi_Stream_Header_Text(int frames, int streams, bool rotated) {
    const std::string nl = "\r\n";
    std::string t = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>" + nl + "<ZKX_header>" + nl + "<file_data>" + nl;
    t += "<num_frames>" + std::to_string(frames) + "</num_frames>" + nl;
    t += "<num_streams>" + std::to_string(streams) + "</num_streams>" + nl;
    for (int s = 1; s <= streams; ++s) {
        t += "<stream_header id=\"" + std::to_string(s) + "\">" + nl;
        t += "<b_stream_active>t</b_stream_active>" + nl;
        t += std::string("<b_stream_rotated>") + (rotated ? "t" : "f") + "</b_stream_rotated>" + nl;
        t += "<camera_pos>" + std::to_string(s) + "</camera_pos>" + nl;
        t += "<sel_start>000</sel_start>" + nl;
        t += "<selrect_top>0</selrect_top><selrect_bottom>576</selrect_bottom>" + nl;
        t += "<selrect_left>0</selrect_left><selrect_right>720</selrect_right>" + nl;
        t += "</stream_header>" + nl;
    }
    t += "</file_data>" + nl + "<RGB_data>" + nl + "<RGB_fps>25</RGB_fps>" + nl + "</RGB_data>" + nl +
         "</ZKX_header>" + nl;
    return t;
}

std::vector<uint8_t> Build_Zkx(const Zkx_File& f) {
    const size_t text_end = 20 + f.header_text.size();
    // The buffer takes the larger of the record plus the text and header_len, so a header_len
    // shorter than the text never cuts the text; the frames then begin after the text instead.
    // With header_len 100005 and a 500-byte text, the text ends at 520, zeros fill up to 100004
    // and the frames begin at 100005.
    std::vector<uint8_t> b(std::max<size_t>(text_end, static_cast<size_t>(f.header_len)), 0);
    put_tag(b, 0, f.tag);
    put32_at(b, 4, static_cast<uint32_t>(f.header_len));
    // stated_text_len is written even when it differs from the text actually copied, so a test can
    // state a wrong length.
    put32_at(b, 12, static_cast<uint32_t>(f.stated_text_len.value_or(static_cast<int32_t>(f.header_text.size()))));
    std::memcpy(b.data() + 20, f.header_text.data(), f.header_text.size());
    append_groups(b, f.groups);
    return b;
}

std::vector<uint8_t> Build_Sdv(const Sdv_File& f) {
    // A negative data_offset counts as 0 for sizing but is still written raw, and the frames never
    // begin before 23356, even when the stated offset is smaller.
    std::vector<uint8_t> b(std::max<size_t>(23356, static_cast<size_t>(std::max(f.data_offset, 0))), 0);
    put_tag(b, 0, f.tag);
    put32_at(b, 4, static_cast<uint32_t>(f.data_offset));
    put32_at(b, 28, static_cast<uint32_t>(f.streams));
    // Any negative frame count is replaced by the number of groups.
    put32_at(b, 32, static_cast<uint32_t>(f.frames >= 0 ? f.frames : static_cast<int32_t>(f.groups.size())));
    // The int16 values keep their bit pattern in the cast, so -1 is written as FF FF.
    put16_at(b, 80, static_cast<uint16_t>(f.model_flag));
    put16_at(b, 3630, static_cast<uint16_t>(f.selection_start));
    put16_at(b, 3632, static_cast<uint16_t>(f.selection_end));
    append_groups(b, f.groups);
    return b;
}

}  // namespace kestrune::ktest
