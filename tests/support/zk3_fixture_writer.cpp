/*
 * Builds test recording files byte by byte. zk3_room chooses the JPEG room N of each slot, and
 * zk3_header_text builds the XML header text. zk3_bytes then lays down a fixed 32016-byte header
 * block followed by one slot of N+58 bytes per frame, and it honours every override the
 * Zk3Recording carries. write_zk3 stores those bytes on disk. make_test_jpeg and
 * make_zk3_recording supply good frames through libjpeg-turbo, each slot with its own grey and
 * evenly spaced ticks.
 */
#include "tests/support/zk3_fixture_writer.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kestrune::ktest {

namespace {

// The block is a 12-byte prefix (tag, Header_Len, XML_Len), then the 32000-byte text area, then a
// 4-byte end tag at 32012: 12 + 32000 + 4 = 32016.
constexpr int32_t kHeaderBlock = 32016;
constexpr int32_t kTextArea = 32000;

// Stores the value little-endian, lowest byte first, whatever the host order; negative values land
// as their two's complement bits.
void put32(std::vector<uint8_t>& b, size_t at, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(u >> (8 * i));
}
void put16(std::vector<uint8_t>& b, size_t at, int16_t v) {
    uint16_t u = static_cast<uint16_t>(v);
    b[at] = static_cast<uint8_t>(u);
    b[at + 1] = static_cast<uint8_t>(u >> 8);
}
// Always writes exactly four bytes: a shorter tag is padded with zeros and a longer one is cut
// after four characters.
void put_tag(std::vector<uint8_t>& b, size_t at, const std::string& tag) {
    for (size_t i = 0; i < 4; ++i) b[at + i] = i < tag.size() ? static_cast<uint8_t>(tag[i]) : 0;
}

// The text is appended without escaping, so a test can put markup-breaking characters into any
// element.
void element(std::string& s, const std::string& name, const std::string& text) {
    s += "<" + name + ">" + text + "</" + name + ">\r\n";
}

}  // namespace

// An explicit room above zero is used as given; otherwise the largest stream is rounded up past
// the next multiple of 1000, e.g. 2345 gives 3000, exactly 3000 gives 4000, and no slots gives
// 1000.
int32_t zk3_room(const Zk3Recording& rec) {
    if (rec.room > 0) return rec.room;
    size_t largest = 0;
    for (const auto& s : rec.frame_slots) largest = std::max(largest, s.jpeg.size());
    return static_cast<int32_t>((largest + 1000) / 1000 * 1000);
}

std::string zk3_header_text(const Zk3Recording& rec) {
    // A supplied text replaces everything, including both optional sections and the derived sizes.
    if (rec.xml) return *rec.xml;
    const int32_t n = zk3_room(rec);
    std::string s = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n"
                    "<!--XML file containing ZKX ZK3 header-->\r\n<ZKX_header>\r\n";
    if (rec.with_file_section) {
        s += "<file_data>\r\n";
        element(s, "my_filename", "C:\\races\\fixture.zk3");
        element(s, "update_program", "Kestrune_HDMI");
        element(s, "creation_date", "26-05-16 14:30:00");
        element(s, "update_date", "not updated");
        element(s, "last_capture_time", "0000");
        element(s, "num_streams", "1");
        element(s, "num_frames", rec.num_frames ? *rec.num_frames : std::to_string(rec.frame_slots.size()));
        element(s, "num_segments", rec.num_segments);
        element(s, "comp_name", rec.comp_name);
        element(s, "capture_property", "Kestrune test pattern / 64x48");
        element(s, "phidget_serial", "123456");
        element(s, "prog_id", "Kestrune_HDMI");
        element(s, "exe_name", "kestrune");
        element(s, "file_comment1", rec.comment);
        element(s, "hdr_spare1", rec.spare1);
        s += "</file_data>\r\n";
    }
    if (rec.with_rgb_section) {
        s += "<RGB_data>\r\n";
        element(s, "RGB_X", std::to_string(rec.width));
        element(s, "RGB_Y", std::to_string(rec.height));
        element(s, "RGB_image_size", rec.image_size ? *rec.image_size : std::to_string(n));
        element(s, "RGB_max_seen_size", "0000000");
        element(s, "RGB_comp_threshold", "0000000");
        element(s, "RGB_compressed_max_size", "0000000");
        element(s, "RGB_compressed_buffer_size", "0000000");
        element(s, "RGB_compressed_min_size", "99999999");
        // n + 58 is the same slot length zk3_bytes lays down, so header and layout agree unless
        // the test overrides the text.
        element(s, "RGB_sample_size", rec.sample_size ? *rec.sample_size : std::to_string(n + 58));
        element(s, "RGB_interlaced", rec.interlaced ? "True" : "False");
        element(s, "RGB_rotated", rec.rotated ? "t" : "f");
        element(s, "RGB_preview_on", "False");
        element(s, "RGB_fourcc", rec.fourcc);
        element(s, "RGB_JPEG_Codec", rec.codec);
        element(s, "RGB_fps", std::to_string(rec.fps));
        element(s, "RGB_JPEG_Quality", std::to_string(rec.quality));
        element(s, "RGB_JPEG_Quality_num_reduced", "0000");
        s += "</RGB_data>\r\n";
    }
    s += "<kestrune>\r\n";
    element(s, "kest_event", "Fixture Event");
    element(s, "kest_heat_ID", "1");
    element(s, "kest_heat_name", "Fixture Heat");
    element(s, "kest_heat_length", "480");
    element(s, "kest_start_PC_mill", rec.heat_start_mill);
    for (int box = 1; box <= 8; ++box) {
        s += "<box id=\"" + std::to_string(box) + "\">\r\n";
        element(s, "dog_name", "dog " + std::to_string(box));
        element(s, "dog_heat_time", "000000");
        element(s, "dog_dead_heat", "f");
        s += "</box>\r\n";
    }
    s += "</kestrune>\r\n</ZKX_header>\r\n";
    return s;
}

