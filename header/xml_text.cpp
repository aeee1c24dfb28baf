/*
 * Converts XML between bytes in UTF-8, US-ASCII, ISO-8859-1 or windows-1252 and a pugixml tree,
 * with UTF-8 as the only form held in memory. Reading goes through decode_declared, which checks
 * the byte order mark and the declared encoding, then parse_utf8, which loads the tree with
 * declarations, comments, processing instructions, doctype and whitespace-only text kept and then
 * has restore_layout put CR LF line ends back. parse_declared also checks that the parsed
 * declaration names the same encoding as the sniffed one. serialize writes the tree back through
 * put_node and put_text, escaping by Mode and falling back to character references or '?' where
 * the target encoding lacks a character. next_utf8 decodes for every reader here, and a byte that
 * starts no well-formed sequence is read as the ISO-8859-1 character of that value.
 */
#include "header/xml_text.h"

#include "core/errors.h"

namespace kestrune::xmltext {

// Decodes one code point at s[i], which must be in range, and advances i. On malformed input it
// consumes exactly one byte and returns false, with cp left as that byte's value. Example: E2 82
// AC gives c = 0x2, then 0x82, then 0x20AC, and i grows by 3.
bool next_utf8(std::string_view s, size_t& i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    cp = b0;
    if (b0 < 0x80) {
        ++i;
        return true;
    }
    int len = 0;
    char32_t c = 0;
    // Lead bytes C0 and C1 are left out because they could only start overlong two-byte forms.
    // Continuation bytes and F5 to FF leave len at 0.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        c = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        c = b0 & 0x07;
    }
    // A sequence cut off by the end of the string counts as malformed, and one byte is still
    // consumed, so callers always move forward.
    if (len == 0 || i + len > s.size()) {
        ++i;
        return false;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return false;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // Two-byte overlong forms were already excluded by the lead-byte range. This line catches the
    // three- and four-byte ones, surrogates, and F4 leads that run past 0x10FFFF.
    const bool overlong = (len == 3 && c < 0x800) || (len == 4 && c < 0x10000);
    if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return false;
    }
    i += len;
    // cp takes the decoded value only on success. On failure it keeps the byte value from the
    // start, which next_char depends on.
    cp = c;
    return true;
}

// True for an empty string.
bool is_utf8(std::string_view s) {
    char32_t cp = 0;
    for (size_t i = 0; i < s.size();)
        if (!next_utf8(s, i, cp)) return false;
    return true;
}

// Encodes without checking, so cp must be a scalar value no larger than 0x10FFFF. Example: 0xE9
// gives 0xC0|3 and 0x80|0x29, which are the bytes C3 A9.
void put_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

