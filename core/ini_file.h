#pragma once
// The INI engine under Read_INI and Write_INI. The file is 8-bit text held as bytes; lines
// end in LF or CR LF. A section header is "[" name "]" (blanks around the name ignored);
// a key line is key "=" value (blanks around both ignored when reading); lines starting
// with ";" are comments. Names match without regard to ASCII case; the first matching
// section and the first matching key win.
#include <optional>
#include <string>
#include <string_view>

namespace kestrune {

class IniText {
public:
    IniText() = default;
    explicit IniText(std::string bytes) : text_(std::move(bytes)) {}

    // The value of the key, or nothing when the section or key is missing.
    std::optional<std::string> get(std::string_view section, std::string_view key) const;

    // Sets the key's value. An existing key line keeps its key text and line ending and
    // only its value changes; a missing key is added after the section's last key line;
    // a missing section is added at the end. Every other byte stays as it was.
    void set(std::string_view section, std::string_view key, std::string_view value);

    const std::string& bytes() const { return text_; }

private:
    std::string text_;
};

}  // namespace kestrune
