#pragma once
// The trace sender: each Trace call becomes one line sent to an outside trace viewer,
// when one was listening at the first trace of the run; otherwise tracing is off.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kestrune {

// Sends one line made of the arguments (each followed by a tab). Never fails.
void Trace_Line(const std::vector<std::string>& args);

namespace detail {
inline std::string trace_text(const std::string& s) { return s; }
inline std::string trace_text(std::string_view s) { return std::string(s); }
inline std::string trace_text(const char* s) { return s ? s : ""; }
inline std::string trace_text(bool b) { return b ? "True" : "False"; }
std::string trace_text(double d);
template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
std::string trace_text(T v) {
    return std::to_string(v);
}
template <class T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
std::string trace_text(T v) {
    return trace_text(static_cast<double>(v));
}
}  // namespace detail

template <class... A>
void Trace(const A&... args) {
    Trace_Line(std::vector<std::string>{detail::trace_text(args)...});
}

inline void Trace_1(const std::string& text) { Trace(text); }

}  // namespace kestrune
