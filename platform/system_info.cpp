/*
 * Reads processor, memory, operating system and host facts from Linux text files and system calls,
 * each file path formed by putting the source's root folder in front of it. With an empty root,
 * uname, sysconf and gethostname supply what the files lack; with a root set, only files below it
 * are read, so fixture folders give repeatable results. The parsers share small helpers that split
 * "key : value" lines and trim whitespace. One static source serves the whole program, and setting
 * a root replaces it by assignment.
 */
#include "platform/system_info.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/utsname.h>
#include <unistd.h>

namespace kestrune {

namespace {

// Reads the whole file in binary mode; false only when it cannot be opened, so an empty file gives
// true with an empty out.
bool read_text(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    out = ss.str();
    return true;
}

// Strips spaces, tabs, CR and LF from both ends, e.g. "  x86_64\n" gives "x86_64"; text of
// whitespace alone gives "".
std::string trim(std::string s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// "key : value" of one /proc/cpuinfo line.
bool cpuinfo_field(const std::string& line, std::string& key, std::string& value) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) return false;
    key = trim(line.substr(0, colon));
    value = trim(line.substr(colon + 1));
    return true;
}

// Parses a leading decimal number and ignores what follows, e.g. "6 extra" gives 6; text with no
// leading number gives 0.
int32_t to_int(const std::string& s) {
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (end == s.c_str()) return 0;
    return int32_t(v);
}

// The "cpu MHz" value ("2400.000"), rounded to whole megahertz. The kernel writes "." as
// the decimal point, so it is read as such in every locale.
int32_t mhz_of(const std::string& s) {
    const std::string t = trim(s);
    double v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    // from_chars stops at the first character that is not part of the number, so "2400.6" gives
    // 2400.6 + 0.5 = 2401 after the cast; text that does not start with a number gives 0.
    return r.ec == std::errc() ? int32_t(v + 0.5) : 0;
}

// Removes one pair of matching single or double quotes around the trimmed value, e.g. "\"My OS\""
// gives "My OS"; a lone or mismatched quote is left as it stands.
std::string unquote(std::string v) {
    v = trim(v);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v;
}

}  // namespace

CpuFacts SystemInfoSource::cpu() const {
    CpuFacts f;
    // With no root the running kernel's machine name comes from uname; under a root it is read
    // from /proc/sys/kernel/arch below that root.
    if (root_.empty()) {
        utsname u{};
        if (uname(&u) == 0) f.machine = u.machine;
    } else {
        std::string m;
        if (read_text(file("/proc/sys/kernel/arch"), m)) f.machine = trim(m);
    }
    std::string text;
    int32_t first_mhz = 0;
    if (read_text(file("/proc/cpuinfo"), text)) {
        std::istringstream in(text);
        std::string line, key, value;
        int processors = 0;
        while (std::getline(in, line)) {
            if (!cpuinfo_field(line, key, value)) continue;
            // Each "processor" line is counted; other fields are taken only while the count is 0
            // or 1, that is from lines before the first processor line and from processor 0's
            // block.
            if (key == "processor") {
                ++processors;
            } else if (processors <= 1) {  // the first processor's block
                // Only the first nonzero speed is kept, so a later "cpu MHz" line cannot replace
                // it.
                if (key == "cpu MHz" && first_mhz == 0) first_mhz = mhz_of(value);
                else if (key == "cpu family") f.family = to_int(value);
                else if (key == "model") f.model = to_int(value);
                else if (key == "stepping") f.stepping = to_int(value);
                else if (key == "flags" || key == "Features") {
                    // Padding with spaces makes " lm " match the flag as a whole word, also first
                    // or last in the list, and never inside a longer flag.
                    std::string padded = " " + value + " ";
                    if (padded.find(" lm ") != std::string::npos) f.long_mode = true;
                }
            }
        }
        f.processors = processors;
    }
    // The online processor count is used only on the real system; under a root, a cpuinfo without
    // processor lines leaves 0.
    if (f.processors == 0 && root_.empty()) f.processors = int32_t(sysconf(_SC_NPROCESSORS_ONLN));
    // A machine name containing "64", such as x86_64 or aarch64, marks long mode even when cpuinfo
    // lists no lm flag.
    if (f.machine.find("64") != std::string::npos) f.long_mode = true;
    // The nominal speed: the base frequency where the driver gives one, else the highest,
    // else what cpuinfo shows (kHz in sysfs).
    for (const char* name : {"base_frequency", "cpuinfo_max_freq"}) {
        std::string khz;
        // sysfs gives kilohertz; a file that is missing, does not parse or holds 0 moves on to the
        // next name.
        if (read_text(file(std::string("/sys/devices/system/cpu/cpu0/cpufreq/") + name), khz)) {
            int32_t v = to_int(trim(khz));
            if (v > 0) {
                // Rounds kilohertz to the nearest megahertz: 2399600 gives (2399600 + 500) / 1000
                // = 2400.
                f.mhz = (v + 500) / 1000;
                break;
            }
        }
    }
    // Without a usable cpufreq file the cpuinfo speed is used, which stays 0 when cpuinfo gave
    // none.
    if (f.mhz == 0) f.mhz = first_mhz;
    return f;
}

