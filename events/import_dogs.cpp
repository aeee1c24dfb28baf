/*
 * Turns the bytes of a dog-name import file into an ordered list of heat and name steps. The bytes
 * are first converted to UTF-8, then read line by line. A line holding "Start" sets the current
 * heat, and every other line advances the box number within that heat. The first format error
 * discards all steps and returns a message that quotes the offending line.
 */
#include "events/import_dogs.h"

#include "events/event_document.h"
#include "header/xml_text.h"

namespace kestrune {

namespace {

// Windows-1252 positions 0x80 to 0x9F; 0 where the code page has no character.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Only space and tab count as blanks, so other control characters stay in a name.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// For example, "  Rex\t" gives "Rex", and a line made only of blanks gives an empty string.
std::string trim_blanks(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && is_blank(s[a])) ++a;
    while (b > a && is_blank(s[b - 1])) --b;
    return std::string(s.substr(a, b - a));
}

std::string shown_line(std::string_view line) {
    constexpr size_t kShown = 60;
    std::string s = Event_Text(line);
    if (s.size() > kShown) {
        size_t cut = kShown;
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
        s = s.substr(0, cut) + "...";
    }
    return s;
}

}  // namespace

int32_t Import_Result::names() const {
    int32_t n = 0;
    for (const Import_Step& s : steps)
        if (s.kind == Import_Step::Kind::Name) ++n;
    return n;
}

std::string Import_Text_To_Utf8(std::string_view bytes) {
    // The byte-order mark is removed before the UTF-8 check, so it never reaches the output.
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (xmltext::is_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // Bytes 0x80 to 0x9F go through the table, and unmapped positions keep the byte's own
        // value; every other byte is encoded as the code point equal to its value.
        if (b >= 0x80 && b <= 0x9F) {
            const uint16_t cp = kCp1252High[b - 0x80];
            xmltext::put_utf8(out, cp ? cp : b);
        } else {
            xmltext::put_utf8(out, b);
        }
    }
    return out;
}

Import_Result Parse_Import(std::string_view bytes) {
    Import_Result r;
    const std::string text = Import_Text_To_Utf8(bytes);
    int32_t heat = 0;
    int32_t box = 0;
    int32_t line_no = 0;
    size_t pos = 0;
    // Clearing the steps ensures an error result never carries a partial import.
    auto fail = [&](const std::string& why, std::string_view line) {
        r.steps.clear();
        r.error_line = line_no;
        r.error = "Line " + std::to_string(line_no) + ": " + why + " (\"" + shown_line(line) + "\")";
    };
    while (pos < text.size()) {
        // CR LF counts as one line end, and a lone CR or LF also ends a line; a final line end
        // does not produce an extra empty line.
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + pos, end - pos);
        pos = end;
        if (pos < text.size()) {
            if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
            ++pos;
        }
        ++line_no;

        const size_t start = line.find("Start");
        if (start != std::string_view::npos) {
            size_t i = start + 5;
            while (i < line.size() && is_blank(line[i])) ++i;
            int64_t number = 0;
            size_t digits = 0;
            while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
                // Only the first 9 digits are accumulated, so the value cannot overflow; all
                // digits are still counted, so "Start 0042" is refused for having 4 digits.
                if (digits < 9) number = number * 10 + (line[i] - '0');
                ++digits;
                ++i;
            }
            if (digits == 0) {
                fail("a heat line without a heat number", line);
                return r;
            }
            if (digits > 3 || number < 1 || number > kEventHeats) {
                fail("heat number outside 1 to 100", line);
                return r;
            }
            heat = int32_t(number);
            // Every heat line restarts the boxes at 1, including a repeated heat number.
            box = 0;
            r.steps.push_back({Import_Step::Kind::Heat, heat, 0, {}});
            // Any text after the digits on a heat line is ignored.
            continue;
        }

        const std::string name = trim_blanks(line);
        if (heat == 0) {
            if (name.empty()) continue;  // blank lines before the first heat
            fail("a dog name before the first heat line", line);
            return r;
        }
        // Empty lines still take a box, which is how a blank line leaves that box unchanged.
        ++box;
        if (box > kEventBoxes) {
            if (name.empty()) continue;  // blank lines after the eighth box
            fail("more than 8 dog names in heat " + std::to_string(heat), line);
            return r;
        }
        std::string stored = Event_Text(name);
        // If Event_Text reduces a name to nothing, no step is stored, but the box is still used
        // up.
        if (!stored.empty()) r.steps.push_back({Import_Step::Kind::Name, heat, box, std::move(stored)});
    }
    return r;
}

}  // namespace kestrune
