#pragma once
// System information for the error report, the about box and every recording header:
// processor, memory, operating system and bitness texts, from the Linux sources of
// platform/system_info.h.
#include <cstdint>
#include <string>

namespace kestrune {

class Class_CPUInfo {
public:
    Class_CPUInfo();
    int32_t ProcessorType() const;        // 586 (32-bit x86), 8664 (x86-64), ...
    int32_t NumberOrfProcessors() const;  // logical processors
    int64_t MaximumApplicationAddress() const;
    int64_t MinimumApplicationAddress() const;
    int32_t PageSize() const;
    int32_t OemID() const;
    int32_t Reserved() const;  // processor level (low half) and revision (high half)
    int32_t AllocationGranularity() const;
    int64_t ActiveProcessorMask() const;
    int32_t GetCPUSpeed() const;  // nominal speed of processor 0 in MHz, 0 when unknown

private:
    int32_t type_ = 0, count_ = 0, page_ = 0, speed_ = 0, level_ = 0, revision_ = 0;
};

class Class_Memstatus_2 {
public:
    Class_Memstatus_2();
    // "15.87 GB (62% Free)".
    std::string Mem_Tot_phys() const;

private:
    uint64_t total_ = 0;
    uint64_t available_ = 0;
};

// "999 bytes", "1.5 KB", "15.87 GB", "1.5 TB" (one decimal for KB, two above; ties to even;
// the shortest decimal form with the locale's decimal separator).
std::string Format_Bytes(uint64_t count);
// A number rounded to `decimals` places (tie to even), written in its shortest form with
// the locale's decimal separator: 3, 3.4, 15.87.
std::string Short_Decimal(double value, int decimals);

std::string Get_Computer_Name();
void Get_CPU_Info();     // g_Comp_CPUInfo, g_OS_Version
void Get_Mem_Status();   // g_Comp_PhysRAM
void Check_Bitness();    // g_Comp_OSBitness, g_Comp_CPUBitness, cached in the settings
std::string GetOsBitness();
std::string Get_CPU_DataWidth();
std::string Get_OS_Caption();  // "Unknown OS" on error
std::string REG4();            // compatibility layers: none exist here, "**Not found!"

}  // namespace kestrune
