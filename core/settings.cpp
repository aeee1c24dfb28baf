#include "core/settings.h"

#include <QGuiApplication>
#include <QScreen>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/file_helpers.h"
#include "core/globals.h"
#include "core/ini_file.h"
#include "core/number_text.h"
#include "core/trace.h"
#include "platform/file_io.h"
#include "platform/prompter.h"

namespace kestrune {

namespace {

constexpr size_t kMaxRead = 511;

bool holds_line_break(const std::string& s) {
    return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// A name the file could not give back: empty, with a line break, or one that would read
// as something else (a key starting a comment or a header, or holding "=").
bool bad_name(const std::string& name, bool is_key) {
    if (name.empty() || holds_line_break(name)) return true;
    if (is_key) return name.find('=') != std::string::npos || name.front() == ';' || name.front() == '[';
    return name.find(']') != std::string::npos;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_quoted(std::string_view s) { return s.size() >= 2 && s.front() == '"' && s.back() == '"'; }

// A value as it stands in the file. A value whose ends are blanks or tabs would lose them,
// and one that is enclosed in double quotes would lose those: such a value is written
// between double quotes, as INI files hold it. Every other value is written as it is.
std::string stored_form(const std::string& value) {
    if (value.empty()) return value;
    if (is_blank(value.front()) || is_blank(value.back()) || is_quoted(value)) return '"' + value + '"';
    return value;
}

// The value a stored text stands for: one pair of enclosing double quotes is dropped (a
// value the program wrote so, or one written by hand in quotes, as the profile functions
// read it); anything else is the value itself.
std::string value_of(std::string stored) {
    if (is_quoted(stored)) return stored.substr(1, stored.size() - 2);
    return stored;
}

// A whole number of a stored position (the program's number rule).
int32_t position_number(const std::string& part) {
    return static_cast<int32_t>(Number_From_Text(part, INT32_MIN, INT32_MAX));
}

std::vector<std::string> split_commas(const std::string& s) {
    std::vector<std::string> parts;
    size_t pos = 0;
    for (;;) {
        size_t c = s.find(',', pos);
        parts.push_back(s.substr(pos, c == std::string::npos ? std::string::npos : c - pos));
        if (c == std::string::npos) break;
        pos = c + 1;
    }
    return parts;
}

}  // namespace

std::string Read_INI(const std::string& section, const std::string& key, const std::string& ini_path,
                     const std::string& default_value) {
    std::string result;
    try {
        if (ini_path.empty()) {
            prompter().message("Ini_file_path is empty!");
            return "";
        }
        std::string bytes;
        std::string value;
        if (file_io::read_whole_file(ini_path, bytes) == 0) {
            IniText ini(std::move(bytes));
            value = Utf8_Left_Chars(value_of(ini.get(section, key).value_or("")), kMaxRead);
        }
        if (value.empty()) result = default_value.empty() ? "N/A" : default_value;
        else result = value;
    } catch (...) {
        Trace_Dropped_Error("Read_INI");
    }
    return result;
}

int32_t Write_INI(const std::string& section, const std::string& key, const std::string& value,
                  const std::string& ini_path) {
    int32_t result = 0;
    try {
        int error = 0;
        if (ini_path.empty() || holds_line_break(value) || bad_name(section, false) || bad_name(key, true)) {
            error = EINVAL;
        } else {
            std::string bytes;
            // A read-only settings file is refused, by its mode too (root may write anyway),
            // as a direct write to it would be: the atomic replace would go round it.
            bool exists = true;
            if (Is_ReadOnly(ini_path)) {
                error = EACCES;
            } else if (const int e = file_io::read_whole_file(ini_path, bytes); e == ENOENT) {
                exists = false;
            } else {
                error = e;
            }
            if (!error) {
                IniText ini(bytes);
                ini.set(section, key, stored_form(value));
                // A value the file holds already leaves the file as it is: nothing to save,
                // and no wait for the disk.
                if (!exists || ini.bytes() != bytes) error = file_io::replace_atomically(ini_path, ini.bytes());
            }
        }
        result = error ? 0 : 1;
        if (result != 1) {
            Trace("*Write_INI failed", section, key, ini_path, error);
            prompter().message("Writing to INI file failed! Path = " + ini_path + "\n Error = " +
                                   std::to_string(error) + " " + std::strerror(error),
                               MsgButtons::OK, MsgIcon::Critical, " ZKX Error");
        }
    } catch (...) {
        Trace_Dropped_Error("Write_INI");
    }
    return result;
}

void Store_Form_Pos(const std::string& key, int32_t Left, int32_t Top, int32_t extra1, int32_t extra2) {
    try {
        Write_INI("windowpos", key,
                  std::to_string(Left) + "," + std::to_string(Top) + "," + std::to_string(extra1) + "," +
                      std::to_string(extra2),
                  g_ini_File_Path);
    } catch (...) {
        ErrorReportArgs a = describe_current_exception();
        prompter().message("Store_Form_Pos error" + std::to_string(a.line));
    }
}

void Get_Form_Pos_On_Screen(const std::string& key, int32_t& Left, int32_t& Top, int32_t& extra1,
                            int32_t& extra2, bool no_screen_check, int32_t screen_width_twips,
                            int32_t screen_height_twips, int32_t screen_left_twips, int32_t screen_top_twips) {
    auto body = [&] {
        std::vector<std::string> parts = split_commas(Read_INI("windowpos", key, g_ini_File_Path, "0,0"));
        if (parts.size() >= 1) {
            int32_t v = position_number(parts[0]);
            if (v > 0) Left = v;
        }
        if (parts.size() >= 2) {
            int32_t v = position_number(parts[1]);
            if (v > 0) Top = v;
        }
        if (parts.size() >= 3) extra1 = position_number(parts[2]);
        if (parts.size() >= 4) extra2 = position_number(parts[3]);
        if (Left < -150) Left = 0;
        if (Top < -150) Top = 0;
        // Positions are on the desktop, whose origin lies on another screen where one is left
        // of (above) the primary: measured from the primary's own left (top) edge.
        if (!no_screen_check) {
            if (Left > screen_left_twips + screen_width_twips) Left = screen_left_twips;
            if (Top > screen_top_twips + screen_height_twips) Top = screen_top_twips;
        }
    };
    Trap_With(TrapMode::Compiled, body, [](const ErrorReportArgs& a) {
        prompter().message("Get_Form_Pos error " + std::to_string(a.line));
    });
}

void Get_Form_Pos(const std::string& key, int32_t& Left, int32_t& Top, int32_t& extra1, int32_t& extra2,
                  bool no_screen_check) {
    int32_t x = 0, y = 0, w = 0, h = 0;
    if (QScreen* s = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                         ? QGuiApplication::primaryScreen()
                         : nullptr) {
        x = s->geometry().x() * kTwipsPerPixel;
        y = s->geometry().y() * kTwipsPerPixel;
        w = s->geometry().width() * kTwipsPerPixel;
        h = s->geometry().height() * kTwipsPerPixel;
    } else {
        no_screen_check = true;  // no screen to check against
    }
    Get_Form_Pos_On_Screen(key, Left, Top, extra1, extra2, no_screen_check, w, h, x, y);
}

}  // namespace kestrune
