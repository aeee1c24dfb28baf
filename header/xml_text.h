#pragma once
// Text helpers of the header document: the byte-stable ISO-8859-1 writer, the
// number reader and the clean-up of texts written into the document.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <pugixml.hpp>

#include "core/number_text.h"

namespace kestrune::xmltext {

// The encodings an XML file of the program is read and written in.
enum class Text_Encoding { Utf8, Latin1, Windows1252, Ascii };

// The encoding an encoding name of a declaration stands for (letter case ignored; the
// usual aliases, e.g. "utf8", "latin1", "cp1252"); nothing for a name not known.
std::optional<Text_Encoding> encoding_by_name(std::string_view name);

// Writes the document as bytes of the encoding (ISO-8859-1 unless told): a character the
// encoding cannot hold as "&#N;" (as "?" in a comment, a processing instruction or a name,
// where references do not exist), one node of the document level per line, CR LF layout
// text written with CR LF line ends, an element without content as "<name/>". Parsing the
// result in that encoding and writing it again gives the same bytes. The declaration is
// written as the document holds it: the caller keeps it naming the encoding.
std::string serialize(const pugi::xml_document& doc, Text_Encoding enc = Text_Encoding::Latin1);

// What a failed parse reports.
struct ParseError {
    std::string reason;    // the parser's description
    int32_t line = 0;      // 1-based line of the error
    int32_t linepos = 0;   // 1-based character position within that line
    std::string srctext;   // that line of the source, as UTF-8
};

// The text of a file read in the encoding it declares.
struct Decoded_Text {
    std::string utf8;                                 // the text, without a byte order mark
    Text_Encoding encoding = Text_Encoding::Utf8;     // the encoding read
    bool bom = false;                                 // the bytes began with the UTF-8 byte order mark
};

// Reads bytes in the encoding that a UTF-8 byte order mark or the XML declaration names;
// bytes without either are UTF-8. Returns the reason instead when the encoding is not known
// (UTF-16 included), a byte order mark contradicts the declaration, or a byte is not text
// of that encoding (ill-formed UTF-8, a byte windows-1252 leaves undefined, a byte above
// 0x7F in US-ASCII).
std::variant<Decoded_Text, std::string> decode_declared(std::string_view bytes);

// Parses bytes in the encoding they declare (decode_declared), as parse_latin1() does;
// enc and bom tell how they were read. A text that cannot be read is a ParseError with
// line 0 and the reason.
std::optional<ParseError> parse_declared(pugi::xml_document& doc, std::string_view bytes, Text_Encoding& enc,
                                         bool& bom);

// Parses ISO-8859-1 bytes into doc (whatever the declaration names), keeping the
// declaration, comments, processing instructions and whitespace-only texts, then restores
// the CR LF layout. On failure doc is left empty and the error is returned.
std::optional<ParseError> parse_latin1(pugi::xml_document& doc, std::string_view bytes);

// UTF-8 as written into the document: bytes that do not form UTF-8 are taken as
// ISO-8859-1 characters, and control characters other than tab, CR and LF are dropped.
std::string clean_text(std::string_view utf8);

// Number of characters of a UTF-8 text (a byte that does not form UTF-8 counts as one).
size_t char_count(std::string_view utf8);

// The first n characters of a UTF-8 text (all of it when it is not longer): cut between
// two characters, never inside one.
std::string cut_chars(std::string_view utf8, size_t n);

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
