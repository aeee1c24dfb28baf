/*
 * Builds AVI test files in memory, little-endian and byte by byte. The put helpers append fields;
 * chunk and list wrap data in RIFF headers; the header and format builders make the data of
 * "avih", "strh" and "strf". build stacks these into a whole file and notes each part's offset in
 * an AviLayout. A length that depends on what follows is first written as 0 and patched once that
 * content is in place, so the RIFF, list and "movi" lengths are right unless the AviFile states
 * its own. dv_type1 and video fill an AviFile with presets, and write_avi builds one and saves it.
 */
#include "tests/support/riff_writer.h"

#include <algorithm>

#include "tests/support/file_bytes.h"

namespace kestrune::ktest::riff {

void put8(Bytes& b, uint8_t v) { b.push_back(v); }
void put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put64(Bytes& b, uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Only the first four characters of a longer code are used, and a shorter one is filled with
// blanks, so "JUN" becomes "JUN ".
void put_fourcc(Bytes& b, std::string_view cc) {
    for (size_t i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(i < cc.size() ? cc[i] : ' '));
}
void put_bytes(Bytes& b, const Bytes& data) { b.insert(b.end(), data.begin(), data.end()); }

// Overwrites four bytes already written at offset at, little-endian, so at + 4 must not pass the
// end. This lets a length be filled in after the content it counts.
static void patch32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// The stated length replaces only the length field; the bytes written and the pad still follow
// data's real size. For 3 bytes of data with 100 stated, the chunk is 12 bytes (8 of header, the 3
// bytes, one zero pad) and its length field says 100.
Bytes chunk(std::string_view id, const Bytes& data, std::optional<uint32_t> stated_length, bool pad) {
    Bytes b;
    put_fourcc(b, id);
    put32(b, stated_length.value_or(static_cast<uint32_t>(data.size())));
    put_bytes(b, data);
    if (pad && (data.size() & 1)) put8(b, 0);
    return b;
}

Bytes list(std::string_view type, const std::vector<Bytes>& children, std::string_view id) {
    Bytes b;
    put_fourcc(b, id);
    put32(b, 0);
    put_fourcc(b, type);
    for (const Bytes& c : children) put_bytes(b, c);
    // The length covers everything after the length field: with two 12-byte children the list is
    // 36 bytes long and states 28.
    patch32(b, 4, static_cast<uint32_t>(b.size() - 8));
    return b;
}

Bytes main_header(const MainHeader& h) {
    Bytes b;
    put32(b, h.micro_sec_per_frame);
    put32(b, h.max_bytes_per_sec);
    put32(b, h.padding_granularity);
    put32(b, h.flags);
    put32(b, h.total_frames);
    put32(b, h.initial_frames);
    put32(b, h.streams);
    put32(b, h.suggested_buffer_size);
    put32(b, h.width);
    put32(b, h.height);
    // Four reserved zero words follow the ten fields, making the 56 bytes.
    for (int i = 0; i < 4; ++i) put32(b, 0);
    return b;
}

Bytes stream_header(const StreamHeader& h) {
    Bytes b;
    put_fourcc(b, h.type);
    // A handler of exactly four bytes is copied as it stands, zero bytes included; any other
    // length is padded or cut by put_fourcc.
    if (h.handler.size() == 4)
        b.insert(b.end(), h.handler.begin(), h.handler.end());
    else
        put_fourcc(b, h.handler);
    put32(b, h.flags);
    put16(b, h.priority);
    put16(b, h.language);
    put32(b, h.initial_frames);
    put32(b, h.scale);
    put32(b, h.rate);
    put32(b, h.start);
    put32(b, h.length);
    put32(b, h.suggested_buffer_size);
    put32(b, h.quality);
    put32(b, h.sample_size);
    // The signed rectangle is stored through uint16_t, so -1 is written as FF FF.
    put16(b, static_cast<uint16_t>(h.left));
    put16(b, static_cast<uint16_t>(h.top));
    put16(b, static_cast<uint16_t>(h.right));
    put16(b, static_cast<uint16_t>(h.bottom));
    return b;
}

Bytes bitmap_info(int32_t width, int32_t height, uint16_t bit_count, std::string_view compression, uint32_t clr_used,
                  const std::vector<uint32_t>& palette) {
    Bytes b;
    put32(b, 40);
    put32(b, static_cast<uint32_t>(width));
    put32(b, static_cast<uint32_t>(height));
    put16(b, 1);
    put16(b, bit_count);
    if (compression.empty())
        put32(b, 0);
    else
        put_fourcc(b, compression);
    // The image size field is width * height * bits / 8, with fewer than 8 bits counted as 8: 320
    // x 240 at 24 bits gives 230400.
    put32(b, static_cast<uint32_t>(width * height * std::max<int>(bit_count, 8) / 8));
    put32(b, 0);
    put32(b, 0);
    put32(b, clr_used);
    put32(b, 0);
    for (uint32_t c : palette) put32(b, c);
    return b;
}

Bytes wave_format(uint16_t format_tag, uint16_t channels, uint32_t samples_per_sec, uint32_t avg_bytes_per_sec,
                  uint16_t block_align, std::optional<uint16_t> bits_per_sample) {
    Bytes b;
    put16(b, format_tag);
    put16(b, channels);
    put32(b, samples_per_sec);
    put32(b, avg_bytes_per_sec);
    put16(b, block_align);
    // Without bits_per_sample the block stops after block_align at 14 bytes; with it, the bits and
    // a zero extra size make 18.
    if (bits_per_sample) {
        put16(b, *bits_per_sample);
        put16(b, 0);  // cbSize
    }
    return b;
}

Bytes dv_info() { return Bytes(32, 0); }

AviLayout build(const AviFile& f) {
    AviLayout l;
    Bytes& b = l.bytes;
    put_fourcc(b, f.riff_id);
    // Placeholder for the RIFF length, patched once the whole file is laid down.
    put32(b, 0);
    put_fourcc(b, f.riff_type);

    std::vector<Bytes> hdrl{chunk("avih", main_header(f.avih))};
    for (const Stream& s : f.streams)
        hdrl.push_back(list("strl", {chunk("strh", stream_header(s.strh)), chunk("strf", s.strf)}));
    // Here b holds only the 12-byte RIFF header, so the avih data starts after that, the hdrl list
    // header (12) and the avih chunk header (8): at 32.
    l.main_header = static_cast<int64_t>(b.size()) + 12 + 8;
    put_bytes(b, list("hdrl", hdrl));

    // Records where a top-level chunk begins, before it is appended; emplace keeps only the first
    // offset of an identifier. For padding chunks it adds the length stated in the chunk's own
    // header, rounded up to even, so a stated 5 counts as 6 whatever the data's real size.
    auto note_top = [&](const Bytes& c) {
        const std::string id(c.begin(), c.begin() + 4);
        l.chunk_at.emplace(id, static_cast<int64_t>(b.size()));
        if (id == "JUNK" || id == "JUNQ") {
            const uint32_t len = uint32_t(c[4]) | uint32_t(c[5]) << 8 | uint32_t(c[6]) << 16 | uint32_t(c[7]) << 24;
            l.pad_bytes += static_cast<int32_t>(len + (len & 1));
        }
    };
    if (!f.info.empty()) {
        std::vector<Bytes> items;
        for (const auto& [id, text] : f.info) {
            Bytes t(text.begin(), text.end());
            t.push_back(0);
            items.push_back(chunk(id, t));
        }
        // This is the offset of the INFO list header; the list is not entered in chunk_at.
        l.info_list = static_cast<int64_t>(b.size());
        put_bytes(b, list("INFO", items));
    }
    for (const Bytes& c : f.before_movi) {
        note_top(c);
        put_bytes(b, c);
    }

    if (f.with_movi) {
        const size_t movi = b.size();
        put_fourcc(b, "LIST");
        put32(b, 0);
        put_fourcc(b, "movi");
        // movi_type is the offset of the "movi" fourcc, 8 bytes after the list header begins;
        // index offsets are counted from it.
        l.movi_type = static_cast<int64_t>(movi + 8);
        for (const Frame& fr : f.frames) {
            l.frame_chunks.push_back(static_cast<int64_t>(b.size()));
            put_bytes(b, chunk(fr.id, fr.data));
        }
        if (f.with_ix00) {
            std::vector<std::pair<uint32_t, uint32_t>> entries;
            const uint64_t base = static_cast<uint64_t>(l.movi_type);
            // Only frames with the indexed identifier get entries. Each entry holds the offset of
            // the frame's data (chunk header + 8) from the base: with movi_type 1000 and a chunk
            // at 1004, the entry says 12.
            for (size_t i = 0; i < f.frames.size(); ++i)
                if (f.frames[i].id == f.ix00_chunk_id)
                    entries.emplace_back(static_cast<uint32_t>(l.frame_chunks[i] + 8 - static_cast<int64_t>(base)),
                                         static_cast<uint32_t>(f.frames[i].data.size()));
            Bytes ix;
            // The index header is 2, 0, 1, the entry count (or the stated one), the chunk id, the
            // 64-bit base and a reserved word: 24 bytes before the 8-byte entries.
            put16(ix, 2);  // longs per entry
            put8(ix, 0);   // sub type
            put8(ix, 1);   // AVI_INDEX_OF_CHUNKS
            put32(ix, f.ix00_entries_in_use.value_or(static_cast<uint32_t>(entries.size())));
            put_fourcc(ix, f.ix00_chunk_id);
            put64(ix, base);
            put32(ix, 0);
            for (const auto& [off, size] : entries) {
                put32(ix, off);
                put32(ix, size);
            }
            l.ix00 = static_cast<int64_t>(b.size());
            put_bytes(b, chunk("ix00", ix, f.ix00_cb.value_or(static_cast<uint32_t>(ix.size()))));
        }
        // The movi length is patched after the frames and the ix00 chunk, so it counts both.
        patch32(b, movi + 4, static_cast<uint32_t>(b.size() - movi - 8));
    }

    if (f.with_idx1) {
        Bytes idx;
        // The loop is also bounded by frame_chunks, so without a movi list no frame has a place
        // and idx1 is empty.
        for (size_t i = 0; i < f.frames.size() && i < l.frame_chunks.size(); ++i) {
            put_fourcc(idx, f.frames[i].id);
            put32(idx, 0x10);  // key frame
            // Movie-based offsets count from the "movi" fourcc, so the first frame reads 4;
            // absolute ones are the file offsets of the chunk headers. Sizes are the data's,
            // without the pad byte.
            const int64_t off = f.idx1_base == IndexBase::Movie ? l.frame_chunks[i] - l.movi_type : l.frame_chunks[i];
            put32(idx, static_cast<uint32_t>(off));
            put32(idx, static_cast<uint32_t>(f.frames[i].data.size()));
        }
        l.idx1 = static_cast<int64_t>(b.size());
        const Bytes c = chunk("idx1", idx, f.idx1_stated_length);
        note_top(c);
        put_bytes(b, c);
    }
    for (const Bytes& c : f.after_idx1) {
        note_top(c);
        put_bytes(b, c);
    }
    patch32(b, 4, f.riff_length.value_or(static_cast<uint32_t>(b.size() - 8)));
    return l;
}

AviFile dv_type1(bool ntsc, int frames, uint32_t frame_bytes, std::optional<uint32_t> suggested) {
    AviFile f;
    // A DV frame is 120000 bytes at NTSC and 144000 at PAL. A frame_bytes of 0 takes that size, so
    // data[0] below always exists.
    const uint32_t size = ntsc ? 120000 : 144000;
    if (frame_bytes == 0) frame_bytes = size;
    f.avih.micro_sec_per_frame = ntsc ? 33367 : 40000;
    f.avih.total_frames = static_cast<uint32_t>(frames);
    f.avih.streams = 1;
    f.avih.suggested_buffer_size = suggested.value_or(size);
    f.avih.width = 720;
    f.avih.height = ntsc ? 480 : 576;
    Stream s;
    s.strh.type = "iavs";
    s.strh.handler = "dvsd";
    // NTSC runs at 30000/1001 frames a second (about 29.97, 33367 us each); PAL runs at 25/1.
    s.strh.scale = ntsc ? 1001 : 1;
    s.strh.rate = ntsc ? 30000 : 25;
    s.strh.length = static_cast<uint32_t>(frames);
    s.strh.suggested_buffer_size = f.avih.suggested_buffer_size;
    s.strf = dv_info();
    f.streams.push_back(s);
    for (int i = 0; i < frames; ++i) {
        Frame fr;
        fr.id = "00__";
        // Frame i is filled with i + 1, cut to a byte so it wraps after 255; then its first two
        // bytes are overwritten with the DV header id.
        fr.data.assign(frame_bytes, static_cast<uint8_t>(i + 1));
        fr.data[0] = 0x1F;
        if (frame_bytes > 1) fr.data[1] = 0x07;
        f.frames.push_back(std::move(fr));
    }
    return f;
}

AviFile video(int width, int height, int frames, std::string_view handler, bool with_second) {
    AviFile f;
    f.avih.micro_sec_per_frame = 40000;
    f.avih.total_frames = static_cast<uint32_t>(frames);
    f.avih.streams = with_second ? 2 : 1;
    f.avih.suggested_buffer_size = static_cast<uint32_t>(width * height * 3);
    f.avih.width = static_cast<uint32_t>(width);
    f.avih.height = static_cast<uint32_t>(height);
    Stream s;
    s.strh.type = "vids";
    s.strh.handler = std::string(handler);
    s.strh.length = static_cast<uint32_t>(frames);
    s.strf = bitmap_info(width, height, 24, handler);
    f.streams.push_back(s);
    // The second stream is a copy of the first, with the same header and format.
    if (with_second) f.streams.push_back(s);
    // A handler of four zero bytes also reaches bitmap_info as four zeros, which is the BI_RGB
    // value 0.
    const bool raw = handler == std::string(4, '\0') || handler == "DIB ";
    for (int i = 0; i < frames; ++i) {
        Frame fr;
        fr.id = raw ? "00db" : "00dc";
        // Lengths 101, 103, ... are all odd, so every frame chunk gets a pad byte. The second
        // stream's chunk repeats the same data right after each first-stream chunk.
        fr.data.assign(static_cast<size_t>(101 + 2 * i), static_cast<uint8_t>(0x40 + i));  // odd lengths
        f.frames.push_back(fr);
        if (with_second) {
            fr.id = "01db";
            f.frames.push_back(fr);
        }
    }
    return f;
}

Bytes zkxm_chunk(const std::string& text, std::optional<uint32_t> stated_length) {
    // Text beyond 30000 bytes is cut and shorter text is filled with spaces, so the data is always
    // 30000 bytes (even, so no pad), whatever length is stated.
    Bytes data(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(text.size(), 30000)));
    data.resize(30000, ' ');
    return chunk("ZKXM", data, stated_length);
}

AviLayout write_avi(const std::string& path, const AviFile& f) {
    AviLayout l = build(f);
    write_file_bytes(path, l.bytes);
    return l;
}

}  // namespace kestrune::ktest::riff
