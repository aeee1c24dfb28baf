#pragma once
// The trace sender: each Trace call becomes one line sent to an outside trace viewer, when
// one was listening at the first trace of the run; otherwise tracing is off for the run and
// a call costs one test of a flag (no text is built).
//
// Line: "<program> C: <process id>: <thread id>: yyyymmdd hhnnss: " then every argument
// followed by a tab. Numbers are plain decimal (the locale's decimal separator), Booleans
// "True"/"False"; a list contributes each of its elements.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kestrune {

// True when a viewer was found; the search is made at the first call of the run.
bool Tracer_Present();
// Builds the line from already converted arguments and sends it. Never fails.
void Trace_Send(const std::vector<std::string>& args);
// The line Trace_Send would send for these arguments (without sending it).
std::string Trace_Line_Text(const std::vector<std::string>& args);

namespace detail {
inline std::string trace_text(const std::string& s) { return s; }
inline std::string trace_text(std::string_view s) { return std::string(s); }
inline std::string trace_text(const char* s) { return s ? s : ""; }
inline std::string trace_text(char c) { return std::string(1, c); }
inline std::string trace_text(bool b) { return b ? "True" : "False"; }
std::string trace_text(double d);
template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                        !std::is_same_v<T, char>,
                                    int> = 0>
std::string trace_text(T v) {
    return std::to_string(v);
}
template <class T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
std::string trace_text(T v) {
    return trace_text(static_cast<double>(v));
}
template <class T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
std::string trace_text(T v) {
    return std::to_string(static_cast<std::underlying_type_t<T>>(v));
}
template <class T>
void trace_add(std::vector<std::string>& out, const T& v) {
    out.push_back(trace_text(v));
}
template <class T>
void trace_add(std::vector<std::string>& out, const std::vector<T>& list) {
    for (const auto& e : list) trace_add(out, e);
}

// Forgets the viewer search so the next trace searches again (tests only).
void reset_tracer_for_test();
}  // namespace detail

template <class... A>
void Trace(const A&... args) {
    if (!Tracer_Present()) return;
    std::vector<std::string> texts;
    texts.reserve(sizeof...(args));
    (detail::trace_add(texts, args), ...);
    Trace_Send(texts);
}

inline void Trace_1(const std::string& text) { Trace(text); }

}  // namespace kestrune
