/*
 * Path, file, text and number helpers used throughout the program. Path splitting accepts both "/"
 * and "\" through last_separator, and file tests are made with stat(). The UTF-8 helpers all walk
 * the text with next_code_point, so a malformed byte counts the same way in conversion, length and
 * truncation. Errors are handled in three ways: some helpers catch them and show a message through
 * prompter(), some run under Trap with a module name, and the rest raise them to the caller.
 */
#include "core/file_helpers.h"

#include <cctype>

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <pugixml.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "core/trace.h"

namespace kestrune {

namespace {
// The position of the last "/" or "\", or npos when there is neither, so old names with "\" split
// the same way as new ones.
size_t last_separator(const std::string& path) { return path.find_last_of("/\\"); }
}  // namespace

// ---- Paths and files ------------------------------------------------------------------

std::string ParsePath(const std::string& path, int16_t part, int32_t offset) {
    std::string result;
    try {
        if (path.empty()) return result;
        if (part != kPathFolder && part != kPathName) return path;
        const size_t sep = last_separator(path);
        if (part == kPathName) return sep == std::string::npos ? path : path.substr(sep + 1);
        if (sep == std::string::npos) return result;  // a bare name has no folder
        // Computed in int64_t so that a negative offset cannot wrap around as size_t would. For
        // "/a/b/c.zk3", sep is 4 and len is 5 + offset: offset 0 gives "/a/b/", -1 gives "/a/b",
        // and an offset past the end is clamped to the whole path.
        const int64_t len = int64_t(sep) + 1 + offset;
        // For example, offset -6 on "/a/b/c.zk3" gives len -1; the raise is caught below, shown,
        // and the result is "".
        if (len < 0) Raise(err::InvalidCall, "Invalid procedure call or argument");
        result = path.substr(0, size_t(std::min<int64_t>(len, int64_t(path.size()))));
    } catch (...) {
        ErrorReportArgs a = describe_current_exception();
        prompter().message(std::to_string(a.number) + " " + a.description + " *Error in ParsePath");
        result.clear();
    }
    return result;
}

std::string Clean_File_Name(const std::string& name, bool keep_drive) {
    const size_t sep = last_separator(name);
    // Only the last component is cleaned, so folder names keep their characters. For "C:a-b",
    // keep_drive gives "C:a_b" and without it the result is "C_a_b".
    size_t from = sep == std::string::npos ? (keep_drive ? 2 : 0) : sep + 1;
    std::string out = name;
    for (size_t i = from; i < out.size(); ++i)
        if (out[i] == ':' || out[i] == '-' || out[i] == ',') out[i] = '_';
    return out;
}

std::string Clean_Name_Component(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Separators are replaced too, so the result stays a single path component. Control bytes
        // and DEL become "_". The unsigned comparison leaves bytes from 0x80 up alone, so UTF-8
        // letters survive.
        if (c == ':' || c == '-' || c == ',' || c == '/' || c == '\\' || u < 0x20 || u == 0x7F) c = '_';
    }
    size_t i = 0;
    while (i < out.size() && out[i] == '.') out[i++] = '_';
    return out;
}

std::string Path_from_Command(const std::string& cmd) {
    Trace("*Path_from_Command " + cmd);
    std::string s = cmd;
    // Only one quote is stripped at each end; the text between them is not parsed for arguments.
    if (!s.empty() && s.front() == '"') s.erase(0, 1);
    if (!s.empty() && s.back() == '"') s.pop_back();
    return s;
}

bool FileExists(const std::string& path) {
    bool result = false;
    try {
        struct stat st {};
        // stat follows symbolic links, so a link to a file counts as a file. Any stat failure,
        // including a missing path or a permission denial, gives false.
        result = !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
    } catch (...) {
        ErrorReportArgs a = describe_current_exception();
        prompter().message("FileExists error! " + std::to_string(a.number) + " " + a.description);
        result = false;
    }
    return result;
}

bool FolderExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void Kill_File(const std::string& path) {
    Trap(
        Of_Module("Kill_File", "Module_dependant"),
        [&] {
            if (path.empty()) Raise(err::BadFileName, "Bad file name or number");
            // unlink needs write permission on the folder, not on the file, which is why a
            // read-only file is deleted too. ENOENT counts as done, and errno is read right after
            // the call.
            if (::unlink(path.c_str()) == 0 || errno == ENOENT) return;
            Raise_Errno(errno, "Deleting " + path + " failed");
        },
        TrapMode::Always);
}

bool Make_Folders(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    // The error code is ignored: the result is decided only by whether a folder is there
    // afterwards. A path that already exists as a file gives false.
    std::filesystem::create_directories(path, ec);
    return FolderExists(path);
}

bool Is_ReadOnly(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    // The mode catches a read-only file also for root, whom access() lets write anything.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
    // The mode has a write bit but the caller still may not write, for example when the file
    // belongs to another user or sits on a read-only mount.
    return ::access(path.c_str(), W_OK) != 0;
}

