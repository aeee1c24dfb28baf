/*
 * Reads and writes values in a key store through cRegistry, whose root key, section, value name,
 * type and default are fields set before each call. ValueEx sets all of these fields and then
 * reads or writes. Value() decodes the stored bytes according to their stored type and records
 * that type, so a later Value(v) writes in that same type unless the field is changed. Any machine
 * name makes each operation fail or return the default, because only the local store is used.
 * Failures go to Raise with a message, while reading falls back to the default.
 */
#include "core/registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/errors.h"
#include "core/trace.h"
#include "platform/prompter.h"

namespace kestrune {

namespace {

// Only spaces are trimmed; tabs and other blanks stay.
std::string trim_blanks(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

// A text value is stored expandable when it holds "%", a name and "%".
bool looks_expandable(const std::string& s) {
    size_t first = s.find('%');
    if (first == std::string::npos) return false;
    // The search starts two places on, so "%%" does not count but "%a%" does; a lone "%" returns
    // npos.
    return s.find('%', first + 2) != std::string::npos;
}

std::vector<uint8_t> text_bytes(const std::string& s) {
    std::vector<uint8_t> d(s.begin(), s.end());
    // The stored text ends with a NUL byte.
    d.push_back(0);
    return d;
}

std::string bytes_text(const std::vector<uint8_t>& d) {
    // The stored text without its final NUL.
    size_t n = d.empty() ? 0 : d.size() - 1;
    // Data with no trailing NUL is kept whole. Empty data gives "".
    if (!d.empty() && d.back() != 0) n = d.size();
    return std::string(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(n));
}

uint32_t reverse_bytes(uint32_t v) {
    // Reverses the byte order, for example 0x11223344 becomes 0x44332211.
    return ((v & 0xFFu) << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) | (v >> 24);
}

}  // namespace

std::string RegValue_Text(const RegValue& v) {
    // Byte data gives "N bytes", never its contents; any other alternative gives "".
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* i = std::get_if<int32_t>(&v)) return std::to_string(*i);
    if (const auto* i = std::get_if<int16_t>(&v)) return std::to_string(*i);
    if (const auto* b = std::get_if<std::vector<uint8_t>>(&v)) return std::to_string(b->size()) + " bytes";
    return "";
}

std::string Expand_Environment(const std::string& text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t a = text.find('%', i);
        if (a == std::string::npos) break;
        size_t b = text.find('%', a + 1);
        if (b == std::string::npos) break;
        std::string name = text.substr(a + 1, b - a - 1);
        // An empty name ("%%") is never looked up in the environment.
        const char* val = name.empty() ? nullptr : std::getenv(name.c_str());
        out += text.substr(i, a - i);
        if (val) {
            out += val;
            i = b + 1;
        } else {
            // Not a variable: keep the first "%" and look again from the second.
            out += '%';
            i = a + 1;
            // Example: "x%NOPE%y" with NOPE unset copies "x%NOPE" and resumes at the second "%".
            // That "%" can then open the next name. With "50%%" the output stays "50%%".
            if (!name.empty()) {
                out += name;
                i = b;
            }
        }
    }
    out += text.substr(i);
    return out;
}

std::string API_Error_Text(int32_t code) {
    char hex[16];
    // The hex text shows the code as unsigned, so -1 gives "FFFFFFFF".
    std::snprintf(hex, sizeof hex, "%X", static_cast<uint32_t>(code));
    std::string numbers = "Dec: " + std::to_string(code) + "\tHex: " + hex;
    std::string msg;
    // The system's text in the operator's language; a code the system does not know (no
    // description at all, whatever the language) has none.
    if (code >= 0 && strerrordesc_np(code) != nullptr) msg = std::strerror(code);
    // Example: code 2 gives the system text, then "\nDec: 2\tHex: 2". An unknown code gives "(No
    // such error)" followed by a blank line.
    if (msg.empty()) return "(No such error)\n\n" + numbers;
    return msg + "\n" + numbers;
}

