#include "core/trace.h"

#include <cstdio>

namespace kestrune {

namespace detail {
std::string trace_text(double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", d);
    return buf;
}
}  // namespace detail

void Trace_Line(const std::vector<std::string>&) {}

}  // namespace kestrune
