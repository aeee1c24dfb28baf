#pragma once
// Little-endian integers and four-character codes inside the byte records of the files
// the recording object reads and writes.
#include <cstdint>
#include <string>

namespace kestrune::le {

inline uint16_t get_u16(const uint8_t* p) { return static_cast<uint16_t>(uint16_t{p[0]} | uint16_t{p[1]} << 8); }
inline int16_t get_i16(const uint8_t* p) { return static_cast<int16_t>(get_u16(p)); }
inline uint32_t get_u32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline int32_t get_i32(const uint8_t* p) { return static_cast<int32_t>(get_u32(p)); }

inline void put_u16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_i16(uint8_t* p, int16_t v) { put_u16(p, static_cast<uint16_t>(v)); }
inline void put_u32(uint8_t* p, uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
}
inline void put_i32(uint8_t* p, int32_t v) { put_u32(p, static_cast<uint32_t>(v)); }

// The four characters at p (a RIFF chunk identifier, a codec code, a record tag).
inline std::string four(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p), 4); }

}  // namespace kestrune::le