cRegistry::cRegistry(KeyStore* store) : store_(store) {}

// Without an injected store, the program-wide key_store() is used.
KeyStore& cRegistry::store() { return store_ ? *store_ : key_store(); }

std::string cRegistry::class_key_text() const { return std::to_string(static_cast<int32_t>(class_key_)); }

void cRegistry::Machine(const std::string& name) {
    // Names of 3 characters or more get a leading "\\\\" unless they already have one; shorter
    // names clear the machine and select the local store again.
    if (name.size() >= 3)
        machine_ = name.rfind("\\\\", 0) == 0 ? name : "\\\\" + name;
    else
        machine_.clear();
}

bool cRegistry::KeyExists() {
    if (!machine_.empty()) return false;
    return store().key_exists(class_key_, section_key_);
}

bool cRegistry::CreateKey() {
    if (!machine_.empty() || store().create_key(class_key_, section_key_) != reg_result::Success)
        Raise(reg_err::Failed, "Failed to create registry Key: '" + section_key_);
    return true;
}

bool cRegistry::DeleteKey() {
    if (!machine_.empty() || store().delete_key(class_key_, section_key_) != reg_result::Success)
        Raise(reg_err::Failed,
              "Failed to delete registry Key: '" + class_key_text() + "',Section: '" + section_key_);
    return true;
}

bool cRegistry::DeleteValue() {
    // Both a remote machine and a missing key are reported as an open failure before any delete is
    // attempted.
    if (!machine_.empty() || !store().key_exists(class_key_, section_key_))
        Raise(reg_err::Failed, "Failed to open key '" + class_key_text() + "',Section: '" + section_key_ +
                                   "' for delete access");
    if (store().delete_value(class_key_, section_key_, value_key_) != reg_result::Success)
        Raise(reg_err::Failed, "Failed to delete registry Key: '" + class_key_text() + "',Section: '" +
                                   section_key_ + "',Key: '" + value_key_);
    return true;
}

RegValue cRegistry::Value() {
    // The default is also returned on a silent query failure. Only a missing key tells the
    // operator, as a FileNotFound message.
    if (!machine_.empty()) return default_;  // a remote computer cannot be reached
    if (!store().key_exists(class_key_, section_key_)) {
        prompter().message("Error reading registry, " + API_Error_Text(reg_result::FileNotFound));
        return default_;
    }
    KeyValue kv;
    if (store().query_value(class_key_, section_key_, value_key_, kv) != reg_result::Success) return default_;
    // The stored type is recorded before decoding, even when short number data then returns the
    // default.
    value_type_ = kv.type;
    switch (kv.type) {
        case reg_type::String:
        case reg_type::MultiString:
            value_ = bytes_text(kv.data);
            break;
        case reg_type::ExpandString:
            value_ = Expand_Environment(bytes_text(kv.data));
            break;
        case reg_type::Dword:
        case reg_type::DwordBigEndian: {
            // Example: bytes {0x01,0x02,0x00,0x00} read as 513 in little-endian order. As
            // DwordBigEndian they are reversed to 0x01020000.
            if (kv.data.size() < 4) return default_;
            uint32_t v = static_cast<uint32_t>(kv.data[0]) | (static_cast<uint32_t>(kv.data[1]) << 8) |
                         (static_cast<uint32_t>(kv.data[2]) << 16) | (static_cast<uint32_t>(kv.data[3]) << 24);
            if (kv.type == reg_type::DwordBigEndian) v = reverse_bytes(v);
            value_ = static_cast<int32_t>(v);
            break;
        }
        default:
            // Types not handled above are returned as raw bytes.
            value_ = kv.data;
            break;
    }
    return value_;
}

