#pragma once
// Text helpers of the header document: the byte-stable ISO-8859-1 writer, the
// number reader and the clean-up of texts written into the document.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "core/number_text.h"

namespace kestrune::xmltext {

// Writes the document as ISO-8859-1 bytes: characters above U+00FF as "&#N;", one node of
// the document level per line, CR LF layout text written with CR LF line ends, an element
// without content as "<name/>". Parsing the result with parse_latin1() and writing it again
// gives the same bytes.
std::string serialize(const pugi::xml_document& doc);

// What a failed parse reports.
struct ParseError {
    std::string reason;    // the parser's description
    int32_t line = 0;      // 1-based line of the error
    int32_t linepos = 0;   // 1-based character position within that line
    std::string srctext;   // that line of the source, as UTF-8
};

// Parses ISO-8859-1 bytes into doc (whatever the declaration names), keeping the
// declaration, comments, processing instructions and whitespace-only texts, then restores
// the CR LF layout. On failure doc is left empty and the error is returned.
std::optional<ParseError> parse_latin1(pugi::xml_document& doc, std::string_view bytes);

// UTF-8 as written into the document: bytes that do not form UTF-8 are taken as
// ISO-8859-1 characters, and control characters other than tab, CR and LF are dropped.
std::string clean_text(std::string_view utf8);

// Number of characters of a UTF-8 text (a byte that does not form UTF-8 counts as one).
size_t char_count(std::string_view utf8);

// Decodes the UTF-8 character at s[i] into cp and moves i past it. False when the byte at
// s[i] does not start a well-formed sequence (overlong, surrogate, beyond U+10FFFF, cut
// short): cp is then that byte's value and i moves by one.
bool next_utf8(std::string_view s, size_t& i, char32_t& cp);

// True when the whole text is well-formed UTF-8.
bool is_utf8(std::string_view s);

// Appends the UTF-8 form of a code point (U+0000 to U+10FFFF).
void put_utf8(std::string& out, char32_t cp);

// Converts ISO-8859-1 bytes to UTF-8.
std::string latin1_to_utf8(std::string_view bytes);

// The header's numbers are read by the program's one number reader (core/number_text.h):
// blanks around, sign, leading zeros, a fraction rounded half to even; type mismatch (13)
// for anything else, overflow (6) outside [lo, hi].
inline int64_t parse_number(std::string_view text, int64_t lo, int64_t hi) { return Number_From_Text(text, lo, hi); }
inline bool is_numeric(std::string_view text) { return Is_Number_Text(text); }

}  // namespace kestrune::xmltext
