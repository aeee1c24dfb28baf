#include "header/xml_text.h"

#include "core/errors.h"

namespace kestrune::xmltext {

bool next_utf8(std::string_view s, size_t& i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    cp = b0;
    if (b0 < 0x80) {
        ++i;
        return true;
    }
    int len = 0;
    char32_t c = 0;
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
    const bool overlong = (len == 3 && c < 0x800) || (len == 4 && c < 0x10000);
    if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return false;
    }
    i += len;
    cp = c;
    return true;
}

bool is_utf8(std::string_view s) {
    char32_t cp = 0;
    for (size_t i = 0; i < s.size();)
        if (!next_utf8(s, i, cp)) return false;
    return true;
}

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

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

void put_ref(std::string& out, char32_t c) {
    out += "&#";
    out += std::to_string(static_cast<uint32_t>(c));
    out += ';';
}

enum class Mode { Text, Attribute, Layout, Raw };

// Writes UTF-8 text as ISO-8859-1 bytes with the escapes the mode needs.
void put_text(std::string& out, std::string_view s, Mode mode) {
    size_t i = 0;
    while (i < s.size()) {
        const char32_t c = next_char(s, i);
        if (c == 0) continue;
        if (mode == Mode::Layout) {
            // Whitespace between elements: every line end becomes CR LF.
            if (c == '\r') {
                if (i < s.size() && s[i] == '\n') ++i;
                out += "\r\n";
            } else if (c == '\n') {
                out += "\r\n";
            } else {
                out += static_cast<char>(c);
            }
            continue;
        }
        if (mode == Mode::Raw) {
            // Comments, processing instructions, names: no escapes exist there.
            out += c <= 0xFF ? static_cast<char>(c) : '?';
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
        if ((c < 0x20 && c != '\t' && c != '\n') || c > 0xFF) {
            put_ref(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
}

bool whitespace_only(std::string_view s) {
    for (char ch : s) {
        if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n') return false;
    }
    return true;
}

bool has_element_child(pugi::xml_node n) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element) return true;
    }
    return false;
}

// Whitespace text beside elements: the layout of the document, not a value.
bool is_layout(pugi::xml_node n) {
    return n.type() == pugi::node_pcdata && whitespace_only(n.value()) &&
           has_element_child(n.parent());
}

void put_attributes(std::string& out, pugi::xml_node n) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        out += ' ';
        put_text(out, a.name(), Mode::Raw);
        out += "=\"";
        put_text(out, a.value(), Mode::Attribute);
        out += '"';
    }
}

void put_node(std::string& out, pugi::xml_node n) {
    switch (n.type()) {
        case pugi::node_element: {
            out += '<';
            put_text(out, n.name(), Mode::Raw);
            put_attributes(out, n);
            const size_t mark = out.size();
            out += '>';
            for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) put_node(out, c);
            if (out.size() == mark + 1) {
                out.back() = '/';
                out += '>';
            } else {
                out += "</";
                put_text(out, n.name(), Mode::Raw);
                out += '>';
            }
            break;
        }
        case pugi::node_pcdata:
            put_text(out, n.value(), is_layout(n) ? Mode::Layout : Mode::Text);
            break;
        case pugi::node_cdata:
            out += "<![CDATA[";
            put_text(out, n.value(), Mode::Raw);
            out += "]]>";
            break;
        case pugi::node_comment:
            out += "<!--";
            put_text(out, n.value(), Mode::Raw);
            out += "-->";
            break;
        case pugi::node_declaration:
            out += "<?";
            put_text(out, n.name(), Mode::Raw);
            put_attributes(out, n);
            out += "?>";
            break;
        case pugi::node_pi:
            out += "<?";
            put_text(out, n.name(), Mode::Raw);
            if (*n.value()) {
                out += ' ';
                put_text(out, n.value(), Mode::Raw);
            }
            out += "?>";
            break;
        case pugi::node_doctype:
            out += "<!DOCTYPE ";
            put_text(out, n.value(), Mode::Raw);
            out += '>';
            break;
        default: break;
    }
}

// After a parse: drop whitespace at the document level and give every layout text its
// CR LF line ends back (the parser turns line ends into LF).
void restore_layout(pugi::xml_document& doc) {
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
                    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) v += '\r';
                    v += s[i];
                }
                if (v.size() != s.size()) n.set_value(v.c_str());
            }
            return true;
        }
    } walker;
    doc.traverse(walker);
}

}  // namespace

std::string serialize(const pugi::xml_document& doc) {
    std::string out;
    out.reserve(10000);
    for (pugi::xml_node c = doc.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata) continue;
        put_node(out, c);
        out += "\r\n";
    }
    return out;
}

std::string latin1_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char ch : bytes) put_utf8(out, static_cast<unsigned char>(ch));
    return out;
}

std::optional<ParseError> parse_latin1(pugi::xml_document& doc, std::string_view bytes) {
    const std::string utf8 = latin1_to_utf8(bytes);
    const unsigned flags = pugi::parse_default | pugi::parse_declaration | pugi::parse_comments |
                           pugi::parse_pi | pugi::parse_doctype | pugi::parse_ws_pcdata;
    pugi::xml_parse_result r = doc.load_buffer(utf8.data(), utf8.size(), flags, pugi::encoding_utf8);
    if (r) {
        restore_layout(doc);
        return std::nullopt;
    }
    doc.reset();
    ParseError e;
    e.reason = r.description();
    size_t off = r.offset < 0 ? 0 : static_cast<size_t>(r.offset);
    if (off > utf8.size()) off = utf8.size();
    size_t line_start = 0;
    int32_t line = 1;
    for (size_t i = 0; i < off; ++i) {
        if (utf8[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    size_t line_end = utf8.find_first_of("\r\n", line_start);
    if (line_end == std::string::npos) line_end = utf8.size();
    e.line = line;
    e.linepos = static_cast<int32_t>(char_count(std::string_view(utf8).substr(line_start, off - line_start))) + 1;
    e.srctext = utf8.substr(line_start, line_end - line_start);
    return e;
}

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

size_t char_count(std::string_view utf8) {
    size_t n = 0;
    size_t i = 0;
    while (i < utf8.size()) {
        next_char(utf8, i);
        ++n;
    }
    return n;
}

}  // namespace kestrune::xmltext
