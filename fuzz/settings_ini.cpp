// Fuzz target: any bytes as the settings file, and as the desktop's "mimeapps.list" that
// the file association merges its line into. Names are taken from a small table (those the
// program uses, and near misses in case and blanks); the last input byte chooses the one
// written. A value written reads back, every other value reads as before, and the
// program's readers of the file (Read_INI, the stored window positions) take it without
// failing (a part that is no number is the trapped error the program reports).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/file_helpers.h"
#include "core/globals.h"
#include "core/ini_file.h"
#include "core/settings.h"
#include "tests/support/fuzz_program.h"

using namespace kestrune;

namespace {

struct Name {
    const char* section;
    const char* key;
};
const Name kNames[] = {
    {"Settings", "last_folder"},       {"settings", "LAST_FOLDER"},    {"Settings", "box_delay"},
    {"windowpos", "Form_Kestrune"},    {"Default Applications", "application/x-kestrune-zk3"},
    {"Added Associations", "application/x-kestrune-zk3"}, {"Goal_Lines", "goal_Line1"},
    {"a", "b"},                        {"a", "a"},                     {"b", "a"},
};
constexpr size_t kCount = sizeof kNames / sizeof kNames[0];

bool same(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if ((*a | 0x20) != (*b | 0x20)) return false;
    return *a == *b;
}
bool same_key(const Name& x, const Name& y) { return same(x.section, y.section) && same(x.key, y.key); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)fuzz::program<fuzz::Fuzz_Program>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Fuzz_Program& env = fuzz::program<fuzz::Fuzz_Program>();
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // The text as the INI engine holds it: one value set, every other one unchanged.
    IniText ini(bytes);
    std::vector<std::optional<std::string>> before;
    for (const Name& n : kNames) before.push_back(ini.get(n.section, n.key));
    const size_t pick = size ? data[size - 1] % kCount : 0;
    const std::string value = "kestrune-zk3.desktop";
    ini.set(kNames[pick].section, kNames[pick].key, value);
    for (size_t i = 0; i < kCount; ++i) {
        const std::optional<std::string> now = ini.get(kNames[i].section, kNames[i].key);
        const bool written = same_key(kNames[i], kNames[pick]);
        if (written ? now != value : now != before[i]) {
            std::fprintf(stderr, "[%s] %s reads \"%s\" after writing [%s] %s\n", kNames[i].section, kNames[i].key,
                         now.value_or("(none)").c_str(), kNames[pick].section, kNames[pick].key);
            std::abort();
        }
    }
    // Writing the same value again changes nothing.
    const std::string once = ini.bytes();
    ini.set(kNames[pick].section, kNames[pick].key, value);
    if (ini.bytes() != once) std::abort();

    // The program's readers of the settings file.
    const std::string path = env.folder + "/Kestrune.ini";
    fuzz::write_all(path, data, size);
    g_ini_File_Path = path;
    G_compiled = true;
    for (const Name& n : kNames) {
        const std::string v = Read_INI(n.section, n.key, path, "");
        if (v.empty() || Utf8_Length(v) > 511) std::abort();
    }
    int32_t left = 5, top = 6, extra1 = 7, extra2 = 8;
    Get_Form_Pos_On_Screen("Form_Kestrune", left, top, extra1, extra2, false, 20000, 15000);
    env.prompter.clear();
    return 0;
}
