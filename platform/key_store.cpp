/*
 * Implements KeyStore as a text file parsed into a tree on every call. Each operation takes the
 * store's mutex, loads the whole file with load into a Tree of Nodes (one map entry per root,
 * children and values in creation order), works on that tree, and for a change writes the whole
 * tree back with save. Name lookups compare after lowering ASCII letters. key_store() keeps one
 * KeyStore per file path for the whole run and picks the override path when one is set.
 */
#include "platform/key_store.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "platform/app_data.h"
#include "platform/file_io.h"

namespace kestrune {

namespace {

// ---- Names -----------------------------------------------------------------------------

std::string lower(const std::string& s) {
    // Only A..Z are lowered; bytes of 0x80 and above, such as UTF-8, compare as they are.
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

bool same_name(const std::string& a, const std::string& b) { return lower(a) == lower(b); }

// Empty parts from doubled, leading or trailing separators are dropped: "\Software//Kestrune\"
// gives {"Software", "Kestrune"}, and "" gives no parts, which addresses the root node.
std::vector<std::string> split_path(const std::string& path) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

// ---- The tree --------------------------------------------------------------------------

struct Node {
    std::string name;
    std::vector<std::pair<std::string, KeyValue>> values;
    std::vector<std::unique_ptr<Node>> children;

    // The first case-insensitive match wins; make and set_value look a name up before adding it,
    // so names stay unique under this comparison.
    Node* child(const std::string& n) {
        for (auto& c : children)
            if (same_name(c->name, n)) return c.get();
        return nullptr;
    }
    KeyValue* value(const std::string& n) {
        for (auto& v : values)
            if (same_name(v.first, n)) return &v.second;
        return nullptr;
    }
};

struct Tree {
    std::map<uint32_t, Node> roots;

    // Never adds anything: a root with no map entry yet gives null even for an empty path.
    Node* find(uint32_t root, const std::vector<std::string>& parts) {
        auto it = roots.find(root);
        if (it == roots.end()) return nullptr;
        Node* n = &it->second;
        for (const auto& p : parts) {
            n = n->child(p);
            if (!n) return nullptr;
        }
        return n;
    }
    // roots[root] creates the root node on demand, and each missing part is added with the
    // spelling passed in, so the first creation fixes the stored case.
    Node* make(uint32_t root, const std::vector<std::string>& parts) {
        Node* n = &roots[root];
        for (const auto& p : parts) {
            Node* c = n->child(p);
            if (!c) {
                n->children.push_back(std::make_unique<Node>());
                c = n->children.back().get();
                c->name = p;
            }
            n = c;
        }
        return n;
    }
};

// ---- The file --------------------------------------------------------------------------
//
// "KESTRUNE-KEYS 1", then one line per key ("K" root path) and per value ("V" root path
// name type data). Texts are written as ":" followed by the text with "%", blanks and
// control bytes as "%XX"; data is hexadecimal ("-" when empty).

const char* const kMagic = "KESTRUNE-KEYS 1";

// The leading ":" keeps an empty name a non-empty token for >>; blanks would split the line's
// fields, so they and the other listed bytes become %XX: "My Key" gives ":My%20Key".
std::string escape(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string r = ":";
    for (unsigned char c : s) {
        if (c <= 0x20 || c == '%' || c == 0x7F) {
            r += '%';
            r += hex[c >> 4];
            r += hex[c & 15];
        } else {
            r += static_cast<char>(c);
        }
    }
    return r;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool unescape(const std::string& s, std::string& out) {
    if (s.empty() || s[0] != ':') return false;
    out.clear();
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i] == '%') {
            // The check needs two characters after '%': ":a%41" gives "aA", while ":a%4" fails.
            if (i + 2 >= s.size()) return false;
            int h = hex_digit(s[i + 1]), l = hex_digit(s[i + 2]);
            if (h < 0 || l < 0) return false;
            out += static_cast<char>(h * 16 + l);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return true;
}

// "-" keeps the field present when the data is empty, so the line still has all its tokens.
std::string to_hex(const std::vector<uint8_t>& d) {
    if (d.empty()) return "-";
    static const char* hex = "0123456789ABCDEF";
    std::string r;
    r.reserve(d.size() * 2);
    for (uint8_t b : d) {
        r += hex[b >> 4];
        r += hex[b & 15];
    }
    return r;
}

bool from_hex(const std::string& s, std::vector<uint8_t>& out) {
    out.clear();
    if (s == "-") return true;
    // An odd length or a non-hex digit fails; "-" gives empty data.
    if (s.size() % 2) return false;
    for (size_t i = 0; i < s.size(); i += 2) {
        int h = hex_digit(s[i]), l = hex_digit(s[i + 1]);
        if (h < 0 || l < 0) return false;
        out.push_back(static_cast<uint8_t>(h * 16 + l));
    }
    return true;
}

// Paths are written with "\", which split_path reads back as a separator.
std::string join_path(const std::string& parent, const std::string& name) {
    return parent.empty() ? name : parent + "\\" + name;
}

// The root node has an empty path, so it gets no K line and its values carry the path ":".
// Recursion is depth-first, so a key's K line comes before its sub-keys', and K lines keep keys
// that hold no values. Roots are written in hex, CurrentUser as 80000001.
void write_node(std::ostringstream& os, uint32_t root, const Node& n, const std::string& path) {
    if (!path.empty()) os << "K " << std::hex << root << std::dec << ' ' << escape(path) << '\n';
    for (const auto& [name, v] : n.values)
        os << "V " << std::hex << root << std::dec << ' ' << escape(path) << ' ' << escape(name)
           << ' ' << v.type << ' ' << to_hex(v.data) << '\n';
    for (const auto& c : n.children) write_node(os, root, *c, join_path(path, c->name));
}

// Loads the file; a missing file is an empty tree. Returns a result code.
long load(const std::string& file, Tree& tree) {
    std::error_code ec;
    // A check that fails with an error is AccessDenied, not a missing file, so an unreadable store
    // is not taken as empty and later overwritten.
    if (!std::filesystem::exists(file, ec)) return ec ? reg_result::AccessDenied : reg_result::Success;
    std::ifstream in(file, std::ios::binary);
    if (!in) return reg_result::AccessDenied;
    std::string line;
    bool first = true;
    // An empty file never enters the loop and loads as an empty tree.
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (first) {
            if (line != kMagic) return reg_result::InvalidData;
            first = false;
            continue;
        }
        if (line.empty()) continue;
        std::istringstream ls(line);
        std::string kind, root_text, path_text;
        ls >> kind >> root_text >> path_text;
        char* end = nullptr;
        // Base 16 matches save; the empty-text test is needed because strtoul on "" leaves end on
        // the terminating zero and would pass the *end check.
        unsigned long root = std::strtoul(root_text.c_str(), &end, 16);
        std::string path;
        if (root_text.empty() || *end || !unescape(path_text, path) || !KeyStore::known_root(static_cast<uint32_t>(root)))
            return reg_result::InvalidData;
        // K and V lines both create the key path, so a value line whose key has no K line still
        // loads.
        Node* n = tree.make(static_cast<uint32_t>(root), split_path(path));
        if (kind == "K") continue;
        if (kind != "V") return reg_result::InvalidData;
        std::string name_text, data_text, name;
        uint32_t type = 0;
        // The type is read in decimal, as save writes it after std::dec.
        if (!(ls >> name_text >> type >> data_text) || !unescape(name_text, name))
            return reg_result::InvalidData;
        KeyValue v;
        v.type = type;
        if (!from_hex(data_text, v.data)) return reg_result::InvalidData;
        // When the same value appears twice, the later line wins.
        if (KeyValue* old = n->value(name))
            *old = std::move(v);
        else
            n->values.emplace_back(name, std::move(v));
    }
    // A read that stopped early (an I/O error, not the end of the file) must not pass for
    // the whole store: a later save would drop what was not read.
    if (in.bad()) return reg_result::AccessDenied;
    return reg_result::Success;
}

long save(const std::string& file, const Tree& tree) {
    std::ostringstream os;
    os << kMagic << '\n';
    // std::map visits roots in ascending number, so ClassesRoot is written first.
    for (const auto& [root, n] : tree.roots) write_node(os, root, n, "");
    const std::string bytes = os.str();

    std::error_code ec;
    std::filesystem::path p(file);
    // ec keeps a directory failure from throwing; replace_atomically's result then decides.
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    // Readable by the user only.
    if (file_io::replace_atomically(file, bytes, 0600) != 0) return reg_result::AccessDenied;
    return reg_result::Success;
}

}  // namespace

KeyStore::KeyStore(std::string file_path) : path_(std::move(file_path)) {}

bool KeyStore::known_root(uint32_t root) {
    return root == root_key::ClassesRoot || root == root_key::CurrentUser ||
           root == root_key::LocalMachine || root == root_key::Users || root == root_key::CurrentConfig;
}

bool KeyStore::key_exists(uint32_t root, const std::string& path) {
    // An unknown root, an unreadable file or a damaged one gives false; an empty path is true for
    // a known root even when nothing was created under it.
    if (!known_root(root)) return false;
    std::lock_guard lock(mutex_);
    Tree t;
    if (load(path_, t) != reg_result::Success) return false;
    return split_path(path).empty() || t.find(root, split_path(path)) != nullptr;
}

long KeyStore::create_key(uint32_t root, const std::string& path) {
    if (!known_root(root)) return reg_result::InvalidHandle;
    std::lock_guard lock(mutex_);
    Tree t;
    // Any load failure is returned as it is, so a damaged file is never rewritten by a change.
    if (long r = load(path_, t)) return r;
    auto parts = split_path(path);
    // An existing key, or the empty path, succeeds without rewriting the file.
    if (parts.empty() || t.find(root, parts)) return reg_result::Success;
    t.make(root, parts);
    return save(path_, t);
}

long KeyStore::delete_key(uint32_t root, const std::string& path) {
    if (!known_root(root)) return reg_result::InvalidHandle;
    std::lock_guard lock(mutex_);
    Tree t;
    if (long r = load(path_, t)) return r;
    auto parts = split_path(path);
    // The root itself cannot be deleted.
    if (parts.empty()) return reg_result::AccessDenied;
    Node* n = t.find(root, parts);
    if (!n) return reg_result::FileNotFound;
    if (!n->children.empty()) return reg_result::AccessDenied;
    std::string last = parts.back();
    parts.pop_back();
    // The parent exists because n was found through it; the key's values go with it.
    Node* parent = t.find(root, parts);
    auto& ch = parent->children;
    for (auto it = ch.begin(); it != ch.end(); ++it) {
        if (same_name((*it)->name, last)) {
            ch.erase(it);
            break;
        }
    }
    return save(path_, t);
}

long KeyStore::query_value(uint32_t root, const std::string& path, const std::string& name,
                           KeyValue& out) {
    if (!known_root(root)) return reg_result::InvalidHandle;
    std::lock_guard lock(mutex_);
    Tree t;
    if (long r = load(path_, t)) return r;
    Node* n = t.find(root, split_path(path));
    if (!n) return reg_result::FileNotFound;
    KeyValue* v = n->value(name);
    if (!v) return reg_result::FileNotFound;
    out = *v;
    return reg_result::Success;
}

long KeyStore::set_value(uint32_t root, const std::string& path, const std::string& name,
                         const KeyValue& value) {
    if (!known_root(root)) return reg_result::InvalidHandle;
    std::lock_guard lock(mutex_);
    Tree t;
    if (long r = load(path_, t)) return r;
    // make creates missing keys; a replaced value keeps its place and stored spelling, a new one
    // is appended.
    Node* n = t.make(root, split_path(path));
    if (KeyValue* old = n->value(name))
        *old = value;
    else
        n->values.emplace_back(name, value);
    return save(path_, t);
}

long KeyStore::delete_value(uint32_t root, const std::string& path, const std::string& name) {
    if (!known_root(root)) return reg_result::InvalidHandle;
    std::lock_guard lock(mutex_);
    Tree t;
    if (long r = load(path_, t)) return r;
    Node* n = t.find(root, split_path(path));
    if (!n) return reg_result::FileNotFound;
    // Only the first case-insensitive match is removed; when nothing matches, the file is not
    // rewritten.
    for (auto it = n->values.begin(); it != n->values.end(); ++it) {
        if (same_name(it->first, name)) {
            n->values.erase(it);
            return save(path_, t);
        }
    }
    return reg_result::FileNotFound;
}

long KeyStore::enum_values(uint32_t root, const std::string& path, std::vector<std::string>& names) {
    names.clear();
    if (!known_root(root)) return reg_result::InvalidHandle;
    std::lock_guard lock(mutex_);
    Tree t;
    if (long r = load(path_, t)) return r;
    Node* n = t.find(root, split_path(path));
    if (!n) return reg_result::FileNotFound;
    for (const auto& v : n->values) names.push_back(v.first);
    return reg_result::Success;
}

long KeyStore::enum_subkeys(uint32_t root, const std::string& path, std::vector<std::string>& names) {
    names.clear();
    if (!known_root(root)) return reg_result::InvalidHandle;
    std::lock_guard lock(mutex_);
    Tree t;
    if (long r = load(path_, t)) return r;
    Node* n = t.find(root, split_path(path));
    if (!n) return reg_result::FileNotFound;
    for (const auto& c : n->children) names.push_back(c->name);
    return reg_result::Success;
}

namespace {
// Guards g_stores and g_store_override; each KeyStore's own mutex guards its operations.
std::mutex g_store_mutex;
// Stores are kept for the whole run, so a reference handed out stays valid when the
// path is changed.
std::map<std::string, std::unique_ptr<KeyStore>> g_stores;
std::string g_store_override;

std::string default_store_path() { return app_data_folder_path() + "/Kestrune_keys.txt"; }
}  // namespace

KeyStore& key_store() {
    std::lock_guard lock(g_store_mutex);
    // The path is chosen on each call, so set_key_store_path affects only later calls; earlier
    // references keep their old file.
    std::string want = g_store_override.empty() ? default_store_path() : g_store_override;
    auto& slot = g_stores[want];
    if (!slot) slot = std::make_unique<KeyStore>(want);
    return *slot;
}

void set_key_store_path(const std::string& path) {
    std::lock_guard lock(g_store_mutex);
    // An empty path makes key_store() fall back to the default path.
    g_store_override = path;
}

}  // namespace kestrune
