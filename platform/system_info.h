#pragma once
// Raw system information from Linux sources: /proc/cpuinfo, /proc/meminfo, the cpufreq
// folder of sysfs, uname, /etc/os-release and gethostname. Every file is read below a
// root folder ("" = the real system) so tests can use fixture files.
#include <cstdint>
#include <string>

namespace kestrune {

struct CpuFacts {
    std::string machine;        // uname machine, e.g. "x86_64"
    int32_t processors = 0;     // logical processors
    int32_t mhz = 0;            // nominal speed of processor 0, 0 when unknown
    bool long_mode = false;     // the processor has 64-bit data width
    int32_t family = 0;         // processor level
    int32_t model = 0;
    int32_t stepping = 0;
};

struct MemFacts {
    uint64_t total = 0;      // physical memory, bytes
    uint64_t available = 0;  // available physical memory, bytes
};

class SystemInfoSource {
public:
    explicit SystemInfoSource(std::string root = "") : root_(std::move(root)) {}
    CpuFacts cpu() const;
    MemFacts memory() const;
    // PRETTY_NAME of os-release, else NAME and VERSION, else uname system and release;
    // "" when nothing can be read.
    std::string os_name() const;
    std::string host_name() const;
    // Address width of the running system in bits (64 or 32).
    int32_t os_address_width() const;

private:
    std::string file(const std::string& p) const { return root_ + p; }
    std::string root_;
};

// The source in use: the real system unless a test set a root folder.
const SystemInfoSource& system_info();
void set_system_info_root(const std::string& root);  // "" restores the real system

}  // namespace kestrune
