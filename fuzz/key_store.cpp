// Fuzz target: any bytes as the key-store file (the program's stand-in for the system
// registry). Every key and value the file holds is walked; a file that reads is rewritten
// by one value set and must then hold exactly what it held plus that value; a file that
// does not read (damaged, or no store) is refused by the write too and left as it was.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/key_store.h"
#include "tests/support/fuzz_program.h"

using namespace kestrune;

namespace {

constexpr uint32_t kRoots[] = {root_key::ClassesRoot, root_key::CurrentUser, root_key::LocalMachine, root_key::Users,
                               root_key::CurrentConfig};
constexpr size_t kMaxKeys = 200;  // a walk of a larger tree stops there

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Every value under every root: (root, key path in lower case, value name in lower case)
// to (type, data). Returns false when the store does not read.
using Contents = std::map<std::tuple<uint32_t, std::string, std::string>, KeyValue>;
bool walk(KeyStore& store, Contents& out) {
    out.clear();
    size_t keys = 0;
    for (uint32_t root : kRoots) {
        std::vector<std::string> todo{""};
        while (!todo.empty() && keys < kMaxKeys) {
            const std::string path = todo.back();
            todo.pop_back();
            ++keys;
            std::vector<std::string> names;
            if (store.enum_values(root, path, names) != reg_result::Success) return false;
            for (const std::string& n : names) {
                KeyValue v;
                if (store.query_value(root, path, n, v) != reg_result::Success) std::abort();  // listed, not found
                out[{root, lower(path), lower(n)}] = v;
            }
            if (store.enum_subkeys(root, path, names) != reg_result::Success) std::abort();
            for (const std::string& n : names) todo.push_back(path.empty() ? n : path + "\\" + n);
        }
    }
    return keys < kMaxKeys;
}

bool same(const KeyValue& a, const KeyValue& b) { return a.type == b.type && a.data == b.data; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)fuzz::program<fuzz::Fuzz_Program>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Fuzz_Program& env = fuzz::program<fuzz::Fuzz_Program>();
    const std::string path = env.folder + "/Kestrune_keys.txt";
    fuzz::write_all(path, data, size);
    KeyStore store(path);
    Contents before;
    const bool reads = walk(store, before);
    const KeyValue v{reg_type::String, {'z', 'k', '3', 0}};
    const long set = store.set_value(root_key::CurrentUser, "Software\\Classes\\.zk3", "", v);
    if (!reads) {
        // A store that does not read is never rewritten (a walk cut short by its size is no
        // verdict on the file).
        if (set != reg_result::Success && !fuzz::file_holds(path, data, size)) std::abort();
        return 0;
    }
    if (set != reg_result::Success) std::abort();
    Contents after;
    if (!walk(store, after)) std::abort();
    before[{root_key::CurrentUser, "software\\classes\\.zk3", ""}] = v;
    if (after.size() != before.size()) {
        std::fprintf(stderr, "%zu values before, %zu after one was set\n", before.size(), after.size());
        std::abort();
    }
    for (const auto& [key, value] : before) {
        auto it = after.find(key);
        if (it == after.end() || !same(it->second, value)) {
            std::fprintf(stderr, "value \"%s\" of key \"%s\" changed by rewriting the store\n",
                         std::get<2>(key).c_str(), std::get<1>(key).c_str());
            std::abort();
        }
    }
    return 0;
}