namespace {

// A byte that does not start well-formed UTF-8 is taken as the ISO-8859-1 character of
// the same value.
char32_t next_char(std::string_view s, size_t& i) {
    char32_t cp = 0;
    next_utf8(s, i, cp);
    return cp;
}

// Covers the C0 controls, DEL and the C1 controls.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Writes a decimal reference, for example CR becomes "&#13;".
void put_ref(std::string& out, char32_t c) {
    out += "&#";
    out += std::to_string(static_cast<uint32_t>(c));
    out += ';';
}

// Text is element content and Attribute is a double-quoted value. Layout is whitespace between
// elements. Raw covers names, comments, CDATA, processing instructions and doctype.
enum class Mode { Text, Attribute, Layout, Raw };

// The characters of windows-1252 at the bytes 0x80 to 0x9F; 0 where the byte has none.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Appends the byte(s) of a character in the encoding; false when the encoding has none.
bool put_char(std::string& out, char32_t c, Text_Encoding enc) {
    // Characters below 0x80 are one byte in every encoding here. For windows-1252, code points
    // 0x80 to 0x9F are refused because those bytes stand for other characters. Characters above
    // 0xFF are looked up in the table, where index k becomes byte 0x80 + k.
    switch (enc) {
        case Text_Encoding::Utf8: put_utf8(out, c); return true;
        case Text_Encoding::Ascii:
            if (c >= 0x80) return false;
            break;
        case Text_Encoding::Latin1:
            if (c > 0xFF) return false;
            break;
        case Text_Encoding::Windows1252:
            if (c >= 0x80 && c < 0xA0) return false;
            if (c > 0xFF) {
                for (int k = 0; k < 32; ++k) {
                    if (kCp1252High[k] == c) {
                        out += static_cast<char>(0x80 + k);
                        return true;
                    }
                }
                return false;
            }
            break;
    }
    // Every path reaching this line has c no larger than 0xFF, so the cast keeps the value.
    out += static_cast<char>(c);
    return true;
}

// Writes UTF-8 text as bytes of the encoding with the escapes the mode needs.
void put_text(std::string& out, std::string_view s, Mode mode, Text_Encoding enc) {
    size_t i = 0;
    while (i < s.size()) {
        const char32_t c = next_char(s, i);
        // NUL characters are dropped in every mode.
        if (c == 0) continue;
        if (mode == Mode::Layout) {
            // Whitespace between elements: every line end becomes CR LF.
            if (c == '\r') {
                // A CR LF pair is consumed as one line end, so it comes out as a single CR LF
                // rather than two.
                if (i < s.size() && s[i] == '\n') ++i;
                out += "\r\n";
            } else if (c == '\n') {
                out += "\r\n";
            } else {
                // Layout text holds only space, tab, CR and LF, which are one identical byte in
                // every supported encoding.
                out += static_cast<char>(c);
            }
            continue;
        }
        if (mode == Mode::Raw) {
            // Comments, processing instructions, names: no escapes exist there.
            if (!put_char(out, c, enc)) out += '?';
            continue;
        }
        switch (c) {
            case '&': out += "&amp;"; continue;
            case '<': out += "&lt;"; continue;
            case '>': out += "&gt;"; continue;
            case '"':
                if (mode == Mode::Attribute) {
                    out += "&quot;";
                    continue;
                }
                break;
            case '\t':
            case '\n':
                if (mode == Mode::Attribute) {
                    put_ref(out, c);  // an attribute value would turn them into blanks
                    continue;
                }
                break;
            case '\r':
                put_ref(out, c);  // a parse would turn a literal CR into LF
                continue;
            default: break;
        }
        // Control characters other than tab and LF, and characters the encoding lacks, become
        // references. For example, U+2014 written as Latin1 comes out as "&#8212;".
        if ((c < 0x20 && c != '\t' && c != '\n') || !put_char(out, c, enc)) put_ref(out, c);
    }
}

// An empty string counts as whitespace only.
bool whitespace_only(std::string_view s) {
    for (char ch : s) {
        if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n') return false;
    }
    return true;
}

// Only direct children are checked.
bool has_element_child(pugi::xml_node n) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element) return true;
    }
    return false;
}

// Whitespace text beside elements: the layout of the document, not a value.
bool is_layout(pugi::xml_node n) {
    // The parent must have an element child. So whitespace that is an element's only content stays
    // a value and keeps its escapes, for example a lone CR written as "&#13;".
    return n.type() == pugi::node_pcdata && whitespace_only(n.value()) &&
           has_element_child(n.parent());
}

// Values are always written in double quotes, so Attribute mode escapes '"' but not the
// apostrophe.
void put_attributes(std::string& out, pugi::xml_node n, Text_Encoding enc) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        out += ' ';
        put_text(out, a.name(), Mode::Raw, enc);
        out += "=\"";
        put_text(out, a.value(), Mode::Attribute, enc);
        out += '"';
    }
}

void put_node(std::string& out, pugi::xml_node n, Text_Encoding enc) {
    switch (n.type()) {
        case pugi::node_element: {
            out += '<';
            put_text(out, n.name(), Mode::Raw, enc);
            put_attributes(out, n, enc);
            // mark is the position of '>'. If no child wrote anything, out grew by exactly one
            // byte, and the '>' is turned into "/>". A child that writes nothing, such as a text
            // of only NULs, also gives the self-closing form.
            const size_t mark = out.size();
            out += '>';
            for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) put_node(out, c, enc);
            if (out.size() == mark + 1) {
                out.back() = '/';
                out += '>';
            } else {
                out += "</";
                put_text(out, n.name(), Mode::Raw, enc);
                out += '>';
            }
            break;
        }
        case pugi::node_pcdata:
            // Whitespace-only text is written as layout only when it sits beside elements.
            put_text(out, n.value(), is_layout(n) ? Mode::Layout : Mode::Text, enc);
            break;
        case pugi::node_cdata:
            out += "<![CDATA[";
            put_text(out, n.value(), Mode::Raw, enc);
            out += "]]>";
            break;
        case pugi::node_comment:
            out += "<!--";
            put_text(out, n.value(), Mode::Raw, enc);
            out += "-->";
            break;
        // The declaration is written from its attributes, so its encoding value goes out as
        // parsed, whatever enc is.
        case pugi::node_declaration:
            out += "<?";
            put_text(out, n.name(), Mode::Raw, enc);
            put_attributes(out, n, enc);
            out += "?>";
            break;
        case pugi::node_pi:
            out += "<?";
            put_text(out, n.name(), Mode::Raw, enc);
            // The separating space is written only when the instruction has content.
            if (*n.value()) {
                out += ' ';
                put_text(out, n.value(), Mode::Raw, enc);
            }
            out += "?>";
            break;
        case pugi::node_doctype:
            out += "<!DOCTYPE ";
            put_text(out, n.value(), Mode::Raw, enc);
            out += '>';
            break;
        // Other node types write nothing.
        default: break;
    }
}

