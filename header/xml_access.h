#pragma once
// Element access of the header document, shared by its property files (xml_header.cpp for
// the file data, frame format and dog race; xml_header_sports.cpp for the other sections
// and the golf builders). Internal to header/.
//
// A property is one row of a table: where its element is, how its text converts, and what
// each direction does with a failure (Fail). The get()/let() pairs below carry the rules
// out, so a property's body is one line.
#include <cstdint>
#include <limits>
#include <map>
#include <string>

#include <pugixml.hpp>

#include "core/errors.h"
#include "core/file_helpers.h"
#include "core/number_text.h"
#include "header/xml_header.h"
#include "header/xml_text.h"

namespace kestrune::xmlaccess {

inline constexpr const char* kCRLF = "\r\n";
inline constexpr int32_t kObjectNotSet = 91;  // "Object variable or With block variable not set"

inline constexpr int64_t kI16Lo = std::numeric_limits<int16_t>::min();
inline constexpr int64_t kI16Hi = std::numeric_limits<int16_t>::max();
inline constexpr int64_t kI32Lo = std::numeric_limits<int32_t>::min();
inline constexpr int64_t kI32Hi = std::numeric_limits<int32_t>::max();

// What a property does with a failure:
//   Raise:   a run-time error to the caller, nothing written;
//   Default: a read gives the table's fallback;
//   Ignore:  a read gives the fallback (its initial value), a write writes nothing;
//   Swallow: a write writes nothing and returns normally.
enum class Fail { Raise, Default, Ignore, Swallow };

// Text of an element as the document model reads it: all text below it, in order.
inline std::string node_text(pugi::xml_node n) {
    std::string s;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            s += c.value();
        } else if (c.type() == pugi::node_element) {
            s += node_text(c);
        }
    }
    return s;
}

// Replaces everything below the element by one text (none for the empty text).
inline void set_node_text(pugi::xml_node n, const std::string& text) {
    while (n.first_child()) n.remove_child(n.first_child());
    if (!text.empty()) n.append_child(pugi::node_pcdata).set_value(text.c_str());
}

// Appends an element with its text and the line break after it.
inline pugi::xml_node add_leaf(pugi::xml_node parent, const char* name, const std::string& text) {
    pugi::xml_node e = parent.append_child(name);
    set_node_text(e, text);
    parent.append_child(pugi::node_pcdata).set_value(kCRLF);
    return e;
}

// Appends an element that holds records: its first child is a line break.
inline pugi::xml_node new_section(pugi::xml_node parent, const char* name) {
    pugi::xml_node s = parent.append_child(name);
    s.append_child(pugi::node_pcdata).set_value(kCRLF);
    return s;
}

// The first element the path selects, in document order; an empty node when none.
inline pugi::xml_node select(const pugi::xml_document& doc, const std::string& path) {
    // Compiled queries are kept for the paths in use (the fixed ones and boxes 1..8);
    // past a small bound a query is compiled for the one call.
    thread_local std::map<std::string, pugi::xpath_query> cache;
    auto it = cache.find(path);
    if (it == cache.end()) {
        if (cache.size() >= 256) return pugi::xpath_query(path.c_str()).evaluate_node(doc).node();
        it = cache.emplace(path, pugi::xpath_query(path.c_str())).first;
    }
    return it->second.evaluate_node(doc).node();
}

[[noreturn]] inline void missing(const std::string& path) {
    Raise(kObjectNotSet, "Object variable or With block variable not set (no element " + path + ")");
}

// Reads the text at path; a failure raises or gives `fallback` as the kind says.
inline std::string get_text(const pugi::xml_document& doc, const std::string& path, Fail kind,
                            const char* fallback = "") {
    pugi::xml_node n = select(doc, path);
    if (n) return node_text(n);
    if (kind == Fail::Raise) missing(path);
    return fallback;
}

// Writes the text at path; a failure raises or writes nothing as the kind says.
inline void let_text(pugi::xml_document& doc, const std::string& path, const std::string& value, Fail kind) {
    pugi::xml_node n = select(doc, path);
    if (!n) {
        if (kind == Fail::Raise) missing(path);
        return;
    }
    set_node_text(n, xmltext::clean_text(value));
}

inline int64_t get_number(const pugi::xml_document& doc, const std::string& path, int64_t lo, int64_t hi) {
    return Number_From_Text(get_text(doc, path, Fail::Raise), lo, hi);
}

// ---- Table rows --------------------------------------------------------------------------
// `path` is the whole path of a plain element ("//name"); for a record property it is the
// child's name and `record` names the record element, addressed by its id (at()).

struct TextProp {
    const char* path;
    Fail get;
    const char* fallback;
    Fail let;
    const char* record = nullptr;
};

struct NumberProp {
    const char* path;
    int64_t lo, hi;
    Fail get = Fail::Raise;
    int64_t fallback = 0;
    Fail let = Fail::Raise;
    const char* record = nullptr;
};

struct BoolProp {
    const char* path;
    bool one_letter;  // "t"/"f" (true) or "True"/"False" (false)
    Fail get = Fail::Raise;
    bool fallback = false;
    Fail let = Fail::Raise;
    const char* record = nullptr;
};

// The path of a record property for record id: //record[@id='id']/child.
template <class Prop>
std::string at(const Prop& p, int64_t id) {
    return std::string("//") + p.record + "[@id='" + std::to_string(id) + "']/" + p.path;
}

inline std::string get(const pugi::xml_document& doc, const TextProp& p, const std::string& path) {
    return get_text(doc, path, p.get, p.fallback);
}
inline void let(pugi::xml_document& doc, const TextProp& p, const std::string& path, const std::string& v) {
    let_text(doc, path, v, p.let);
}
inline int64_t get(const pugi::xml_document& doc, const NumberProp& p, const std::string& path) {
    if (p.get == Fail::Raise) return get_number(doc, path, p.lo, p.hi);
    try {
        return get_number(doc, path, p.lo, p.hi);
    } catch (const RuntimeError&) {
        return p.fallback;
    }
}
inline void let(pugi::xml_document& doc, const NumberProp& p, const std::string& path, int64_t v) {
    let_text(doc, path, std::to_string(v), p.let);
}
inline bool get(const pugi::xml_document& doc, const BoolProp& p, const std::string& path) {
    pugi::xml_node n = select(doc, path);
    if (!n) {
        if (p.get == Fail::Raise) missing(path);
        return p.fallback;
    }
    const std::string t = node_text(n);
    return p.one_letter ? Cls_XML_header::XML_string_to_Bool(t) : String_To_Bool(t);
}
inline void let(pugi::xml_document& doc, const BoolProp& p, const std::string& path, bool v) {
    let_text(doc, path, p.one_letter ? Cls_XML_header::Bool_to_XML_string(v) : Bool_To_String(v), p.let);
}

// Plain elements: the row's own path.
template <class Prop>
auto get(const pugi::xml_document& doc, const Prop& p) {
    return get(doc, p, std::string(p.path));
}
template <class Prop, class V>
void let(pugi::xml_document& doc, const Prop& p, const V& v) {
    let(doc, p, std::string(p.path), v);
}

}  // namespace kestrune::xmlaccess
