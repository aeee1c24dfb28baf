#pragma once
// Sealed header areas: a header rewritten in place that a crash can tear is told from a
// whole one, and restored.
//
// A header area is the front of a file that holds the header: a fixed prefix (tags and
// lengths, with the text length at a known offset), the 8-bit text after it, and free
// room up to the end of the area that readers of the format never look at (they take the
// text's length, or stop at its first zero byte). Two records go into that free room:
//
//   primary seal, `pad` zero bytes after the text:
//     "KSP1", generation (32-bit), CRC-32 of generation and primary bytes (32-bit)
//   copy, at the end of the area:
//     the primary bytes (prefix and text) once more, then
//     "KSC1", generation, length of the copied bytes, CRC-32 of generation and copy
//
// A rewrite stores the copy first and flushes it, then the primary with its seal and
// flushes it, and never lets either write reach the other's bytes; so a crash in either
// write leaves at least one of them whole. Reading picks the primary when it is whole and
// not older than the copy, else the copy; a primary whose seal fails with no whole copy
// is torn. An area with neither record (written before seals, or by a program that fills
// the free room with zeros) is read as it always was.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestrune::seal {

// Where the parts of a header area lie.
struct Area_Form {
    int32_t prefix;      // bytes before the text
    int32_t len_offset;  // offset of the 32-bit text length inside the prefix
    int32_t pad;         // zero bytes between the text and the primary seal
};

constexpr int32_t kSealSize = 12;     // "KSP1", generation, CRC
constexpr int32_t kTrailerSize = 16;  // "KSC1", generation, length, CRC

uint32_t crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);

enum class Pick {
    Plain,      // no whole seal or copy: the area as it is (older files)
    Sealed,     // the primary, whole
    From_Copy,  // the primary is torn or older: the copy holds the header
    Torn,       // the primary's seal fails and no whole copy is there
};

struct Picked {
    Pick kind = Pick::Plain;
    std::vector<uint8_t> primary;  // prefix and text to use (empty for Plain and Torn)
    uint32_t generation = 0;       // the highest generation found in the area
    // A whole copy newer than the seal that stands after the primary's text (whole or
    // not): a rewrite was cut off after its copy was written, before that seal was.
    bool copy_newer = false;
};

// Reads a header area of `end` bytes.
Picked pick(std::span<const uint8_t> area, const Area_Form& form);

// The writes that store `primary` (prefix and text) into an area whose bytes are now
// `old_area`: first `copy` at `copy_at` (empty when the area has no room for a copy apart
// from both the old and the new primary), then `main` at offset 0. Without a copy, `main`
// covers the whole area and the caller first clears the old copy's trailer
// (`trailer_at`, kTrailerSize bytes) and flushes.
struct Writes {
    std::vector<uint8_t> copy;
    int64_t copy_at = 0;
    std::vector<uint8_t> main;
    int64_t trailer_at = 0;
};
Writes plan(std::span<const uint8_t> old_area, const Area_Form& form, std::span<const uint8_t> primary,
            uint32_t generation);

// The write that puts a whole copy back as the primary, leaving the copy as it is.
std::vector<uint8_t> restore_main(std::span<const uint8_t> area, const Area_Form& form,
                                  std::span<const uint8_t> primary, uint32_t generation);

// The bytes [0, end) of an open file; zeros past its end.
std::vector<uint8_t> read_area(int fd, int64_t end);

// Stores `primary` into the area of an open file whose bytes are now `old_area`, in the
// order that leaves a whole header at every point: a primary older than its copy or
// torn is first put back from the copy; then the new copy (with `tail`, bytes that follow
// the area, when given) is written and flushed; then the new primary, flushed.
void store(int fd, std::vector<uint8_t> old_area, const Area_Form& form, std::span<const uint8_t> primary,
           std::span<const uint8_t> tail = {});

}  // namespace kestrune::seal
