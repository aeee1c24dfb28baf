#pragma once
// The settings file: one text file of "[section]" headers and key=value lines, read and
// written at once on every call (no cache, no save step). Section and key names match
// without regard to case; a write changes only the matching line and keeps every other
// byte of the file; the file is replaced atomically. Every caller passes g_ini_File_Path.
#include <cstdint>
#include <string>

namespace kestrune {

// The value of the key as it was written, cut to its first 511 characters (never inside
// one). A value the file holds between double quotes reads without them. A missing key
// and an empty value both give `default_value`, or "N/A" when that is empty too. An empty ini_path shows the
// message "Ini_file_path is empty!" and gives "". Never raises.
std::string Read_INI(const std::string& section, const std::string& key,
                     const std::string& ini_path, const std::string& default_value);

// Writes the value under the key of the section, creating the file, the section or the
// key when missing; a file that holds the value already is left untouched (not written
// again). A value that starts or ends with a blank or a tab, or that is enclosed in double
// quotes, is written between double quotes, so it reads back whole; any other value is
// written as it is. Returns 1 on success. On failure (folder missing, no rights, a value
// or name holding a line break) shows the critical message "Writing to INI file failed!
// Path = ..." and returns 0; the caller goes on. Never raises.
int32_t Write_INI(const std::string& section, const std::string& key, const std::string& value,
                  const std::string& ini_path);

// Section "windowpos", the key, "Left,Top,extra1,extra2". Never raises: an error shows
// "Store_Form_Pos error" and the line number.
void Store_Form_Pos(const std::string& key, int32_t Left, int32_t Top, int32_t extra1,
                    int32_t extra2);

// Reads the position stored under the key: Left and Top take the first two numbers when
// these are above 0 and otherwise keep what the caller passed; extra1 and extra2 take the
// third and fourth numbers when present; a part that is missing keeps the caller's value.
// Left or Top below -150 become 0; unless no_screen_check, a Left (Top) beyond the
// primary screen's right (bottom) edge in twips becomes the primary screen's left (top): 0
// where the primary starts the desktop, further on where another screen lies left of (above)
// it. A part that is not a number is a run-time error, trapped in the built program
// ("Get_Form_Pos error " and the line).
void Get_Form_Pos(const std::string& key, int32_t& Left, int32_t& Top, int32_t& extra1,
                  int32_t& extra2, bool no_screen_check);

// Get_Form_Pos against a given screen in twips (what the screen check compares with): its
// size, and its top left on the desktop.
void Get_Form_Pos_On_Screen(const std::string& key, int32_t& Left, int32_t& Top, int32_t& extra1,
                            int32_t& extra2, bool no_screen_check, int32_t screen_width_twips,
                            int32_t screen_height_twips, int32_t screen_left_twips = 0,
                            int32_t screen_top_twips = 0);

// Twips per pixel of the primary screen (15 at 96 dots per inch).
constexpr int32_t kTwipsPerPixel = 15;

}  // namespace kestrune