void cRegistry::Value(const RegValue& v) {
    // value_ takes the new value before any check, so it holds v even when writing fails.
    value_ = v;
    auto fail = [&] {
        Raise(reg_err::Failed, "Failed to set registry value Key: '" + class_key_text() + "',Section: '" +
                                   section_key_ + "',Key: '" + value_key_ + "' to value: '" +
                                   RegValue_Text(v) + "'");
    };
    if (!machine_.empty()) fail();
    // The section is created first, so writing to a section that does not exist yet is allowed.
    if (store().create_key(class_key_, section_key_) != reg_result::Success) fail();
    KeyValue kv;
    switch (value_type_) {
        case reg_type::String:
        case reg_type::ExpandString: {
            std::string s = RegValue_Text(v);
            // The text alone decides the type: "%a%" is written as ExpandString even when String
            // was asked for, and plain text is written as String.
            kv.type = looks_expandable(s) ? reg_type::ExpandString : reg_type::String;
            kv.data = text_bytes(s);
            break;
        }
        case reg_type::Binary: {
            const auto* b = std::get_if<std::vector<uint8_t>>(&v);
            if (!b) fail();
            kv.type = reg_type::Binary;
            kv.data = *b;
            break;
        }
        // A big-endian request is still written as little-endian Dword bytes, for example -1
        // becomes FF FF FF FF.
        case reg_type::Dword:
        case reg_type::DwordBigEndian: {
            int32_t n = 0;
            if (const auto* i = std::get_if<int32_t>(&v))
                n = *i;
            else if (const auto* s = std::get_if<int16_t>(&v))
                n = *s;
            else
                fail();  // only whole numbers fit a number value
            uint32_t u = static_cast<uint32_t>(n);
            kv.type = reg_type::Dword;
            kv.data = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                       static_cast<uint8_t>(u >> 24)};
            break;
        }
        default:
            // Types not listed, such as MultiString, cannot be written.
            fail();
    }
    if (store().set_value(class_key_, section_key_, value_key_, kv) != reg_result::Success) fail();
}

bool cRegistry::EnumerateValues(std::vector<std::string>& sKeyNames, int32_t& iKeyCount) {
    // The outputs are emptied first, so a failure leaves an empty list and a count of 0.
    sKeyNames.clear();
    iKeyCount = 0;
    if (!machine_.empty()) return false;
    if (store().enum_values(class_key_, section_key_, sKeyNames) != reg_result::Success) {
        sKeyNames.clear();
        return false;
    }
    iKeyCount = static_cast<int32_t>(sKeyNames.size());
    return true;
}

bool cRegistry::EnumerateSections(std::vector<std::string>& sSect, int32_t& iSectCount) {
    sSect.clear();
    iSectCount = 0;
    if (!machine_.empty()) return false;
    if (store().enum_subkeys(class_key_, section_key_, sSect) != reg_result::Success) {
        sSect.clear();
        return false;
    }
    for (auto& s : sSect) {
        // Each name is cut at its first NUL byte.
        size_t nul = s.find('\0');
        if (nul != std::string::npos) s.resize(nul);
    }
    iSectCount = static_cast<int32_t>(sSect.size());
    return true;
}

void cRegistry::set_string_both_roots(const std::string& section, const std::string& value) {
    // Writes the section's unnamed value as a string, first under the classes root, then under
    // LocalMachine's SOFTWARE\Classes. Afterwards the object's fields point at the second place.
    value_key_.clear();
    value_type_ = reg_type::String;
    class_key_ = root_key::ClassesRoot;
    section_key_ = section;
    Value(RegValue(value));
    class_key_ = root_key::LocalMachine;
    section_key_ = "SOFTWARE\\Classes\\" + section;
    Value(RegValue(value));
}

