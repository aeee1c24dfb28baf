#include "core/error_report.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>
#include <cstdio>
#include <cstring>

#include "core/event_log.h"
#include "core/file_helpers.h"
#include "core/globals.h"
#include "core/hooks.h"
#include "core/init.h"
#include "core/printing.h"
#include "core/settings.h"
#include "core/shutdown.h"
#include "core/time_helpers.h"
#include "core/trace.h"
#include "platform/clock.h"
#include "platform/prompter.h"

namespace kestrune {

namespace {

// Closes each block appended to the error log, so blocks from separate reports can be told apart.
const char* const kStars = "********************************************";  // 44

// A function-local static exists on first use whatever the initialisation order; while it is
// empty, Open_Url falls back to the desktop.
Url_Opener& opener_slot() {
    static Url_Opener o;
    return o;
}

// Turns every line break into CR LF: a lone CR, a lone LF and a CR LF pair each become one CR LF.
// Example: "a\rb\nc\r\nd" gives "a\r\nb\r\nc\r\nd"; the skip at the pair keeps CR LF from becoming
// two breaks.
std::string crlf_lines(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string program_folder() {
    // applicationDirPath needs the application object, so without one the path is empty.
    if (!QCoreApplication::instance()) return "";
    return QCoreApplication::applicationDirPath().toStdString();
}

// Gives def when no settings file path is known, or when the stored value is empty or "N/A", so a
// blank setting never replaces a default.
std::string setting(const std::string& key, const std::string& def) {
    if (g_ini_File_Path.empty()) return def;
    std::string v = Read_INI("Settings", key, g_ini_File_Path, def);
    return v.empty() || v == "N/A" ? def : v;
}

}  // namespace

void Error_Report::Clear_Text_Array() {
    // Clears all 21 entries, line[0] included.
    for (auto& l : line) l.clear();
}

// Stops at the first empty line even when later ones hold text, so a gap hides the rest; with
// line[1] empty the result is empty.
std::vector<std::string> Error_Report::Lines() const {
    std::vector<std::string> out;
    for (int i = 1; i <= kReportLines && !line[static_cast<size_t>(i)].empty(); ++i)
        out.push_back(line[static_cast<size_t>(i)]);
    return out;
}

std::string Compile_Date() {
    // __DATE__ is "Mmm dd yyyy", __TIME__ "hh:mm:ss".
    static const char* months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    // __DATE__ pads a one-digit day with a blank, so a blank at offset 4 counts as zero. Example:
    // a day field " 5" gives 0*10+5 = 5, and "12" gives 1*10+2 = 12.
    const char* d = __DATE__;
    const char* t = __TIME__;
    // A month name that matches none of the twelve leaves month at 1.
    int month = 1;
    for (int m = 0; m < 12; ++m)
        if (std::strncmp(d, months + m * 3, 3) == 0) month = m + 1;
    int day = (d[4] == ' ' ? 0 : d[4] - '0') * 10 + (d[5] - '0');
    char buf[32];
    // %.4s takes the four year digits from offset 7, and %.5s cuts the time to hours and minutes.
    std::snprintf(buf, sizeof buf, "%.4s-%02d-%02d %.5s", d + 7, month, day, t);
    return buf;
}

void Fill_Report_Lines(Error_Report& r, const ErrorReportArgs& a) {
    r.Clear_Text_Array();
    // Falls back to Program_Version() while g_Version is empty.
    const std::string version = g_Version.empty() ? Program_Version() : g_Version;
    const int32_t run_ms = tick_diff(static_cast<uint32_t>(Get_Mill()), static_cast<uint32_t>(g_Start_Mill));
    r.line[1] = Now_String() + " " + g_Prog_ID + ", Program version " + version + " rm" +
                std::to_string(g_RM_Number) + " " + "Compile date: " + Compile_Date() + " Filedate: " + FileDate();
    r.line[2] = "error description: " + std::to_string(a.number) + ", " + a.description;
    r.line[3] = "Location of error: " + a.location + ", line: " + std::to_string(a.line);
    r.line[4] = "Routine specific information: " + a.extra;
    r.line[5] = "App.path = " + program_folder();
    r.line[6] = "Program runtime = " + Display_Mill_Time(run_ms, false);
    r.line[7] = "PC name = " + g_Comp_Name + ", Operating system: " + g_OS_Version + " CPU = " + g_Comp_CPUBitness +
                " OS = " + g_Comp_OSBitness;
}

std::string Report_Text(const Error_Report& report) {
    std::string text;
    // Every line, the last one too, ends in CR LF.
    for (const auto& l : report.Lines()) text += l + "\r\n";
    return text;
}

// Each field goes through setting(), so a missing, empty or "N/A" entry gives the built-in default
// written here.
Support_Contact Read_Support_Contact() {
    Support_Contact c;
    c.email = setting("support_email", "support@kestrune.invalid");
    c.address[0] = setting("support_address1", "Kestrune Support");
    c.address[1] = setting("support_address2", "1 Example Street");
    c.address[2] = setting("support_address3", "00000 Example Town");
    c.address[3] = setting("support_address4", "Example Country");
    c.telephone = setting("support_phone", "+00 000 000 000");
    return c;
}

std::string Percent_Encode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Bytes are read unsigned, so bytes above 0x7F give two hex digits. Example: a blank gives
    // "%20", CR LF gives "%0D%0A", and "é" in UTF-8 gives "%C3%A9".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string Mail_Url(const Error_Report& report, const std::string& comments, const std::string& email) {
    std::string body;
    for (const auto& l : report.Lines()) body += l + "\r\n";
    // The body is the report lines, then two blanks, then the comments; being fully encoded, a
    // "&", "?" or line break in them cannot end a field of the link.
    body += "  " + crlf_lines(comments);
    // The address keeps its "@"; everything else outside the unreserved set is encoded.
    const size_t at = email.rfind('@');
    const std::string to = at == std::string::npos ? Percent_Encode(email)
                                                   : Percent_Encode(email.substr(0, at)) + "@" +
                                                         Percent_Encode(email.substr(at + 1));
    // The subject starts with a blank, which is encoded as %20.
    return "mailto:" + to + "?Subject=" + Percent_Encode(" " + g_Prog_ID + " error") + "&Body=" + Percent_Encode(body);
}

void set_url_opener(Url_Opener opener) { opener_slot() = std::move(opener); }

bool Open_Url(const std::string& url) {
    if (opener_slot()) return opener_slot()(url);
    // The link is already fully encoded, so it is read as it stands; StrictMode makes a malformed
    // encoding give an invalid URL rather than a guessed one.
    return QDesktopServices::openUrl(QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode));
}

