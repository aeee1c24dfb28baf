#pragma once
// An independent writer of raw recording bytes for tests: the 32016-byte header block
// and fixed-size frame slots, laid down byte by byte. Every field a reader checks can be
// made to lie, so tests can build damaged and hostile recordings as well as good ones.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"

namespace kestrune::ktest {

// One frame slot as it will be stored.
struct Zk3Slot {
    int32_t capture_mill = 0;
    int32_t capture_delta = 0;
    int32_t capture_local = 0;
    int32_t quality = 80;
    std::vector<uint8_t> jpeg;  // the stream copied to the start of the slot's JPEG room

    // Lies a damaged file may tell.
    std::string start_tag = "RGBS";
    std::optional<int32_t> jpeg_size;      // stored JPEG_size; default jpeg.size()
    int16_t dims = 1;                      // stored dimension count of the data array
    std::optional<int32_t> element_count;  // stored element count; default the room N
    int32_t lower_bound = 1;
    uint8_t fill = 0;  // the byte that fills the room after the stream
};

// A whole recording.
struct Zk3Recording {
    int width = 64;
    int height = 48;
    bool interlaced = true;
    bool rotated = false;
    int fps = 25;
    int quality = 80;
    int32_t room = 0;  // N, the JPEG room of a slot; 0: the largest stream rounded up
    std::vector<Zk3Slot> frame_slots;

    // Header values; unset ones follow from the slots.
    std::optional<std::string> num_frames;   // text of num_frames
    std::optional<std::string> sample_size;  // text of RGB_sample_size
    std::optional<std::string> image_size;   // text of RGB_image_size
    std::string fourcc = "IJL";
    std::string codec = "Intel";
    std::string spare1 = "0000";
    std::string num_segments = "1";
    std::string comment = "0000";
    std::string comp_name = "TESTPC";
    std::string heat_start_mill = "0";

    // Header block lies.
    std::optional<int32_t> header_len;  // stored Header_Len; default 32016
    std::optional<int32_t> xml_len;     // stored XML_Len; default the text's length
    std::optional<std::string> xml;     // the header text in place of the built one
    bool with_rgb_section = true;
    bool with_file_section = true;

    // Cut the file to this many bytes (after the layout is built).
    std::optional<size_t> truncate_to;
};

// The header text the writer stores (unless `xml` replaces it).
std::string zk3_header_text(const Zk3Recording& rec);

// The room N the writer uses for rec.
int32_t zk3_room(const Zk3Recording& rec);

// The complete file bytes.
std::vector<uint8_t> zk3_bytes(const Zk3Recording& rec);

// Writes the bytes to path; returns the number of bytes written.
size_t write_zk3(const std::string& path, const Zk3Recording& rec);

// A baseline JPEG of w x h in which every pixel has the colour (r, g, b), except that
// the top half is darker, so an image turned by 90 degrees differs from the upright one.
std::vector<uint8_t> make_test_jpeg(int w, int h, uint8_t r, uint8_t g, uint8_t b, int quality = 90);

// A recording of `frames` good slots, each a different grey, ticks `step` ms apart from
// `first_tick`, local time from `first_local`.
Zk3Recording make_zk3_recording(int frames, int width = 64, int height = 48, int32_t first_tick = 5000,
                                int32_t step = 40, int32_t first_local = 36000000);

}  // namespace kestrune::ktest
