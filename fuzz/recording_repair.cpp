// Fuzz target: any bytes opened as a writable recording, where the open may repair the file
// from what it finds in it (whole slots past the header's count counted in the header, a
// header cut off while it was written put back from its copy). Nothing may crash, hang or
// allocate without bound, and what the open leaves must be a recording:
//   - the file never grows;
//   - once opened, its header block is whole (a seal, where it has one, holds) and parses
//     as a header document with its sections;
//   - the frames counted (by the open, and by a header it rewrote) are never more than the
//     whole slots the file holds;
//   - a second open changes no byte.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "header/xml_header.h"
#include "recording/header_seal.h"
#include "recording/video_file_handler.h"
#include "recording/zk3_format.h"
#include "tests/support/fuzz_program.h"

using namespace kestrune;

namespace {

// The recording's layout, from its format: a 32016-byte header block (its 32-bit text
// length at offset 8, the 8-bit text from offset 12, at most 32000 bytes), then slots of
// S bytes, S being the JPEG room N plus 58.
constexpr size_t kHeaderBlock = 32016;
constexpr size_t kTextAt = 12;
constexpr size_t kTextRoom = 32000;
constexpr int64_t kSlotOverhead = 58;

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "recording repair: %s\n", what);
    std::abort();
}

// What the header block of `file` counts and sizes, read as a header document; nothing
// when the block is not there or its text is not a header document with its sections.
struct Stored_Header {
    int32_t frames = 0;
    int64_t slot_size = 0;  // RGB_sample_size, or the JPEG room plus 58 where that is 0
};
std::optional<Stored_Header> stored_header(const std::vector<uint8_t>& file) {
    if (file.size() < kHeaderBlock) return std::nullopt;
    const int32_t length = static_cast<int32_t>(uint32_t(file[8]) | uint32_t(file[9]) << 8 |
                                                uint32_t(file[10]) << 16 | uint32_t(file[11]) << 24);
    if (length < 1 || static_cast<size_t>(length) > kTextRoom) return std::nullopt;
    // The text ends at its length, or at its first zero byte before that.
    std::string text;
    for (size_t i = 0; i < static_cast<size_t>(length) && file[kTextAt + i] != 0; ++i)
        text += static_cast<char>(file[kTextAt + i]);
    Cls_XML_header h;
    h.XML_string(text);
    if (!h.Has_XML()) return std::nullopt;
    const pugi::xml_node root = h.DOM().child("ZKX_header");
    if (!root || !root.child("file_data") || !root.child("RGB_data")) return std::nullopt;
    Stored_Header s;
    try {
        s.frames = h.G_Frames_no();
        s.slot_size = h.RGB_Sample_Size();
        if (s.slot_size == 0) s.slot_size = int64_t{h.RGB_Image_size()} + kSlotOverhead;
    } catch (const RuntimeError&) {
        return std::nullopt;
    }
    return s;
}

// The whole slots of size S that follow the header block in a file of `size` bytes.
int64_t whole_slots(size_t size, int64_t slot_size) {
    if (slot_size <= kSlotOverhead || size < kHeaderBlock) return 0;
    return static_cast<int64_t>(size - kHeaderBlock) / slot_size;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)fuzz::program<fuzz::Fuzz_Program>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Fuzz_Program& env = fuzz::program<fuzz::Fuzz_Program>();
    const std::string path = env.folder + "/repair.zk3";
    fuzz::write_all(path, data, size);
    cls_VideoFile_handler& h = *env.handler;

    const bool opened = h.Open_File(path);
    const int32_t counted = opened ? h.num_Frames() : 0;
    const int32_t found_in_header = opened ? h.Num_Header_RGB_frames() : 0;
    h.Close_File();
    env.prompter.clear();

    const std::vector<uint8_t> after = fuzz::read_all(path);
    if (after.size() > size) fault("the open made the file grow");
    if (opened) {
        zk3::HeaderBytes block{};
        if (after.size() >= block.size()) std::copy_n(after.begin(), block.size(), block.begin());
        const seal::Pick kind = seal::pick(zk3::header_area(block), zk3::kHeaderArea).kind;
        if (kind == seal::Pick::From_Copy || kind == seal::Pick::Torn) fault("the open left a torn header");
        const std::optional<Stored_Header> header = stored_header(after);
        if (!header) fault("the header the open left does not parse");
        const int64_t whole = whole_slots(after.size(), header->slot_size);
        if (counted > whole) fault("the open counts more frames than the file holds whole slots");
        // A count the open wrote is never past the slots; one it left as it found is the
        // file's own (a cut-off file is told, not rewritten).
        if (header->frames > whole && header->frames != found_in_header)
            fault("the header counts more frames than the file holds whole slots");
    }

    (void)h.Open_File(path);
    h.Close_File();
    env.prompter.clear();
    if (!fuzz::file_holds(path, after.data(), after.size())) fault("a second open changed the file");
    return 0;
}