int64_t Large_File_Size(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link reports the size of its target.
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return 0;
    return int64_t(st.st_size);
}

std::string LCase(std::string text) {
    // By ASCII rules, not the C library's locale: under tr_TR the lower case of "I" is the
    // dotless "ı", no single byte, so tolower leaves "I" as it is and ".AVI" is no "avi".
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string Get_Extension(const std::string& path) {
    const size_t sep = last_separator(path);
    const std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
    // The dot is searched only in the last component: "/a.b/c" gives "", "x.tar.gz" gives "gz",
    // "a." gives "".
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string FileDate() {
    std::string result;
    Trap(
        Of_Module("FileDate", "Non_dependant"),
        [&] {
            // On Linux, /proc/self/exe links to the running program. The file path itself is used
            // when no target can be read.
            QFileInfo fi(QStringLiteral("/proc/self/exe"));
            const QString target = fi.symLinkTarget();
            QFileInfo program(target.isEmpty() ? fi.filePath() : target);
            if (!program.exists()) Raise(err::FileNotFound, "File not found");
            // The date is formatted in the short format of the current locale.
            result = QLocale().toString(program.lastModified(), QLocale::ShortFormat).toStdString();
        },
        TrapMode::Compiled);
    return result;
}

bool Validate_XML_file(const std::string& path) {
    bool result = false;
    Trap(
        Of_Module("Validate_XML_file", "Module_dependant"),
        [&] {
            struct stat st {};
            if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
                Raise(err::FileNotFound, "File not found: " + path);
            // An empty file is not an error: it only clears g_Event_File_Loaded, and the result
            // stays false.
            if (st.st_size == 0) {
                g_Event_File_Loaded = false;
                return;
            }
            pugi::xml_document doc;
            const pugi::xml_parse_result parsed = doc.load_file(path.c_str());
            // stat found the file, so a read failure here raises an error instead of being treated
            // as bad XML.
            if (parsed.status == pugi::status_file_not_found || parsed.status == pugi::status_io_error)
                Raise(err::DeviceIO, std::string("Cannot read ") + path + ": " + parsed.description());
            // A parse that succeeds but yields no root element, for example a file with only
            // comments, also counts as not valid.
            if (!parsed || !doc.document_element()) {
                g_Event_File_Loaded = false;
                return;
            }
            result = true;
        },
        TrapMode::Compiled);
    return result;
}

bool DLL_Available(const std::string& name) {
    if (name.empty()) return false;
    // RTLD_LAZY resolves symbols only when they are used, so unresolved symbols do not fail the
    // test. Loading does run the library's initialisers.
    void* h = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!h) return false;
    ::dlclose(h);
    return true;
}

// ---- Texts and byte fields ------------------------------------------------------------

std::string Bool_To_String(bool b) { return b ? "True" : "False"; }
// The comparison is case-sensitive, so "true" gives false.
bool String_To_Bool(const std::string& s) { return s == "True"; }

namespace {
// Decodes one UTF-8 character at i; an invalid byte is taken as itself (Latin-1).
uint32_t next_code_point(const std::string& s, size_t& i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    // The lead byte sets the length: F0–F7 means four bytes, E0–EF three, C2–DF two. Bytes below
    // C2, including stray continuation bytes, take one.
    size_t n = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 1;
    // A sequence cut off by the end of the text is also returned as its single lead byte.
    if (c < 0x80 || n == 1 || i + n > s.size()) {
        ++i;
        return c;
    }
    // For "é" (C3 A9): n is 2, so the start is 0x03; then (0x03 << 6) | 0x29 gives 0xE9.
    uint32_t cp = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < n; ++k) {
        // Only the lead byte is consumed, so the byte that broke the sequence is decoded afresh on
        // the next call.
        if ((b(i + k) & 0xC0) != 0x80) {
            ++i;
            return c;
        }
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    i += n;
    return cp;
}
}  // namespace

std::string Utf8_To_Latin1(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const uint32_t cp = next_code_point(utf8, i);
        // Invalid bytes come back as themselves, so they pass through unchanged; "€" (U+20AC)
        // becomes "?".
        out.push_back(cp <= 0xFF ? char(cp) : '?');
    }
    return out;
}

