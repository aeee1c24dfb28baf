/*
 * Tests the system-information helpers against a fake root that holds /proc, sysfs and /etc files.
 * The root is set through set_system_info_root, so the same readers that query the real machine
 * read fixture text instead. The fixture forces the C locale so decimals use a point, and points
 * the settings file into the temporary folder. Each test rewrites the fixture files and then calls
 * a helper that fills a global text, or returns one. Byte and frequency figures are rounded half
 * to even and follow the current locale's decimal sign.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <filesystem>

#include "core/init.h"
#include "core/settings.h"
#include "core/sysinfo.h"
#include "core_test_support.h"
#include "platform/system_info.h"
#include "tests/support/fixtures.h"
#include "tests/support/test_scope.h"

namespace kestrune {
namespace {

using ktest::write_file;

// A fixture system: /proc, sysfs and /etc files under a temporary root.
class SysInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With the C locale the decimal separator is a point. The German cases switch the locale
        // explicitly, and TearDown goes back to the system locale.
        QLocale::setDefault(QLocale::c());
        G_compiled = false;
        for (const char* d : {"/proc/sys/kernel", "/sys/devices/system/cpu/cpu0/cpufreq", "/etc"})
            std::filesystem::create_directories(dir.path() + d);
        write_file(dir.path() + "/proc/sys/kernel/arch", "x86_64\n");
        cpuinfo(4, "3400.000", "fpu vme lm sse2");
        g_ini_File_Path = dir.file("Kestrune_HDMI.ini");
        set_system_info_root(dir.path());
    }
    void TearDown() override {
        set_system_info_root("");
        QLocale::setDefault(QLocale::system());
    }
    void cpuinfo(int processors, const char* mhz, const char* flags) {
        std::string t;
        // Only processor 0 gets the requested MHz; the others show 800. A speed that follows the
        // argument therefore comes from the first processor.
        for (int i = 0; i < processors; ++i)
            t += "processor\t: " + std::to_string(i) + "\nvendor_id\t: GenuineIntel\ncpu family\t: 6\n"
                 "cpu MHz\t\t: " + std::string(i == 0 ? mhz : "800.000") + "\nflags\t\t: " + flags + "\n\n";
        write_file(dir.path() + "/proc/cpuinfo", t);
    }
    void meminfo(uint64_t total_kb, uint64_t available_kb) {
        // MemFree is fixed and differs from MemAvailable, so the expected percentages show which
        // of the two is used.
        write_file(dir.path() + "/proc/meminfo", "MemTotal:       " + std::to_string(total_kb) +
                                                     " kB\nMemFree:          123456 kB\nMemAvailable:   " +
                                                     std::to_string(available_kb) + " kB\n");
    }
    std::string cpu_text() {
        // Cleared first so a stale value from an earlier call cannot pass the check.
        g_Comp_CPUInfo.clear();
        Get_CPU_Info();
        return g_Comp_CPUInfo;
    }
    test::Program_Scope env;
    ktest::TempDir dir;
};

TEST_F(SysInfoTest, FormatBytes) {
    struct Case {
        uint64_t count;
        const char* expected;
    } cases[] = {
        {0, "0 bytes"},
        {999, "999 bytes"},
        {1023, "1023 bytes"},
        {1024, "1 KB"},
        {1536, "1.5 KB"},
        {1280, "1.2 KB"},                       // 1.25: a tie to the even digit
        {1792, "1.8 KB"},                       // 1.75
        {1048575, "1024 KB"},
        {1048576, "1 MB"},
        {1179648, "1.12 MB"},                   // 1.125
        {1441792, "1.38 MB"},                   // 1.375
        {17040392192ULL, "15.87 GB"},
        {1099511627775ULL, "1024 GB"},
        {1099511627776ULL, "1 TB"},             // a step of its own instead of ""
        {1649267441664ULL, "1.5 TB"},
    };
    for (const Case& c : cases) EXPECT_EQ(Format_Bytes(c.count), c.expected) << c.count;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(Format_Bytes(1536), "1,5 KB");
}

TEST_F(SysInfoTest, ProcessorText) {
    // The x86_64 arch gives 8664, 4 processors give "4 core", and 3400 MHz gives 3.4GHz.
    EXPECT_EQ(cpu_text(), "CPU= 8664 4 core 3.4GHz");
    // The nominal speed from sysfs wins over what cpuinfo shows now.
    write_file(dir.path() + "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "3000000\n");
    EXPECT_EQ(cpu_text(), "CPU= 8664 4 core 3GHz");
    // base_frequency outranks cpuinfo_max_freq. Both hold kHz, so 3450000 means 3.45 GHz.
    write_file(dir.path() + "/sys/devices/system/cpu/cpu0/cpufreq/base_frequency", "3450000\n");
    EXPECT_EQ(cpu_text(), "CPU= 8664 4 core 3.4GHz");  // 3.45: a tie to the even digit
    std::filesystem::remove_all(dir.path() + "/sys");
    cpuinfo(1, "3550.000", "fpu");
    write_file(dir.path() + "/proc/sys/kernel/arch", "i686\n");
    // With sysfs gone the speed falls back to cpuinfo: 3550 MHz gives 3.6. The arch i686 gives
    // 586.
    EXPECT_EQ(cpu_text(), "CPU= 586 1 core 3.6GHz");
    cpuinfo(2, "0", "fpu");  // speed unknown
    EXPECT_EQ(cpu_text(), "CPU= 586 2 core 0GHz");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    cpuinfo(2, "3400", "fpu");
    EXPECT_EQ(cpu_text(), "CPU= 586 2 core 3,4GHz");
}

TEST_F(SysInfoTest, MemoryText) {
    struct Case {
        uint64_t total_kb, available_kb;
        const char* expected;
    } cases[] = {
        {16777216, 10485760, "16 GB (62% Free)"},   // 62.5 %: a tie to the even number
        {16777216, 10652467, "16 GB (63% Free)"},
        {16641016, 10317430, "15.87 GB (62% Free)"},
        {2097152, 0, "2 GB (0% Free)"},
        {1073741824, 536870912, "1 TB (50% Free)"},
    };
    for (const Case& c : cases) {
        meminfo(c.total_kb, c.available_kb);
        Get_Mem_Status();
        EXPECT_EQ(g_Comp_PhysRAM, c.expected);
    }
}

TEST_F(SysInfoTest, OperatingSystemName) {
    write_file(dir.path() + "/etc/os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    EXPECT_EQ(Get_OS_Caption(), "Debian GNU/Linux 12 (bookworm)");
    write_file(dir.path() + "/etc/os-release", "NAME=Fedora\nVERSION=\"40 (Workstation)\"\n");
    EXPECT_EQ(Get_OS_Caption(), "Fedora 40 (Workstation)");
    std::filesystem::remove(dir.path() + "/etc/os-release");
    EXPECT_EQ(Get_OS_Caption(), "Unknown OS");
}

TEST_F(SysInfoTest, BitnessIsQueriedOnlyWhileTheSettingsHaveNoValue) {
    // The fixture system is 32-bit; a stored 64 shows that no query ran.
    write_file(dir.path() + "/proc/sys/kernel/arch", "i686\n");
    cpuinfo(1, "1000", "fpu");
    struct Case {
        const char* stored;  // nullptr: no file
        const char* os;
        const char* cpu;
    } cases[] = {
        {nullptr, "32", "32"},
        {"[Settings]\nosbitness=64\ncpubitness=64\n", "64", "64"},
        {"[Settings]\nosbitness=N/A\ncpubitness=64\n", "32", "64"},  // "N/A" by hand: queried
        {"[Settings]\nosbitness=\ncpubitness=\n", "32", "32"},       // empty: queried again
    };
    for (const Case& c : cases) {
        std::filesystem::remove(g_ini_File_Path);
        if (c.stored) write_file(g_ini_File_Path, c.stored);
        Check_Bitness();
        EXPECT_EQ(g_Comp_OSBitness, c.os);
        EXPECT_EQ(g_Comp_CPUBitness, c.cpu);
        // The values are in the settings afterwards.
        EXPECT_EQ(Read_INI("Settings", "osbitness", g_ini_File_Path, ""), c.os);
        EXPECT_EQ(Read_INI("Settings", "cpubitness", g_ini_File_Path, ""), c.cpu);
    }
}

TEST_F(SysInfoTest, CompatibilityLayersAreNeverThere) {
    EXPECT_EQ(REG4(), "**Not found!");
}

TEST_F(SysInfoTest, ProcessorFacts) {
    Class_CPUInfo cpu;
    // 8664 for x86_64, 4 processors, and 3400 MHz taken from processor 0.
    EXPECT_EQ(cpu.ProcessorType(), 8664);
    EXPECT_EQ(cpu.NumberOrfProcessors(), 4);
    EXPECT_EQ(cpu.GetCPUSpeed(), 3400);
    // One mask bit per processor: 4 processors give the low four bits.
    EXPECT_EQ(cpu.ActiveProcessorMask(), 0xF);
    EXPECT_GT(cpu.PageSize(), 0);
}

TEST(SystemInfo, TheRealSystemAnswers) {
    // Clearing the root makes the readers use the real machine.
    set_system_info_root("");
    const CpuFacts cpu = system_info().cpu();
    EXPECT_GT(cpu.processors, 0);
    EXPECT_GT(system_info().memory().total, 0u);
    EXPECT_FALSE(Get_Computer_Name().empty());
    EXPECT_FALSE(Get_OS_Caption().empty());
}

}  // namespace
}  // namespace kestrune