// After a parse: drop whitespace at the document level and give every layout text its
// CR LF line ends back (the parser turns line ends into LF).
void restore_layout(pugi::xml_document& doc) {
    // The next sibling is taken before removal, because c is no longer part of the document
    // afterwards.
    for (pugi::xml_node c = doc.first_child(); c;) {
        pugi::xml_node next = c.next_sibling();
        if (c.type() == pugi::node_pcdata) doc.remove_child(c);
        c = next;
    }
    struct Walker : pugi::xml_tree_walker {
        bool for_each(pugi::xml_node& n) override {
            if (is_layout(n)) {
                std::string v;
                std::string_view s = n.value();
                for (size_t i = 0; i < s.size(); ++i) {
                    // Inserts a CR before each LF that does not already follow one. Example: "\n
                    // \n" becomes "\r\n  \r\n".
                    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) v += '\r';
                    v += s[i];
                }
                // The text grows only by inserted CRs, so an unchanged size means nothing needs to
                // be set.
                if (v.size() != s.size()) n.set_value(v.c_str());
            }
            return true;
        }
    } walker;
    doc.traverse(walker);
}

}  // namespace

// Each top-level node is followed by CR LF, and document-level text is skipped, which matches
// restore_layout dropping it. No byte order mark is written here.
std::string serialize(const pugi::xml_document& doc, Text_Encoding enc) {
    std::string out;
    out.reserve(10000);
    for (pugi::xml_node c = doc.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata) continue;
        put_node(out, c, enc);
        out += "\r\n";
    }
    return out;
}

std::string latin1_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    // Each byte is its own code point. The reserve allows an extra eighth for two-byte characters.
    for (char ch : bytes) put_utf8(out, static_cast<unsigned char>(ch));
    return out;
}