MemFacts SystemInfoSource::memory() const {
    MemFacts m;
    std::string text;
    // An unreadable meminfo leaves both totals 0.
    if (!read_text(file("/proc/meminfo"), text)) return m;
    std::istringstream in(text);
    std::string line, key, value;
    uint64_t free_kb = 0, buffers_kb = 0, cached_kb = 0;
    bool have_available = false;
    while (std::getline(in, line)) {
        if (!cpuinfo_field(line, key, value)) continue;
        // Values are in kB; strtoull stops at the " kB" suffix, e.g. "16384 kB" gives 16384, which
        // the branches below multiply by 1024 to get bytes.
        const uint64_t kb = std::strtoull(value.c_str(), nullptr, 10);
        if (key == "MemTotal") m.total = kb * 1024;
        else if (key == "MemAvailable") {
            m.available = kb * 1024;
            have_available = true;
        } else if (key == "MemFree") free_kb = kb;
        else if (key == "Buffers") buffers_kb = kb;
        else if (key == "Cached") cached_kb = kb;
    }
    // Without a MemAvailable line, free memory, buffers and page cache are added instead, e.g.
    // 1000 + 200 + 3000 kB gives 4300 × 1024 = 4403200 bytes.
    if (!have_available) m.available = (free_kb + buffers_kb + cached_kb) * 1024;
    return m;
}

std::string SystemInfoSource::os_name() const {
    std::string text;
    // The first readable file decides when it names the system; a file with neither PRETTY_NAME
    // nor NAME lets the next path be tried.
    for (const char* p : {"/etc/os-release", "/usr/lib/os-release"}) {
        if (!read_text(file(p), text)) continue;
        std::istringstream in(text);
        std::string line, pretty, name, version;
        while (std::getline(in, line)) {
            size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            std::string k = trim(line.substr(0, eq));
            if (k == "PRETTY_NAME") pretty = unquote(line.substr(eq + 1));
            else if (k == "NAME") name = unquote(line.substr(eq + 1));
            else if (k == "VERSION") version = unquote(line.substr(eq + 1));
        }
        if (!pretty.empty()) return pretty;
        if (!name.empty()) return version.empty() ? name : name + " " + version;
    }
    // uname is asked only on the real system, so a root with no usable os-release gives "".
    if (root_.empty()) {
        utsname u{};
        if (uname(&u) == 0) return std::string(u.sysname) + " " + u.release;
    }
    return "";
}

std::string SystemInfoSource::host_name() const {
    // Under a root the hostname file is read and trimmed; a missing file gives "".
    if (!root_.empty()) {
        std::string h;
        return read_text(file("/etc/hostname"), h) ? trim(h) : "";
    }
    char buf[256] = {};
    // The buffer starts zeroed and one byte is held back, so even a name cut to fit still ends in
    // a NUL.
    if (gethostname(buf, sizeof buf - 1) != 0) return "";
    return buf;
}

int32_t SystemInfoSource::os_address_width() const {
    const std::string m = cpu().machine;
    // An unknown machine gives the width this program was built for, e.g. 64 where pointers take 8
    // bytes.
    if (m.empty()) return int32_t(sizeof(void*) * 8);
    // s390x has no "64" in its name, so it is matched by name.
    return m.find("64") != std::string::npos || m == "s390x" ? 64 : 32;
}

namespace {
// A function-local static made on first use; set_system_info_root assigns a new source to it, so
// the reference system_info returns stays valid and sees the new root.
SystemInfoSource& current() {
    static SystemInfoSource s;
    return s;
}
}  // namespace

const SystemInfoSource& system_info() { return current(); }
void set_system_info_root(const std::string& root) { current() = SystemInfoSource(root); }

}  // namespace kestrune