std::vector<uint8_t> zk3_bytes(const Zk3Recording& rec) {
    const std::string text = zk3_header_text(rec);
    const int32_t n = zk3_room(rec);
    // Each slot holds 54 bytes of fields, the room of n bytes, then the 4-byte end tag: 54 + n +
    // 4.
    const size_t slot = static_cast<size_t>(n) + 58;
    std::vector<uint8_t> b(kHeaderBlock + rec.frame_slots.size() * slot, 0);

    put_tag(b, 0, "ZKX3");
    put32(b, 4, rec.header_len.value_or(kHeaderBlock));
    put32(b, 8, rec.xml_len.value_or(static_cast<int32_t>(text.size())));
    // Text longer than the area is not copied; the area stays zero while XML_Len still states the
    // full length.
    if (text.size() <= static_cast<size_t>(kTextArea)) std::memcpy(&b[12], text.data(), text.size());
    put_tag(b, 32012, "ZKXX");

    size_t at = kHeaderBlock;
    for (const auto& s : rec.frame_slots) {
        // Only the real stream is checked against the room; a lying jpeg_size or element_count is
        // written as given.
        if (s.jpeg.size() > static_cast<size_t>(n)) throw std::invalid_argument("JPEG larger than the room");
        put_tag(b, at + 0, s.start_tag);
        put32(b, at + 8, s.capture_mill);
        put32(b, at + 12, s.capture_delta);
        put32(b, at + 16, s.capture_local);
        put32(b, at + 24, s.quality);
        put32(b, at + 32, s.jpeg_size.value_or(static_cast<int32_t>(s.jpeg.size())));
        put_tag(b, at + 40, "RGBE");
        put16(b, at + 44, s.dims);
        put32(b, at + 46, s.element_count.value_or(n));
        put32(b, at + 50, s.lower_bound);
        // The room is filled first and the stream copied over its start, so every byte after the
        // stream is s.fill.
        std::fill(b.begin() + at + 54, b.begin() + at + 54 + n, s.fill);
        std::copy(s.jpeg.begin(), s.jpeg.end(), b.begin() + at + 54);
        put_tag(b, at + 54 + n, "RGBF");
        at += slot;
    }
    // Truncation only shortens; a length at or beyond the built size leaves the bytes whole.
    if (rec.truncate_to && *rec.truncate_to < b.size()) b.resize(*rec.truncate_to);
    return b;
}

size_t write_zk3(const std::string& path, const Zk3Recording& rec) {
    auto b = zk3_bytes(rec);
    write_file_bytes(path, b);
    return b.size();
}

std::vector<uint8_t> make_test_jpeg(int w, int h, uint8_t r, uint8_t g, uint8_t b, int quality) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        // Rows with y below h / 2 are halved, e.g. for h = 48 rows 0 to 23 are darker, so an image
        // turned by 90 degrees differs.
        const bool top = y < h / 2;
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = top ? r / 2 : r;
            p[1] = top ? g / 2 : g;
            p[2] = top ? b / 2 : b;
        }
    }
    // The output buffer comes from the library, so it is freed and the handle destroyed before any
    // throw.
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Pitch 0 means tightly packed RGB rows; the colour is subsampled 4:2:0.
    int rc = tjCompress2(tj, px.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_420, quality, 0);
    std::vector<uint8_t> jpeg;
    if (rc == 0) jpeg.assign(out, out + size);
    tjFree(out);
    tjDestroy(tj);
    if (rc != 0) throw std::runtime_error("test JPEG could not be made");
    return jpeg;
}

Zk3Recording make_zk3_recording(int frames, int width, int height, int32_t first_tick, int32_t step,
                                int32_t first_local) {
    Zk3Recording rec;
    rec.width = width;
    rec.height = height;
    for (int i = 0; i < frames; ++i) {
        Zk3Slot s;
        s.capture_mill = first_tick + i * step;
        // The first frame has delta 0; every later one carries the step.
        s.capture_delta = i == 0 ? 0 : step;
        s.capture_local = first_local + i * step;
        // The grey runs 40 + (i * 37) % 200, e.g. 40, 77, 114 for i = 0, 1, 2, staying within 40
        // to 239.
        const uint8_t grey = static_cast<uint8_t>(40 + (i * 37) % 200);
        s.jpeg = make_test_jpeg(width, height, grey, grey, grey);
        rec.frame_slots.push_back(std::move(s));
    }
    return rec;
}

}  // namespace kestrune::ktest
