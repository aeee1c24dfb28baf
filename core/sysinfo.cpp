/*
 * Builds the processor, memory, operating-system and bitness texts from the facts that
 * system_info() reports, and stores them in program-wide globals. Class_CPUInfo and
 * Class_Memstatus_2 each read their facts once, in the constructor, and answer every query from
 * the fields it filled. Format_Bytes, Short_Decimal and the CPU speed text share one number path:
 * rounded_scaled rounds a quotient to a scaled whole number, and decimal_text writes it with the
 * locale's separator. Get_CPU_Info, Get_Mem_Status and Check_Bitness fill g_Comp_CPUInfo,
 * g_OS_Version, g_Comp_PhysRAM and the two bitness globals. Check_Bitness works out a bitness only
 * when the settings file has no stored value for it.
 */
#include "core/sysinfo.h"

#include <QLocale>
#include <cmath>
#include <unistd.h>

#include "core/errors.h"
#include "core/file_helpers.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/trace.h"
#include "platform/system_info.h"
#include "platform/trace_transport.h"

namespace kestrune {

namespace {

// The decimal text of scaled / 10^decimals in its shortest form (no trailing zeros), with
// the locale's decimal separator.
std::string decimal_text(int64_t scaled, int decimals) {
    // unit becomes 10^decimals, so decimals must be small enough for that power to fit in int64_t.
    int64_t unit = 1;
    for (int i = 0; i < decimals; ++i) unit *= 10;
    const bool negative = scaled < 0;
    // The negation is done in unsigned arithmetic, so it gives the magnitude even for the most
    // negative int64_t, whose signed negation would overflow.
    const uint64_t a = negative ? uint64_t(0) - uint64_t(scaled) : uint64_t(scaled);
    std::string s;
    if (negative) s += '-';
    s += std::to_string(a / uint64_t(unit));
    std::string frac = std::to_string(a % uint64_t(unit));
    // The fraction is padded with leading zeros to exactly `decimals` digits, and then its
    // trailing zeros are cut: with 2 decimals, 1505 gives "05" and so "15.05", 150 gives "50" and
    // so "1.5", and 300 leaves no fraction and gives "3".
    frac.insert(0, size_t(decimals) - frac.size(), '0');
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    // The default QLocale supplies the separator, and it appears only when fraction digits remain.
    if (!frac.empty()) s += QLocale().decimalPoint().toStdString() + frac;
    return s;
}

// num / den rounded to `decimals` places (tie to even), as the scaled whole number.
int64_t rounded_scaled(double num, double den, int decimals) {
    double scale = std::pow(10.0, decimals);
    // Example: num 1536, den 1024 and 1 decimal give 1536 * 10 / 1024 = 15, which decimal_text
    // writes as "1.5".
    return int64_t(Round_Half_Even(num * scale / den));
}

// Any four-character name of the form "i?86" (i386 to i686) maps to 586, the two 64-bit names map
// to 8664, and every other name maps to 0.
int32_t processor_type(const std::string& machine) {
    if (machine == "x86_64" || machine == "amd64") return 8664;
    if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86") return 586;
    if (machine == "x86") return 586;
    return 0;
}

}  // namespace

// ---- Class_CPUInfo --------------------------------------------------------------------

Class_CPUInfo::Class_CPUInfo() {
    const CpuFacts f = system_info().cpu();
    type_ = processor_type(f.machine);
    count_ = f.processors;
    speed_ = f.mhz;
    level_ = f.family;
    // The model goes into the high byte and the stepping into the low byte, so model 0x9E with
    // stepping 0x0A gives 0x9E0A.
    revision_ = ((f.model & 0xFF) << 8) | (f.stepping & 0xFF);
    page_ = int32_t(::sysconf(_SC_PAGESIZE));
}

int32_t Class_CPUInfo::ProcessorType() const { return type_; }
int32_t Class_CPUInfo::NumberOrfProcessors() const { return count_; }
int64_t Class_CPUInfo::MaximumApplicationAddress() const {
    return sizeof(void*) == 8 ? int64_t(0x7FFFFFFEFFFFLL) : int64_t(0x7FFEFFFF);
}
int64_t Class_CPUInfo::MinimumApplicationAddress() const { return 0x10000; }
int32_t Class_CPUInfo::PageSize() const { return page_; }
int32_t Class_CPUInfo::OemID() const { return type_ == 8664 ? 9 : 0; }
// The level fills the low 16 bits and the revision the high 16 bits, so level 6 with revision
// 0x9E0A gives 0x9E0A0006, which reads as negative as an int32_t.
int32_t Class_CPUInfo::Reserved() const { return int32_t(uint32_t(level_ & 0xFFFF) | (uint32_t(revision_) << 16)); }
int32_t Class_CPUInfo::AllocationGranularity() const { return page_; }
int64_t Class_CPUInfo::ActiveProcessorMask() const {
    // The mask has one low bit set per processor, so 4 processors give 15 and 0 processors give 0.
    // From 63 processors up, every bit is set, because shifting 1 left by 63 or more does not fit
    // in an int64_t.
    return count_ >= 63 ? int64_t(-1) : (int64_t(1) << count_) - 1;
}
int32_t Class_CPUInfo::GetCPUSpeed() const { return speed_; }

// ---- Class_Memstatus_2 ----------------------------------------------------------------

Class_Memstatus_2::Class_Memstatus_2() {
    const MemFacts m = system_info().memory();
    total_ = m.total;
    available_ = m.available;
}

std::string Class_Memstatus_2::Mem_Tot_phys() const {
    std::string pct = "0";
    // The free share is available / total as a percentage, rounded half to even: 10 GiB free of 16
    // GiB is 62.5, which gives 62. A total of 0 keeps "0" and skips the division.
    if (total_ > 0) pct = std::to_string(int64_t(Round_Half_Even(100.0 * double(available_) / double(total_))));
    std::string text = Format_Bytes(total_);
    text += " (";
    text += pct;
    text += "% Free)";
    return text;
}

std::string Format_Bytes(uint64_t count) {
    const double c = double(count);
    const double kib = 1024.0;
    if (c < kib) return std::to_string(count) + " bytes";
    // The unit is chosen from the unrounded count, so rounding can reach the next unit's size
    // without switching to it: 1048575 bytes gives 10239.99 tenths, which rounds to 10240 and
    // prints as "1024 KB".
    if (c < kib * kib) return decimal_text(rounded_scaled(c, kib, 1), 1) + " KB";
    if (c < kib * kib * kib) return decimal_text(rounded_scaled(c, kib * kib, 2), 2) + " MB";
    if (c < kib * kib * kib * kib) return decimal_text(rounded_scaled(c, kib * kib * kib, 2), 2) + " GB";
    // Every count from 1024^4 up is written in TB; there is no larger unit.
    return decimal_text(rounded_scaled(c, kib * kib * kib * kib, 2), 2) + " TB";
}

std::string Short_Decimal(double value, int decimals) {
    // With a divisor of 1 the value is only rounded: 3.40 to 2 places gives 340, which prints as
    // "3.4".
    return decimal_text(rounded_scaled(value, 1.0, decimals), decimals);
}

// ---- Start-up steps -------------------------------------------------------------------

std::string Get_Computer_Name() { return system_info().host_name(); }

void Get_CPU_Info() {
    Trap(Of_Module("Get_CPU_Info", "Module_Kestrune"), [] {
        Class_CPUInfo cpu;
        std::string text = "CPU= ";
        text += std::to_string(cpu.ProcessorType());
        text += ' ';
        text += std::to_string(cpu.NumberOrfProcessors());
        text += " core ";
        // The speed is converted from MHz to GHz with one decimal and no space before the unit.
        // For example, type 8664 with 8 processors at 2900 MHz gives "CPU= 8664 8 core 2.9GHz",
        // and an unknown speed of 0 gives "0GHz".
        text += decimal_text(rounded_scaled(double(cpu.GetCPUSpeed()), 1000.0, 1), 1);
        text += "GHz";
        g_Comp_CPUInfo = text;
        g_OS_Version = Get_OS_Caption();
    });
}

void Get_Mem_Status() {
    Class_Memstatus_2 mem;
    g_Comp_PhysRAM = mem.Mem_Tot_phys();
}

void Check_Bitness() {
    Trap(Of_Module("Check_Bitness", "Module_Kestrune"), [] {
        // A value of "N/A" is the default when the key is missing, so the first run computes the
        // bitness and writes it back. Later runs take the stored text unchanged, and this code
        // never refreshes it.
        std::string s = Read_INI("Settings", "osbitness", g_ini_File_Path, "N/A");
        if (s == "N/A") {
            g_Comp_OSBitness = GetOsBitness();
            Write_INI("Settings", "osbitness", g_Comp_OSBitness, g_ini_File_Path);
        } else {
            g_Comp_OSBitness = s;
        }
        s = Read_INI("Settings", "cpubitness", g_ini_File_Path, "N/A");
        if (s == "N/A") {
            g_Comp_CPUBitness = Get_CPU_DataWidth();
            Write_INI("Settings", "cpubitness", g_Comp_CPUBitness, g_ini_File_Path);
        } else {
            g_Comp_CPUBitness = s;
        }
    });
}

std::string GetOsBitness() {
    std::string result;
    Trap(Of_Module("GetOsBitness", "Module_OS_Version"),
         [&] { result = std::to_string(system_info().os_address_width()); });
    return result;
}

std::string Get_CPU_DataWidth() { return system_info().cpu().long_mode ? "64" : "32"; }

std::string Get_OS_Caption() {
    try {
        // An empty name and any exception both give "Unknown OS". Here an exception is reported
        // through Trace_Dropped_Error instead of Trap.
        std::string name = system_info().os_name();
        return name.empty() ? "Unknown OS" : name;
    } catch (...) {
        Trace_Dropped_Error("Get_OS_Caption");
        return "Unknown OS";
    }
}

std::string REG4() {
    std::string result;
    Trap(Of_Module("REG4", "Module_AppCompatFlags"), [&] {
        Trace(" ******************REG4");
        // No compatibility layers exist on this platform: the layers store is never there.
        result = "**Not found!";
    });
    return result;
}

}  // namespace kestrune