void Send_Error_Mail(const Error_Report& report, const std::string& comments) {
    try {
        // A false return from the opener is only traced; any exception is traced and swallowed by
        // the catch below.
        const std::string url = Mail_Url(report, comments, Read_Support_Contact().email);
        if (!Open_Url(url)) Trace("*Cmd_mailto: the mail program did not take the link");
    } catch (...) {
        Trace_Dropped_Error("Cmd_mailto");
        // The mail command ends silently on an error.
    }
}

std::string Error_Log_Path() {
    // Uses the app data folder set at start-up; only when it is empty is Get_AppUserData_Folder
    // asked, and its failure is traced rather than raised.
    std::string folder = g_AppData_Folder;
    if (folder.empty()) {
        try {
            folder = Get_AppUserData_Folder();
        } catch (...) {
            Trace_Dropped_Error("Error_Log_Path");
        }
    }
    return folder + "/Kestrune_errlog.txt";
}

bool Save_Error_Log(const Error_Report& report, const std::string& comments) {
    const std::string path = Error_Log_Path();
    try {
        // The whole block is built in memory and appended in one call, so a failure while building
        // writes nothing.
        std::string block;
        for (const auto& l : report.Lines()) block += l + "\r\n";
        block += crlf_lines(comments) + "\r\n";
        block += std::string(kStars) + "\r\n";
        Append_To_File(path, block);
    } catch (...) {
        // describe_current_exception reads the exception in flight, so it has to run inside this
        // catch.
        ErrorReportArgs a = describe_current_exception();
        prompter().message("Log error" + a.description + " " + std::to_string(a.number));
        return false;
    }
    prompter().message("Error info appended to file: " + path);
    return true;
}

std::vector<Print_Line> Error_Report_Printout(const Error_Report& report, const std::string& comments,
                                              const Support_Contact& contact) {
    std::vector<Print_Line> out;
    // Headings are 24 points and the rest 10; only the "What to do" line is bold. The comments go
    // out as one Print_Line, whatever line breaks they hold.
    out.push_back({"", 24, false});
    out.push_back({g_Prog_ID + " Error report", 24, false});
    out.push_back({"", 24, false});
    for (const auto& l : report.Lines()) out.push_back({l, 10, false});
    out.push_back({comments, 10, false});
    out.push_back({"What to do with this error report?", 10, true});
    out.push_back({"To help fix the error, please report it by using any of the methods listed below!", 10, false});
    out.push_back({"", 10, false});
    out.push_back({"1 Send by normal mail to:", 10, false});
    for (const auto& a : contact.address) out.push_back({a, 10, false});
    out.push_back({"", 10, false});
    out.push_back({"2 E-mail to:", 10, false});
    out.push_back({contact.email, 10, false});
    out.push_back({"", 10, false});
    out.push_back({"3 Call", 10, false});
    out.push_back({contact.telephone, 10, false});
    return out;
}

bool Print_Error_Report(const Error_Report& report, const std::string& comments,
                        const std::function<void(int)>& progress, QWidget* owner) {
    // Order matters: printer check, then the file question, then the job; declining the file
    // question ends with false and no further message.
    if (!Printer_Available()) {
        prompter().message("No printer availible");
        return false;
    }
    if (!Confirm_Print_File(owner)) return false;
    // The job is made before the try so the catch can pass it to Report_Print_Failure, while
    // failures from begin and end pass nullptr.
    Line_Printer job(Program_Printer(), "Kestrune error report");
    try {
        std::string reason;
        if (!job.begin(reason)) {
            Report_Print_Failure(nullptr, reason);
            return false;
        }
        job.set_position(100, 100);
        for (const auto& l : Error_Report_Printout(report, comments, Read_Support_Contact())) {
            job.set_font_size(l.points);
            job.set_bold(l.bold);
            job.print(l.text);
        }
        if (!job.end()) {
            Report_Print_Failure(nullptr, job.failure());
            return false;
        }
    } catch (...) {
        ErrorReportArgs a = describe_current_exception();
        Report_Print_Failure(&job, a.description);
        return false;
    }
    // Only shows that printing happened.
    if (progress) {
        // About 100 steps of 5 ms, half a second, after the print has ended; the final -1 tells
        // the caller to hide the bar.
        for (int v = 1; v <= 100; ++v) {
            progress(v);
            Do_Sleep(5, false);
        }
        progress(-1);
    }
    return true;
}

void Exit_Program() {
    Trace("*ZKX_error_form Cmd_exit");
    try {
        // The recording hook runs before End_Process ends the program with code 0; a failure in it
        // is traced and the exit still happens.
        hooks::call(hooks::Close_open_recording);
    } catch (...) {
        Trace_Dropped_Error("ZKX_error_form Cmd_exit");
        // The process ends either way.
    }
    End_Process(0);
}

}  // namespace kestrune
