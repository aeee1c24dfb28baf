#pragma once
// cRegistry: reads and writes keys and values of the key store (platform/key_store.h),
// the layer that stands in for the registry. It holds a current location (root, key path,
// value name, value type, default, optional remote computer) and works on it.
//
// Failures are raised as RuntimeError 26001 (or the two association errors), except the
// reads: Value returns the default when the value cannot be read, KeyExists answers False
// and the enumerations answer False.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/key_store.h"

namespace kestrune {

// A registry value as the class hands it over: nothing, a text, a 32-bit or 16-bit
// number, or raw bytes.
using RegValue = std::variant<std::monostate, std::string, int32_t, int16_t, std::vector<uint8_t>>;

// Error numbers raised by cRegistry.
namespace reg_err {
constexpr int32_t Failed = 26001;
constexpr int32_t InvalidParameterList = -2147194452;  // 800469AC
constexpr int32_t ClassNotDefined = -2147194451;       // 800469AD
}  // namespace reg_err

class cRegistry {
public:
    // Works on the program's key store unless another store is given.
    explicit cRegistry(KeyStore* store = nullptr);

    // Remote computer: names of 3 or more characters get "\\" in front unless they start
    // with it; shorter names store "". A remote computer can never be reached here.
    const std::string& Machine() const { return machine_; }
    void Machine(const std::string& name);

    bool KeyExists();
    bool CreateKey();    // raises 26001 on failure
    bool DeleteKey();    // raises 26001 on failure
    bool DeleteValue();  // raises 26001 on failure

    // Reads the value of the location; the default when it cannot be read. A key that
    // cannot be opened shows "Error reading registry, " and the error text first.
    RegValue Value();
    // Writes the value as the value type says; raises 26001 when nothing was written.
    void Value(const RegValue& v);

    // Names of the values / sub-keys of the section key, in store order (names[0] is the
    // first); False when the key cannot be opened (the list is then empty).
    bool EnumerateValues(std::vector<std::string>& sKeyNames, int32_t& iKeyCount);
    bool EnumerateSections(std::vector<std::string>& sSect, int32_t& iSectCount);

    // Registers a program for a file extension under the classes root and under
    // "SOFTWARE\Classes\" of the machine root: ".ext" -> class, the class description,
    // the open verb and, when asked for, print, install and new verbs and the icon.
    void CreateEXEAssociation(const std::string& sExePath, const std::string& sClassName,
                              const std::string& sClassDescription, const std::string& sAssociation,
                              const std::string& sOpenMenuText = "", bool bSupportPrint = false,
                              const std::string& sPrintMenuText = "", bool bSupportNew = false,
                              const std::string& sNewMenuText = "", bool bSupportInstall = false,
                              const std::string& sInstallMenuText = "", int32_t lDefaultIconIndex = -1);
    // Further verbs for a registered class, as name / menu text / command triples.
    bool CreateAdditionalEXEAssociations(const std::string& sClassName,
                                         const std::vector<std::string>& items);

    uint32_t ValueType() const { return value_type_; }
    void ValueType(uint32_t t) { value_type_ = t; }
    uint32_t ClassKey() const { return class_key_; }
    void ClassKey(uint32_t k) { class_key_ = k; }
    const std::string& SectionKey() const { return section_key_; }
    void SectionKey(const std::string& s) { section_key_ = s; }
    const std::string& ValueKey() const { return value_key_; }
    void ValueKey(const std::string& s) { value_key_ = s; }
    const RegValue& Default() const { return default_; }
    void Default(const RegValue& d) { default_ = d; }

    RegValue ValueEx(uint32_t class_key, const std::string& section_key, const std::string& value_key,
                     uint32_t value_type, const RegValue& default_value);
    void ValueEx(uint32_t class_key, const std::string& section_key, const std::string& value_key,
                 uint32_t value_type, const RegValue& default_value, const RegValue& new_value);

private:
    KeyStore& store();
    std::string class_key_text() const;
    void set_string_both_roots(const std::string& section, const std::string& value);

    KeyStore* store_ = nullptr;
    uint32_t class_key_ = root_key::ClassesRoot;
    std::string section_key_;
    std::string value_key_;
    RegValue value_;
    RegValue default_;
    uint32_t value_type_ = reg_type::String;
    std::string machine_;
};

// The text of a system error code: the message, a line break, "Dec: " code, a tab,
// "Hex: " code in upper-case hexadecimal; "(No such error)" and two line breaks when the
// code has no message.
std::string API_Error_Text(int32_t code);

// Replaces each %NAME% whose variable is set by its value; other references stay.
std::string Expand_Environment(const std::string& text);

// A RegValue as text (numbers in decimal, bytes as their count of bytes).
std::string RegValue_Text(const RegValue& v);

}  // namespace kestrune
