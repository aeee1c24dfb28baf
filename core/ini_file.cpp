#include "core/ini_file.h"

#include <vector>

namespace kestrune {

namespace {

struct Line {
    size_t begin;    // first byte of the line
    size_t end;      // one past its last byte before the line ending
    size_t next;     // first byte of the next line
};

std::vector<Line> split_lines(const std::string& t) {
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < t.size()) {
        size_t nl = t.find('\n', pos);
        size_t next = nl == std::string::npos ? t.size() : nl + 1;
        size_t end = nl == std::string::npos ? t.size() : nl;
        if (end > pos && t[end - 1] == '\r') --end;
        lines.push_back({pos, end, next});
        pos = next;
    }
    return lines;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
    a = trim(a);
    b = trim(b);
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// The section name of a header line, or false when the line is no header.
bool section_of(std::string_view line, std::string_view& name) {
    line = trim(line);
    if (line.size() < 2 || line.front() != '[') return false;
    size_t close = line.find(']');
    if (close == std::string_view::npos) return false;
    name = line.substr(1, close - 1);
    return true;
}

// Splits a key line at its first "="; false for comments and lines without one.
bool key_of(std::string_view line, std::string_view& key, std::string_view& value) {
    std::string_view t = trim(line);
    if (t.empty() || t.front() == ';') return false;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    key = line.substr(0, eq);
    value = line.substr(eq + 1);
    return true;
}

// Where a section's lines lie: index of its header line and one past its last line.
struct SectionSpan {
    bool found = false;
    size_t header = 0;
    size_t end = 0;
};

SectionSpan find_section(const std::string& t, const std::vector<Line>& lines, std::string_view section) {
    SectionSpan s;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view text(t.data() + lines[i].begin, lines[i].end - lines[i].begin);
        std::string_view name;
        if (!section_of(text, name)) continue;
        if (s.found) {
            s.end = i;
            return s;
        }
        if (same_name(name, section)) {
            s.found = true;
            s.header = i;
        }
    }
    if (s.found) s.end = lines.size();
    return s;
}

std::string line_ending_of(const std::string& t) {
    size_t nl = t.find('\n');
    if (nl != std::string::npos && nl > 0 && t[nl - 1] == '\r') return "\r\n";
    return "\n";
}

}  // namespace

std::optional<std::string> IniText::get(std::string_view section, std::string_view key) const {
    std::vector<Line> lines = split_lines(text_);
    SectionSpan s = find_section(text_, lines, section);
    if (!s.found) return std::nullopt;
    for (size_t i = s.header + 1; i < s.end; ++i) {
        std::string_view line(text_.data() + lines[i].begin, lines[i].end - lines[i].begin);
        std::string_view k, v;
        if (key_of(line, k, v) && same_name(k, key)) return std::string(trim(v));
    }
    return std::nullopt;
}

void IniText::set(std::string_view section, std::string_view key, std::string_view value) {
    std::vector<Line> lines = split_lines(text_);
    const std::string eol = line_ending_of(text_);
    SectionSpan s = find_section(text_, lines, section);
    if (!s.found) {
        std::string add;
        if (!text_.empty() && text_.back() != '\n') add += eol;
        add += '[';
        add.append(section);
        add += ']';
        add += eol;
        add.append(key);
        add += '=';
        add.append(value);
        add += eol;
        text_ += add;
        return;
    }
    size_t last_key_line = s.header;
    for (size_t i = s.header + 1; i < s.end; ++i) {
        std::string_view line(text_.data() + lines[i].begin, lines[i].end - lines[i].begin);
        std::string_view k, v;
        if (!key_of(line, k, v)) {
            if (!trim(line).empty()) last_key_line = i;
            continue;
        }
        last_key_line = i;
        if (same_name(k, key)) {
            // Keep the key text as it stands and replace only what follows "=".
            size_t value_begin = lines[i].begin + k.size() + 1;
            text_.replace(value_begin, lines[i].end - value_begin, value);
            return;
        }
    }
    const Line& after = lines[last_key_line];
    std::string add(key);
    add += '=';
    add.append(value);
    add += eol;
    if (after.next == text_.size() && text_.back() != '\n') {
        // The last line of the file has no line ending, or only a CR: end it first, so the
        // added line does not run on into it.
        text_ += eol;
        text_ += add;
    } else {
        text_.insert(after.next, add);
    }
}

}  // namespace kestrune
