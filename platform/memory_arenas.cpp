#include "platform/memory_arenas.h"

#include <malloc.h>
#include <sys/resource.h>

namespace kestrune {

bool Bound_Memory_Arenas() {
    rlimit lim{};
    if (::getrlimit(RLIMIT_AS, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return false;
    // Two: the window's thread keeps the main arena to itself while the capture and the
    // encoders share the other.
    return ::mallopt(M_ARENA_MAX, 2) == 1;
}

}  // namespace kestrune
