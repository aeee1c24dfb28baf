#pragma once
// A small, independent writer of RIFF / AVI bytes for tests. It lays files down byte by
// byte from the published layouts (RIFF chunks and lists, the AVI main header, stream
// headers and formats, "idx1", the OpenDML standard index "ix00") and tells where it put
// every part, so a test can compare a reader's findings with positions it did not compute
// itself. Every field can be made to lie (lengths, counts, identifiers).
//
//     riff::AviFile f = riff::dv_type1(/*ntsc=*/false, /*frames=*/3);
//     f.info = {{"INAM", "Heat 3"}};
//     const riff::AviLayout l = riff::write_avi(path, f);
//     EXPECT_EQ(reader.MovieOffset(), l.movi_type);
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::ktest::riff {

using Bytes = std::vector<uint8_t>;

// Little-endian appenders.
void put8(Bytes& b, uint8_t v);
void put16(Bytes& b, uint16_t v);
void put32(Bytes& b, uint32_t v);
void put64(Bytes& b, uint64_t v);
void put_fourcc(Bytes& b, std::string_view cc);  // exactly 4 characters (padded with blanks)
void put_bytes(Bytes& b, const Bytes& data);

// A chunk: identifier, length (the data's, unless stated), the data, and a zero pad byte
// after odd-length data (unless pad is false).
Bytes chunk(std::string_view id, const Bytes& data, std::optional<uint32_t> stated_length = std::nullopt,
            bool pad = true);
// A list ("LIST" unless id is given): identifier, length (4 + children), type, children.
Bytes list(std::string_view type, const std::vector<Bytes>& children, std::string_view id = "LIST");

// The AVI main header ("avih" data, 56 bytes).
struct MainHeader {
    uint32_t micro_sec_per_frame = 40000;
    uint32_t max_bytes_per_sec = 0;
    uint32_t padding_granularity = 0;
    uint32_t flags = 0x10;  // has an index
    uint32_t total_frames = 0;
    uint32_t initial_frames = 0;
    uint32_t streams = 1;
    uint32_t suggested_buffer_size = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};
Bytes main_header(const MainHeader& h);

// A stream header ("strh" data, 56 bytes with the frame rectangle).
struct StreamHeader {
    std::string type = "vids";     // "vids", "auds", "iavs"
    std::string handler = "MJPG";  // four characters; may be four zero bytes
    uint32_t flags = 0;
    uint16_t priority = 0, language = 0;
    uint32_t initial_frames = 0;
    uint32_t scale = 1, rate = 25, start = 0, length = 0;
    uint32_t suggested_buffer_size = 0;
    uint32_t quality = 0xFFFFFFFF;
    uint32_t sample_size = 0;
    int16_t left = 0, top = 0, right = 0, bottom = 0;
};
Bytes stream_header(const StreamHeader& h);

// A BITMAPINFOHEADER (40 bytes) followed by the palette entries given. compression is
// four characters or "" for BI_RGB (0).
Bytes bitmap_info(int32_t width, int32_t height, uint16_t bit_count, std::string_view compression,
                  uint32_t clr_used = 0, const std::vector<uint32_t>& palette = {});
// A wave format block: WAVEFORMATEX (18 bytes) or, with bits_per_sample unset, the bare
// 14-byte WAVEFORMAT.
Bytes wave_format(uint16_t format_tag, uint16_t channels, uint32_t samples_per_sec, uint32_t avg_bytes_per_sec,
                  uint16_t block_align, std::optional<uint16_t> bits_per_sample = 16);
// A DVINFO block (32 bytes of zeros: no audio or video control values).
Bytes dv_info();

// One stream of an AVI file: its header and format ("strf" data).
struct Stream {
    StreamHeader strh;
    Bytes strf;
};

// One chunk of the "movi" list.
struct Frame {
    std::string id = "00dc";
    Bytes data;
};

enum class IndexBase { Movie, Absolute };

// A whole AVI file. The defaults make a valid file; every option below can break it.
struct AviFile {
    std::string riff_id = "RIFF";
    std::string riff_type = "AVI ";
    std::optional<uint32_t> riff_length;  // default: the file's length less 8
    MainHeader avih;
    std::vector<Stream> streams;
    std::vector<std::pair<std::string, std::string>> info;  // INFO items (text + zero byte)
    std::vector<Bytes> before_movi;                         // chunks between headers and "movi"
    bool with_movi = true;
    std::vector<Frame> frames;
    bool with_idx1 = true;
    IndexBase idx1_base = IndexBase::Movie;
    std::optional<uint32_t> idx1_stated_length;  // default: 16 per entry
    bool with_ix00 = false;                      // an OpenDML standard index in "movi"
    std::string ix00_chunk_id = "00dc";          // the stream the ix00 entries index
    std::optional<uint32_t> ix00_entries_in_use;  // default: the indexed frames
    std::optional<uint32_t> ix00_cb;               // default: 24 + 8 per entry
    std::vector<Bytes> after_idx1;                 // chunks at the end of the RIFF
};

// Where the writer put things (0-based offsets into bytes).
struct AviLayout {
    Bytes bytes;
    int64_t main_header = 0;     // the 56-byte main header's data
    int64_t movi_type = 0;       // the "movi" type field (0 without a movi list)
    int64_t idx1 = 0;            // the "idx1" chunk header (0 without one)
    int64_t ix00 = 0;            // the "ix00" chunk header (0 without one)
    int64_t info_list = 0;       // the INFO list header (0 without one)
    std::vector<int64_t> frame_chunks;  // each frame's chunk header
    std::map<std::string, int64_t> chunk_at;  // first top-level chunk of each identifier
    int32_t pad_bytes = 0;       // lengths of the "JUNK"/"JUNQ" chunks, padded
};

AviLayout build(const AviFile& f);

// Presets.
// A type-1 DV AVI: one "iavs" stream ("dvsd"), DV frames of frame_bytes each (a frame
// starts with the DV header block id 1F 07), the main header's suggested buffer size
// 144000 (PAL) or 120000 (NTSC) unless given, "00__" frame chunks.
AviFile dv_type1(bool ntsc, int frames, uint32_t frame_bytes = 0, std::optional<uint32_t> suggested = std::nullopt);
// A two-stream video AVI: stream 0 "vids" with handler, frames "00db" (uncompressed) or
// "00dc"; with_second adds a second video stream whose frames are "01db".
AviFile video(int width, int height, int frames, std::string_view handler = "MJPG", bool with_second = false);

// The "ZKXM" chunk holding a header text, filled with spaces to 30000 bytes (or a stated
// length).
Bytes zkxm_chunk(const std::string& text, std::optional<uint32_t> stated_length = std::nullopt);

// Builds f and writes its bytes to path (replacing it); returns where things are.
AviLayout write_avi(const std::string& path, const AviFile& f);

}  // namespace kestrune::ktest::riff