namespace {

// Parses UTF-8 text into doc, keeping the declaration, comments, processing instructions
// and whitespace-only texts, then restores the CR LF layout.
std::optional<ParseError> parse_utf8(pugi::xml_document& doc, const std::string& utf8) {
    // parse_ws_pcdata keeps whitespace-only texts so the layout survives a round trip. The
    // line-end conversion done under the default flags is what restore_layout undoes for layout
    // text.
    const unsigned flags = pugi::parse_default | pugi::parse_declaration | pugi::parse_comments |
                           pugi::parse_pi | pugi::parse_doctype | pugi::parse_ws_pcdata;
    pugi::xml_parse_result r = doc.load_buffer(utf8.data(), utf8.size(), flags, pugi::encoding_utf8);
    if (r) {
        restore_layout(doc);
        return std::nullopt;
    }
    // A failed parse leaves doc empty.
    doc.reset();
    ParseError e;
    e.reason = r.description();
    // The offset is clamped to the range 0 to the text size.
    size_t off = r.offset < 0 ? 0 : static_cast<size_t>(r.offset);
    if (off > utf8.size()) off = utf8.size();
    size_t line_start = 0;
    int32_t line = 1;
    // line is one plus the number of LFs before the offset, and line_start is the byte just after
    // the last of them.
    for (size_t i = 0; i < off; ++i) {
        if (utf8[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    // srctext runs up to the next CR or LF, or to the end of the text.
    size_t line_end = utf8.find_first_of("\r\n", line_start);
    if (line_end == std::string::npos) line_end = utf8.size();
    e.line = line;
    // The column is counted in characters, not bytes, starting at 1. Example: an error at the '<'
    // in "<a>é<" is 5 bytes in but 4 characters, giving linepos 5.
    e.linepos = static_cast<int32_t>(char_count(std::string_view(utf8).substr(line_start, off - line_start))) + 1;
    e.srctext = utf8.substr(line_start, line_end - line_start);
    return e;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The value of the declaration's encoding pseudo-attribute; nothing when the text does not
// begin with a declaration or the declaration names no encoding.
std::optional<std::string> declared_name(std::string_view s) {
    // Only a lowercase "<?xml" followed by whitespace at the very start counts. A byte order mark
    // must already be removed.
    if (s.size() < 6 || s.substr(0, 5) != "<?xml" || !is_space(s[5])) return std::nullopt;
    const size_t end = s.find("?>");
    // The search stops at the first "?>", so "encoding" in later content is not taken. With no
    // "?>", the whole text is searched.
    const std::string_view decl = s.substr(0, end == std::string_view::npos ? s.size() : end);
    for (size_t at = decl.find("encoding"); at != std::string_view::npos; at = decl.find("encoding", at + 1)) {
        // decl begins with six fixed characters, so at is at least 6 and at - 1 is in range. The
        // whitespace test skips words that merely end in "encoding".
        if (!is_space(decl[at - 1])) continue;
        size_t i = at + 8;
        while (i < decl.size() && is_space(decl[i])) ++i;
        if (i >= decl.size() || decl[i] != '=') continue;
        ++i;
        while (i < decl.size() && is_space(decl[i])) ++i;
        if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) continue;
        const char quote = decl[i];
        const size_t close = decl.find(quote, i + 1);
        // With no closing quote, the rest of decl is taken. Example: encoding='latin1' gives
        // "latin1".
        if (close == std::string_view::npos) return std::string(decl.substr(i + 1));
        return std::string(decl.substr(i + 1, close - i - 1));
    }
    return std::nullopt;
}

// Line (1-based) of a byte offset.
int32_t line_of(std::string_view bytes, size_t off) {
    int32_t line = 1;
    for (size_t i = 0; i < off && i < bytes.size(); ++i)
        if (bytes[i] == '\n') ++line;
    return line;
}

std::string bad_byte(std::string_view bytes, size_t at, const std::string& enc_name) {
    static const char* const hex = "0123456789ABCDEF";
    const auto b = static_cast<unsigned char>(bytes[at]);
    return std::string("the byte 0x") + hex[b >> 4] + hex[b & 15] + " on line " + std::to_string(line_of(bytes, at)) +
           " is not " + enc_name + " text";
}

}  // namespace

std::optional<Text_Encoding> encoding_by_name(std::string_view name) {
    // Names are compared ignoring ASCII case, with no trimming. An unknown name gives nothing.
    const std::string n = ascii_lower(name);
    if (n == "utf-8" || n == "utf8") return Text_Encoding::Utf8;
    if (n == "iso-8859-1" || n == "iso8859-1" || n == "iso_8859-1" || n == "latin1" || n == "latin-1" ||
        n == "l1" || n == "iso-ir-100" || n == "cp819" || n == "ibm819" || n == "csisolatin1")
        return Text_Encoding::Latin1;
    if (n == "windows-1252" || n == "cp1252" || n == "x-cp1252") return Text_Encoding::Windows1252;
    if (n == "us-ascii" || n == "ascii" || n == "iso646-us" || n == "ansi_x3.4-1968") return Text_Encoding::Ascii;
    return std::nullopt;
}

// Returns the text as UTF-8, or a reason why it cannot be read. Without a declaration, the
// encoding stays at the default of Decoded_Text.
std::variant<Decoded_Text, std::string> decode_declared(std::string_view bytes) {
    Decoded_Text out;
    std::string_view body = bytes;
    // The byte order mark is removed before sniffing, so declared_name sees "<?xml" at the start.
    if (body.substr(0, 3) == "\xEF\xBB\xBF") {
        out.bom = true;
        body.remove_prefix(3);
    } else if (body.substr(0, 2) == "\xFF\xFE" || body.substr(0, 2) == "\xFE\xFF") {
        return std::string("it is UTF-16 text, which is not read");
    }
    const std::optional<std::string> name = declared_name(body);
    if (name) {
        const std::optional<Text_Encoding> enc = encoding_by_name(*name);
        if (!enc) return "its encoding \"" + *name + "\" is not known";
        // A UTF-8 byte order mark together with any other declared encoding is refused.
        if (out.bom && *enc != Text_Encoding::Utf8)
            return "it begins with the UTF-8 byte order mark but declares the encoding \"" + *name + "\"";
        out.encoding = *enc;
    }
    // skip maps offsets in body back to offsets in bytes for error line numbers. The ASCII and
    // windows-1252 paths pass i as it stands, which is right because a byte order mark only comes
    // with UTF-8.
    const size_t skip = out.bom ? 3 : 0;
    switch (out.encoding) {
        case Text_Encoding::Utf8: {
            char32_t cp = 0;
            for (size_t i = 0; i < body.size();) {
                const size_t at = i;
                if (!next_utf8(body, i, cp)) return bad_byte(bytes, skip + at, "UTF-8");
            }
            out.utf8 = std::string(body);
            break;
        }
        case Text_Encoding::Ascii:
            for (size_t i = 0; i < body.size(); ++i)
                if (static_cast<unsigned char>(body[i]) >= 0x80) return bad_byte(bytes, i, "US-ASCII");
            out.utf8 = std::string(body);
            break;
        // Every byte maps to a character, so this path cannot fail.
        case Text_Encoding::Latin1: out.utf8 = latin1_to_utf8(body); break;
        case Text_Encoding::Windows1252:
            out.utf8.reserve(body.size() + body.size() / 8);
            for (size_t i = 0; i < body.size(); ++i) {
                const auto b = static_cast<unsigned char>(body[i]);
                // Only bytes 0x80 to 0x9F go through the table, and an entry of 0 is refused.
                if (b >= 0x80 && b < 0xA0) {
                    const char16_t c = kCp1252High[b - 0x80];
                    if (c == 0) return bad_byte(bytes, i, "windows-1252");
                    put_utf8(out.utf8, c);
                } else {
                    put_utf8(out.utf8, b);
                }
            }
            break;
    }
    return out;
}

std::optional<ParseError> parse_latin1(pugi::xml_document& doc, std::string_view bytes) {
    // The declaration is not looked at, and every byte is taken as ISO-8859-1.
    return parse_utf8(doc, latin1_to_utf8(bytes));
}

std::optional<ParseError> parse_declared(pugi::xml_document& doc, std::string_view bytes, Text_Encoding& enc,
                                         bool& bom) {
    // On any failure doc is reset and enc and bom are left untouched; they are written only on
    // success.
    auto decoded = decode_declared(bytes);
    if (auto* why = std::get_if<std::string>(&decoded)) {
        doc.reset();
        ParseError e;
        e.reason = *why;
        return e;
    }
    Decoded_Text& d = std::get<Decoded_Text>(decoded);
    if (auto e = parse_utf8(doc, d.utf8)) return e;
    // The declaration as parsed must name what was read: it is written back as it stands.
    const pugi::xml_node decl = doc.first_child();
    const pugi::xml_attribute named =
        decl.type() == pugi::node_declaration ? decl.attribute("encoding") : pugi::xml_attribute();
    // The decoded text is sniffed again, and the presence and value must match what pugixml
    // parsed. A mismatch happens when the first node is not the declaration or the two readings
    // differ, for example with an unclosed quote.
    const std::optional<std::string> sniffed = declared_name(d.utf8);
    if (bool(named) != sniffed.has_value() || (named && sniffed != std::string(named.value()))) {
        doc.reset();
        ParseError e;
        e.reason = "its declaration cannot be read";
        return e;
    }
    enc = d.encoding;
    bom = d.bom;
    return std::nullopt;
}

// Drops control characters except tab, CR and LF. Malformed bytes are re-encoded as their
// ISO-8859-1 characters, for example a lone 0xE9 becomes C3 A9, so the result is always
// well-formed UTF-8.
std::string clean_text(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const char32_t c = next_char(utf8, i);
        if (is_control(c) && c != '\t' && c != '\r' && c != '\n') continue;
        put_utf8(out, c);
    }
    return out;
}

// A malformed byte counts as one character.
size_t char_count(std::string_view utf8) {
    size_t n = 0;
    size_t i = 0;
    while (i < utf8.size()) {
        next_char(utf8, i);
        ++n;
    }
    return n;
}

// Returns a prefix of at most n characters that never splits a well-formed sequence. n = 0 gives
// an empty string.
std::string cut_chars(std::string_view utf8, size_t n) {
    size_t i = 0;
    for (size_t k = 0; k < n && i < utf8.size(); ++k) next_char(utf8, i);
    return std::string(utf8.substr(0, i));
}

}  // namespace kestrune::xmltext
