// Reports on the open recording: the properties report, the frame time-stamp report and
// the dump of the header document.
#include "recording/reports.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/errors.h"
#include "core/file_helpers.h"
#include "core/globals.h"
#include "core/time_helpers.h"
#include "core/trace.h"
#include "platform/app_data.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/prompter.h"
#include "recording/video_file_handler.h"

namespace kestrune {

namespace {

const char* const kCrLf = "\r\n";

std::string bool_text(bool b) { return b ? "True" : "False"; }

// A number in its shortest decimal form, with the system's decimal separator.
std::string number_text(double v) {
    // A whole number below 1e15 in size is written as an integer, with no separator (12.0 gives
    // "12"). Any other value goes through to_chars in general form with up to 10 significant
    // digits, which may use exponent notation.
    if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<int64_t>(v));
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 10);
    std::string s(buf, r.ptr);
    const std::string sep = QLocale().decimalPoint().toStdString();
    // The general form holds at most one '.', and it is swapped for the locale's separator, so 3.5
    // shows as "3,5" where the separator is a comma.
    if (const auto dot = s.find('.'); dot != std::string::npos) s.replace(dot, 1, sep);
    return s;
}

// Round(x, 1), halves to even.
double round1(double x) { return Round_Half_Even(x * 10.0) / 10.0; }

std::string report_folder() {
    std::string folder = g_AppData_Folder;
    std::string error;
    // The app-data folder is resolved only when the global is empty. If it cannot be made, the
    // report fails with PathNotFound before any file is named.
    if (folder.empty() && !ensure_app_data_folder(folder, error)) Raise(err::PathNotFound, error);
    return folder;
}

}  // namespace

std::string Report_Number_Text(double v) { return number_text(v); }
std::string Report_Folder() { return report_folder(); }

std::string Format_000(int64_t v) {
    char buf[32];
    // The sign stays outside the three-digit padding, and longer values are not cut: -7 gives
    // "-007" and 1234 gives "1234".
    std::snprintf(buf, sizeof buf, v < 0 ? "-%03lld" : "%03lld", static_cast<long long>(v < 0 ? -v : v));
    return buf;
}

// ---------------------------------------------------------------------------------------
// The properties report

std::string cls_VideoFile_handler::ZK3_Properties() {
    // With no recording named there is no report at all, only an empty string.
    if (m_File_Name.empty()) return "";
    Cls_XML_header& h = Header();
    const double L = static_cast<double>(File_size());
    const double F = h.G_Frames_no();
    // R is the size of one uncompressed RGB frame, 3 bytes per pixel, used as the base of the
    // compression ratio.
    const double R = static_cast<double>(m_Read.RGB_X) * m_Read.RGB_Y * 3.0;
    const bool rotated = h.RGB_Rotated();

    // A recording without frames (or without a frame size) has no averages: they show 0
    // rather than failing the whole report.
    const int64_t avg_kb = F > 0 ? static_cast<int64_t>(std::floor(std::floor(L / F) / 1024.0)) : 0;
    // For example, L = 10,000,000 bytes, F = 100 and R = 720*576*3 = 1,244,160 give avg_kb =
    // floor(100000/1024) = 97 and ratio = floor(100000/1244160*100) = 8.
    const int64_t ratio = (F > 0 && R > 0) ? static_cast<int64_t>(std::floor(L / F / R * 100.0)) : 0;

    // A rotated recording lists Y before X, so the dimensions read as the picture is shown.
    std::string dims = rotated ? std::to_string(m_Read.RGB_Y) + "*" + std::to_string(m_Read.RGB_X) + " Rotated"
                               : std::to_string(m_Read.RGB_X) + "*" + std::to_string(m_Read.RGB_Y);
    // The file size is in MiB (1048576 bytes), rounded to one decimal with halves to even.
    const std::string lines[] = {
        "File size: " + number_text(round1(L / 1048576.0)) + " MB",
        "Average frame size : " + std::to_string(avg_kb) + " kB",
        "Read RGB sample size  : " + std::to_string(m_Read.RGB_Sample_Size),
        "Average compression ratio : " + std::to_string(ratio) + "%",
        "Frames : " + number_text(F),
        "Segments : " + std::to_string(h.Segments_no()),
        "Rotated : " + bool_text(rotated),
        "Dimensions : " + dims,
        "Fourcc : " + m_Read.RGB_Fourcc,
        "Codec : " + m_RGB_Codec,
        "Base Quality : " + std::to_string(m_Read.RGB_JPG_Quality),
        "Reduced Quality instances : " + std::to_string(h.JPG_Reduced_Qual_num()),
        "JPG Threshold : " + h.RGB_Max_Seen_size() + "/" + h.RGB_Comp_Threshold(),
        "Max JPG : " + std::to_string(h.RGB_Compressed_max_Size()),
        "Min JPG : " + std::to_string(h.RGB_Compressed_min_Size()),
        "Measured fps : " + h.RGB_fps(),
        "Interlaced : " + bool_text(h.RGB_interlaced()),
        "Capture Computer : " + h.Comp_Name(),
        "Capture property : " + h.Capture_property(),
        "Capture .exe name : " + h.Exe_Name(),
        "Phidget serial : " + h.Phidget_serial(),
        "Comment : " + h.comment(1),
    };
    std::string out;
    for (const auto& line : lines) {
        // Lines are joined with CRLF, with no separator after the last one.
        if (!out.empty()) out += kCrLf;
        out += line;
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// The header dump

void cls_VideoFile_handler::Dump_XML_Header(const std::string& FileName) { Header().Dump_XML_to_File(FileName); }

// ---------------------------------------------------------------------------------------
// The frame time-stamp report

std::string Write_Timestamp_Report(cls_VideoFile_handler& handler) {
    const std::string path =
        Clean_File_Name(report_folder() + "/frame_report" + Now_String() + ".csv", false);
    Trace("*Write_Timestamp_Report, file = ", path);

    std::string text;
    text += "\" Timestamp report for file: " + ParsePath(handler.File_name(), kPathName) + "\"" + kCrLf;
    text += std::string("Frame;Capture_mill;Capture_delta;Capture_local;") + kCrLf;

    // A damaged slot (one without its tag) keeps the values of the frame before it, so
    // its line repeats that tick with a difference of 0.
    int32_t m = 0, local = 0, previous = 0;
    const int32_t frames = handler.num_Frames();
    // Frames are numbered from 1 to num_Frames, and each frame gives one CSV line.
    for (int32_t i = 1; i <= frames; ++i) {
        const auto head = handler.Read_Slot_Head(i);
        // A slot counts only when its head was read and begins with the 4-byte start tag.
        // Otherwise m and local keep the last good values.
        if (head && std::memcmp(head->Start_Tag.data(), zk3::kSlotStartTag, 4) == 0) {
            m = head->Capture_Mill;
            local = head->Capture_Local;
        }
        int64_t delta = tick_diff(static_cast<uint32_t>(m), static_cast<uint32_t>(previous));
        // Gaps above one second show as 0. The first frame is measured against 0, so a first tick
        // of 5000 prints a delta of 000.
        if (delta > 1000) delta = 0;
        previous = m;
        text += Format_000(i) + ";" + std::to_string(m) + ";" + Format_000(delta) + ";" +
                Display_Mill_Time(local, false) + kCrLf;
    }

    // A nonzero errno from the file write raises with the report's path. Only after the write
    // succeeds is the user told where the report is.
    if (const int e = file_io::replace_atomically(path, text))
        Raise_Errno(e, "The time-stamp report cannot be written: " + path, true);
    prompter().message("Timestamp report written at; " + path);
    return path;
}

}  // namespace kestrune
