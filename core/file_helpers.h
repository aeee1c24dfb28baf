#pragma once
// File, path, text and number helpers shared by the windows and the file store.
// Paths use "/"; splitting also accepts "\" (names read from older files).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/globals.h"
#include "platform/prompter.h"

namespace kestrune {

// ---- Paths and files ------------------------------------------------------------------

constexpr int16_t kPathFolder = 16;  // ParsePath part: folder with its trailing separator
constexpr int16_t kPathName = 0;     // ParsePath part: the name after the last separator

// part 16: the path up to and including its last "/" or "\", lengthened or shortened by
// offset characters ("" for a bare name); part 0: the text after the last separator (the
// whole text for a bare name); any other part: the path unchanged. "" gives "". Always
// traps: an offset that would cut before the start shows "5 ... *Error in ParsePath"
// and gives "".
std::string ParsePath(const std::string& path, int16_t part, int32_t offset = 0);

// Replaces each ":", "-" and "," of the last path component by "_"; with keep_drive and
// no folder part, the first two characters stay (a drive prefix such as "C:").
std::string Clean_File_Name(const std::string& name, bool keep_drive);

// A file name made from an operator's text (event, heat or dog name): Clean_File_Name's
// replacements plus "/", "\", control characters and leading dots.
std::string Clean_Name_Component(const std::string& text);

// Removes one double quote at the start, then one at the end. Traces the command.
std::string Path_from_Command(const std::string& cmd);

bool FileExists(const std::string& path);    // a file (not a folder) exists; never raises
bool FolderExists(const std::string& path);  // a folder exists; never raises
// Deletes the file, read-only or not. A missing file is no error; another failure goes to
// the error report ("Kill_File of Module Module_dependant") and the caller goes on.
void Kill_File(const std::string& path);
// The file exists and cannot be written: no write bit in its mode, or access() refuses.
bool Is_ReadOnly(const std::string& path);
// Size in bytes; 0 for "" and for a missing file.
int64_t Large_File_Size(const std::string& path);
// The longest file name (bytes) the file systems take (NAME_MAX). Names the program makes
// from an operator's text are cut to it with Utf8_Left_Bytes.
constexpr size_t kMax_File_Name_Bytes = 255;
// Makes the folder and every missing folder above it (like mkdir -p), the path taken as
// its bytes are. True when the folder is there afterwards.
bool Make_Folders(const std::string& path);
// Extension of the last component without its dot; "" when it has none.
std::string Get_Extension(const std::string& path);
// The text with ASCII letters in lower case (extensions are compared this way).
std::string LCase(std::string text);
// The program file's last-modified date and time, "" on error.
std::string FileDate();
// False when the file is missing, empty or not well-formed XML; for an empty or ill-formed
// file g_Event_File_Loaded becomes False. A missing file is an error trapped in the built
// program ("Validate_XML_file of Module Module_dependant").
bool Validate_XML_file(const std::string& path);
// The shared library of that name can be loaded (it is unloaded again at once).
bool DLL_Available(const std::string& name);

// ---- Texts and byte fields ------------------------------------------------------------

std::string Bool_To_String(bool b);         // "True" / "False"
bool String_To_Bool(const std::string& s);  // exactly "True"

// UTF-8 <-> 8-bit text (ISO-8859-1). Characters above U+00FF become "?".
std::string Utf8_To_Latin1(const std::string& utf8);
std::string Latin1_To_Utf8(std::string_view latin1);
// Number of characters (code points) of a UTF-8 text.
size_t Utf8_Length(const std::string& utf8);
// The first `chars` characters of a UTF-8 text (all of it when it is not longer). A byte
// that starts no well-formed character counts as one character, as in Utf8_Length.
std::string Utf8_Left_Chars(const std::string& utf8, size_t chars);
// The longest start of a UTF-8 text that fits in `max_bytes`, cut between two characters.
std::string Utf8_Left_Bytes(const std::string& utf8, size_t max_bytes);

// Copies the text, as 8-bit bytes, into the fixed field from its start and zeroes the
// rest. "" leaves the field as it is. A text with more characters than the field has
// bytes raises error 9 and leaves the field untouched.
void String_To_Fixed_Bytes(const std::string& text, std::span<uint8_t> bytes);
// The field's bytes as text, cut before the first zero byte.
std::string Bytes_To_String(std::span<const uint8_t> bytes);

// The four bytes of v as four characters, low byte first.
std::string FourCC_To_String(uint32_t v);
std::string Long_To_FourCC(uint32_t v);
// The first four characters of s (padded with blanks) as a code, first character low.
uint32_t String_To_FourCC(const std::string& s);

// Sets g_Error_Flag when the data does not start with the DV header block id 1F 07.
void Check_DV_Header_ID(const uint8_t* data, size_t size);

// ---- Numbers, colours, collections ----------------------------------------------------

// Rounds to the nearest whole number, a tie to the even one.
double Round_Half_Even(double x);
// x / n rounded (tie to even) times n. n = 0 raises error 11.
int32_t Round_To_Multiple(int32_t x, int16_t n);
bool Is_Odd(int32_t x);
// The larger of two numbers as a 32-bit integer (a when equal), rounded tie-to-even;
// beyond the 32-bit range raises error 6.
int32_t Max_Variant(double a, double b);
void Split_RGB(int32_t colour, int16_t& r, int16_t& g, int16_t& b);
int32_t Half_Round(int32_t x);  // x / 2 rounded up
int32_t Odd_One_Even_Two(int32_t x);
inline void Do_Nothing() {}

// Empties any collection with clear(). Always traps: an error sets g_Error_Flag and shows
// "Empty_Collection error " with the line number.
template <class Collection>
void Empty_Collection(Collection& col) {
    try {
        col.clear();
    } catch (...) {
        ErrorReportArgs a = describe_current_exception();
        g_Error_Flag = true;
        prompter().message("Empty_Collection error " + std::to_string(a.line));
    }
}

}  // namespace kestrune