void cRegistry::CreateEXEAssociation(const std::string& sExePath, const std::string& sClassName,
                                     const std::string& sClassDescription, const std::string& sAssociation,
                                     const std::string& sOpenMenuText, bool bSupportPrint,
                                     const std::string& sPrintMenuText, bool bSupportNew,
                                     const std::string& sNewMenuText, bool bSupportInstall,
                                     const std::string& sInstallMenuText, int32_t lDefaultIconIndex) {
    std::string exe = trim_blanks(sExePath);
    // Quotes are added where missing. For example, C:\k.exe becomes "C:\k.exe", and an empty path
    // becomes "".
    if (exe.empty() || exe.front() != '"') exe = "\"" + exe;
    if (exe.size() < 2 || exe.back() != '"') exe += "\"";
    auto or_default = [](const std::string& s, const std::string& d) { return s.empty() ? d : s; };

    // The extension is mapped to the class name first, then the class gets its description and
    // open verb. The open command is the quoted exe followed by "%1" in quotes.
    set_string_both_roots("." + sAssociation, sClassName);
    set_string_both_roots(sClassName, sClassDescription);
    set_string_both_roots(sClassName + "\\shell\\open", or_default(sOpenMenuText, "&Open"));
    set_string_both_roots(sClassName + "\\shell\\open\\command", exe + " \"%1\"");
    if (bSupportPrint) {
        set_string_both_roots(sClassName + "\\shell\\print", or_default(sPrintMenuText, "&Print"));
        set_string_both_roots(sClassName + "\\shell\\print\\command", exe + " /p \"%1\"");
    }
    if (bSupportInstall) {
        // The default menu text names the extension, for example "&Install kst".
        set_string_both_roots(sClassName + "\\shell\\add", or_default(sInstallMenuText, "&Install " + sAssociation));
        set_string_both_roots(sClassName + "\\shell\\add\\command", exe + " /a \"%1\"");
    }
    if (bSupportNew) {
        set_string_both_roots(sClassName + "\\shell\\new", or_default(sNewMenuText, "&New"));
        set_string_both_roots(sClassName + "\\shell\\new\\command", exe + " /n \"%1\"");
    }
    // Example: index 0 gives the quoted exe followed by ",0". A negative index writes no icon.
    if (lDefaultIconIndex > -1)
        set_string_both_roots(sClassName + "\\DefaultIcon", exe + "," + std::to_string(lDefaultIconIndex));
}

bool cRegistry::CreateAdditionalEXEAssociations(const std::string& sClassName,
                                                const std::vector<std::string>& items) {
    // Items come in threes (verb name, menu text, command), for example {"edit","&Edit","cmd"}.
    if (items.empty() || items.size() % 3 != 0)
        Raise(reg_err::InvalidParameterList,
              "Invalid parameter list passed to CreateAdditionalEXEAssociations - expected Name/Text/Command");
    // The class must already exist under the classes root, normally created by
    // CreateEXEAssociation.
    if (!machine_.empty() || !store().key_exists(root_key::ClassesRoot, sClassName))
        Raise(reg_err::ClassNotDefined,
              "Error - attempt to create additional associations before class defined.");
    for (size_t i = 0; i < items.size(); i += 3) {
        std::string verb = sClassName + "\\shell\\" + items[i];
        set_string_both_roots(verb, items[i + 1]);
        set_string_both_roots(verb + "\\command", items[i + 2]);
    }
    return true;
}

RegValue cRegistry::ValueEx(uint32_t class_key, const std::string& section_key, const std::string& value_key,
                            uint32_t value_type, const RegValue& default_value) {
    // These fields stay set after the call, so later Value calls use the same key, name, type and
    // default.
    class_key_ = class_key;
    section_key_ = section_key;
    value_key_ = value_key;
    value_type_ = value_type;
    default_ = default_value;
    return Value();
}

void cRegistry::ValueEx(uint32_t class_key, const std::string& section_key, const std::string& value_key,
                        uint32_t value_type, const RegValue& default_value, const RegValue& new_value) {
    class_key_ = class_key;
    section_key_ = section_key;
    value_key_ = value_key;
    value_type_ = value_type;
    default_ = default_value;
    Value(new_value);
}

}  // namespace kestrune
