#pragma once
// A small file-backed key store in place of the system registry: a tree of keys under a
// handful of roots, each key holding named values of a registry type. Key and value
// names match without regard to ASCII case and keep the case they were created with.
//
// Every operation reads the file afresh; every change rewrites it atomically (temporary
// file, flush, rename), so two stores on the same file see each other's changes and a
// failed write leaves the old file as it was. Results are the platform's result codes.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kestrune {

// Root keys, numbered as the registry numbers its predefined keys.
namespace root_key {
constexpr uint32_t ClassesRoot = 0x80000000u;
constexpr uint32_t CurrentUser = 0x80000001u;
constexpr uint32_t LocalMachine = 0x80000002u;
constexpr uint32_t Users = 0x80000003u;
constexpr uint32_t CurrentConfig = 0x80000005u;
}  // namespace root_key

// Value types.
namespace reg_type {
constexpr uint32_t None = 0;
constexpr uint32_t String = 1;        // text with a final NUL
constexpr uint32_t ExpandString = 2;  // text with environment references, final NUL
constexpr uint32_t Binary = 3;
constexpr uint32_t Dword = 4;         // 32-bit little-endian
constexpr uint32_t DwordBigEndian = 5;
constexpr uint32_t MultiString = 7;
}  // namespace reg_type

// Result codes.
namespace reg_result {
constexpr long Success = 0;
constexpr long FileNotFound = 2;     // no such key or value
constexpr long AccessDenied = 5;     // the store file cannot be written; a key with sub-keys
constexpr long InvalidHandle = 6;    // an unknown root
constexpr long InvalidData = 13;     // a damaged store file
constexpr long BadNetPath = 53;      // a remote computer (not supported)
constexpr long InvalidParameter = 87;
constexpr long MoreData = 234;
constexpr long NoMoreItems = 259;
}  // namespace reg_result

struct KeyValue {
    uint32_t type = reg_type::None;
    std::vector<uint8_t> data;
};

class KeyStore {
public:
    explicit KeyStore(std::string file_path);

    const std::string& file_path() const { return path_; }

    // Paths are key names joined by "\" (or "/"); empty parts are ignored, so "" is the
    // root itself.
    bool key_exists(uint32_t root, const std::string& path);
    // Creates the key and every missing key above it.
    long create_key(uint32_t root, const std::string& path);
    // Deletes a key that has no sub-keys (AccessDenied when it has some).
    long delete_key(uint32_t root, const std::string& path);

    long query_value(uint32_t root, const std::string& path, const std::string& name, KeyValue& out);
    // Sets the value, creating the key when it is missing.
    long set_value(uint32_t root, const std::string& path, const std::string& name,
                   const KeyValue& value);
    long delete_value(uint32_t root, const std::string& path, const std::string& name);

    // Names in the order they were created.
    long enum_values(uint32_t root, const std::string& path, std::vector<std::string>& names);
    long enum_subkeys(uint32_t root, const std::string& path, std::vector<std::string>& names);

    static bool known_root(uint32_t root);

private:
    std::string path_;
    std::mutex mutex_;
};

// The store of the program: "Kestrune_keys.txt" in the app data folder
// ($XDG_DATA_HOME/Kestrune), or the file set with set_key_store_path (tests).
KeyStore& key_store();
void set_key_store_path(const std::string& path);  // "" restores the default

}  // namespace kestrune