std::string Latin1_To_Utf8(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size());
    for (char ch : latin1) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(ch);
        } else {
            // Each byte from 0x80 up takes two bytes: 0xE9 becomes C3 A9.
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

size_t Utf8_Length(const std::string& utf8) {
    size_t n = 0;
    // Every call advances i by at least one, so the loop ends; each malformed byte counts as one
    // character.
    for (size_t i = 0; i < utf8.size(); ++n) next_code_point(utf8, i);
    return n;
}

std::string Utf8_Left_Chars(const std::string& utf8, size_t chars) {
    size_t i = 0;
    for (size_t n = 0; n < chars && i < utf8.size(); ++n) next_code_point(utf8, i);
    return utf8.substr(0, i);
}

std::string Utf8_Left_Bytes(const std::string& utf8, size_t max_bytes) {
    if (utf8.size() <= max_bytes) return utf8;
    size_t end = 0;
    for (size_t i = 0; i < utf8.size();) {
        next_code_point(utf8, i);
        // i is the end of the character just read. For "aé" (61 C3 A9) with max 2: end is 1 after
        // "a", then i is 3 > 2, so the result is "a".
        if (i > max_bytes) break;
        end = i;
    }
    return utf8.substr(0, end);
}

void String_To_Fixed_Bytes(const std::string& text, std::span<uint8_t> bytes) {
    if (text.empty()) return;
    const std::string b = Utf8_To_Latin1(text);
    // The length is measured after conversion, one byte per character. The check comes before the
    // fill, so the field is untouched when the text is too long.
    if (b.size() > bytes.size())
        Raise(err::SubscriptRange, "Text of " + std::to_string(b.size()) + " characters does not fit a field of " +
                                       std::to_string(bytes.size()) + " bytes");
    // The rest of the field is zeroed. A text that fills the field exactly leaves no zero byte,
    // and Bytes_To_String then reads to the end of the field.
    std::fill(bytes.begin(), bytes.end(), uint8_t(0));
    std::memcpy(bytes.data(), b.data(), b.size());
}

std::string Bytes_To_String(std::span<const uint8_t> bytes) {
    size_t n = 0;
    while (n < bytes.size() && bytes[n] != 0) ++n;
    return Latin1_To_Utf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), n));
}

std::string FourCC_To_String(uint32_t v) {
    std::string s(4, ' ');
    // The low byte comes first: 0x44434241 gives "ABCD".
    for (int i = 0; i < 4; ++i) s[size_t(i)] = char((v >> (8 * i)) & 0xFF);
    return s;
}

std::string Long_To_FourCC(uint32_t v) { return FourCC_To_String(v); }

uint32_t String_To_FourCC(const std::string& s) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        // A short text is padded with blanks: "ab" becomes 'a', 'b', ' ', ' '.
        const unsigned char c = size_t(i) < s.size() ? static_cast<unsigned char>(s[size_t(i)]) : ' ';
        v |= uint32_t(c) << (8 * i);
    }
    return v;
}

void Check_DV_Header_ID(const uint8_t* data, size_t size) {
    // The flag is only ever set here, never cleared. Null data or fewer than two bytes sets it as
    // well.
    if (!data || size < 2 || data[0] != 0x1F || data[1] != 0x07) g_Error_Flag = true;
}

// ---- Numbers, colours -----------------------------------------------------------------

double Round_Half_Even(double x) {
    // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. For -2.5, f is -3 and fmod gives
    // -1, so the result is -2.
    const double f = std::floor(x);
    const double d = x - f;
    if (d < 0.5) return f;
    if (d > 0.5) return f + 1.0;
    return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

int32_t Round_To_Multiple(int32_t x, int16_t n) {
    if (n == 0) Raise(11, "Division by zero");
    // Round_To_Multiple(25, 10): 2.5 rounds to 2, giving 20; 35 gives 3.5, which rounds to 4,
    // giving 40.
    const double q = Round_Half_Even(double(x) / double(n)) * double(n);
    // For example, x = 2147483647 with n = 10: 214748364.7 rounds to 214748365, and times 10 gives
    // 2147483650, which is out of range and raises.
    if (q < -2147483648.0 || q > 2147483647.0) Raise(err::Overflow, "Overflow");
    return int32_t(q);
}

// For a negative odd x, x % 2 is -1, which the != 0 test still catches.
bool Is_Odd(int32_t x) { return x % 2 != 0; }

int32_t Max_Variant(double a, double b) {
    const double m = Round_Half_Even(a >= b ? a : b);
    // The negated range test also raises for NaN.
    if (!(m >= -2147483648.0 && m <= 2147483647.0)) Raise(err::Overflow, "Overflow");
    return int32_t(m);
}

void Split_RGB(int32_t colour, int16_t& r, int16_t& g, int16_t& b) {
    // Red is the low byte: 0x00FF8040 gives r 0x40, g 0x80, b 0xFF.
    const uint32_t c = uint32_t(colour);
    r = int16_t(c & 0xFF);
    g = int16_t((c >> 8) & 0xFF);
    b = int16_t((c >> 16) & 0xFF);
}

// Adding 0.4 pushes halves upward: 3 gives 1.9, rounded to 2; 4 gives 2.4, rounded to 2; 5 gives
// 3; -3 gives -1.1, rounded to -1.
int32_t Half_Round(int32_t x) { return int32_t(Round_Half_Even(double(x) / 2.0 + 0.4)); }

// Negative odd numbers also give 1.
int32_t Odd_One_Even_Two(int32_t x) { return Is_Odd(x) ? 1 : 2; }

}  // namespace kestrune
