#include "recording/header_seal.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/errors.h"
#include "platform/file_io.h"
#include "recording/le_bytes.h"

namespace kestrune::seal {

namespace {

constexpr char kPrimaryMagic[4] = {'K', 'S', 'P', '1'};
constexpr char kCopyMagic[4] = {'K', 'S', 'C', '1'};
// The trailer of an area whose header had no room for a copy: a write was begun; the
// primary it replaced had this length and CRC.
constexpr char kWriteMagic[4] = {'K', 'S', 'W', '1'};

const std::array<uint32_t, 256>& crc_table() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

uint32_t get_u32(const uint8_t* p) { return static_cast<uint32_t>(le::get_i32(p)); }
void put_u32(uint8_t* p, uint32_t v) { le::put_i32(p, static_cast<int32_t>(v)); }

// CRC of a generation and the bytes it seals.
uint32_t sealed_crc(uint32_t generation, std::span<const uint8_t> bytes) {
    uint8_t g[4];
    put_u32(g, generation);
    return crc32(bytes, crc32(std::span<const uint8_t>(g, 4)));
}

bool magic_at(std::span<const uint8_t> area, int64_t at, const char (&magic)[4]) {
    return at >= 0 && at + 4 <= static_cast<int64_t>(area.size()) && std::memcmp(area.data() + at, magic, 4) == 0;
}

// Length of the primary (prefix and text) the area's text length gives, or -1 when that
// length leaves no room for the text and its seal.
int64_t primary_length(std::span<const uint8_t> area, const Area_Form& f) {
    if (static_cast<int64_t>(area.size()) < f.prefix) return -1;
    const int64_t len = le::get_i32(area.data() + f.len_offset);
    const int64_t p = f.prefix + len;
    if (len < 1 || p + f.pad + kSealSize > static_cast<int64_t>(area.size())) return -1;
    return p;
}

std::vector<uint8_t> main_bytes(const Area_Form& f, std::span<const uint8_t> primary, uint32_t generation,
                                int64_t upto) {
    std::vector<uint8_t> m(static_cast<size_t>(upto), 0);
    std::memcpy(m.data(), primary.data(), primary.size());
    uint8_t* s = m.data() + primary.size() + f.pad;
    std::memcpy(s, kPrimaryMagic, 4);
    put_u32(s + 4, generation);
    put_u32(s + 8, sealed_crc(generation, primary));
    return m;
}

}  // namespace

uint32_t crc32(std::span<const uint8_t> bytes, uint32_t crc) {
    const auto& t = crc_table();
    crc = ~crc;
    for (uint8_t b : bytes) crc = t[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

Picked pick(std::span<const uint8_t> area, const Area_Form& f) {
    Picked r;
    const auto end = static_cast<int64_t>(area.size());

    // The primary and its seal.
    const int64_t p = primary_length(area, f);
    bool primary_whole = false, seal_there = false, seal_in_place = false;
    uint32_t gen_p = 0;
    if (p > 0) {
        const int64_t s = p + f.pad;
        seal_there = magic_at(area, s, kPrimaryMagic);
        const bool zeros = std::all_of(area.begin() + p, area.begin() + s, [](uint8_t b) { return b == 0; });
        seal_in_place = seal_there && zeros;
        if (seal_in_place) {
            gen_p = get_u32(area.data() + s + 4);
            primary_whole = get_u32(area.data() + s + 8) == sealed_crc(gen_p, area.subspan(0, static_cast<size_t>(p)));
        }
    }

    // The trailer: a copy, or a write begun without one.
    const int64_t t = end - kTrailerSize;
    bool copy_whole = false;
    uint32_t gen_c = 0;
    int64_t copy_len = 0;
    if (t >= 0 && magic_at(area, t, kCopyMagic)) {
        gen_c = get_u32(area.data() + t + 4);
        copy_len = le::get_i32(area.data() + t + 8);
        if (copy_len > f.prefix && copy_len <= t) {
            const auto copy = area.subspan(static_cast<size_t>(t - copy_len), static_cast<size_t>(copy_len));
            copy_whole = get_u32(area.data() + t + 12) == sealed_crc(gen_c, copy);
        }
    }
    r.generation = std::max(primary_whole ? gen_p : 0u, copy_whole ? gen_c : 0u);
    r.copy_newer = copy_whole && seal_in_place && gen_c > gen_p;

    auto take = [&](Pick kind, int64_t from, int64_t len) {
        r.kind = kind;
        r.primary.assign(area.begin() + from, area.begin() + from + len);
        return r;
    };
    if (primary_whole && !(copy_whole && gen_c > gen_p)) return take(Pick::Sealed, 0, p);
    if (copy_whole) return take(Pick::From_Copy, t - copy_len, copy_len);
    if (seal_there) {
        r.kind = Pick::Torn;
        return r;
    }
    if (t >= 0 && magic_at(area, t, kWriteMagic)) {
        // A write without a copy was begun: the area is whole only when its primary is
        // still the one that write was to replace.
        const int64_t old_len = le::get_i32(area.data() + t + 8);
        const bool untouched = p > 0 && old_len == p &&
                               get_u32(area.data() + t + 12) == crc32(area.subspan(0, static_cast<size_t>(p)));
        r.kind = untouched ? Pick::Plain : Pick::Torn;
        return r;
    }
    r.kind = Pick::Plain;
    return r;
}

Writes plan(std::span<const uint8_t> old_area, const Area_Form& f, std::span<const uint8_t> primary,
            uint32_t generation) {
    Writes w;
    const auto end = static_cast<int64_t>(old_area.size());
    const auto np = static_cast<int64_t>(primary.size());
    const int64_t old_p = primary_length(old_area, f);
    // What of the old primary must stay untouched until the copy is whole: its text and
    // seal as far as its length says (nothing for an area never written).
    const int64_t old_len = end >= f.prefix ? le::get_i32(old_area.data() + f.len_offset) : 0;
    const int64_t old_extent = old_len > 0 ? std::min<int64_t>(end, f.prefix + old_len + f.pad + kSealSize) : 0;
    const int64_t new_extent = np + f.pad + kSealSize;
    const int64_t copy_at = end - kTrailerSize - np;
    w.trailer_at = end - kTrailerSize;
    if (copy_at >= std::max(old_extent, new_extent)) {
        w.copy_at = copy_at;
        w.copy.assign(primary.begin(), primary.end());
        w.copy.resize(static_cast<size_t>(np + kTrailerSize), 0);
        uint8_t* t = w.copy.data() + np;
        std::memcpy(t, kCopyMagic, 4);
        put_u32(t + 4, generation);
        put_u32(t + 8, static_cast<uint32_t>(np));
        put_u32(t + 12, sealed_crc(generation, primary));
        w.main = main_bytes(f, primary, generation, copy_at);
        return w;
    }
    // No room for a copy apart from both primaries: the trailer records the primary being
    // replaced, so a write cut off in the middle is told from a whole old one.
    w.copy_at = w.trailer_at;
    if (new_extent > w.trailer_at) {
        // Not even room for a seal: written as plain as the format has it.
        w.copy.clear();
        w.main.assign(static_cast<size_t>(end), 0);
        std::memcpy(w.main.data(), primary.data(), primary.size());
        return w;
    }
    w.copy.assign(kTrailerSize, 0);
    std::memcpy(w.copy.data(), kWriteMagic, 4);
    put_u32(w.copy.data() + 4, generation);
    put_u32(w.copy.data() + 8, static_cast<uint32_t>(std::max<int64_t>(old_p, 0)));
    put_u32(w.copy.data() + 12, old_p > 0 ? crc32(old_area.subspan(0, static_cast<size_t>(old_p))) : 0);
    w.main = main_bytes(f, primary, generation, w.trailer_at);
    return w;
}

std::vector<uint8_t> restore_main(std::span<const uint8_t> area, const Area_Form& f, std::span<const uint8_t> primary,
                                  uint32_t generation) {
    const int64_t copy_at = static_cast<int64_t>(area.size()) - kTrailerSize - static_cast<int64_t>(primary.size());
    return main_bytes(f, primary, generation, copy_at);
}

std::vector<uint8_t> read_area(int fd, int64_t end) {
    std::vector<uint8_t> area(static_cast<size_t>(std::max<int64_t>(end, 0)), 0);
    size_t got = 0;
    Raise_If_Failed(file_io::read_up_to(fd, area.data(), area.size(), 0, got), "Reading the header area failed");
    return area;
}

void store(int fd, std::vector<uint8_t> old_area, const Area_Form& f, std::span<const uint8_t> primary,
           std::span<const uint8_t> tail) {
    auto write = [&](const uint8_t* p, size_t n, int64_t at) {
        Raise_If_Failed(file_io::write_all(fd, p, n, at), "Writing the header failed");
    };
    auto flush = [&] { Raise_If_Failed(file_io::sync_data(fd), "Flushing the header to disk failed"); };
    const Picked was = pick(old_area, f);
    if (was.kind == Pick::From_Copy) {
        const std::vector<uint8_t> m = restore_main(old_area, f, was.primary, was.generation);
        write(m.data(), m.size(), 0);
        flush();
        std::copy(m.begin(), m.end(), old_area.begin());
    }
    const Writes w = plan(old_area, f, primary, was.generation + 1);
    const auto end = static_cast<int64_t>(old_area.size());
    if (!w.copy.empty()) {
        write(w.copy.data(), w.copy.size(), w.copy_at);
        if (!tail.empty()) write(tail.data(), tail.size(), end);
        flush();
    }
    write(w.main.data(), w.main.size(), 0);
    if (w.copy.empty() && !tail.empty()) write(tail.data(), tail.size(), end);
    flush();
}

}  // namespace kestrune::seal
