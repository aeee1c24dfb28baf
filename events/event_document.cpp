/*
 * Implements Event_Document. It builds the fixed skeleton of a new event file, loads a document
 * from file bytes through the xmltext decoding, and serializes it back in the encoding and
 * byte-order-mark state it was read with. It reads and writes element text by XPath. Read and
 * Write both go through select_element, which takes the first element a path selects, and
 * gather_text, which collects the text under it. The document state is doc_, enc_ and bom_:
 * clear() resets them to the new-file defaults, and Load_Bytes sets the encoding and mark only
 * after a successful parse.
 */
#include "events/event_document.h"

#include <cerrno>
#include <cstring>

#include "core/file_helpers.h"
#include "header/xml_text.h"
#include "platform/file_io.h"

namespace kestrune {

namespace {

// Layout text placed after each element, so a written file has one element per line.
const char* const kCrLf = "\r\n";

// Appends the named empty element and then a CR LF text node after it, both as children of
// `parent`. An element made here therefore has no children of its own.
void append_empty(pugi::xml_node parent, const char* name) {
    parent.append_child(name);
    parent.append_child(pugi::node_pcdata).set_value(kCrLf);
}

// Collects text and CDATA in document order, descending into child elements and skipping comments
// and processing instructions. For example, <a>x<b>y</b>z</a> gives "xyz". It appends to `out` and
// never clears it.
void gather_text(pugi::xml_node n, std::string& out) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            out += c.value();
        else if (c.type() == pugi::node_element)
            gather_text(c, out);
    }
}

// A malformed expression makes pugixml throw; it is caught here and read as "no match". A match
// that is an attribute or a text node also yields a null node, so callers only ever get an element
// or nothing.
pugi::xml_node select_element(const pugi::xml_document& doc, const std::string& xpath) {
    try {
        pugi::xpath_node n = doc.select_node(xpath.c_str());
        return n.node().type() == pugi::node_element ? n.node() : pugi::xml_node();
    } catch (const std::exception&) {
        return pugi::xml_node();
    }
}

}  // namespace

bool Event_Document::empty() const { return !doc_.first_child(); }

void Event_Document::clear() {
    doc_.reset();
    enc_ = xmltext::Text_Encoding::Latin1;
    bom_ = false;
}

// The declaration names kEventEncoding, so enc_ is set to Latin1 to match it. The skeleton holds
// 100 heats of 8 boxes, 800 boxes in all, each with six empty dog elements.
bool Event_Document::Create_Skeleton(const std::string& created_at) {
    if (!empty()) return false;
    enc_ = xmltext::Text_Encoding::Latin1;
    bom_ = false;
    pugi::xml_node decl = doc_.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = kEventEncoding;

    pugi::xml_node root = doc_.append_child("Kestrune_event_file");
    // The comment text is kEventComment followed by the caller's creation time, with no separator
    // added.
    root.append_child(pugi::node_comment).set_value((std::string(kEventComment) + created_at).c_str());
    root.append_child(pugi::node_pcdata).set_value(kCrLf);
    append_empty(root, "event_name");
    append_empty(root, "event_date");
    append_empty(root, "event_day");
    append_empty(root, "event_venue");
    // Heat and box ids start at 1, which is what Path_heat and Path_dog address with '@id'.
    for (int h = 1; h <= kEventHeats; ++h) {
        pugi::xml_node heat = root.append_child("heat");
        heat.append_attribute("id") = h;
        append_empty(heat, "heat_time");
        append_empty(heat, "heat_length");
        append_empty(heat, "heat_description");
        append_empty(heat, "heat_name");
        for (int b = 1; b <= kEventBoxes; ++b) {
            pugi::xml_node box = heat.append_child("box");
            box.append_attribute("id") = b;
            append_empty(box, "dog_name");
            append_empty(box, "dog_weight");
            append_empty(box, "dog_heat_time");
            append_empty(box, "dog_heat_rank");
            append_empty(box, "dog_heat_split_time");
            append_empty(box, "dog_heat_split_rank");
        }
    }
    return true;
}

