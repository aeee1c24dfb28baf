#pragma once
// The event file: one race event (name, day and 100 heats of 8 boxes) as an XML document.
// This class holds the document in memory and knows its shape, its element addresses, how
// it is read from bytes and how it is written back; it needs no window, so the registration
// window, the import and the tests share it.
//
// Encoding. A new file is ISO-8859-1 and says so in its declaration. A file that is read is
// read in the encoding its declaration names (UTF-8, ISO-8859-1, windows-1252, US-ASCII;
// UTF-8 when it has no declaration or begins with the UTF-8 byte order mark) and written
// back in that same encoding under its own declaration, byte order mark included.
// Characters the file's encoding cannot hold (above U+00FF in ISO-8859-1) are written as
// character references ("&#8364;"), so nothing typed is lost.
//
// Texts are UTF-8 in memory. A text stored into the document is cleaned of control
// characters and cut to kMaxNameChars characters.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "header/xml_text.h"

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

    // Reads a document from the bytes of a file, in the encoding they declare. On failure
    // (an unknown encoding, bytes that are not text of it, XML that is not well-formed) the
    // document is left empty and the reason is returned.
    std::optional<std::string> Load_Bytes(std::string_view bytes);

    // The bytes of the file, in the encoding it was read in (ISO-8859-1 for a new one):
    // "" for an empty document.
    std::string Serialize() const;
    // The encoding Serialize() writes.
    xmltext::Text_Encoding Encoding() const { return enc_; }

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
    xmltext::Text_Encoding enc_ = xmltext::Text_Encoding::Latin1;
    bool bom_ = false;  // written back with the UTF-8 byte order mark it was read with
};

// A text as it is stored: control characters dropped, at most kMaxNameChars characters.
std::string Event_Text(std::string_view utf8);

// Path of a new event file: folder (with its trailing "/"), then the event name and the day
// as typed, with no separator, then ".xml". Only the name part is cleaned: ":", "-", ",",
// "/", "\", control characters and leading dots become "_"; the folder is kept as it is.
// A name longer than the file system takes is cut, between two characters, so that the
// file name with ".xml" fits in kMax_File_Name_Bytes.
std::string Event_File_Path(const std::string& folder, const std::string& event_name,
                            const std::string& day);

// Reads the whole file into `bytes`. False with the system's reason when it cannot.
bool Read_Whole_File(const std::string& path, std::string& bytes, std::string& reason);

}  // namespace kestrune
