#pragma once
// The error report without its window: the seven report lines a trapped error fills, the
// text the window shows, the mail link, the error log "Kestrune_errlog.txt" and the
// printed report. The window (core/error_form.h) wires its buttons to these.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/errors.h"

class QWidget;

namespace kestrune {

constexpr int kReportLines = 20;

// The report lines, indexed 1 to 20 (line[0] is not used). Everything that shows, mails,
// logs or prints the report walks them from 1 and stops at the first empty one.
struct Error_Report {
    std::array<std::string, kReportLines + 1> line;
    void Clear_Text_Array();
    std::vector<std::string> Lines() const;
};

// Clears the report and fills lines 1 to 7 for the error:
//   1 "<now> <prog id>, Program version <v> rm<n> Compile date: <build> Filedate: <date>"
//   2 "error description: <number>, <description>"
//   3 "Location of error: <location>, line: <line>"
//   4 "Routine specific information: <extra>"
//   5 "App.path = <program folder>"
//   6 "Program runtime = <run time>" (two blanks after "=")
//   7 "PC name = <name>, Windows version: <os> CPU = <bits> OS = <bits>"
void Fill_Report_Lines(Error_Report& report, const ErrorReportArgs& args);

// The date and time this program was built, "yyyy-mm-dd hh:nn".
std::string Compile_Date();

// The report lines, each followed by CR LF (the window's report text).
std::string Report_Text(const Error_Report& report);

// The maker's support contact: settings "support_email", "support_address1" to
// "support_address4" and "support_phone" of section "Settings", with neutral defaults.
struct Support_Contact {
    std::string email;
    std::array<std::string, 4> address;
    std::string telephone;
};
Support_Contact Read_Support_Contact();

// Percent-encodes every byte except the unreserved characters A-Z a-z 0-9 - . _ ~.
std::string Percent_Encode(const std::string& text);

// The mail link: "mailto:" address "?Subject=" " <prog id> error" "&Body=" the report
// lines each followed by CR LF, two blanks and the comments (their line breaks as CR LF),
// the subject and body percent-encoded so the mail program receives exactly that text.
std::string Mail_Url(const Error_Report& report, const std::string& comments, const std::string& email);

// Hands a URL to the desktop (QDesktopServices::openUrl) unless a test installed another
// opener; nullptr restores it. True when the URL was taken.
using Url_Opener = std::function<bool(const std::string& url)>;
void set_url_opener(Url_Opener opener);
bool Open_Url(const std::string& url);

// "Send mail": opens the mail link. Never fails outward: an error ends it silently.
void Send_Error_Mail(const Error_Report& report, const std::string& comments);

// The error log path: the app data folder and "Kestrune_errlog.txt".
std::string Error_Log_Path();
// Appends the report lines, the comments and a line of 44 "*", each ending in CR LF, then
// shows "Error info appended to file: <path>". A failure shows "Log error" with the
// description and number; what was written stays. True when the block was written.
bool Save_Error_Log(const Error_Report& report, const std::string& comments);

// The printed report, line by line.
struct Print_Line {
    std::string text;
    double points = 10;
    bool bold = false;
};
std::vector<Print_Line> Error_Report_Printout(const Error_Report& report, const std::string& comments,
                                              const Support_Contact& contact);

// "Print report": without an installed printer shows "No printer availible" and prints
// nothing (a PDF file chosen earlier is not a printer); when the program's printer is a PDF
// file, the file is asked for first (Confirm_Print_File, owned by `owner`). Then prints the
// report on the program's printer, 100 twips from the top-left, and runs the progress
// (1 to 100, 5 ms apart) through `progress` (-1 hides it). A print that fails is aborted
// and reported. True when the report went to the printer.
bool Print_Error_Report(const Error_Report& report, const std::string& comments,
                        const std::function<void(int)>& progress = {}, QWidget* owner = nullptr);

// "Exit program": closes an open recording (the recording's hook), then ends the process
// at once (End_Process, core/shutdown.h): no other shut-down step runs.
void Exit_Program();

}  // namespace kestrune