std::optional<std::string> Event_Document::Load_Bytes(std::string_view bytes) {
    // Cleared first, so whatever was held before is gone even when this load fails.
    clear();
    xmltext::Text_Encoding enc = xmltext::Text_Encoding::Utf8;
    bool bom = false;
    if (auto err = xmltext::parse_declared(doc_, bytes, enc, bom)) {
        clear();
        return err->line > 0 ? err->reason + " (line " + std::to_string(err->line) + ")" : err->reason;
    }
    if (!doc_.document_element()) {
        clear();
        return std::string("no root element");
    }
    // Written back as it was read: the declaration it has (or none) names that encoding.
    enc_ = enc;
    bom_ = bom;
    return std::nullopt;
}

std::string Event_Document::Serialize() const {
    if (empty()) return std::string();
    // The three UTF-8 byte-order-mark bytes, written only when the file that was read began with
    // them.
    std::string out = bom_ ? "\xEF\xBB\xBF" : "";
    out += xmltext::serialize(doc_, enc_);
    return out;
}

std::optional<std::string> Event_Document::Read(const std::string& xpath) const {
    pugi::xml_node n = select_element(doc_, xpath);
    if (!n) return std::nullopt;
    std::string out;
    gather_text(n, out);
    return out;
}

bool Event_Document::Write(const std::string& xpath, const std::string& text, bool* changed) {
    // Reset first, so a missing element also reports "not changed".
    if (changed) *changed = false;
    pugi::xml_node n = select_element(doc_, xpath);
    if (!n) return false;
    // The stored value is the cleaned and cut text, so the comparison below is against what would
    // actually be written.
    const std::string value = Event_Text(text);
    std::string old;
    gather_text(n, old);
    // Any child that is not plain text counts, such as a comment, CDATA or an element. With one
    // present, the element is rewritten even when its gathered text already equals the value:
    // <a>x<!--c--></a> written with "x" loses the comment.
    bool only_text = true;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() != pugi::node_pcdata) only_text = false;
    if (old == value && only_text) return true;
    while (pugi::xml_node c = n.first_child()) n.remove_child(c);
    // An empty value leaves the element with no children at all, which is written as an empty
    // element.
    if (!value.empty()) n.append_child(pugi::node_pcdata).set_value(value.c_str());
    if (changed) *changed = true;
    return true;
}

std::string Event_Document::Path_heat(int32_t heat, const char* element) {
    // For example, heat 7 and "heat_name" give "//heat[@id='7']/heat_name". The path is not
    // checked against the 1 to 100 range; an id outside it simply selects nothing.
    return "//heat[@id='" + std::to_string(heat) + "']/" + element;
}

std::string Event_Document::Path_dog(int32_t heat, int32_t box) {
    return "//heat[@id='" + std::to_string(heat) + "']/box[@id='" + std::to_string(box) + "']/dog_name";
}

std::string Event_Text(std::string_view utf8) {
    // Cleaning comes before cutting, so dropped control characters do not use up any of the
    // kMaxNameChars characters.
    return xmltext::cut_chars(xmltext::clean_text(utf8), kMaxNameChars);
}

std::string Event_File_Path(const std::string& folder, const std::string& event_name,
                            const std::string& day) {
    const std::string ext = ".xml";
    // Room left for the name after ".xml". Utf8_Left_Bytes cuts the cleaned name to that many
    // bytes, and the folder is added outside this limit.
    const size_t room = kMax_File_Name_Bytes - ext.size();
    return folder + Utf8_Left_Bytes(Clean_Name_Component(event_name + day), room) + ext;
}

bool Read_Whole_File(const std::string& path, std::string& bytes, std::string& reason) {
    const int e = file_io::read_whole_file(path, bytes);
    // `reason` is only set on failure. A folder gets a plain phrase; every other error gets the
    // system's text for its errno.
    if (e != 0) reason = e == EISDIR ? "is a folder" : std::strerror(e);
    return e == 0;
}

}  // namespace kestrune
