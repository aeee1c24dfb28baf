#pragma once
// What the test process maps, read as the system reports it.
#include <cinttypes>
#include <cstdint>
#include <cstdio>

namespace kestrune::ktest {

// Bytes of address space the process maps now (VmSize of /proc/self/status); 0 when unknown.
inline uint64_t Process_Vm_Size() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    uint64_t kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmSize: %" SCNu64 " kB", &kb) == 1) break;
    std::fclose(f);
    return kb << 10;
}

}  // namespace kestrune::ktest
