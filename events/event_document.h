#pragma once
// The event file: one race event (name, day and 100 heats of 8 boxes) as an XML document
// in ISO-8859-1. This class holds the document in memory and knows its shape, its element
// addresses, how it is read from bytes and how it is written back; it needs no window, so
// the registration window, the import and the tests share it.
//
// Texts are UTF-8 in memory. On disk characters above U+00FF are written as character
// references ("&#8364;"), so nothing typed is lost. A text stored into the document is
// cleaned of control characters and cut to kMaxNameChars characters.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace kestrune {

constexpr int16_t kEventHeats = 100;     // heats of an event file, ids 1 to 100
constexpr int16_t kEventBoxes = 8;       // boxes of a heat, ids 1 to 8
constexpr size_t kMaxNameChars = 255;    // longest event, day, heat or dog text stored

// The declaration's encoding and the comment's fixed beginning.
inline constexpr const char* kEventEncoding = "iso-8859-1";
inline constexpr const char* kEventComment = "XML file containing Kestrune event definition file, created at: ";

class Event_Document {
public:
    Event_Document() = default;
    Event_Document(const Event_Document&) = delete;
    Event_Document& operator=(const Event_Document&) = delete;

    // True when the document holds no node at all (never built, never loaded, or a failed load).
    bool empty() const;
    // Throws every node away.
    void clear();

    // Builds the skeleton of a new event file: the declaration, the root with the comment
    // (ending with `created_at`), event_name, event_date, event_day, event_venue, then 100
    // heats of 8 boxes, every element empty, CR LF layout texts as in a written file.
    // The document must be empty beforehand; otherwise nothing is done and false returned.
    bool Create_Skeleton(const std::string& created_at);

    // Reads a document from the bytes of a file. On failure the document is left empty and
    // the parser's reason is returned. The declaration is made to name ISO-8859-1, the
    // encoding this class writes.
    std::optional<std::string> Load_Bytes(std::string_view bytes);

    // The bytes of the file: "" for an empty document.
    std::string Serialize() const;

    // Text of the first element that the expression selects (all the text inside it);
    // nothing when no element matches. Never throws.
    std::optional<std::string> Read(const std::string& xpath) const;
    // Read(), with "" for a missing element.
    std::string Text(const std::string& xpath) const { return Read(xpath).value_or(std::string()); }
    // Replaces the text of the first element that the expression selects. Returns false
    // when there is none (nothing changes). `changed` tells whether the text differed.
    bool Write(const std::string& xpath, const std::string& text, bool* changed = nullptr);

    // Addresses of the elements the program reads and writes.
    static std::string Path_event_name() { return "//event_name"; }
    static std::string Path_event_day() { return "//event_day"; }
    static std::string Path_heat(int32_t heat, const char* element);  // heat_name, heat_length, heat_time
    static std::string Path_dog(int32_t heat, int32_t box);

    pugi::xml_document& dom() { return doc_; }
    const pugi::xml_document& dom() const { return doc_; }

private:
    pugi::xml_document doc_;
};

// A text as it is stored: control characters dropped, at most kMaxNameChars characters.
std::string Event_Text(std::string_view utf8);

// Path of a new event file: folder (with its trailing "/"), then the event name and the day
// as typed, with no separator, then ".xml". Only the name part is cleaned: ":", "-", ",",
// "/", "\", control characters and leading dots become "_"; the folder is kept as it is.
std::string Event_File_Path(const std::string& folder, const std::string& event_name,
                            const std::string& day);

// Reads the whole file into `bytes`. False with the system's reason when it cannot.
bool Read_Whole_File(const std::string& path, std::string& bytes, std::string& reason);

}  // namespace kestrune
