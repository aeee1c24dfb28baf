#pragma once
// Small helpers the checks of several test files share: a little-endian field read out of
// file bytes, the bytes with a range cut out (what must stay unchanged around a write),
// and the run-time error number a call raises.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/errors.h"

namespace kestrune::ktest {

// The little-endian 32-bit value at byte offset `at`.
inline uint32_t le32_at(const std::vector<uint8_t>& b, int64_t at) {
    const auto i = static_cast<size_t>(at);
    return uint32_t(b[i]) | uint32_t(b[i + 1]) << 8 | uint32_t(b[i + 2]) << 16 | uint32_t(b[i + 3]) << 24;
}

// The bytes with [at, at + n) cut out.
inline std::vector<uint8_t> without(const std::vector<uint8_t>& b, int64_t at, int64_t n) {
    std::vector<uint8_t> out(b.begin(), b.begin() + at);
    out.insert(out.end(), b.begin() + at + n, b.end());
    return out;
}

// The run-time error number a call raises, or 0 when it returns normally.
template <class F>
int32_t error_of(F&& f) {
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.number();
    }
    return 0;
}

}  // namespace kestrune::ktest
