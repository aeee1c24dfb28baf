/*
 * Builds the file name and path of a new recording, and finds a name that no file holds yet.
 * Recording_File_Name joins the cleaned event, heat and moment. It shortens the event first, so
 * the name fits kMax_Recording_Name_Bytes with room left for a suffix and ".zk3"; Recording_Path
 * puts the folder in front. Unused_Recording_Path adds "_2", "_3", ... before the extension, and
 * Create_Unused_Recording repeats that search when the create reports the name was taken
 * meanwhile. Header_Names cuts over-long names for the header and keeps one line per cut for a
 * single message.
 */
#include "race/recording_name.h"

#include <cstdio>
#include <sys/stat.h>

#include "core/errors.h"
#include "core/file_helpers.h"
#include "core/trace.h"
#include "header/xml_header.h"
#include "header/xml_text.h"

namespace kestrune::live {
namespace {

std::string date_time_text(const LocalDateTime& t) {
    // 32 bytes hold the 19 characters of the format for in-range fields; snprintf truncates
    // anything longer.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return buf;
}

// Room kept for a "_NNN" suffix.
constexpr size_t kSuffix_Room = 8;
// The last suffix tried before giving up.
constexpr int kMax_Name_Suffix = 99999;

}  // namespace

std::string Recording_File_Name(const std::string& event, const std::string& heat, const LocalDateTime& when) {
    const std::string ext = ".zk3";
    std::string tail = "_";
    tail.append(Clean_Name_Component(heat));
    tail.append("_");
    tail.append(Clean_Name_Component(date_time_text(when)));
    std::string ev = Clean_Name_Component(event);
    // The room left for the event and tail once the suffix room and the extension are set aside.
    const size_t room = kMax_Recording_Name_Bytes - kSuffix_Room - ext.size();
    if (ev.size() + tail.size() > room) {
        // Only the event is shortened: with room 40 and a tail of 24 bytes, a 30-byte event keeps
        // 16 bytes. When the tail alone fills the room, the event is dropped entirely and the next
        // cut shortens the tail.
        const size_t keep = tail.size() < room ? room - tail.size() : 0;
        ev = Utf8_Left_Bytes(ev, keep);
    }
    std::string name = ev + tail;
    if (name.size() > room) name = Utf8_Left_Bytes(name, room);
    return name + ext;
}

std::string Recording_Path(const std::string& folder, const std::string& event, const std::string& heat,
                           const LocalDateTime& when) {
    std::string f = folder;
    while (f.size() > 1 && (f.back() == '/' || f.back() == '\\')) f.pop_back();
    const std::string sep = (f == "/") ? "" : "/";
    return f + sep + Recording_File_Name(event, heat, when);
}

std::string Unused_Recording_Path(const std::string& path, const std::function<bool(const std::string&)>& exists) {
    if (!exists(path)) return path;
    std::string stem = path;
    std::string ext;
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // The extension is split off only when the last dot lies after the last slash, so "a.b/c"
    // becomes "a.b/c_2" and no suffix lands inside the folder name.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        stem = path.substr(0, dot);
        ext = path.substr(dot);
    }
    for (int n = 2; n <= kMax_Name_Suffix; ++n) {
        std::string candidate = stem + "_" + std::to_string(n) + ext;
        if (!exists(candidate)) return candidate;
    }
    Raise(err::FileExists, "File already exists");
}

std::string Unused_Recording_Path(const std::string& path) {
    return Unused_Recording_Path(path, [](const std::string& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0;  // anything there (a file, a folder, a link) is taken
    });
}

std::string Create_Unused_Recording(const std::string& path, const std::function<void(const std::string&)>& create) {
    // Each attempt searches again from the first path, so a name made elsewhere since the last
    // search now counts as taken. The FileExists on the last allowed attempt, or any other error,
    // goes to the caller.
    for (int attempt = 1;; ++attempt) {
        const std::string free_path = Unused_Recording_Path(path);
        try {
            create(free_path);
            return free_path;
        } catch (const RuntimeError& e) {
            if (e.number() != err::FileExists || attempt >= kCreate_Recording_Tries) throw;
            Trace("*Create_Unused_Recording: made elsewhere meanwhile, taking the next name: ", free_path);
        }
    }
}

std::string Header_Names::Fit(const std::string& what, const std::string& name) {
    const size_t max = Cls_XML_header::Max_User_Text;
    // Counted in characters, not bytes; a name of exactly the limit is kept whole.
    if (xmltext::char_count(name) <= max) return name;
    // The start of the name is enough to know it by.
    cut_.push_back(what + ": " + xmltext::cut_chars(name, 40) + "...");
    return xmltext::cut_chars(name, max);
}

std::string Header_Names::Message() const {
    if (cut_.empty()) return std::string();
    std::string text = "Names longer than " + std::to_string(Cls_XML_header::Max_User_Text) +
                       " characters are cut to that length in the recording:";
    for (const std::string& line : cut_) text += "\r\n" + line;
    return text;
}

}  // namespace kestrune::live
