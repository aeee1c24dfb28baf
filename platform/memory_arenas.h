#pragma once
// The C library's memory arenas under an address-space limit.
//
// Each thread that allocates gets an arena of its own, and each such arena reserves 64 MiB of
// address space up front, used or not. Unlimited, that costs nothing; under a limit on the
// address space (a service manager, container or shell sets one) a dozen threads reserve
// most of it, and the frames of a capture, or the capture end's encoders, find no room left.

namespace kestrune {

// Where the process runs under an address-space limit, lets all threads share two arenas;
// true when it did. Called first in main, before any thread starts: an arena made before
// stays.
bool Bound_Memory_Arenas();

}  // namespace kestrune
